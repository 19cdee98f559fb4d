#include "viewer/ReadingWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TModalityWindow ToModalityWindow(std::int32_t Low, std::int32_t High, TRescale R) {
  const double Slope = R.Slope != 0 ? R.Slope : 1.0;
  const double Centre = (static_cast<double>(Low) + High) / 2;
  return {Centre * Slope + R.Intercept, (static_cast<double>(High) - Low) * std::abs(Slope)};
}

void ToStoredWindow(TModalityWindow W, TRescale R, std::int32_t& Low, std::int32_t& High) {
  const double Slope = R.Slope != 0 ? R.Slope : 1.0;
  double A = (W.Center - W.Width / 2 - R.Intercept) / Slope;
  double B = (W.Center + W.Width / 2 - R.Intercept) / Slope;
  if (A > B) std::swap(A, B);
  // Ends that are whole values but for the arithmetic's last bits stay those values.
  constexpr double Near = 1e-6;
  A = std::abs(A - std::round(A)) < Near ? std::round(A) : std::floor(A);
  B = std::abs(B - std::round(B)) < Near ? std::round(B) : std::ceil(B);
  constexpr double Min = std::numeric_limits<std::int32_t>::min();
  constexpr double Max = std::numeric_limits<std::int32_t>::max();
  A = std::isfinite(A) ? std::clamp(A, Min, Max - 1) : 0;
  B = std::isfinite(B) ? std::clamp(B, A + 1, Max) : A + 1;
  Low = static_cast<std::int32_t>(A);
  High = static_cast<std::int32_t>(B);
  if (Low == 0 && High == 0) High = 1;
}

namespace {

// Widely used CT windows (centre, width in HU), each with whole values at its ends, so that it is
// drawn exactly as named.
constexpr TWindowPreset Presets[] = {
    {'2', "brain", 40, 80},    {'3', "subdural", 75, 200},    {'4', "stroke", 40, 40},
    {'5', "lung", -600, 1500}, {'6', "mediastinum", 50, 350}, {'7', "abdomen", 50, 400},
    {'8', "liver", 30, 150},   {'9', "bone", 400, 1800},
};

}  // namespace

std::span<const TWindowPreset> CTPresets() { return Presets; }

const TWindowPreset* CTPreset(int Key) {
  for (const TWindowPreset& P : Presets)
    if (P.Key == Key) return &P;
  return nullptr;
}
