// The JPEG-LS codec on any input: the first four bytes choose the layout (half the time the
// codestream's own, so that decoding goes deep), the rest is the frame. A sound outcome is a
// frame of the layout's size, EPixelDataError or EOutOfMemory (small limits).
#include <charls/charls.h>

#include <cstdint>
#include <cstdlib>

#include "codecs/JPEGLSCodec.h"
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
  if (Data[0] & 1) {  // the layout the codestream says, where the data set agrees
    charls_jpegls_decoder* D = charls_jpegls_decoder_create();
    charls_frame_info Info{};
    if (charls_jpegls_decoder_set_source_buffer(D, Frame.data(), Frame.size()) ==
            charls::jpegls_errc::success &&
        charls_jpegls_decoder_read_header(D) == charls::jpegls_errc::success &&
        charls_jpegls_decoder_get_frame_info(D, &Info) == charls::jpegls_errc::success &&
        Info.width <= 4096 && Info.height <= 4096) {
      L.Columns = static_cast<std::int32_t>(Info.width);
      L.Rows = static_cast<std::int32_t>(Info.height);
      L.SamplesPerPixel = Info.component_count;
      L.BitsAllocated = Info.bits_per_sample <= 8 && !(Data[0] & 2) ? 8 : 16;
    }
    charls_jpegls_decoder_destroy(D);
  }
  L.BitsStored = L.BitsAllocated;
  L.HighBit = L.BitsStored - 1;
  L.Measure();
  TDecoderLimits Limits;
  Limits.MaxPixels = std::int64_t{1} << 22;
  Limits.MaxBytes = std::int64_t{1} << 25;
  static const TJPEGLSCodec Codec;
  TDecodedFrame Out;
  try {
    Codec.Decode(TCodecFrame{Frame, 0, L, Limits}, Out);
  } catch (const EPixelDataError&) {
    return 0;
  } catch (const EOutOfMemory&) {
    return 0;
  }
  const std::int64_t Expected = L.PixelsPerFrame * L.SamplesPerPixel * (L.BitsAllocated / 8);
  if (static_cast<std::int64_t>(Out.Bytes.size()) != Expected) std::abort();
  return 0;
}
