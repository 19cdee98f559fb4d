// TPictureFacts: what a file says of its picture beyond the samples: how it is drawn, whether a
// higher value is darker, the rescale to modality values and their unit, and the file's own
// windows. Read once with the attributes; nothing in it can fail a load: a value that is not a
// number reads as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/PixelLayout.h"

// One of the file's own windows: a WindowCenter / WindowWidth pair (0028,1050) / (0028,1051) in
// modality units, and its WindowCenterWidthExplanation (0028,1055) when the file gives one.
struct TFileWindow {
  double Center = 0, Width = 0;
  std::string Explanation;  // the bytes as stored, without padding; empty when absent
};

struct TPictureFacts {
  // How the picture is drawn: only Grey takes a window. A file without a picture, and a palette
  // picture whose palettes cannot be used, draw as Grey.
  TPictureKind Kind = TPictureKind::Grey;
  bool Inverted = false;  // MONOCHROME1: a higher value is darker (grey pictures only)
  // A grey picture whose file gives RescaleSlope or RescaleIntercept (as numbers): modality
  // value = Slope x stored + Intercept. A Slope of 0 reads as 1.
  bool Rescaled = false;
  double Slope = 1, Intercept = 0;
  // The unit of modality values when Rescaled: RescaleType (unless "US", unspecified), else
  // "HU" for CT; empty when unknown.
  std::string Unit;
  // Every usable pair of the file's windows, in the file's order: pairs whose centre or width is
  // not a number, or whose width is not above 0, are left out. At most MaxFileWindows: a file
  // that gives more is broken or hostile, and its values would take many times their bytes.
  static constexpr std::size_t MaxFileWindows = 4096;
  std::vector<TFileWindow> Windows;

  double ToModality(double Stored) const { return Rescaled ? Stored * Slope + Intercept : Stored; }
};

// The value of the first element with a tag (nullptr: there is none).
using TFindValue =
    std::function<const std::vector<std::uint8_t>*(std::uint16_t Group, std::uint16_t Element)>;

// The facts of a picture of kind Kind and photometric interpretation Photometric (without
// padding), its other values looked up through Find. Never throws but std::bad_alloc.
TPictureFacts ReadPictureFacts(TPictureKind Kind, const std::string& Photometric,
                               const TFindValue& Find);
