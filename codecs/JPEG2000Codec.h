// JPEG 2000 frames (and HTJ2K, whose decoder OpenJPEG holds too) through OpenJPEG, in strict
// mode, the codestream's header checked against the data set before OpenJPEG allocates.
#pragma once

#include "decoder/PixelCodec.h"

class TJPEG2000Codec : public TPixelCodec {
 public:
  // Lossy: the syntax admits irreversible coding, whose ringing is clamped to the stored range.
  // Family names the codec in messages ("JPEG 2000", "HTJ2K").
  // HighThroughput: the syntax is HTJ2K's; the others refuse HT code-blocks.
  TJPEG2000Codec(bool Lossy, bool HighThroughput, const char* Family)
      : FLossy(Lossy), FHighThroughput(HighThroughput), FFamily(Family) {}
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override;

 private:
  bool FLossy;
  bool FHighThroughput;
  const char* FFamily;
};

// Registers the JPEG 2000 syntaxes (lossless, lossy and the two multi-component ones) and the
// HTJ2K syntaxes.
void RegisterJPEG2000Codecs();
