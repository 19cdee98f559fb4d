// Rendering: the pixel range, the window to 8-bit display bytes, and the 24-bit grey bitmap.
#include <algorithm>
#include <optional>

#include "decoder/DICOMDecoder.h"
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

// Two-byte samples are little-endian in little-endian transfer syntaxes and in ACR-NEMA files.
bool SamplesLittleEndian(const TDICOMDecoder& D) {
  return D.IsLittleEndian() || D.FileKind == dkACRNEMA;
}

// Display bytes made per step: a step's samples, display bytes and picture bytes stay in the
// first-level cache from the window to the picture.
constexpr std::int64_t Chunk = 8192;

// The display buffer of one window, built chunk by chunk: in place when the decoder's buffer
// has the right size, otherwise into a fresh buffer installed at the end. Every way it can fail
// is met in the constructor, before a byte is written.
class TDisplayBuild {
 public:
  TDisplayBuild(TDICOMDecoder& D, std::int64_t Count, std::int32_t Low, std::int32_t High)
      : FD(D), FCount(Count), FInPlace(std::ssize(D.DisplayPixels) == Count) {
    try {
      if (!FInPlace) FBuffer.reserve(static_cast<std::size_t>(Count));
      if (D.BitsAllocated >= 8) FWindow.emplace(Low, High);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    // Samples narrower than a byte are not drawn: the picture stays black.
    if (FWindow) {
      FWidth = D.BitsAllocated == 8 ? 1 : 2;
      FHave = std::min<std::int64_t>(Count, std::ssize(D.PixelData) / FWidth);
      FLittle = SamplesLittleEndian(D);
    }
  }

  // Builds every chunk and hands its display bytes to Picture(Grey, First, Count) at once.
  template <class Sink>
  void Run(Sink&& Picture) {
    std::uint8_t Stage[Chunk];
    for (std::int64_t K = 0; K < FCount; K += Chunk) {
      const std::int64_t N = std::min(Chunk, FCount - K);
      std::uint8_t* Out = FInPlace ? FD.DisplayPixels.data() + K : Stage;
      const std::int64_t Mapped = std::clamp<std::int64_t>(FHave - K, 0, N);
      if (Mapped > 0) {
        const std::uint8_t* P = FD.PixelData.data() + K * FWidth;
        if (FWidth == 1)
          FWindow->Map8(P, Mapped, Out);
        else
          FWindow->Map16(P, Mapped, FLittle, Out);
      }
      std::fill(Out + Mapped, Out + N, std::uint8_t{0});  // no whole sample: black
      // A fresh buffer grows within the room reserved for it: written once, never cleared.
      if (!FInPlace) FBuffer.insert(FBuffer.end(), Out, Out + N);
      Picture(static_cast<const std::uint8_t*>(Out), K, N);
    }
  }

  // The whole window and picture in one pass, when the display buffer is rewritten in place,
  // every pixel has its two-byte sample, and the window's loops can draw as they map.
  bool DrawInOnePass(std::uint8_t* Picture, bool AroundCache) {
    if (!FInPlace || !FWindow || FWidth != 2 || FHave != FCount) return false;
    return FWindow->Map16Triple(FD.PixelData.data(), FCount, FLittle, FD.DisplayPixels.data(),
                                Picture, AroundCache);
  }

  void Install() {
    if (!FInPlace) FD.DisplayPixels.swap(FBuffer);
  }

 private:
  TDICOMDecoder& FD;
  std::int64_t FCount;
  bool FInPlace;
  std::vector<std::uint8_t> FBuffer;
  std::optional<DICOMPixels::TWindow> FWindow;
  std::int64_t FWidth = 1, FHave = 0;
  bool FLittle = true;
};

}  // namespace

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
  TDisplayBuild Display(*this, Count, Low, High);
  Display.Run([](const std::uint8_t*, std::int64_t, std::int64_t) {});
  Display.Install();
}

void TDICOMDecoder::DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High) {
  const std::int64_t Count = PictureSize(Columns, Rows);
  if (Low == 0 && High == 0) {
    FindPixelRange();
    Low = MinPixel;
    High = MaxPixel;
  }
  TBitmap Bitmap;
  if (Count == 0) {
    ApplyWindow(Low, High);
    try {
      Bitmap.SetSize(Columns, Rows);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    Graphic = std::move(Bitmap);
    return;
  }
  TDisplayBuild Display(*this, Count, Low, High);
  // A picture of the same size is redrawn in place; otherwise a new one is built.
  const bool InPlace = Graphic.Width() == Columns && Graphic.Height() == Rows;
  if (!InPlace) {
    try {
      Bitmap.FWidth = Columns;
      Bitmap.FHeight = Rows;
      Bitmap.FBits.reserve(static_cast<std::size_t>(3 * Count));
    } catch (const std::bad_alloc&) {
      // As when the window is applied first: the display bytes are built, the picture is not.
      Display.Run([](const std::uint8_t*, std::int64_t, std::int64_t) {});
      Display.Install();
      throw EOutOfMemory();
    }
  }
  // Rows lie back to back in the bitmap as in the display buffer, so each chunk of display
  // bytes is drawn as it is made, while it is in cache. A new picture grows within the room
  // reserved for it: every byte written once, none cleared first.
  std::uint8_t Stage[3 * Chunk];
  const bool AroundCache = 3 * Count >= DICOMPixels::LargeOutput;
  if (InPlace && Display.DrawInOnePass(Graphic.ScanLine(0), AroundCache)) {
    Display.Install();
    return;
  }
  Display.Run([&](const std::uint8_t* Grey, std::int64_t First, std::int64_t N) {
    if (InPlace) {
      DICOMPixels::Triple(Grey, N, Graphic.ScanLine(0) + 3 * First, AroundCache);
    } else {
      DICOMPixels::Triple(Grey, N, Stage);
      Bitmap.FBits.insert(Bitmap.FBits.end(), Stage, Stage + 3 * N);
    }
  });
  Display.Install();
  if (!InPlace) Graphic = std::move(Bitmap);
}
