// Two- and four-byte numbers from bytes in either byte order, as the file, the element headers
// and the samples store them.
#pragma once

#include <cstdint>

inline std::uint16_t Word(const std::uint8_t* B, bool Little) {
  return Little ? static_cast<std::uint16_t>(B[0] | (B[1] << 8))
                : static_cast<std::uint16_t>((B[0] << 8) | B[1]);
}

inline std::int32_t DWord(const std::uint8_t* B, bool Little) {
  const std::uint32_t V = Little ? (std::uint32_t{B[0]} | std::uint32_t{B[1]} << 8 |
                                    std::uint32_t{B[2]} << 16 | std::uint32_t{B[3]} << 24)
                                 : (std::uint32_t{B[3]} | std::uint32_t{B[2]} << 8 |
                                    std::uint32_t{B[1]} << 16 | std::uint32_t{B[0]} << 24);
  return static_cast<std::int32_t>(V);
}
