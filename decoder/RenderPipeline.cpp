#include "decoder/RenderPipeline.h"

#include <algorithm>
#include <optional>

#include "decoder/DICOMErrors.h"
#include "decoder/PixelKernels.h"

namespace DICOMRender {

namespace {

// Display bytes made per step: a step's samples, display bytes and picture bytes stay in the
// first-level cache from the window to the picture.
constexpr std::int64_t Chunk = 8192;

// The display buffer of one window, built chunk by chunk: in place when the buffer has the
// right size, otherwise into a fresh buffer installed at the end. Every way it can fail is met
// in the constructor, before a byte is written.
class TDisplayBuild {
 public:
  TDisplayBuild(const TSource& Source, std::vector<std::uint8_t>& Display, std::int32_t Low,
                std::int32_t High)
      : FSamples(FrameSamples(Source)),
        FDisplay(Display),
        FInPlace(std::ssize(Display) == FSamples.Count) {
    try {
      if (!FInPlace) FBuffer.reserve(static_cast<std::size_t>(FSamples.Count));
      if (Source.Layout.Windowed()) FWindow.emplace(Low, High);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    if (!FWindow) FSamples.Have = 0;  // samples narrower than a byte are not drawn: black
  }

  // Builds every chunk. With a picture, PictureAt(First, N) says where the chunk's 3 * N picture
  // bytes go, and Drawn(First, N) follows once they are there: each chunk is drawn as it is
  // made, while it is in cache, in one pass with the window where the window's loops can.
  template <class Where, class Then>
  void Run(Where&& PictureAt, Then&& Drawn) {
    std::uint8_t Stage[Chunk];
    const TSamples& S = FSamples;
    for (std::int64_t K = 0; K < S.Count; K += Chunk) {
      const std::int64_t N = std::min(Chunk, S.Count - K);
      std::uint8_t* Out = FInPlace ? FDisplay.data() + K : Stage;
      std::uint8_t* Picture = PictureAt(K, N);
      const std::int64_t Mapped = std::clamp<std::int64_t>(S.Have - K, 0, N);
      bool Both = false;
      if (Mapped > 0) {
        const std::uint8_t* P = S.Data + K * S.Width;
        if (S.Width == 1) {
          FWindow->Map8(P, Mapped, Out);
        } else {
          Both =
              Picture && Mapped == N && FWindow->Map16Triple(P, N, S.Little, Out, Picture, false);
          if (!Both) FWindow->Map16(P, Mapped, S.Little, Out);
        }
      }
      std::fill(Out + Mapped, Out + N, std::uint8_t{0});  // no whole sample: black
      // A fresh buffer grows within the room reserved for it: written once, never cleared.
      if (!FInPlace) FBuffer.insert(FBuffer.end(), Out, Out + N);
      if (!Picture) continue;
      if (!Both) DICOMPixels::Triple(Out, N, Picture);
      Drawn(K, N);
    }
  }

  // The display bytes alone.
  void Run() {
    Run([](std::int64_t, std::int64_t) -> std::uint8_t* { return nullptr; },
        [](std::int64_t, std::int64_t) {});
  }

  // The whole window and picture in one pass, when the display buffer is rewritten in place,
  // every pixel has its two-byte sample, and the window's loops can draw as they map.
  bool DrawInOnePass(std::uint8_t* Picture, bool AroundCache) {
    const TSamples& S = FSamples;
    if (!FInPlace || !FWindow || S.Width != 2 || S.Have != S.Count) return false;
    return FWindow->Map16Triple(S.Data, S.Count, S.Little, FDisplay.data(), Picture, AroundCache);
  }

  void Install() {
    if (!FInPlace) FDisplay.swap(FBuffer);
  }

 private:
  TSamples FSamples;
  std::vector<std::uint8_t>& FDisplay;
  bool FInPlace;
  std::vector<std::uint8_t> FBuffer;
  std::optional<DICOMPixels::TWindow> FWindow;
};

}  // namespace

TSamples FrameSamples(const TSource& Source) {
  const TPixelLayout& L = Source.Layout;
  TSamples S;
  S.Count = L.PixelsPerFrame;
  S.Width = L.SampleBytes;
  S.Little = L.LittleEndian;
  const std::int64_t Size = std::ssize(Source.Pixels);
  const std::int64_t Offset = L.FrameOffset(Source.Frame);
  if (Offset >= Size) return S;
  S.Data = Source.Pixels.data() + Offset;
  // Only samples whose bytes all lie inside the value take part.
  S.Have = std::min(S.Count, (Size - Offset) / S.Width);
  return S;
}

bool FindRange(const TSource& Source, std::uint32_t& Max, std::uint32_t& Min) {
  const TSamples S = FrameSamples(Source);
  if (S.Have <= 0) return false;
  if (S.Width == 1)
    DICOMPixels::Range8(S.Data, S.Have, Max, Min);
  else
    DICOMPixels::Range16(S.Data, S.Have, S.Little, Max, Min);
  return true;
}

void CheckPicture(const TSource& Source) {
  const std::int64_t Count = Source.Layout.PixelsPerFrame;
  // One display byte and three bitmap bytes per pixel.
  Source.Limits.Check(Count, SizeProduct(Count, 4));
}

void ApplyWindow(const TSource& Source, std::int32_t Low, std::int32_t High,
                 std::vector<std::uint8_t>& Display) {
  const std::int64_t Count = Source.Layout.PixelsPerFrame;
  Source.Limits.Check(Count, Count);
  if (!Source.Layout.Windowed() && Count == 0) return;
  TDisplayBuild Build(Source, Display, Low, High);
  Build.Run();
  Build.Install();
}

void Draw(const TSource& Source, std::int32_t Low, std::int32_t High,
          std::vector<std::uint8_t>& Display, TBitmap& Picture) {
  CheckPicture(Source);
  const TPixelLayout& L = Source.Layout;
  const std::int64_t Count = L.PixelsPerFrame;
  if (Count == 0) {
    ApplyWindow(Source, Low, High, Display);
    Picture.Assign(L.Columns, L.Rows, {});
    return;
  }
  TDisplayBuild Build(Source, Display, Low, High);
  // A picture of the same size is redrawn in place; otherwise a new one is built.
  const bool InPlace = Picture.Width() == L.Columns && Picture.Height() == L.Rows;
  std::vector<std::uint8_t> Bits;
  if (!InPlace) {
    try {
      Bits.reserve(static_cast<std::size_t>(3 * Count));
    } catch (const std::bad_alloc&) {
      // As when the window is applied first: the display bytes are built, the picture is not.
      Build.Run();
      Build.Install();
      throw EOutOfMemory();
    }
  }
  // Rows lie back to back in the bitmap as in the display buffer, so each chunk of display
  // bytes is drawn as it is made, while it is in cache. A new picture grows within the room
  // reserved for it: every byte written once, none cleared first.
  const bool AroundCache = 3 * Count >= DICOMPixels::LargeOutput;
  if (InPlace && Build.DrawInOnePass(Picture.ScanLine(0), AroundCache)) {
    Build.Install();
    return;
  }
  std::uint8_t Stage[3 * Chunk];
  Build.Run([&](std::int64_t First,
                std::int64_t) { return InPlace ? Picture.ScanLine(0) + 3 * First : Stage; },
            [&](std::int64_t, std::int64_t N) {
              if (!InPlace) Bits.insert(Bits.end(), Stage, Stage + 3 * N);
            });
  Build.Install();
  if (!InPlace) Picture.Assign(L.Columns, L.Rows, std::move(Bits));
}

}  // namespace DICOMRender
