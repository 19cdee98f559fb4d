/*
 * Reads the patient, study, series and slice elements once into TCornerFacts. CornerTexts then
 * builds the four corners' lines from those facts and the current TCornerState, and leaves out
 * empty lines. Text taken from the file is marked FromFile so the window can decode it in the
 * file's character set, while labels and numbers made here are not marked. Eight-digit dates gain
 * dashes, lengths are rounded to hundredths, and zoom shows tenths below 10%.
 */
#include "viewer/CornerText.h"

#include <algorithm>
#include <cmath>

#include "decoder/DICOMDecoder.h"

namespace {

std::string Trimmed(std::string Text) {
  // Trailing and leading blanks and NULs are both removed.
  const auto Blank = [](char C) { return C == ' ' || C == '\0'; };
  while (!Text.empty() && Blank(Text.back())) Text.pop_back();
  Text.erase(Text.begin(), std::find_if_not(Text.begin(), Text.end(), Blank));
  return Text;
}

std::string ElementText(const TDICOMDecoder& D, std::uint16_t Group, std::uint16_t Element) {
  const std::vector<std::uint8_t>* V = D.GetElementValue(Group, Element);
  // A missing element gives empty text.
  return V ? Trimmed(std::string(V->begin(), V->end())) : std::string();
}

bool FirstReal(const TDICOMDecoder& D, std::uint16_t Group, std::uint16_t Element, double& Value) {
  std::string Text = ElementText(D, Group, Element);
  Text = Trimmed(Text.substr(0, Text.find('\\')));
  // Empty text fails here without being parsed.
  if (Text.empty()) return false;
  try {
    const double V = TextToDouble(Text);
    if (!std::isfinite(V)) return false;
    Value = V;
    return true;
  } catch (const EDICOMError&) {
    return false;
  }
}

TCornerPart Ours(std::string Text) { return {std::move(Text), false}; }
TCornerPart Theirs(std::string Text) { return {std::move(Text), true}; }

// A real as the window's numbers are written: up to 15 significant digits, no trailing zeros.
std::string Number(double V) { return FormatReal(V); }

// A length in millimetres: at most two decimals, no trailing zeros.
std::string Millimetres(double V) {
  const double Hundredths = std::round(V * 100);
  // Rounding is used only below 1e15 hundredths. The negated test also sends NaN to plain
  // formatting.
  if (!(std::abs(Hundredths) < 1e15)) return FormatReal(V);
  // Example: 0.126 becomes 12.6, rounds to 13 and prints as 0.13, and 2.5 prints as 2.5.
  return FormatReal(Hundredths / 100);
}

}  // namespace

TCornerFacts TCornerFacts::Of(const TDICOMDecoder& D) {
  TCornerFacts F;
  F.PatientName = ElementText(D, 0x0010, 0x0010);
  F.PatientID = ElementText(D, 0x0010, 0x0020);
  F.PatientSex = ElementText(D, 0x0010, 0x0040);
  F.PatientAge = ElementText(D, 0x0010, 0x1010);
  F.PatientBirthDate = ElementText(D, 0x0010, 0x0030);
  F.InstitutionName = ElementText(D, 0x0008, 0x0080);
  F.StudyDate = ElementText(D, 0x0008, 0x0020);
  F.StudyDescription = ElementText(D, 0x0008, 0x1030);
  F.SeriesNumber = ElementText(D, 0x0020, 0x0011);
  F.SeriesDescription = ElementText(D, 0x0008, 0x103E);
  F.HasSliceLocation = FirstReal(D, 0x0020, 0x1041, F.SliceLocation);
  // A zero or negative thickness counts as absent.
  F.HasSliceThickness = FirstReal(D, 0x0018, 0x0050, F.SliceThickness) && F.SliceThickness > 0;
  return F;
}

