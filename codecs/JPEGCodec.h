// The JPEG family: baseline and extended (8 and 12 bits) and lossless, for every JPEG transfer
// syntax the table lists. The frame's own markers choose the decoder, so a file whose syntax
// names another JPEG process still decodes.
#pragma once

#include "decoder/PixelCodec.h"

class TJPEGCodec final : public TPixelCodec {
 public:
  // Bytes as the data set's BitsAllocated asks (one per sample up to 8, two little-endian up to
  // 16), interleaved. Three lossy components always end as "RGB"; lossless ones stay as stored.
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;
};
