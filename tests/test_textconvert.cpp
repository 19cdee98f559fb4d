// Text <-> number conversions: accepted and rejected texts, rounding, and the general format.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/DICOMErrors.h"
#include "decoder/TextConvert.h"

namespace {

using namespace std::string_literals;

// Function must reject Text with EConvertError whose message holds Text byte for byte.
template <typename Convert>
void ExpectConvertError(Convert Function, const std::string& Text, const char* Kind) {
  // The expected message quotes the text unchanged, so zero bytes and non-ASCII bytes in it are
  // part of the comparison.
  const std::string Expected = "'" + Text + "' is not a valid " + Kind + " value";
  try {
    Function(Text);
    ADD_FAILURE() << "accepted: " << Text.substr(0, 60);
  } catch (const EConvertError& Error) {
    // what() reads as a C string up to a zero byte of the text; once that part matches, the
    // message's remaining bytes are there to compare too.
    const std::string_view What(Error.what());
    // Example: for the text "\0" "12", what() returns just the opening quote, which matches the
    // start of Expected, so Cut is set and Expected.size() bytes are read from what()'s buffer and
    // compared whole.
    const bool Cut = What.size() < Expected.size() && What == Expected.substr(0, What.size());
    EXPECT_EQ(Cut ? std::string(Error.what(), Expected.size()) : std::string(What), Expected);
  }
}

// Bit patterns are compared rather than values, so -0.0 and +0.0, which == treats as equal, count
// as different results.
std::uint32_t Bits(float Value) { return std::bit_cast<std::uint32_t>(Value); }
std::uint64_t Bits(double Value) { return std::bit_cast<std::uint64_t>(Value); }

// --- TextToInteger --------------------------------------------------------------------------

TEST(TextToInteger, AcceptsDecimalAndHexForms) {
  // Leading spaces and one sign are accepted; hex starts with $, x, X, 0x or 0X after the sign.
  // Eight hex digits wrap into the signed range: $FFFFFFFF gives -1 and -$FFFFFFFF gives 1. Text
  // after a zero byte is ignored, so "12\0x" gives 12.
  const struct {
    std::string Text;
    std::int32_t Value;
  } Cases[] = {
      {"0", 0},
      {"123", 123},
      {"  -42", -42},
      {"+7", 7},
      {"-0", 0},
      {"000000000000002147483647", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"$1f", 31},
      {"x1A", 26},
      {"X1a", 26},
      {"0x10", 16},
      {"0X10", 16},
      {" -0x10", -16},
      {"$0000000000000001", 1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"$FFFFFFFF", -1},
      {"-$1", -1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", std::numeric_limits<std::int32_t>::min()},
      {"12\0x"s, 12},
      {"  5\0 junk"s, 5},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TextToInteger(Case.Text), Case.Value) << "text: " << Case.Text;
}

TEST(TextToInteger, RejectsWithTheTextAsReceived) {
  // Rejected: trailing spaces or any tab, fractions and exponents, values beyond 32 bits in
  // decimal or hex, a sign or prefix inside the number, and text that is invalid before its first
  // zero byte, such as " \0 5".
  const std::string Rejected[] = {
      "",
      " ",
      "-",
      "+",
      "$",
      "x",
      "0x",
      "0X",
      "-0x",
      "12 ",
      " 12 ",
      "1.0",
      "40.5",
      "1e3",
      "12\\34",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      "$100000000",
      "0x1FFFFFFFF",
      "$G",
      "0x-1",
      "$-1",
      "+-1",
      "- 1",
      "\t1",
      "1\t",
      "0$1",
      "00x1",
      "1 2",
      "0b1",
      "\xd9\xa3",
      "\0"
      "12"s,
      "1 \0"s,
      " \0 5"s,
  };
  // Each rejection must raise EConvertError with the text quoted exactly as it was passed.
  for (const std::string& Text : Rejected) ExpectConvertError(TextToInteger, Text, "integer");
}

// --- TextToSingle / TextToDouble --------------------------------------------------------------

TEST(TextToSingle, RoundsOnceToTheNearestSingle) {
  const std::string Midpoint = "1.000000059604644775390625";  // 1 + 2^-24, halfway to 1 + 2^-23
  // Ties round to even: the midpoint goes down to 1.0, while 1 + 3*2^-24, halfway between 1 +
  // 2^-23 and 1 + 2^-22, goes up to the even 0x1.000004p0. Below the range, half of 2^-149 is
  // about 7.006e-46, so 7.1e-46 rounds up to 2^-149 and 7e-46 down to zero.
  const struct {
    std::string Text;
    float Value;
  } Cases[] = {
      {"0.7", 0.7f},
      {" +.5 ", 0.5f},
      {"5.", 5.0f},
      {"-2.5e0", -2.5f},
      {"25E-1", 2.5f},
      {"1e+3", 1000.0f},
      {"5.e1", 50.0f},
      {"-0", -0.0f},
      {"  1.5  \0junk"s, 1.5f},
      // Halfway cases: ties go to even.
      {Midpoint, 1.0f},
      {"1.000000178813934326171875", 0x1.000004p0f},
      // Just off a halfway point but within half a double's step of it: rounding through a
      // double lands on the halfway point and then goes the wrong way.
      {"1.0000000596046447753906250001", 0x1.000002p0f},
      {"1.0000001788139343261718749999", 0x1.000002p0f},
      // Only a digit 5000 places on breaks the tie.
      {Midpoint + std::string(5000, '0') + "1", 0x1.000002p0f},
      {Midpoint + std::string(5000, '0'), 1.0f},
      {std::string(5000, '1') + "e-4999", 1.11111111f},
      {"0." + std::string(5000, '0') + "1", 0.0f},
      // The top of the range: below the halfway point to 2^128 still FLT_MAX.
      {"3.4028235e38", FLT_MAX},
      {"3.40282356e38", FLT_MAX},
      {"340282356779733661637539395458142568447", FLT_MAX},
      {"-3.4028235e38", -FLT_MAX},
      // Below the range: denormals, then signed zero, without error.
      {"1.17549435e-38", FLT_MIN},
      {"1.1754942e-38", 0x1.fffffcp-127f},
      {"1.4e-45", 0x1p-149f},
      {"1e-45", 0x1p-149f},
      {"7.1e-46", 0x1p-149f},
      {"7e-46", 0.0f},
      {"-7e-46", -0.0f},
      {"1e-99999999999999999999", 0.0f},
  };
  // Texts are cut to 60 characters in the failure output, since some cases are over 5000
  // characters long.
  for (const auto& Case : Cases)
    EXPECT_EQ(Bits(TextToSingle(Case.Text)), Bits(Case.Value))
        << "text: " << Case.Text.substr(0, 60);
}

// Overflow happens only when rounding reaches infinity: FLT_MAX is 2^128 - 2^104, so 2^128 -
// 2^103, exactly halfway, goes to the even 2^128 and overflows, while 3.40282356e38, below that
// point, stays FLT_MAX.
TEST(TextToSingle, RaisesOverflowWhenTheRoundedValueIsInfinite) {
  const std::string Overflowing[] = {
      "340282356779733661637539395458142568448",  // exactly halfway: even is 2^128
      "3.40282357e38",
      "3.4028236e38",
      "-3.5e38",
      "1e39",
      "1e99999999999999999999",
      std::string(5000, '9'),
  };
  for (const std::string& Text : Overflowing) {
    try {
      TextToSingle(Text);
      ADD_FAILURE() << "no overflow for " << Text.substr(0, 60);
    } catch (const EOverflow& Error) {
      // Single overflow raises EOverflow with this fixed text, not an EConvertError naming the
      // input.
      EXPECT_STREQ(Error.what(), "Floating point overflow");
    }
  }
}

// 9007199254740993 is 2^53 + 1, halfway between 2^53 and 2^53 + 2, so it goes to the even 2^53;
// 2^53 + 3 goes to the even 2^53 + 4. Near half of 2^-1074 the last digit decides: ...328e-324
// rounds up to 2^-1074 and ...327e-324 down to zero.
TEST(TextToDouble, RoundsOnceToTheNearestDouble) {
  const struct {
    std::string Text;
    double Value;
  } Cases[] = {
      {"0.1", 0.1},
      {" -12.5 ", -12.5},
      {"3.4028236e38", 3.4028236e38},
      {"9007199254740993", 0x1p53},  // halfway: even
      {"9007199254740995", 0x1.0000000000002p53},
      {"1.7976931348623157e308", DBL_MAX},
      {"2.2250738585072014e-308", DBL_MIN},
      {"4.9406564584124654e-324", 0x1p-1074},
      {"2.4703282292062328e-324", 0x1p-1074},
      {"2.4703282292062327e-324", 0.0},
      {"-1e-400", -0.0},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Bits(TextToDouble(Case.Text)), Bits(Case.Value)) << "text: " << Case.Text;
}

// Past the double range the result is an EConvertError quoting the text, unlike TextToSingle's
// EOverflow; 400 nines is about 1e400.
TEST(TextToDouble, RejectsValuesBeyondTheDoubleRange) {
  for (const std::string& Text :
       {"1.8e308"s, "-1e309"s, "1e99999999999999999999"s, std::string(400, '9')})
    ExpectConvertError(TextToDouble, Text, "floating point");
}

// Both readers reject these: infinities, NaN, hex floats, $ prefixes, commas, tabs, suffix letters
// and spaces inside the number. A zero byte ends the text, but what comes before it must still be
// valid, so "1 x\0" fails on the x.
TEST(TextToReal, RejectsWithTheTextAsReceived) {
  const std::string Rejected[] = {
      "",
      " ",
      ".",
      "1e",
      "1e+",
      "e5",
      ".e1",
      "inf",
      "-INF",
      "nan",
      "0x1p3",
      "$10",
      "1,5",
      "1.5.",
      "1 2",
      "--1",
      "+-1",
      "- 1",
      "\t1",
      "1\t",
      "1e5.5",
      "1.5f",
      "1d5",
      "1e 5",
      "12\\3",
      "\0"
      "1"s,
      " \0 1"s,
      "1 x\0"s,
  };
  for (const std::string& Text : Rejected) {
    ExpectConvertError(TextToSingle, Text, "floating point");
    ExpectConvertError(TextToDouble, Text, "floating point");
  }
}

// --- FormatReal -----------------------------------------------------------------------------

TEST(FormatReal, WritesFifteenDigitGeneralFormat) {
  // Fifteen significant digits, ties away from zero: fixed notation while the rounded magnitude is
  // at least 1e-4 and below 1e15, otherwise scientific with a bare E, such as "1E-5" or "1E15".
  // Both zeros print "0", and infinities and NaN print INF, -INF and NAN.
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {
      {double(0.7f), "0.699999988079071"},
      {2.5, "2.5"},
      {0x1p-13, "0.0001220703125"},  // e = -3: still fixed
      {0x1p-16, "1.52587890625E-5"},
      {0x1p50, "1.12589990684262E15"},    // 16 integer digits: scientific
      {1 + 0x1p-15, "1.00003051757813"},  // exactly ...8125: the tie goes away from zero
      {-(1 + 0x1p-15), "-1.00003051757813"},
      {999999999999999.5, "1E15"},  // a tie that carries into a new digit
      {999999999999999.4, "999999999999999"},
      {-12.5, "-12.5"},
      {100, "100"},
      {1, "1"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {1e16, "1E16"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123.456, "123.456"},
      {-1e-300, "-1E-300"},
      {DBL_MAX, "1.79769313486232E308"},
      {0x1p-1074, "4.94065645841247E-324"},
      {0.0, "0"},
      {-0.0, "0"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(FormatReal(Case.Value), Case.Text);
}

TEST(FormatReal, UsesDecimalSeparatorWhichTheReadersIgnore) {
  // The destructor puts '.' back in the shared global when the test ends, whatever its checks did,
  // so later tests see the default separator.
  struct Restore {
    ~Restore() { DecimalSeparator = '.'; }
  } Guard;
  DecimalSeparator = ',';
  // FormatReal writes the separator in place of '.', but TextToDouble still reads "2.5" and
  // TextToSingle rejects "2,5".
  EXPECT_EQ(FormatReal(-2.5), "-2,5");
  EXPECT_EQ(FormatReal(0x1p-16), "1,52587890625E-5");
  EXPECT_EQ(FormatReal(100), "100");
  EXPECT_EQ(TextToDouble("2.5"), 2.5);
  ExpectConvertError(TextToSingle, "2,5", "floating point");
}

// Significant digits (no trailing zeros) and exponent e of 0.d1d2... x 10^e, read back from
// either notation that FormatReal writes.
std::pair<std::string, int> DigitsOfFormatted(std::string Text) {
  // Example: "1.52587890625E-5" gives digits "152587890625" and exponent -5 + 1 = -4, that is
  // 0.152587890625 x 10^-4. For fixed "0.0001" the point gives exponent 1, and stripping four
  // leading zeros leaves digits "1" with exponent -3.
  if (!Text.empty() && Text[0] == '-') Text.erase(0, 1);
  int Exponent = 0;
  std::string Digits;
  if (const std::size_t E = Text.find('E'); E != std::string::npos) {
    std::from_chars(Text.data() + E + 1, Text.data() + Text.size(), Exponent);
    Digits = Text.substr(0, E);
    Exponent += 1;
  } else {
    const std::size_t Point = Text.find('.');
    Exponent = static_cast<int>(Point == std::string::npos ? Text.size() : Point);
    Digits = Text;
  }
  std::erase(Digits, '.');
  while (!Digits.empty() && Digits[0] == '0') {
    Digits.erase(0, 1);
    --Exponent;
  }
  while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
  return {Digits, Exponent};
}

// Reference: the full exact expansion, cut after 15 digits and rounded up when the 16th is 5 or
// more (which, on exact digits, is ties away from zero).
std::pair<std::string, int> ReferenceDigits(double Value) {
  char Buffer[900];
  // 800 digits after the point are requested to hold the expansion, which the 900-byte buffer fits
  // together with the sign-free lead digit, point and exponent.
  const auto End = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value),
                                 std::chars_format::scientific, 800)
                       .ptr;
  const std::string Text(Buffer, End);
  const std::size_t E = Text.find('e');
  int Exponent = 0;
  // The '+' is skipped by hand because std::from_chars does not accept a leading plus sign.
  std::from_chars(Text.data() + E + (Text[E + 1] == '+' ? 2 : 1), Text.data() + Text.size(),
                  Exponent);
  const std::string Exact = Text.substr(0, 1) + Text.substr(2, E - 2);
  std::uint64_t Fifteen = 0;
  std::from_chars(Exact.data(), Exact.data() + 15, Fifteen);
  // Example: 1 + 2^-15 is 1.000030517578125; its first 15 digits are 100003051757812, and the 16th
  // digit, 5, raises that to ...813, giving "1.00003051757813".
  if (Exact[15] >= '5') ++Fifteen;
  std::string Digits = std::to_string(Fifteen);  // 16 digits when 99...9 carried
  // Example: 999999999999999.5 gives 999999999999999 plus one, which is 10^15 with 16 digits, so
  // the exponent is 14 + 1 + 1 = 16 and the digits strip to "1": 0.1 x 10^16, printed as "1E15".
  Exponent += 1 + static_cast<int>(Digits.size()) - 15;
  while (Digits.back() == '0') Digits.pop_back();
  return {Digits, Exponent};
}

TEST(FormatReal, AgreesWithExactExpansionOnRandomValues) {
  // A fixed seed draws the same values on every run, so a failure repeats.
  std::mt19937_64 Random(20240601);
  std::vector<double> Values;
  while (Values.size() < 100000) {  // every exponent
    // Random bit patterns reach every exponent; zero and non-finite values are skipped, since
    // their text has no digits to compare.
    const double Value = std::bit_cast<double>(Random());
    if (std::isfinite(Value) && Value != 0) Values.push_back(Value);
  }
  for (int I = 0; I < 50000; ++I) {  // what the decoder's single fields hold
    const float Value = std::bit_cast<float>(static_cast<std::uint32_t>(Random()));
    if (std::isfinite(Value) && Value != 0) Values.push_back(Value);
  }
  for (int I = 0; I < 50000; ++I) {  // exact ties: 15 digits and a half
    // Whole has exactly 15 digits, and at that size a double holds halves exactly, so Whole ± 0.5
    // sits exactly on a tie at the 16th digit.
    const double Whole = static_cast<double>(100000000000000 + Random() % 900000000000000);
    Values.push_back((Random() & 1 ? -0.5 : 0.5) + (Random() & 1 ? -Whole : Whole));
  }
  int Failures = 0;
  for (const double Value : Values) {
    const std::string Text = FormatReal(Value);
    // Both digit helpers drop the sign, so it is compared separately.
    if (DigitsOfFormatted(Text) != ReferenceDigits(Value) || (Text[0] == '-') != (Value < 0)) {
      ADD_FAILURE() << std::hexfloat << Value << " gave " << Text;
      // Reporting stops after ten failures to keep the output short.
      if (++Failures == 10) break;
    }
  }
}

}  // namespace