std::string DateText(const std::string& Date) {
  if (Date.size() != 8 ||
      !std::all_of(Date.begin(), Date.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return Date;
  return Date.substr(0, 4) + "-" + Date.substr(4, 2) + "-" + Date.substr(6, 2);
}

TCornerTexts CornerTexts(const TCornerFacts& F, const TCornerState& S) {
  TCornerTexts T;
  auto Add = [](std::vector<TCornerLine>& Corner, TCornerLine Line) {
    // Empty lines are skipped, so a corner never shows a blank line.
    if (!Line.empty()) Corner.push_back(std::move(Line));
  };
  auto FileLine = [](const std::string& Text) {
    return Text.empty() ? TCornerLine() : TCornerLine{Theirs(Text)};
  };

  // The name is marked both as file text and as a person name.
  if (!F.PatientName.empty()) Add(T.TopLeft, {{F.PatientName, true, true}});
  Add(T.TopLeft, FileLine(F.PatientID));
  TCornerLine Who;
  if (!F.PatientSex.empty()) Who.push_back(Theirs(F.PatientSex));
  // When the age is empty, the birth date is shown in its place.
  const std::string Age = !F.PatientAge.empty() ? F.PatientAge : DateText(F.PatientBirthDate);
  if (!Age.empty()) {
    // The separating blank is added only when both sex and age are present.
    if (!Who.empty()) Who.push_back(Ours(" "));
    Who.push_back(Theirs(Age));
  }
  Add(T.TopLeft, Who);

  Add(T.TopRight, FileLine(F.InstitutionName));
  Add(T.TopRight, FileLine(DateText(F.StudyDate)));
  Add(T.TopRight, FileLine(F.StudyDescription));

  TCornerLine Series;
  // Together these read "Se 3: " followed by the description, or either part alone.
  if (!F.SeriesNumber.empty()) Series.push_back(Ours("Se " + F.SeriesNumber));
  if (!F.SeriesDescription.empty()) {
    if (!Series.empty()) Series.push_back(Ours(": "));
    Series.push_back(Theirs(F.SeriesDescription));
  }
  Add(T.BottomLeft, Series);
  // Images 0 means no series, so this line is left out.
  if (S.Images > 0)
    Add(T.BottomLeft, {Ours("Im " + std::to_string(S.Image) + " / " + std::to_string(S.Images))});
  if (S.Frames > 1)
    Add(T.BottomLeft,
        {Ours("Frame " + std::to_string(S.Frame) + " / " + std::to_string(S.Frames))});
  std::string Slice;
  if (F.HasSliceLocation) Slice = "Loc " + Millimetres(F.SliceLocation) + " mm";
  if (F.HasSliceThickness)
    Slice +=
        (Slice.empty() ? "" : "  ") + std::string("Thk ") + Millimetres(F.SliceThickness) + " mm";
  // Example: "Loc -12.5 mm  Thk 5 mm", with two blanks between the parts.
  if (!Slice.empty()) Add(T.BottomLeft, {Ours(Slice)});

  if (S.HasWindow) {
    std::string W = "C " + Number(S.Center) + " W " + Number(S.Width);
    TCornerLine Line{Ours(W)};
    if (!S.Unit.empty()) Line.push_back(Theirs(" " + S.Unit));
    if (S.AutomaticWindow) Line.push_back(Ours(" (auto)"));
    Add(T.BottomRight, Line);
    if (!S.WindowName.empty()) Add(T.BottomRight, {Ours(S.WindowName)});
  }
  // As the status line writes it: whole percent, tenths below 10%.
  const double Percent = std::clamp(S.Zoom * 100, 0.0, 1e9);
  std::string Zoom;
  if (Percent < 10) {
    // Example: zoom 0.0456 is 4.56%, which is 46 tenths and shows "4.6"; 0.0996 rounds to 100
    // tenths and shows "10.0".
    const long Tenths = std::lround(Percent * 10);
    Zoom = std::to_string(Tenths / 10) + "." + std::to_string(Tenths % 10);
  } else {
    Zoom = std::to_string(std::lround(Percent));
  }
  Add(T.BottomRight, {Ours("Zoom " + Zoom + "%")});
  return T;
}
