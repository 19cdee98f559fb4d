// Rendering: the pixel range, the window to 8-bit display bytes, and the 24-bit grey bitmap.
#include <algorithm>

#include "decoder/DICOMDecoder.h"
#include "decoder/LargeBuffer.h"
#include "decoder/PixelKernels.h"

namespace {

// Pixels of a Columns x Rows picture; a picture beyond the size limit is refused before
// anything is allocated or changed.
std::int64_t PictureSize(std::int32_t Columns, std::int32_t Rows) {
  if (Columns <= 0 || Rows <= 0) return 0;
  const std::int64_t Count = std::int64_t{Columns} * Rows;
  if (Count > MaxPicturePixels) throw EOutOfMemory();
  return Count;
}

}  // namespace

// Two-byte samples are little-endian in little-endian transfer syntaxes and in ACR-NEMA files.
static bool SamplesLittleEndian(const TDICOMDecoder& D) {
  return D.IsLittleEndian() || D.FileKind == dkACRNEMA;
}

void TDICOMDecoder::FindPixelRange() {
  MaxPixel = -6500;
  MinPixel = 6500;
  const std::int64_t Width = BitsAllocated <= 8 ? 1 : 2;
  const std::int64_t Wanted =
      Columns > 0 && Rows > 0 ? std::int64_t{Columns} * std::int64_t{Rows} : 0;
  // Only samples whose bytes all lie inside the value take part.
  const std::int64_t Count =
      std::min<std::int64_t>(Wanted, static_cast<std::int64_t>(PixelData.size()) / Width);
  if (Count <= 0) return;
  const std::uint8_t* P = PixelData.data();
  std::uint32_t Max, Min;
  if (Width == 1)
    DICOMPixels::Range8(P, Count, Max, Min);
  else
    DICOMPixels::Range16(P, Count, SamplesLittleEndian(*this), Max, Min);
  MaxPixel = std::max<std::int32_t>(MaxPixel, static_cast<std::int32_t>(Max));
  MinPixel = std::min<std::int32_t>(MinPixel, static_cast<std::int32_t>(Min));
}

void TDICOMDecoder::ApplyWindow(std::int32_t Low, std::int32_t High) {
  const std::int64_t Count = PictureSize(Columns, Rows);
  if (BitsAllocated < 8 && Count == 0) return;
  // A display buffer of the right size is rewritten in place; otherwise a fresh one is built
  // and installed at the end. Everything that can fail comes before the first byte written.
  const bool InPlace = std::ssize(DisplayPixels) == Count;
  std::vector<std::uint8_t> Buffer;
  std::unique_ptr<DICOMPixels::TWindow> Window;
  try {
    if (!InPlace) ReserveFresh(Buffer, static_cast<std::size_t>(Count));
    if (BitsAllocated >= 8) Window = std::make_unique<DICOMPixels::TWindow>(Low, High);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  // Samples narrower than a byte are not drawn: the picture stays black.
  std::int64_t Have = 0;
  if (Window) {
    const std::int64_t Width = BitsAllocated == 8 ? 1 : 2;
    Have = std::min<std::int64_t>(Count, std::ssize(PixelData) / Width);
    const bool Little = SamplesLittleEndian(*this);
    auto Map = [&](std::int64_t First, std::int64_t N, std::uint8_t* Out) {
      const std::uint8_t* P = PixelData.data() + First * Width;
      if (Width == 1)
        Window->Map8(P, N, Out);
      else
        Window->Map16(P, N, Little, Out);
    };
    if (InPlace) {
      Map(0, Have, DisplayPixels.data());
    } else {
      // A fresh buffer is appended to chunk by chunk within its reserved room: each byte is
      // written once, none cleared first.
      constexpr std::int64_t Chunk = 16384;
      std::uint8_t Stage[Chunk];
      for (std::int64_t K = 0; K < Have; K += Chunk) {
        const std::int64_t N = std::min(Chunk, Have - K);
        Map(K, N, Stage);
        Buffer.insert(Buffer.end(), Stage, Stage + N);
      }
    }
  }
  // Pixels without a whole sample are black.
  if (InPlace)
    std::fill(DisplayPixels.begin() + Have, DisplayPixels.end(), std::uint8_t{0});
  else
    Buffer.resize(static_cast<std::size_t>(Count));
  if (!InPlace) DisplayPixels.swap(Buffer);
}

void TDICOMDecoder::DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High) {
  const std::int64_t Count = PictureSize(Columns, Rows);
  if (Low == 0 && High == 0) {
    FindPixelRange();
    ApplyWindow(MinPixel, MaxPixel);
  } else {
    ApplyWindow(Low, High);
  }
  // Rows lie back to back in the bitmap as in the display buffer: one pass fills them all.
  const bool Drawable = Count > 0 && std::ssize(DisplayPixels) == Count;
  if (Drawable && Graphic.Width() == Columns && Graphic.Height() == Rows) {
    // A picture of the same size is redrawn in place: nothing to allocate, nothing can fail.
    DICOMPixels::Triple(DisplayPixels.data(), Count, Graphic.ScanLine(0));
    return;
  }
  TBitmap Bitmap;
  try {
    if (Drawable) {
      Bitmap.FWidth = Columns;
      Bitmap.FHeight = Rows;
      ReserveFresh(Bitmap.FBits, static_cast<std::size_t>(3 * Count));
    } else {
      Bitmap.SetSize(Columns, Rows);
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  if (Drawable) {
    // Appended chunk by chunk from a small buffer, within the room reserved above: every byte
    // of the new picture is written once, none cleared first.
    constexpr std::int64_t Chunk = 4096;
    std::uint8_t Stage[3 * Chunk];
    for (std::int64_t K = 0; K < Count; K += Chunk) {
      const std::int64_t N = std::min(Chunk, Count - K);
      DICOMPixels::Triple(DisplayPixels.data() + K, N, Stage);
      Bitmap.FBits.insert(Bitmap.FBits.end(), Stage, Stage + 3 * N);
    }
  }
  Graphic = std::move(Bitmap);
}
