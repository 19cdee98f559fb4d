// The inverse DCT of the 12-bit (and 8-bit) sequential decoder: an 8 x 8 block of dequantised
// coefficients (natural order) to samples, level-shifted by 2^(Precision - 1), rounded and
// clamped to the precision. Internal to the codecs library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpeg {

// Dequantised coefficients are kept within this magnitude before the transform: a real block's
// reach 2^15 at most (8 x 2^12 for the DC of 12-bit samples), and with this bound no sum of the
// fast transform leaves 64 bits, whatever a damaged stream holds.
inline constexpr std::int32_t MaxCoefficient = 1 << 20;

// The transform from its definition, in double precision: the reference the fast one is held to.
void InverseDCTExact(const std::int32_t* Coefficients, int Precision, std::uint16_t* Out,
                     std::ptrdiff_t Stride);

// The separable integer transform of Loeffler, Ligtenberg and Moschytz (as libjpeg's accurate
// one), in 64-bit fixed point with 20 fraction bits for its constants and 8 kept between the
// passes: its samples differ from InverseDCTExact's by at most 1, and only where the exact value
// lies a hair from a rounding boundary.
void InverseDCTFast(const std::int32_t* Coefficients, int Precision, std::uint16_t* Out,
                    std::ptrdiff_t Stride);

}  // namespace jpeg
