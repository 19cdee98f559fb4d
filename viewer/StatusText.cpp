/*
 * Builds the status line's texts from a picture's facts and the values under the cursor, the
 * window or the zoom, each function returning its whole UTF-8 string. The helpers Integer, Three
 * and Fixed do the number formatting for all of them, and no state is kept between calls.
 */
#include "viewer/StatusText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

std::string Integer(std::int64_t Value) { return std::to_string(Value); }

// The three values of a colour: "R 1, G 2, B 3" under the given names.
std::string Three(const char* const (&Names)[3], std::int64_t A, std::int64_t B, std::int64_t C) {
  // Names[0..2] label A, B and C in turn, so the same values read as "Y 1, Cb 2, Cr 3" when given
  // YBR.
  return std::string(Names[0]) + " " + Integer(A) + ", " + Names[1] + " " + Integer(B) + ", " +
         Names[2] + " " + Integer(C);
}
constexpr const char* RGB[3] = {"R", "G", "B"};
constexpr const char* YBR[3] = {"Y", "Cb", "Cr"};

// Value with Decimals (0 or 1) decimals, an exact half rounded up. Only x.5, and x.25 and x.75
// for one decimal, can be exact halves of the last place in binary; std::to_chars alone would
// round those to even.
std::string Fixed(double Value, int Decimals) {
  // The fraction is taken after std::floor, so it is in [0, 1) for negative values too: for -2.5
  // it is 0.5, and ceil then gives -2.
  const double Fraction = Value - std::floor(Value);
  const bool Half = Decimals == 0 ? Fraction == 0.5 : Fraction == 0.25 || Fraction == 0.75;
  if (Half) {
    const double Scale = Decimals == 0 ? 1 : 10;
    // Worked numbers: 12.5 with no decimals gives ceil(12.5) = 13, so "13"; 8.25 with one decimal
    // gives ceil(82.5) / 10 = 8.3, so "8.3".
    Value = std::ceil(Value * Scale) / Scale;
  }
  char Text[64];
  const std::to_chars_result R =
      std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, Decimals);
  // When to_chars fails, for example because the text does not fit in 64 characters, the result is
  // an empty string rather than a partial number.
  return R.ec == std::errc() ? std::string(Text, R.ptr) : std::string();
}

}  // namespace

std::string PixelText(std::int32_t Column, std::int32_t Row, const TPixelValue& Value,
                      const TPictureFacts& Facts, const std::uint8_t* Drawn) {
  std::string Text = "Row " + Integer(Row) + ", column " + Integer(Column);
  // Any other sample count (not 1 or 3) leaves only the row and column.
  if (Value.Count == 1) {
    Text += ": " + Integer(Value.Values[0]);
    if (Facts.Kind == TPictureKind::Palette) {
      if (Drawn) Text += " = " + Three(RGB, Drawn[0], Drawn[1], Drawn[2]);  // the index's colour
    } else if (Facts.Rescaled) {
      Text += " = " + FormatReal(Facts.ToModality(Value.Values[0]));
      if (!Facts.Unit.empty()) Text += " " + Facts.Unit;
    }
  } else if (Value.Count == 3) {
    // rfind at position 0 is a prefix test, so every photometric name that begins with "YBR" takes
    // the Y, Cb, Cr labels.
    const bool InYBR = Value.Photometric.rfind("YBR", 0) == 0;
    Text += ": " + Three(InYBR ? YBR : RGB, Value.Values[0], Value.Values[1], Value.Values[2]);
  }
  return Text;
}

std::string WindowText(const TPictureFacts& Facts, std::int32_t Low, std::int32_t High,
                       bool Automatic) {
  if (Facts.Kind == TPictureKind::Unsupported) return {};
  if (Facts.Kind != TPictureKind::Grey) return "Colour: no window";
  const double L = Low, H = High;
  const double Centre = Facts.ToModality((L + H) / 2);
  // The stored width is scaled by the slope's magnitude, so a negative slope still gives a
  // positive width: 400 stored values with slope -0.5 give W 200.
  const double Width = (H - L) * (Facts.Rescaled ? std::abs(Facts.Slope) : 1.0);
  std::string Text = "C " + FormatReal(Centre) + " W " + FormatReal(Width);
  if (Facts.Rescaled && !Facts.Unit.empty()) Text += " " + Facts.Unit;
  if (Automatic) Text += " (auto)";
  return Text;
}

std::string RenderingText(const TPictureFacts& Facts, const TGreyRendering& R) {
  if (R.VOI.IsLUT()) return "VOI LUT";
  std::string Text = "C " + FormatReal(R.VOI.Center) + " W " + FormatReal(R.VOI.Width);
  std::string Unit;
  if (R.Modality.LUT) {
    // A Modality LUT's type supplies the unit in place of the facts' unit, and "US" is never shown
    // as one.
    if (R.Modality.LUT->Explanation != "US") Unit = R.Modality.LUT->Explanation;
  } else if (Facts.Rescaled) {
    Unit = Facts.Unit;
  }
  if (!Unit.empty()) Text += " " + Unit;
  if (R.VOI.Function != TVOIFunction::Linear)
    Text += std::string(" ") + VOIFunctionName(R.VOI.Function);
  return Text;
}

std::string ZoomText(double Zoom, bool Fitted) {
  const double Percent = Zoom * 100;
  // Below 10% one decimal is kept: a zoom of 0.086 gives 8.6, so "Zoom 8.6%"; 1.25 gives "Zoom
  // 125%".
  return "Zoom " + Fixed(Percent, Percent < 10 ? 1 : 0) + "%" + (Fitted ? " (fit)" : "");
}

std::string NoWindowNote(TPictureKind Kind) {
  return Kind == TPictureKind::Unsupported ? "This picture takes no window"
                                           : "A colour picture has no window";
}
