// Text <-> number conversions shared by the decoder, the window, the tests and the fuzzers.
// Numbers in files always use the point; none of these depend on the C locale.
#pragma once

#include <cstdint>
#include <string>

// Decimal separator used by FormatReal only: '.' unless the viewer sets the locale's.
extern char DecimalSeparator;

// Blanks at the start, an optional sign, decimal digits or hexadecimal digits after '$', 'x',
// 'X', "0x" or "0X"; the text ends at its end or at its first zero byte.
// Throws EConvertError("'<text>' is not a valid integer value").
std::int32_t TextToInteger(const std::string& Text);

// Blanks, optional sign, digits with an optional '.' fraction, an optional exponent, blanks;
// the text ends at its end or at its first zero byte. Rounded once to the nearest single.
// Throws EConvertError("'<text>' is not a valid floating point value"), or EOverflow when the
// rounded value is infinite.
float TextToSingle(const std::string& Text);

// As TextToSingle, rounded once to the nearest double. A value beyond the double range throws
// EConvertError.
double TextToDouble(const std::string& Text);
// As TextToDouble without an exception: false (Value unchanged) where TextToDouble throws, so a
// caller that skips bad values pays nothing for each.
bool TryTextToDouble(const std::string& Text, double& Value);

// General format with 15 significant digits: fixed notation for decimal exponents -3..15
// (0.d1..dk x 10^e), otherwise d1.d2..dkE<e-1>; ties of the 15th digit round away from zero;
// -0 gives "0". Uses DecimalSeparator.
std::string FormatReal(double Value);
