// The red, green and blue palettes of a PALETTE COLOR picture, made from their descriptors and
// data (plain or segmented) when the attributes are extracted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One channel's table: the display byte of each entry and the grey value of entry 0.
struct TPaletteChannel {
  std::int32_t FirstMapped = 0;
  std::vector<std::uint8_t> Entries;
  // The display byte of grey value V: index V - FirstMapped, clamped to the table.
  std::uint8_t operator()(std::int32_t V) const {
    const std::int64_t I = std::int64_t{V} - FirstMapped;
    return Entries[static_cast<std::size_t>(I < 0                      ? 0
                                            : I >= std::ssize(Entries) ? std::ssize(Entries) - 1
                                                                       : I)];
  }
};

struct TPalette {
  TPaletteChannel Red, Green, Blue;
  bool Empty() const {
    return Red.Entries.empty() || Green.Entries.empty() || Blue.Entries.empty();
  }
};

// The values one channel is made from (nullptr: absent), in the file's byte order.
struct TPaletteValues {
  const std::vector<std::uint8_t>* Descriptor = nullptr;  // (0028,1101..1103)
  const std::vector<std::uint8_t>* Data = nullptr;        // (0028,1201..1203)
  const std::vector<std::uint8_t>* Segmented = nullptr;   // (0028,1221..1223)
};

// Builds one channel; on a missing or malformed palette returns false and says why in Problem.
// Never reads outside the values, never throws but std::bad_alloc.
bool BuildPaletteChannel(const TPaletteValues& Values, bool Little, bool SignedFirst,
                         TPaletteChannel& Channel, std::string& Problem);
