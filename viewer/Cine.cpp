/*
 * Reads the rate a file asks for from the first of three elements that holds a positive number,
 * steps rates along a fixed table, and runs TCineClock. The clock counts ticks from a start time
 * at a rate and maps each tick onto a frame by looping from a first frame. It also records which
 * ticks were shown, so dropped frames can be counted.
 */
#include "viewer/Cine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "decoder/DICOMDecoder.h"

namespace {

// The first value of a decimal or integer string as a positive finite number.
bool Positive(const TDICOMDecoder& D, std::uint16_t Group, std::uint16_t Element, double& Value) {
  const std::vector<std::uint8_t>* V = D.GetElementValue(Group, Element);
  if (!V) return false;
  std::string Text(V->begin(), V->end());
  // Only the first of several backslash-separated values is kept: "25\30" gives "25", and text
  // with no backslash is kept whole.
  Text = Text.substr(0, Text.find('\\'));
  try {
    const double X = TextToDouble(Text);
    // Zero, negative, NaN and infinite values are rejected, so the 1000 / Value below never
    // divides by zero.
    if (!std::isfinite(X) || X <= 0) return false;
    Value = X;
    return true;
  } catch (const EDICOMError&) {
    return false;
  }
}

constexpr double Steps[] = {1,  2,  3,  4,  5,  6,  8,  10, 12, 15,
                            20, 24, 25, 30, 40, 50, 60, 75, 90, 120};

}  // namespace

double FileCineRate(const TDICOMDecoder& D, TCineRateSource* Source) {
  double Value = 0, Rate = DefaultCineRate;
  TCineRateSource From = TCineRateSource::Default;
  if (Positive(D, 0x0018, 0x1063, Value)) {
    // The value is milliseconds per frame: 40 gives 25 frames a second, and 0.5 gives 2000, which
    // the clamp cuts to 120.
    Rate = 1000 / Value;
    From = TCineRateSource::FrameTime;
  } else if (Positive(D, 0x0018, 0x0040, Value)) {
    Rate = Value;
    From = TCineRateSource::CineRate;
  } else if (Positive(D, 0x0008, 0x2144, Value)) {
    Rate = Value;
    From = TCineRateSource::RecommendedRate;
  }
  if (Source) *Source = From;
  return std::clamp(Rate, MinCineRate, MaxCineRate);
}

double FasterCineRate(double Rate) {
  for (double S : Steps)
    if (S > Rate + 1e-9) return S;
  // Past the table's top, 120 stays at 120.
  return std::max(Rate, MaxCineRate);
}

double SlowerCineRate(double Rate) {
  for (auto S = std::rbegin(Steps); S != std::rend(Steps); ++S)
    if (*S < Rate - 1e-9) return *S;
  return std::min(Rate, MinCineRate);
}

void TCineClock::Start(double Now, double Rate, std::int32_t Count, std::int32_t First) {
  FStart = Now;
  FRate = std::clamp(Rate, MinCineRate, MaxCineRate);
  FCount = std::max(Count, 0);
  FFirst = FCount > 0 ? std::clamp(First, 0, FCount - 1) : 0;
  FShown = 0;
  // Starting at -1 lets tick 0 count as newly shown.
  FLast = -1;
}

void TCineClock::SetRate(double Now, double Rate) {
  // The frame due now becomes the new tick 0, and the shown and skipped counts start again from
  // zero.
  Start(Now, Rate, FCount, FrameOf(DueTick(Now)));
}

std::int64_t TCineClock::DueTick(double Now) const {
  // The small addition keeps a time that falls exactly on a tick from being floored one tick short
  // by rounding.
  const double Ticks = std::floor((Now - FStart) * FRate + 1e-9);
  // A time before the start gives tick 0, and the cap keeps the cast within int64.
  return Ticks > 0 ? static_cast<std::int64_t>(std::min(Ticks, 9e18)) : 0;
}

std::int32_t TCineClock::FrameOf(std::int64_t Tick) const {
  if (FCount <= 0) return 0;
  // Example: First 3, Count 5 and tick 4 give (3 + 4) % 5 = 2.
  return static_cast<std::int32_t>((FFirst + Tick % FCount) % FCount);
}

double TCineClock::TimeOf(std::int64_t Tick) const {
  return FStart + static_cast<double>(Tick) / FRate;
}

void TCineClock::Shown(std::int64_t Tick) {
  // A repeated or earlier tick is not counted again, which keeps FramesSkipped = FLast + 1 -
  // FShown from going negative.
  if (Tick <= FLast) return;
  ++FShown;
  FLast = Tick;
}
