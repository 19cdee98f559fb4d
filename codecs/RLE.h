// RLE Lossless: a header of 16 little-endian numbers (segment count, then up to 15 segment
// offsets), each segment one byte of every sample (most significant first) in PackBits runs.
#pragma once

#include "decoder/PixelCodec.h"

// Colour frames come out one plane per sample (PlanarConfiguration 1), as RLE stores them,
// whatever the data set's PlanarConfiguration says.
class TRLECodec : public TPixelCodec {
 public:
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;
};
