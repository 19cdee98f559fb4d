// The text in the four corners of the picture: who (patient name, ID, sex and age), where and
// when (institution, study date and description), what (series number and description, the
// image's place in its series, the frame, slice location and thickness) and how it is shown
// (window in modality units, zoom). No Qt: texts taken from the file stay bytes, marked so, for
// the window to turn into characters the way its labels do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDICOMDecoder;

// A piece of a corner line: the file's own bytes (in its character set), or the viewer's words
// and numbers (UTF-8, mostly ASCII).
struct TCornerPart {
  std::string Text;
  bool FromFile = false;
  // A person name (PN): its components are joined by carets, which are shown as blanks once the
  // bytes are characters.
  bool PersonName = false;
  bool operator==(const TCornerPart&) const = default;
};
using TCornerLine = std::vector<TCornerPart>;

// What a file says for the corners, taken once when it is shown (without padding).
struct TCornerFacts {
  std::string PatientName, PatientID, PatientSex, PatientAge, PatientBirthDate;
  std::string InstitutionName, StudyDate, StudyDescription;
  std::string SeriesNumber, SeriesDescription;
  bool HasSliceLocation = false, HasSliceThickness = false;
  double SliceLocation = 0, SliceThickness = 0;

  static TCornerFacts Of(const TDICOMDecoder& Decoder);
};

// What the viewer shows of the file now.
struct TCornerState {
  std::int32_t Image = 0, Images = 0;  // place in the series, from 1; Images 0: no series
  std::int32_t Frame = 0, Frames = 0;  // from 1; Frames below 2: no frame line
  bool HasWindow = false;              // a grey picture: the window's line
  double Center = 0, Width = 0;        // in modality units (stored where the file does not rescale)
  std::string Unit;                    // of the window's values, e.g. HU
  bool AutomaticWindow = false;
  std::string WindowName;  // a preset's name or the file's window (UTF-8); empty: none
  double Zoom = 1;
};

struct TCornerTexts {
  std::vector<TCornerLine> TopLeft, TopRight, BottomLeft, BottomRight;
};

TCornerTexts CornerTexts(const TCornerFacts& Facts, const TCornerState& State);

// A date of the file (YYYYMMDD) as YYYY-MM-DD; any other text as it is.
std::string DateText(const std::string& Date);
