/*
 * Works out a frame's pixel spacing from text values of the form row\column. FrameCalibration
 * first looks in the frame's per-frame functional group item, then in the first shared item, and
 * takes the first Pixel Measures spacing it finds. Failing those, it tries three top-level
 * elements in a fixed order, and the first one present decides even when its value is unusable.
 * FromText turns each text into a TCalibration through ParseSpacing, which trims both halves and
 * checks their range.
 */
#include "decoder/Calibration.h"

#include <cmath>
#include <span>

#include "decoder/DICOMDecoder.h"

namespace {

// Cuts the text at the first NUL and then strips spaces at both ends, so " 0.25 " gives "0.25" and
// an all-space value gives an empty string.
std::string Trim(const std::string& Text) {
  const std::string T = Text.substr(0, Text.find('\0'));
  const std::size_t First = T.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return T.substr(First, T.find_last_not_of(' ') - First + 1);
}

bool Distance(const std::string& Text, double& Value) {
  const std::string T = Trim(Text);
  if (T.empty()) return false;
  try {
    Value = TextToDouble(T);
  } catch (const EConvertError&) {
    return false;
  }
  // A value that converts but is 0, negative, infinite, NaN or above 1e6 still fails, so "0" and
  // "1e7" are both rejected.
  return std::isfinite(Value) && Value > 0 && Value <= 1e6;
}

// The spacing value of one source, in a calibration: usable, or the reason it is not.
TCalibration FromText(const std::string& Text, TSpacingSource Source, const char* Name) {
  TCalibration C;
  if (ParseSpacing(Text, C.RowSpacing, C.ColumnSpacing)) {
    C.Source = Source;
    return C;
  }
  C.RowSpacing = C.ColumnSpacing = 1;
  C.Problem = std::string(Name) + " \"" + Trim(Text) + "\" is not usable";
  return C;
}

std::string Text(std::span<const std::uint8_t> Value) { return {Value.begin(), Value.end()}; }

// Pixel Spacing from the Pixel Measures Sequence (0028,9110) of a functional groups item.
const TItemElement* MeasuredSpacing(const TItemDataSet& Groups) {
  // Only the first item of the Pixel Measures Sequence is consulted.
  const TItemElement* Measures = Groups.Find(0x0028, 0x9110);
  if (!Measures || !Measures->IsSequence || Measures->Items.empty()) return nullptr;
  return Measures->Items.front().Find(0x0028, 0x0030);
}

}  // namespace

bool ParseSpacing(const std::string& Text, double& Row, double& Column) {
  const std::size_t Split = Text.find('\\');
  // Exactly one backslash is required: "0.5\0.5" splits at index 3, while "0.5" and "1\2\3" fail.
  if (Split == std::string::npos || Text.find('\\', Split + 1) != std::string::npos) return false;
  double R, C;
  if (!Distance(Text.substr(0, Split), R) || !Distance(Text.substr(Split + 1), C)) return false;
  Row = R;
  Column = C;
  return true;
}

TCalibration TDICOMDecoder::FrameCalibration(std::int32_t FrameIndex) const {
  // The frame's own functional group first, then the groups all frames share.
  const std::vector<int> PerFrame = SequenceItems(0x5200, 0x9230);
  const std::vector<int> Shared = SequenceItems(0x5200, 0x9229);
  // A frame index outside the per-frame list, or a missing shared item, leaves -1, which the loop
  // skips.
  const int Items[] = {FrameIndex >= 0 && FrameIndex < std::ssize(PerFrame)
                           ? PerFrame[static_cast<std::size_t>(FrameIndex)]
                           : -1,
                       Shared.empty() ? -1 : Shared.front()};
  for (int Item : Items) {
    if (Item < 0) continue;
    const TItemDataSet Groups = ItemDataSet(Item);
    if (const TItemElement* Spacing = MeasuredSpacing(Groups)) {
      TCalibration C =
          FromText(Text(Spacing->Value), TSpacingSource::PixelSpacing, "Pixel Spacing");
      C.FunctionalGroups = true;
      return C;
    }
  }
  // The first source the file gives decides: one that cannot be used leaves pixels, rather
  // than a spacing measured elsewhere.
  const struct {
    std::uint16_t Group, Element;
    TSpacingSource Source;
    const char* Name;
  } Sources[] = {
      {0x0028, 0x0030, TSpacingSource::PixelSpacing, "Pixel Spacing"},
      {0x0018, 0x1164, TSpacingSource::ImagerPixelSpacing, "Imager Pixel Spacing"},
      {0x0018, 0x2010, TSpacingSource::NominalScannedPixelSpacing, "Nominal Scanned Pixel Spacing"},
  };
  for (const auto& S : Sources)
    if (const std::vector<std::uint8_t>* Value = GetElementValue(S.Group, S.Element))
      return FromText(std::string(Value->begin(), Value->end()), S.Source, S.Name);
  TCalibration None;
  None.Problem = "no pixel spacing";
  return None;
}
