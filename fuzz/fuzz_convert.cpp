// The text <-> number conversions on arbitrary text, with the invariants that are cheap to check:
// each either converts or raises its own error with its exact message; the integer and real
// grammars agree where they overlap; the single and double results agree, and so do the
// throwing and the non-throwing double; the real format reads back and holds nothing but
// digits, sign, separator and exponent.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "decoder/DICOMErrors.h"
#include "decoder/TextConvert.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "fuzz_convert: broken invariant: %s\n", What);
  std::abort();
}

void CheckMessage(const EConvertError& E, const std::string& Text, const char* Kind) {
  Check(E.Message() == "'" + Text + "' is not a valid " + Kind + " value", "conversion message");
}

std::optional<std::int32_t> Integer(const std::string& Text) {
  try {
    return TextToInteger(Text);
  } catch (const EConvertError& E) {
    CheckMessage(E, Text, "integer");
    return std::nullopt;
  }
}

std::optional<double> Double(const std::string& Text) {
  try {
    return TextToDouble(Text);
  } catch (const EConvertError& E) {
    CheckMessage(E, Text, "floating point");
    return std::nullopt;
  }
}

enum class SingleFailure { None, Invalid, Overflow };

std::optional<float> Single(const std::string& Text, SingleFailure& Failure) {
  Failure = SingleFailure::None;
  try {
    return TextToSingle(Text);
  } catch (const EConvertError& E) {
    CheckMessage(E, Text, "floating point");
    Failure = SingleFailure::Invalid;
  } catch (const EOverflow& E) {
    Check(E.Message() == "Floating point overflow", "overflow message");
    Failure = SingleFailure::Overflow;
  }
  return std::nullopt;
}

// The format of a finite value: sign, digits, one separator at most, an optional exponent.
void CheckFormat(double Value, const std::string& Text, char Separator) {
  Check(!Text.empty() && Text.size() <= 24, "format length");
  int Separators = 0, Exponents = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C >= '0' && C <= '9') continue;
    if (C == Separator) {
      ++Separators;
    } else if (C == 'E') {
      ++Exponents;
    } else {
      Check(C == '-' && (I == 0 || Text[I - 1] == 'E'), "format character");
    }
  }
  Check(Separators <= 1 && Exponents <= 1, "format shape");
  Check((Text[0] == '-') == (Value < 0), "format sign");
}

void CheckReal(double Value) {
  const std::string Text = FormatReal(Value);
  CheckFormat(Value, Text, '.');
  DecimalSeparator = ',';
  std::string Comma = FormatReal(Value);
  DecimalSeparator = '.';
  for (char& C : Comma)
    if (C == ',') C = '.';
  Check(Comma == Text, "separator is the only difference");

  // Fifteen significant digits are within half a unit of the 15th digit (5e-15 relative), and
  // reading them back rounds once more to the nearest double.
  const std::optional<double> Back = Double(Text);
  if (!Back) {
    Check(std::fabs(Value) > 1.797693134862315e308, "format reads back");
    return;
  }
  Check(std::fabs(*Back - Value) <=
            std::fabs(Value) * 5.2e-15 + std::numeric_limits<double>::denorm_min(),
        "format is within 15 digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);

  const std::optional<std::int32_t> I = Integer(Text);
  if (I) {
    Check(Integer(std::to_string(*I)) == I, "integer round trip");
    Check(Integer("  " + std::to_string(*I)) == I, "integer with leading blanks");
    // Without a hexadecimal mark the integer text is a real text too, of the same value.
    const std::string Significant = Text.substr(0, Text.find('\0'));
    if (Significant.find_first_of("$xX") == std::string::npos)
      Check(Double(Text) == static_cast<double>(*I), "integer text as real");
  }

  const std::optional<double> D = Double(Text);
  double Tried = 0.5;
  const bool TriedOk = TryTextToDouble(Text, Tried);
  Check(TriedOk == D.has_value() && (D ? Tried == *D : Tried == 0.5),
        "TryTextToDouble is TextToDouble without the exception");
  SingleFailure Failure;
  const std::optional<float> S = Single(Text, Failure);
  if (D) {
    Check(std::isfinite(*D), "double is finite");
    CheckReal(*D);
    if (S) {
      // Rounded once to single, or to double and then to single: at most one step apart.
      const float Twice = static_cast<float>(*D);
      Check(*S == Twice || *S == std::nextafter(Twice, std::numeric_limits<float>::infinity()) ||
                *S == std::nextafter(Twice, -std::numeric_limits<float>::infinity()),
            "single and double agree");
    } else {
      Check(Failure == SingleFailure::Overflow && std::fabs(*D) >= 3.4028234e38,
            "single fails only beyond its range");
    }
  } else {
    Check(!S, "a text that is no double is no single");
  }
  if (S) {
    Check(std::isfinite(*S), "single is finite");
    CheckReal(*S);
    // Fifteen digits are more than a single needs: its format reads back exactly.
    SingleFailure Again;
    Check(Single(FormatReal(*S), Again) == *S, "single format round trip");
  }
  return 0;
}
