// The body of the JPEG fuzz targets: the input's first byte shapes the layout, the rest is one
// frame's codestream. The layout follows the codestream's own header (so that most inputs reach
// the decoder) unless the first byte asks for a mismatch. The sound outcomes are a decoded frame
// of the layout's size, EPixelDataError or EOutOfMemory (small limits); anything else aborts.
// Each target keeps only streams of its own process, so that its time goes to its decoder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codecs/JPEGCodec.h"
#include "codecs/JPEGStream.h"
#include "decoder/DICOMErrors.h"

inline int FuzzJPEG(const std::uint8_t* Data, std::size_t Size, bool (*Wanted)(int, int)) {
  if (Size < 3) return 0;
  const std::uint8_t Control = Data[0];
  const std::span<const std::uint8_t> Stream(Data + 1, Size - 1);
  TPixelLayout L;
  try {
    const jpeg::THeader H = jpeg::ReadHeader(Stream, 0);
    if (!Wanted(H.Process, H.Precision)) return -1;
    L.Columns = H.Width + (Control & 1);
    L.Rows = H.Height;
    L.SamplesPerPixel = static_cast<std::int32_t>(H.Components.size());
    L.BitsAllocated = H.Precision <= 8 && !(Control & 2) ? 8 : 16;
    L.BitsStored = H.Precision - (Control >> 5);
  } catch (const EPixelDataError&) {
    return -1;
  }
  static const char* const Photometric[] = {"MONOCHROME2", "RGB", "YBR_FULL", "YBR_FULL_422"};
  L.PhotometricInterpretation = Photometric[Control >> 2 & 3];
  L.PixelRepresentation = Control >> 4 & 1;
  L.Measure();
  TDecoderLimits Limits;
  Limits.MaxPixels = std::int64_t{1} << 20;
  Limits.MaxBytes = std::int64_t{16} << 20;
  TDecodedFrame Out;
  try {
    TJPEGCodec().Decode(TCodecFrame{Stream, 0, L, Limits}, Out);
  } catch (const EPixelDataError&) {
    return 0;
  } catch (const EOutOfMemory&) {
    return 0;
  }
  if (static_cast<std::int64_t>(Out.Bytes.size()) !=
      L.PixelsPerFrame * L.SamplesPerPixel * (L.BitsAllocated <= 8 ? 1 : 2)) {
    std::fprintf(stderr, "fuzz_jpeg: decoded frame of the wrong size\n");
    std::abort();
  }
  return 0;
}
