// What every codec here shares: reading big- and little-endian numbers out of a codestream, the
// one error a codec raises for a frame it cannot decode, and the packing of one-bit samples.
// Internal to the codecs library.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decoder/PixelCodec.h"

namespace codec {

// Numbers of a codestream; the caller has checked that the bytes are there.
inline std::uint32_t BE16(const std::uint8_t* B) { return std::uint32_t{B[0]} << 8 | B[1]; }
inline std::uint32_t BE32(const std::uint8_t* B) { return BE16(B) << 16 | BE16(B + 2); }
inline std::uint32_t LE32(const std::uint8_t* B) {
  return std::uint32_t{B[0]} | std::uint32_t{B[1]} << 8 | std::uint32_t{B[2]} << 16 |
         std::uint32_t{B[3]} << 24;
}
inline std::uint32_t BE16(std::span<const std::uint8_t> D, std::size_t At) {
  return BE16(D.data() + At);
}
inline std::uint32_t BE32(std::span<const std::uint8_t> D, std::size_t At) {
  return BE32(D.data() + At);
}

// The frame an error names: its index from 0 and how many the data set holds.
struct TFrameId {
  std::int32_t Index = 0;
  std::int32_t Frames = 1;
  TFrameId(const TCodecFrame& Frame) : Index(Frame.Index), Frames(Frame.Layout.Frames) {}
  TFrameId(std::int32_t FrameIndex, std::int32_t FrameCount = 1)
      : Index(FrameIndex), Frames(FrameCount) {}
};

// Throws the error decoder/PixelCodec.h promises: "Cannot decode frame 2 of 10: What".
[[noreturn]] inline void Fail(TFrameId Frame, const std::string& What) {
  throw FrameError(Frame.Index, Frame.Frames, What);
}

// One-bit samples as native data holds them: eight to a byte, the first in the lowest bit.
// Samples holds one byte per sample, 0 or not; Out gets (Count + 7) / 8 bytes.
inline void PackBits(const std::uint8_t* Samples, std::size_t Count, std::uint8_t* Out) {
  for (std::size_t I = 0; I < Count; I += 8) {
    std::uint8_t Byte = 0;
    for (std::size_t K = 0; K < 8 && I + K < Count; ++K)
      Byte = static_cast<std::uint8_t>(Byte | (Samples[I + K] != 0) << K);
    Out[I / 8] = Byte;
  }
}

}  // namespace codec
