/*
 * Gathers everything reading needs from a decoded file in one call, so the decoder can go on to
 * another file.
 */
#include "viewer/ReadingFacts.h"

#include <algorithm>

namespace {

// Gives the first of a multi-valued text element: the bytes up to the first backslash, trimmed of
// spaces and NULs at both ends. An absent element gives an empty string.
std::string FirstValue(const TDICOMDecoder& D, std::uint16_t Group, std::uint16_t Element) {
  const std::vector<std::uint8_t>* V = D.GetElementValue(Group, Element);
  if (!V) return {};
  std::string Text(V->begin(), std::find(V->begin(), V->end(), '\\'));
  const auto Blank = [](char C) { return C == ' ' || C == '\0'; };
  while (!Text.empty() && Blank(Text.back())) Text.pop_back();
  Text.erase(Text.begin(), std::find_if_not(Text.begin(), Text.end(), Blank));
  return Text;
}

}  // namespace

TReadingFacts TReadingFacts::Of(const TDICOMDecoder& D) {
  TReadingFacts F;
  F.Grey = ReadGreyTransforms(D);
  F.Corners = TCornerFacts::Of(D);
  F.HasAxes = ReadPatientAxes(D, F.Axes);
  F.SeriesUID = FirstValue(D, 0x0020, 0x000E);
  F.Modality = FirstValue(D, 0x0008, 0x0060);
  F.CineRate = FileCineRate(D, &F.CineSource);
  return F;
}
