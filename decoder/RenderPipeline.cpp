#include "decoder/RenderPipeline.h"

#include <algorithm>
#include <optional>

#include "decoder/DICOMErrors.h"
#include "decoder/PixelKernels.h"
#include "decoder/PixelSamples.h"

namespace DICOMRender {

namespace {

// Display bytes made per step: a step's samples, display bytes and picture bytes stay in the
// first-level cache from the window to the picture.
constexpr std::int64_t Chunk = 8192;

// The frame's first sample as the sample reader over Source.Pixels counts it, and its first byte
// in Source.Pixels: SizeOverflow for a frame that does not exist.
std::int64_t FirstSample(const TSource& Source) {
  const TPixelLayout& L = Source.Layout;
  const std::int64_t First = L.FrameFirstSample(Source.Frame);
  if (First == SizeOverflow || Source.Base == 0 || L.StorageBits == 0) return First;
  return First - Source.Base * 8 / L.StorageBits;
}
std::int64_t FirstByte(const TSource& Source) {
  const std::int64_t Offset = Source.Layout.FrameOffset(Source.Frame);
  return Offset == SizeOverflow ? Offset : Offset - Source.Base;
}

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

// The frame's display bytes, and with Picture its picture, from its grey values chunk by chunk
// through the sample reader. Each(Values, Have, N, Out, Picture) writes N display bytes (and
// 3 * N picture bytes when Picture is not null) of which the first Have have their value.
// Buffers of the right size are rewritten in place; every allocation comes before any write.
template <class Each>
void BuildFromValues(const TSource& Source, std::vector<std::uint8_t>& Display, TBitmap* Picture,
                     Each&& F) {
  const TPixelLayout& L = Source.Layout;
  const std::int64_t Count = L.PixelsPerFrame;
  const TSampleReader Reader(L, Source.Pixels);
  const std::int64_t First = FirstSample(Source);
  const bool Present = First <= INT64_MAX - Count;
  const bool DisplayInPlace = std::ssize(Display) == Count;
  const bool PictureInPlace =
      Picture && Picture->Width() == L.Columns && Picture->Height() == L.Rows;
  std::vector<std::uint8_t> NewDisplay, Bits;
  try {
    if (!DisplayInPlace) NewDisplay.resize(static_cast<std::size_t>(Count));
    if (Picture && !PictureInPlace) Bits.resize(static_cast<std::size_t>(3 * Count));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  std::uint8_t* Out = DisplayInPlace ? Display.data() : NewDisplay.data();
  std::uint8_t* Pic = !Picture || Count == 0 ? nullptr
                      : PictureInPlace       ? Picture->ScanLine(0)
                                             : Bits.data();
  std::int32_t Values[Chunk];
  for (std::int64_t K = 0; K < Count; K += Chunk) {
    const std::int64_t N = std::min(Chunk, Count - K);
    const std::int64_t Have = Present ? Reader.Read(First + K, N, Values) : 0;
    F(Values, Have, N, Out + K, Pic ? Pic + 3 * K : nullptr);
  }
  if (!DisplayInPlace) Display.swap(NewDisplay);
  if (Picture && !PictureInPlace) Picture->Assign(L.Columns, L.Rows, std::move(Bits));
}

// A window over grey values: through a table of every value the reader can give when there
// are at most 65536 of them (one- to 16-bit samples, signed or not), else one division each.
// MONOCHROME1 turns every byte d into 255 - d.
class TValueWindow {
 public:
  TValueWindow(const TSampleReader& Reader, std::int32_t Low, std::int32_t High, bool Invert)
      : FLow(Low), FHigh(High), FOffset(Reader.Lowest()), FInvert(Invert) {
    const std::int64_t N = Reader.Highest() - Reader.Lowest() + 1;
    if (N > 65536) return;
    try {
      FTable.resize(static_cast<std::size_t>(N));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    DICOMPixels::FillTable(FTable.data(), N, FLow - FOffset, FHigh - FOffset);
    if (Invert)
      for (std::uint8_t& T : FTable) T = static_cast<std::uint8_t>(255 - T);
  }
  void Map(const std::int32_t* V, std::int64_t N, std::uint8_t* Out) const {
    if (!FTable.empty()) {
      const std::uint8_t* T = FTable.data() - FOffset;
      for (std::int64_t I = 0; I < N; ++I) Out[I] = T[V[I]];
      return;
    }
    const std::uint8_t Flip = FInvert ? 255 : 0;
    for (std::int64_t I = 0; I < N; ++I)
      Out[I] = static_cast<std::uint8_t>(Flip ^ DICOMPixels::MapSample(V[I], FLow, FHigh));
  }

 private:
  std::int64_t FLow, FHigh, FOffset;
  bool FInvert;
  std::vector<std::uint8_t> FTable;
};

bool Inverted(const TPixelLayout& L) { return L.PhotometricInterpretation == "MONOCHROME1"; }

// Grey pictures that are not plain: the sample reader, the window over values.
void BuildGrey(const TSource& Source, std::int32_t Low, std::int32_t High,
               std::vector<std::uint8_t>& Display, TBitmap* Picture) {
  const TSampleReader Reader(Source.Layout, Source.Pixels);
  const TValueWindow Window(Reader, Low, High, Inverted(Source.Layout));
  BuildFromValues(Source, Display, Picture,
                  [&](const std::int32_t* V, std::int64_t Have, std::int64_t N, std::uint8_t* Out,
                      std::uint8_t* Pic) {
                    Window.Map(V, Have, Out);
                    std::fill(Out + Have, Out + N, std::uint8_t{0});  // no whole sample: black
                    if (Pic) DICOMPixels::Triple(Out, N, Pic);
                  });
}

// Each palette entry's colour and grey, four bytes a value, for values from Lowest on.
void BuildPaletteImage(const TSource& Source, const TPalette& Palette,
                       std::vector<std::uint8_t>& Display, TBitmap* Picture) {
  const TSampleReader Reader(Source.Layout, Source.Pixels);
  // The same grey as colour pictures give (ColourRender.cpp).
  auto Luma = [](unsigned R, unsigned G, unsigned B) {
    return static_cast<std::uint8_t>((19595u * R + 38470u * G + 7471u * B + 32768u) >> 16);
  };
  const std::int64_t Lowest = Reader.Lowest(), N = Reader.Highest() - Lowest + 1;
  std::vector<std::uint8_t> Table;
  if (N <= 65536) {
    try {
      Table.resize(static_cast<std::size_t>(4 * N));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    for (std::int64_t I = 0; I < N; ++I) {
      const auto V = static_cast<std::int32_t>(Lowest + I);
      std::uint8_t* T = Table.data() + 4 * I;
      T[0] = Palette.Red(V);
      T[1] = Palette.Green(V);
      T[2] = Palette.Blue(V);
      T[3] = Luma(T[0], T[1], T[2]);
    }
  }
  BuildFromValues(Source, Display, Picture,
                  [&](const std::int32_t* V, std::int64_t Have, std::int64_t Count,
                      std::uint8_t* Out, std::uint8_t* Pic) {
                    for (std::int64_t I = 0; I < Have; ++I) {
                      std::uint8_t C[4];
                      if (!Table.empty()) {
                        const std::uint8_t* T = Table.data() + 4 * (V[I] - Lowest);
                        C[0] = T[0], C[1] = T[1], C[2] = T[2], C[3] = T[3];
                      } else {
                        C[0] = Palette.Red(V[I]), C[1] = Palette.Green(V[I]);
                        C[2] = Palette.Blue(V[I]), C[3] = Luma(C[0], C[1], C[2]);
                      }
                      Out[I] = C[3];
                      if (Pic) Pic[3 * I] = C[0], Pic[3 * I + 1] = C[1], Pic[3 * I + 2] = C[2];
                    }
                    std::fill(Out + Have, Out + Count, std::uint8_t{0});
                    if (Pic) std::fill(Pic + 3 * Have, Pic + 3 * Count, std::uint8_t{0});
                  });
}

// Storage whose grey values may be the raw samples: one or two whole bytes in order, with
// nothing shifted or signed (a cut may still change samples with bits above BitsStored).
bool RawStorage(const TPixelLayout& L) {
  const TGreyRule Rule = TGreyRule::Of(L);
  return (L.BitsAllocated == 8 || L.BitsAllocated == 16) && !L.PairSwapped() && Rule.Shift == 0 &&
         Rule.SignBits == 0;
}

}  // namespace

TByteRange FrameBytes(const TPixelLayout& L, TPictureKind Kind, std::int32_t Frame) {
  if (Kind == TPictureKind::Colour) return ColourFrameBytes(L, Frame);
  if (Kind == TPictureKind::Unsupported) return {};
  // Grey and palette pictures read their samples through the sample reader, by index.
  const std::int64_t First = L.FrameFirstSample(Frame);
  const std::int64_t Count = L.PixelsPerFrame;
  if (First == SizeOverflow || L.StorageBits == 0 || Count == 0 || Count > SizeOverflow - First)
    return {};
  const std::int64_t FirstBit = SizeProduct(First, L.StorageBits);
  const std::int64_t EndBit = SizeProduct(First + Count, L.StorageBits);
  if (FirstBit == SizeOverflow || EndBit == SizeOverflow) return {};
  const std::int64_t End = EndBit / 8 + (EndBit % 8 != 0);
  return {FirstBit / 8, End + (End & 1)};
}

TSamples FrameSamples(const TSource& Source) {
  const TPixelLayout& L = Source.Layout;
  TSamples S;
  S.Count = L.PixelsPerFrame;
  S.Width = L.SampleBytes;
  S.Little = L.LittleEndian;
  const std::int64_t Size = std::ssize(Source.Pixels);
  const std::int64_t Offset = FirstByte(Source);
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

bool GreySampleAt(const TSource& Source, std::int64_t Pixel, std::int32_t& Value) {
  const TPixelLayout& L = Source.Layout;
  if (Pixel < 0 || Pixel >= L.PixelsPerFrame) return false;
  const std::int64_t First = FirstSample(Source);
  if (First == SizeOverflow || First > INT64_MAX - Pixel) return false;
  return TSampleReader(L, Source.Pixels).Read(First + Pixel, 1, &Value) == 1;
}

std::int64_t GreyValues(const TSource& Source, std::int64_t First, std::int64_t Count,
                        std::int32_t* Out) {
  const TPixelLayout& L = Source.Layout;
  if (First < 0 || Count <= 0 || First >= L.PixelsPerFrame) return 0;
  const std::int64_t Start = FirstSample(Source);
  if (Start == SizeOverflow || Start > INT64_MAX - L.PixelsPerFrame) return 0;
  return TSampleReader(L, Source.Pixels)
      .Read(Start + First, std::min(Count, L.PixelsPerFrame - First), Out);
}

bool FindGreyRange(const TSource& Source, std::int32_t& Max, std::int32_t& Min) {
  const TPixelLayout& L = Source.Layout;
  const TGreyRule Rule = TGreyRule::Of(L);
  if (RawStorage(L)) {
    std::uint32_t RawMax, RawMin;
    if (!FindRange(Source, RawMax, RawMin)) return false;
    if (Rule.Mask == 0 || RawMax <= Rule.Mask) {
      Max = static_cast<std::int32_t>(RawMax);
      Min = static_cast<std::int32_t>(RawMin);
      return true;
    }
  }
  const TSampleReader Reader(L, Source.Pixels);
  const std::int64_t First = FirstSample(Source);
  if (First > INT64_MAX - L.PixelsPerFrame) return false;
  std::int32_t High = INT32_MIN, Low = INT32_MAX, Values[Chunk];
  bool Any = false;
  for (std::int64_t K = 0; K < L.PixelsPerFrame; K += Chunk) {
    const std::int64_t Have = Reader.Read(First + K, std::min(Chunk, L.PixelsPerFrame - K), Values);
    for (std::int64_t I = 0; I < Have; ++I) {
      High = std::max(High, Values[I]);
      Low = std::min(Low, Values[I]);
    }
    Any = Any || Have > 0;
    if (Have < std::min(Chunk, L.PixelsPerFrame - K)) break;
  }
  if (!Any) return false;
  Max = High;
  Min = Low;
  return true;
}

bool PlainGrey(const TSource& Source) {
  const TPixelLayout& L = Source.Layout;
  if (!RawStorage(L) || Inverted(L) || L.Kind() == TPictureKind::Palette) return false;
  const TGreyRule Rule = TGreyRule::Of(L);
  if (Rule.Mask == 0) return true;
  // Bits above BitsStored change the samples that have them: plain only when none has.
  std::uint32_t Max, Min;
  return !FindRange(Source, Max, Min) || Max <= Rule.Mask;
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
  if (Source.Layout.BitsAllocated < 8 && Count == 0) return;  // as it always was
  if (Count > 0 && !PlainGrey(Source)) return BuildGrey(Source, Low, High, Display, nullptr);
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
  if (!PlainGrey(Source)) return BuildGrey(Source, Low, High, Display, &Picture);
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

void DrawMapped(const TSource& Source, const std::function<std::uint8_t(std::int32_t)>& Map,
                std::vector<std::uint8_t>& Display, TBitmap* Picture) {
  if (Picture)
    CheckPicture(Source);
  else
    Source.Limits.Check(Source.Layout.PixelsPerFrame, Source.Layout.PixelsPerFrame);
  const TSampleReader Reader(Source.Layout, Source.Pixels);
  const std::int64_t Lowest = Reader.Lowest(), N = Reader.Highest() - Lowest + 1;
  std::vector<std::uint8_t> Table;
  if (N <= 65536) {
    try {
      Table.resize(static_cast<std::size_t>(N));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    for (std::int64_t I = 0; I < N; ++I)
      Table[static_cast<std::size_t>(I)] = Map(static_cast<std::int32_t>(Lowest + I));
  }
  BuildFromValues(Source, Display, Picture,
                  [&](const std::int32_t* V, std::int64_t Have, std::int64_t Count,
                      std::uint8_t* Out, std::uint8_t* Pic) {
                    if (!Table.empty()) {
                      const std::uint8_t* T = Table.data();
                      for (std::int64_t I = 0; I < Have; ++I) Out[I] = T[V[I] - Lowest];
                    } else {
                      for (std::int64_t I = 0; I < Have; ++I) Out[I] = Map(V[I]);
                    }
                    std::fill(Out + Have, Out + Count, std::uint8_t{0});  // no whole sample
                    if (Pic) DICOMPixels::Triple(Out, Count, Pic);
                  });
}

void ApplyPalette(const TSource& Source, const TPalette& Palette,
                  std::vector<std::uint8_t>& Display) {
  const std::int64_t Count = Source.Layout.PixelsPerFrame;
  Source.Limits.Check(Count, Count);
  BuildPaletteImage(Source, Palette, Display, nullptr);
}

void DrawPalette(const TSource& Source, const TPalette& Palette, std::vector<std::uint8_t>& Display,
                 TBitmap& Picture) {
  CheckPicture(Source);
  BuildPaletteImage(Source, Palette, Display, &Picture);
}

}  // namespace DICOMRender
