// The JPEG 2000 codec (OpenJPEG) and the HTJ2K codec (OpenJPH) on any input, the codec and its
// lossless or lossy form chosen by the first byte. The first four bytes choose the layout (half the
// time the codestream's own, so that decoding goes deep), the rest is the frame. A sound outcome is
// a frame of the layout's size, EPixelDataError or EOutOfMemory (small limits).
#include <cstdint>
#include <cstdlib>

#include "codecs/HTJ2KCodec.h"
#include "codecs/JPEG2000Codec.h"
#include "codecs/JPEG2000Header.h"
#include "decoder/DICOMErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 4) return 0;
  const std::span<const std::uint8_t> Frame(Data + 4, Size - 4);
  TPixelLayout L;
  L.Columns = Data[1] % 64 + 1;
  L.Rows = Data[2] % 64 + 1;
  L.SamplesPerPixel = Data[3] % 4 + 1;
  L.BitsAllocated = Data[0] & 2 ? 16 : 8;
  L.PixelRepresentation = Data[0] >> 2 & 1;
  TDecoderLimits Limits;
  Limits.MaxPixels = std::int64_t{1} << 22;
  Limits.MaxBytes = std::int64_t{1} << 26;
  if (Data[0] & 1) {  // the layout the codestream says, where the data set agrees
    L.Measure();
    try {
      const TJ2KHeader H = ReadJ2KHeader(TCodecFrame{Frame, 0, L, Limits});
      if (!H.Components.empty() && H.Components.size() <= 4 && H.Width <= 4096 &&
          H.Height <= 4096) {
        L.Columns = static_cast<std::int32_t>(H.Width);
        L.Rows = static_cast<std::int32_t>(H.Height);
        L.SamplesPerPixel = static_cast<std::int32_t>(H.Components.size());
        // One-bit components may come as one bit allocated, packed eight to a byte.
        L.BitsAllocated = H.Components[0].Precision == 1 && (Data[0] & 0x40) ? 1
                          : H.Components[0].Precision <= 8 && !(Data[0] & 2) ? 8
                          : H.Components[0].Precision <= 16                  ? 16
                                                                             : 32;
      }
    } catch (const EPixelDataError&) {
    }
  }
  L.BitsStored = Data[0] & 8 ? L.BitsAllocated - 1 : L.BitsAllocated;
  L.HighBit = L.BitsStored - 1;
  L.PhotometricInterpretation = L.SamplesPerPixel == 3 ? "YBR_RCT" : "MONOCHROME2";
  L.Measure();
  static const TJPEG2000Codec J2KLossy(true), J2KLossless(false);
  static const THTJ2KCodec HTLossy(true), HTLossless(false);
  const bool Lossless = Data[0] & 0x10, HT = Data[0] & 0x20;
  const TPixelCodec* Codecs[2][2] = {{&J2KLossy, &J2KLossless}, {&HTLossy, &HTLossless}};
  const TPixelCodec& Codec = *Codecs[HT][Lossless];
  TDecodedFrame Out;
  try {
    Codec.Decode(TCodecFrame{Frame, 0, L, Limits}, Out);
  } catch (const EPixelDataError&) {
    return 0;
  } catch (const EOutOfMemory&) {
    return 0;
  }
  if (static_cast<std::int64_t>(Out.Bytes.size()) != L.BytesPerFrame) std::abort();
  return 0;
}
