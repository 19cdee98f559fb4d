/*
 * Derives a pixel layout's stored sizes from its attributes and judges whether its picture can be
 * drawn. Measure must run after Rows, Columns, SamplesPerPixel, BitsAllocated and Frames are set,
 * because FrameOffset and FrameFirstSample read the sizes it stores. Every product goes through
 * SizeProduct, which saturates at SizeOverflow, so a huge size compares above any limit instead of
 * wrapping.
 */
#include "decoder/PixelLayout.h"

#include <algorithm>

#include "decoder/DICOMErrors.h"

void TDecoderLimits::Check(std::int64_t Pixels, std::int64_t Bytes) const {
  // A negative size fails in the same way as one that is too large.
  if (Pixels < 0 || Bytes < 0 || Pixels > MaxPixels || Bytes > MaxBytes) throw EOutOfMemory();
}

std::int64_t SizeProduct(std::int64_t A, std::int64_t B) {
  // A zero or negative factor gives 0. A product above SizeOverflow is returned as SizeOverflow,
  // tested by division before multiplying so the multiplication cannot overflow.
  if (A <= 0 || B <= 0) return 0;
  if (A > SizeOverflow / B) return SizeOverflow;
  return A * B;
}

void TPixelLayout::Measure() {
  // Bits per stored sample: 1 stays packed, 2..8 take a byte, 12 stays 12, other widths up to 16
  // take two bytes and up to 32 four; any width above 32 gives 0.
  StorageBits = BitsAllocated <= 0    ? 0
                : BitsAllocated == 1  ? 1
                : BitsAllocated <= 8  ? 8
                : BitsAllocated == 12 ? 12
                : BitsAllocated <= 16 ? 16
                : BitsAllocated <= 32 ? 32
                                      : 0;
  SampleBytes = StorageBits <= 8 ? 1 : StorageBits <= 16 ? 2 : 4;
  PixelsPerFrame = Rows > 0 && Columns > 0 ? std::int64_t{Rows} * Columns : 0;
  SamplesPerFrame = SizeProduct(PixelsPerFrame, std::max(SamplesPerPixel, 1));
  // Stored sizes: a 10-bit sample takes two bytes.
  const std::int64_t Bits =
      SizeProduct(SamplesPerFrame, StorageBits != 0 ? StorageBits : std::max(BitsAllocated, 0));
  // Rounds bits up to whole bytes and keeps a saturated size saturated: three 12-bit samples are
  // 36 bits, which is 5 bytes, and a 3 x 3 one-bit frame is 9 bits, which is 2 bytes.
  BytesPerFrame = Bits == SizeOverflow ? SizeOverflow : Bits / 8 + (Bits % 8 != 0);
  TotalBytes = SizeProduct(BytesPerFrame, std::max(Frames, 1));
}

std::int64_t TPixelLayout::FrameOffset(std::int32_t Frame) const {
  // Frames outside the range give SizeOverflow; a Frames of 0 or less counts as one frame.
  if (Frame < 0 || Frame >= std::max(Frames, 1)) return SizeOverflow;
  return SizeProduct(BytesPerFrame, Frame);
}

std::int64_t TPixelLayout::FrameFirstSample(std::int32_t Frame) const {
  if (Frame < 0 || Frame >= std::max(Frames, 1)) return SizeOverflow;
  return SizeProduct(SamplesPerFrame, Frame);
}

TPictureKind TPixelLayout::Kind() const {
  return UnsupportedReason().empty() ? SamplesPerPixel == 3 ? TPictureKind::Colour
                                       : PhotometricInterpretation == "PALETTE COLOR"
                                           ? TPictureKind::Palette
                                           : TPictureKind::Grey
                                     : TPictureKind::Unsupported;
}

std::string TPixelLayout::UnsupportedReason() const {
  const std::string& P = PhotometricInterpretation;
  if (BitsAllocated > 32) return std::to_string(BitsAllocated) + " bits allocated";
  if (SamplesPerPixel != 1 && SamplesPerPixel != 3)
    return std::to_string(SamplesPerPixel) + " samples per pixel";
  if (SamplesPerPixel == 1) {
    if (P.empty() || P == "MONOCHROME1" || P == "MONOCHROME2" || P == "PALETTE COLOR") return {};
    return "the photometric interpretation \"" + P + "\" with one sample per pixel";
  }
  // YBR_ICT and YBR_RCT are accepted only for encapsulated data.
  const bool Transformed = Encapsulated && (P == "YBR_ICT" || P == "YBR_RCT");
  if (!P.empty() && P != "RGB" && P != "YBR_FULL" && P != "YBR_FULL_422" &&
      P != "YBR_PARTIAL_422" && P != "YBR_PARTIAL_420" && !Transformed)
    return "the photometric interpretation \"" + P + "\" with three samples per pixel";
  if (BitsAllocated != 8 && BitsAllocated != 16 && BitsAllocated != 32)
    return "colour samples of " + std::to_string(BitsAllocated) + " bits allocated";
  return {};
}
