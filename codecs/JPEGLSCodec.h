// JPEG-LS frames (lossless and near-lossless) through CharLS.
#pragma once

#include "decoder/PixelCodec.h"

class TJPEGLSCodec : public TPixelCodec {
 public:
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;
};
