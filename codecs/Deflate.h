// Deflate through zlib: the inflater of deflated data sets, and the codec of Deflated Image Frame
// Compression (each frame one raw deflate stream).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decoder/PixelCodec.h"

// Inflates a raw deflate stream (no zlib header) whole, ignoring bytes after its last block.
// EPixelDataError when it would give more than Limit bytes, is damaged, or ends before its last
// block. Memory grows with what the stream gives, never beyond Limit + 1 bytes.
std::vector<std::uint8_t> InflateRaw(std::span<const std::uint8_t> Deflated, std::int64_t Limit);

class TDeflateFrameCodec : public TPixelCodec {
 public:
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;
};
