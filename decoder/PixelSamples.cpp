/*
 * Turns a layout's sample storage and stored-bit rules into grey values. TGreyRule::Of derives the
 * shift, mask and sign width once. TSampleReader's constructor then fixes how many whole samples
 * the bytes hold and the range of values the rule can give. Read copies values for a run of global
 * sample indices, with direct loops for unswapped 8- and 16-bit storage and Raw's per-sample
 * extraction for the rest.
 */
#include "decoder/PixelSamples.h"

#include <algorithm>

TGreyRule TGreyRule::Of(const TPixelLayout& L) {
  TGreyRule R;
  const std::int32_t Bits = L.StorageBits;
  // Example: storage 16, BitsStored 12, HighBit 15 gives Shift 4 and Mask 0xFFF; with HighBit 11,
  // Shift stays 0.
  const bool Cut = L.BitsStored > 0 && L.BitsStored < Bits;
  if (Cut) {
    const std::int32_t Shift = L.HighBit + 1 - L.BitsStored;
    // A HighBit that puts the stored bits below bit 0 or above the storage leaves Shift 0, while
    // the mask still cuts.
    if (Shift >= 0 && L.HighBit < Bits) R.Shift = Shift;
    R.Mask = (std::uint32_t{1} << L.BitsStored) - 1;
  }
  // The sign bit is the top stored bit when cut, else the top bit of the storage.
  if (L.PixelRepresentation == 1) R.SignBits = Cut ? L.BitsStored : Bits;
  return R;
}

TSampleReader::TSampleReader(const TPixelLayout& L, std::span<const std::uint8_t> Pixels)
    : FData(Pixels.data()),
      FSize(std::ssize(Pixels)),
      FBits(L.StorageBits),
      FSwap(L.PairSwapped()),
      FLittle(L.LittleEndian || L.PairSwapped()),
      FRule(TGreyRule::Of(L)) {
  if (FSwap) FSize &= ~std::int64_t{1};  // the last byte of an odd value has no partner
  switch (FBits) {
    case 1:
      FAvailable = FSize > INT64_MAX / 8 ? INT64_MAX : FSize * 8;
      break;
    case 8:
      FAvailable = FSize;
      break;
    case 12:
      // Each three bytes hold two samples, and two leftover bytes hold one more: 5 bytes give 3
      // samples.
      FAvailable = FSize / 3 * 2 + (FSize % 3 == 2);
      break;
    case 16:
      FAvailable = FSize / 2;
      break;
    case 32:
      FAvailable = FSize / 4;
      break;
    default:
      FAvailable = 0;
  }
  const std::int32_t Effective = FRule.Mask ? L.BitsStored : FBits;
  if (FRule.SignBits) {
    FLowest = -(std::int64_t{1} << (FRule.SignBits - 1));
    FHighest = (std::int64_t{1} << (FRule.SignBits - 1)) - 1;
  } else {
    FLowest = 0;
    // Capped at INT32_MAX, as Apply saturates unsigned 32-bit values there.
    FHighest = std::min<std::int64_t>((std::int64_t{1} << std::max(Effective, 0)) - 1, INT32_MAX);
  }
}

std::uint32_t TSampleReader::Raw(std::int64_t K) const {
  switch (FBits) {
    case 1:
      return (Byte(K >> 3) >> (K & 7)) & 1;
    case 8:
      return Byte(K);
    case 12: {
      // Two samples in three bytes: the first is byte 0 and the low half of byte 1 above it,
      // the second the high half of byte 1 and byte 2 above it.
      const std::int64_t At = K / 2 * 3;
      return K % 2 == 0 ? Byte(At) | (Byte(At + 1) & 0x0F) << 8
                        : Byte(At + 1) >> 4 | Byte(At + 2) << 4;
    }
    case 16: {
      const std::uint32_t A = Byte(2 * K), B = Byte(2 * K + 1);
      return FLittle ? A | B << 8 : A << 8 | B;
    }
    // Only 32-bit storage reaches here, since any other width leaves FAvailable at 0 and Read
    // returns first.
    default: {
      const std::uint32_t A = Byte(4 * K), B = Byte(4 * K + 1), C = Byte(4 * K + 2),
                          D = Byte(4 * K + 3);
      return FLittle ? A | B << 8 | C << 16 | D << 24 : A << 24 | B << 16 | C << 8 | D;
    }
  }
}

std::int64_t TSampleReader::Read(std::int64_t First, std::int64_t Count, std::int32_t* Out) const {
  if (First < 0 || First >= FAvailable || Count <= 0) return 0;
  const std::int64_t N = std::min(Count, FAvailable - First);
  // The common storages get loops of their own, which the compiler can vectorise.
  if (FBits == 16 && !FSwap) {
    const std::uint8_t* P = FData + 2 * First;
    if (FLittle)
      for (std::int64_t I = 0; I < N; ++I) Out[I] = FRule.Apply(P[2 * I] | P[2 * I + 1] << 8);
    else
      for (std::int64_t I = 0; I < N; ++I) Out[I] = FRule.Apply(P[2 * I] << 8 | P[2 * I + 1]);
    return N;
  }
  if (FBits == 8 && !FSwap) {
    const std::uint8_t* P = FData + First;
    for (std::int64_t I = 0; I < N; ++I) Out[I] = FRule.Apply(P[I]);
    return N;
  }
  for (std::int64_t I = 0; I < N; ++I) Out[I] = FRule.Apply(Raw(First + I));
  return N;
}
