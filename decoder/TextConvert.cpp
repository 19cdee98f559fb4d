#include "decoder/TextConvert.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "decoder/DICOMErrors.h"

char DecimalSeparator = '.';

namespace {

// A text ends at its first zero byte, if it has one.
std::string_view Significant(const std::string& Text) {
  return std::string_view(Text).substr(0, Text.find('\0'));
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

[[noreturn]] void InvalidInteger(const std::string& Text) {
  throw EConvertError("'" + Text + "' is not a valid integer value");
}

[[noreturn]] void InvalidReal(const std::string& Text) {
  throw EConvertError("'" + Text + "' is not a valid floating point value");
}

enum class RealResult { Ok, Invalid, Overflow };

// Digit counts and exponents saturate here: far beyond any representable magnitude, and small
// enough that their sum cannot overflow.
constexpr std::int64_t Saturation = 1'000'000'000'000'000;

// Checks the grammar itself, then lets from_chars (locale-free, correctly rounded straight to T)
// do the rounding. from_chars reports overflow and underflow alike as a range error and leaves the
// value untouched, so the decimal magnitude decides which of the two it was.
template <typename T>
RealResult ParseReal(const std::string& Text, T& Value) {
  const std::string_view S = Significant(Text);
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';

  const std::size_t Start = I;
  bool AnyDigit = false;
  bool Nonzero = false;
  std::int64_t Lead = 0;  // decimal exponent of the first nonzero digit, before the exponent part
  for (; I < S.size() && IsDigit(S[I]); ++I) {
    AnyDigit = true;
    if (Nonzero) {
      if (Lead < Saturation) ++Lead;
    } else if (S[I] != '0') {
      Nonzero = true;
    }
  }
  if (I < S.size() && S[I] == '.') {
    for (++I; I < S.size() && IsDigit(S[I]); ++I) {
      AnyDigit = true;
      if (Nonzero) continue;
      if (Lead > -Saturation) --Lead;
      if (S[I] != '0') Nonzero = true;
    }
  }
  if (!AnyDigit) return RealResult::Invalid;

  std::int64_t Exponent = 0;
  if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
    ++I;
    bool NegativeExponent = false;
    if (I < S.size() && (S[I] == '+' || S[I] == '-')) NegativeExponent = S[I++] == '-';
    if (I == S.size() || !IsDigit(S[I])) return RealResult::Invalid;
    for (; I < S.size() && IsDigit(S[I]); ++I)
      if (Exponent < Saturation) Exponent = Exponent * 10 + (S[I] - '0');
    if (NegativeExponent) Exponent = -Exponent;
  }
  const std::size_t End = I;
  while (I < S.size() && S[I] == ' ') ++I;
  if (I != S.size()) return RealResult::Invalid;

  T Parsed{};
  const auto [Ptr, Error] =
      std::from_chars(S.data() + Start, S.data() + End, Parsed, std::chars_format::general);
  if (Ptr != S.data() + End) return RealResult::Invalid;
  if (Error == std::errc::result_out_of_range) {
    // The rounded value was infinite or zero; 1 lies well inside both types' range, so from 1 up
    // it was infinite.
    if (Nonzero && Lead + Exponent >= 0) return RealResult::Overflow;
    Parsed = T(0);
  } else if (Error != std::errc()) {
    return RealResult::Invalid;
  }
  Value = Negative ? -Parsed : Parsed;
  return RealResult::Ok;
}

constexpr int FormatDigits = 15;

// 41 significant digits settle the rounding to 15 unless digits 16 to 41 read exactly 5000...0;
// only then is the exact expansion needed to tell a tie from values just below or above it.
constexpr int ShortPrecision = 40;
// A double's exact decimal expansion has at most 767 significant digits; more only pads zeros.
constexpr int ExactPrecision = 800;

// Scientific output of to_chars split into its significant digits and decimal exponent.
struct Scientific {
  std::string_view Digits;  // mantissa digits without the point; Digits[0] is nonzero
  int Exponent = 0;         // value = d1.d2d3... x 10^Exponent
};

Scientific ToScientific(double Magnitude, int Precision, char* Buffer, std::size_t Size) {
  const auto Result =
      std::to_chars(Buffer, Buffer + Size, Magnitude, std::chars_format::scientific, Precision);
  const std::string_view Text(Buffer, static_cast<std::size_t>(Result.ptr - Buffer));
  const std::size_t E = Text.find('e');
  // Move the first digit onto the point so that the digits are contiguous.
  Buffer[1] = Buffer[0];
  Scientific Out;
  Out.Digits = Text.substr(1, E - 1);
  std::from_chars(Text.data() + E + 2, Text.data() + Text.size(), Out.Exponent);
  if (Text[E + 1] == '-') Out.Exponent = -Out.Exponent;
  return Out;
}

struct Rounded {
  char Digits[FormatDigits];
  int Count = 0;     // trailing zeros dropped
  int Exponent = 0;  // value = 0.d1..dCount x 10^Exponent
};

// Magnitude's exact value rounded to 15 significant digits, ties away from zero.
Rounded RoundTo15(double Magnitude) {
  char Buffer[ExactPrecision + 16];
  Scientific S = ToScientific(Magnitude, ShortPrecision, Buffer, sizeof Buffer);
  const std::string_view Rest = S.Digits.substr(FormatDigits);
  bool Up = Rest[0] >= '5';
  if (Rest[0] == '5' && Rest.find_first_not_of('0', 1) == std::string_view::npos) {
    // In the exact expansion, a 16th digit of 5 or more means a tie or above: round away.
    S = ToScientific(Magnitude, ExactPrecision, Buffer, sizeof Buffer);
    Up = S.Digits[FormatDigits] >= '5';
  }

  Rounded R;
  R.Exponent = S.Exponent + 1;
  S.Digits.copy(R.Digits, FormatDigits);
  if (Up) {
    int I = FormatDigits - 1;
    while (I >= 0 && R.Digits[I] == '9') R.Digits[I--] = '0';
    if (I >= 0) {
      ++R.Digits[I];
    } else {  // 999...9 carried into a new leading digit
      R.Digits[0] = '1';
      ++R.Exponent;
    }
  }
  R.Count = FormatDigits;
  while (R.Count > 0 && R.Digits[R.Count - 1] == '0') --R.Count;
  return R;
}

}  // namespace

