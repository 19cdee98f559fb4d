// Encapsulated Uncompressed: native frames, one to a fragment run, each as the data set says.
#pragma once

#include "decoder/PixelCodec.h"

class TUncompressedFrameCodec : public TPixelCodec {
 public:
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;
};
