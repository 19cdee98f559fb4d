// JPEG 2000 frames through OpenJPEG, in strict mode, the codestream's header checked against the
// data set before OpenJPEG allocates. HTJ2K frames go through OpenJPH (codecs/HTJ2KCodec.h).
#pragma once

#include "decoder/PixelCodec.h"

class TJPEG2000Codec : public TPixelCodec {
 public:
  // Lossy: the syntax admits irreversible coding, whose ringing is clamped to the stored range.
  explicit TJPEG2000Codec(bool Lossy) : FLossy(Lossy) {}
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;

 private:
  bool FLossy;
};
