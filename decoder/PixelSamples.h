// Grey values of stored samples: the sample's storage (1, 8, 12, 16 or 32 bits, the byte order,
// OW words under big endian), then the stored bits (shift to HighBit, cut to BitsStored) and the
// sign. Every rendering of one-sample pixels reads through here, whatever its frame.
#pragma once

#include <cstdint>
#include <span>

#include "decoder/PixelLayout.h"

// How a raw sample becomes its grey value.
struct TGreyRule {
  std::int32_t Shift = 0;     // right shift to bring the stored bits down
  std::uint32_t Mask = 0;     // kept bits after the shift; 0: all
  std::int32_t SignBits = 0;  // sign-extended from this many bits; 0: unsigned
  bool Changes() const { return Shift != 0 || Mask != 0 || SignBits != 0; }
  // Made from the layout's BitsStored, HighBit and PixelRepresentation for its storage.
  static TGreyRule Of(const TPixelLayout& Layout);
  // A raw sample of the storage as its grey value; 32-bit values saturate to the signed range.
  std::int32_t Apply(std::uint32_t Raw) const {
    std::uint32_t V = Raw >> Shift;
    if (Mask) V &= Mask;
    if (SignBits == 0) return V > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(V);
    if (SignBits >= 32) return static_cast<std::int32_t>(V);
    const std::uint32_t Sign = std::uint32_t{1} << (SignBits - 1);
    return static_cast<std::int32_t>(V ^ Sign) - static_cast<std::int32_t>(Sign);
  }
};

// Reads grey values by global sample index (counted from the first sample of frame 0).
class TSampleReader {
 public:
  TSampleReader(const TPixelLayout& Layout, std::span<const std::uint8_t> Pixels);
  // How many leading samples have all their bits inside the pixel data.
  std::int64_t Available() const { return FAvailable; }
  // Writes the grey values of samples First .. First + Count - 1 to Out, up to the last one with
  // all its bits inside the pixel data; returns how many it wrote (0 when First is beyond).
  std::int64_t Read(std::int64_t First, std::int64_t Count, std::int32_t* Out) const;
  // The smallest and largest grey value the rule can give: the range a table of every value
  // covers.
  std::int64_t Lowest() const { return FLowest; }
  std::int64_t Highest() const { return FHighest; }
  const TGreyRule& Rule() const { return FRule; }

 private:
  std::uint32_t Byte(std::int64_t I) const { return FData[FSwap ? I ^ 1 : I]; }
  std::uint32_t Raw(std::int64_t K) const;
  const std::uint8_t* FData;
  std::int64_t FSize;  // bytes that can be read (under pair swapping, whole pairs only)
  std::int32_t FBits;
  bool FSwap, FLittle;
  std::int64_t FAvailable = 0;
  std::int64_t FLowest = 0, FHighest = 0;
  TGreyRule FRule;
};
