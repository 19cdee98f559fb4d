// HTJ2K frames through OpenJPH. Not registered: OpenJPEG decodes HTJ2K as well and is the one
// RegisterJPEG2000Codecs() uses. OpenJPH 0.9.0 decodes a truncated codestream into a picture
// (the missing code-blocks zero, a note on stdout) where OpenJPEG's strict mode fails the frame.
// Kept for the comparison in the tests and the HTJ2K fuzz target.
#pragma once

#include "decoder/PixelCodec.h"

class THTJ2KCodec : public TPixelCodec {
 public:
  explicit THTJ2KCodec(bool Lossy) : FLossy(Lossy) {}
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;

 private:
  bool FLossy;
};
