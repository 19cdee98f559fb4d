// HTJ2K frames through OpenJPH, the codestream checked before OpenJPH sees it: its header against
// the data set and the limits, its coding parameters against what OpenJPH would allocate, and its
// tile-parts walked to the end marker, so a cut codestream fails instead of decoding to zeros.
// Where the system allows (POSIX), the frame is decoded in a child process, since OpenJPH stops
// the process on some malformed code-blocks that no check short of decoding can find.
#pragma once

#include <cstdint>
#include <span>

#include "decoder/PixelCodec.h"

class THTJ2KCodec : public TPixelCodec {
 public:
  // Lossy: the syntax admits irreversible coding, whose ringing is clamped to the stored range.
  explicit THTJ2KCodec(bool Lossy) : FLossy(Lossy) {}
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;

 private:
  bool FLossy;
};