std::int32_t TextToInteger(const std::string& Text) {
  const std::string_view S = Significant(Text);
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';

  bool Hex = false;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Hex = true;
    I += 1;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I == S.size()) InvalidInteger(Text);

  // Hexadecimal is a 32-bit pattern; decimal is a signed magnitude.
  const std::uint64_t Limit = Hex ? 0xFFFFFFFFu : Negative ? 2147483648u : 2147483647u;
  const std::uint64_t Base = Hex ? 16 : 10;
  std::uint64_t Magnitude = 0;
  for (; I < S.size(); ++I) {
    const int Digit = Hex ? HexDigit(S[I]) : IsDigit(S[I]) ? S[I] - '0' : -1;
    if (Digit < 0) InvalidInteger(Text);
    Magnitude = Magnitude * Base + static_cast<std::uint64_t>(Digit);
    if (Magnitude > Limit) InvalidInteger(Text);
  }
  std::uint32_t Pattern = static_cast<std::uint32_t>(Magnitude);
  if (Negative) Pattern = 0u - Pattern;  // unsigned, so "-$80000000" wraps instead of overflowing
  return static_cast<std::int32_t>(Pattern);
}

float TextToSingle(const std::string& Text) {
  float Value = 0;
  switch (ParseReal(Text, Value)) {
    case RealResult::Ok:
      return Value;
    case RealResult::Overflow:
      throw EOverflow();
    case RealResult::Invalid:
      break;
  }
  InvalidReal(Text);
}

double TextToDouble(const std::string& Text) {
  double Value = 0;
  if (ParseReal(Text, Value) != RealResult::Ok) InvalidReal(Text);
  return Value;
}

bool TryTextToDouble(const std::string& Text, double& Value) {
  double Parsed = 0;
  if (ParseReal(Text, Parsed) != RealResult::Ok) return false;
  Value = Parsed;
  return true;
}

std::string FormatReal(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";  // -0 included

  const Rounded R = RoundTo15(std::fabs(Value));
  const int E = R.Exponent;
  std::string Out;
  if (Value < 0) Out += '-';
  if (E >= -3 && E <= 0) {
    Out += '0';
    Out += DecimalSeparator;
    Out.append(static_cast<std::size_t>(-E), '0');
    Out.append(R.Digits, static_cast<std::size_t>(R.Count));
  } else if (E > 0 && E <= FormatDigits) {
    for (int I = 0; I < E; ++I) Out += I < R.Count ? R.Digits[I] : '0';
    if (R.Count > E) {
      Out += DecimalSeparator;
      Out.append(R.Digits + E, static_cast<std::size_t>(R.Count - E));
    }
  } else {
    Out += R.Digits[0];
    if (R.Count > 1) {
      Out += DecimalSeparator;
      Out.append(R.Digits + 1, static_cast<std::size_t>(R.Count - 1));
    }
    Out += 'E';
    char Exponent[8];
    const auto Result = std::to_chars(Exponent, Exponent + sizeof Exponent, E - 1);
    Out.append(Exponent, Result.ptr);
  }
  return Out;
}
