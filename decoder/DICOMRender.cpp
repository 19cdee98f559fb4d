// Rendering: the decoder's fields handed to the render pipeline.
#include <algorithm>

#include "decoder/DICOMDecoder.h"
#include "decoder/RenderPipeline.h"

// A caller may set the picture's fields directly before drawing, as programs always could.
void TDICOMDecoder::RefreshPixelLayout() {
  // The layout is rebuilt from the public fields on every call, so a field changed since the last
  // draw takes effect. Counts of 0 or less are laid out as one frame and one sample.
  TPixelLayout& L = FPixelLayout;
  L.Rows = Rows;
  L.Columns = Columns;
  L.Frames = std::max(NumberOfFrames, 1);
  L.SamplesPerPixel = std::max(SamplesPerPixel, 1);
  L.BitsAllocated = BitsAllocated;
  L.BitsStored = BitsStored;
  L.HighBit = HighBit;
  L.LittleEndian = SamplesLittleEndian();
  // An ACR-NEMA file is never flagged as a big-endian syntax, whatever its byte order.
  L.BigEndianSyntax = !IsLittleEndian() && FileKind != dkACRNEMA;
  L.Encapsulated = HasEncapsulatedPixelData();
  // Measure derives the sizes, such as PixelsPerFrame, from the fields set above, so it has to
  // come last.
  L.Measure();
}

// Pixels can be in one of three places: a value held in memory, encapsulated items, or a value
// left in the file (FPixelInFile.Length > 0).
bool TDICOMDecoder::HasPixels() const {
  return !PixelData.empty() || HasEncapsulatedPixelData() || FPixelInFile.Length > 0;
}

// Without pixels this is 0. Otherwise it is at least 1, even when NumberOfFrames is 0 or negative.
std::int32_t TDICOMDecoder::FrameCount() const {
  return HasPixels() ? std::max(NumberOfFrames, 1) : 0;
}

namespace {

// A decoded frame as rendering reads it: one frame of little-endian samples, in the photometric
// interpretation and planar configuration the codec gave.
TPixelLayout DecodedFrameLayout(const TPixelLayout& DataSet, const TDecodedFrame& Decoded) {
  // A codec returns a single little-endian frame. The data set's photometric interpretation is
  // kept only when the codec names none, while the planar configuration always comes from the
  // codec.
  TPixelLayout L = DataSet;
  L.Frames = 1;
  L.LittleEndian = true;
  L.BigEndianSyntax = false;
  if (!Decoded.PhotometricInterpretation.empty())
    L.PhotometricInterpretation = Decoded.PhotometricInterpretation;
  L.PlanarConfiguration = Decoded.PlanarConfiguration;
  L.Measure();
  return L;
}

}  // namespace

// There are three paths. Uncompressed values in memory give the whole value with Frame as the
// index. Values left in the file give only this frame's bytes. Encapsulated data gives the decoded
// frame at index 0, because the decoded bytes hold only that frame.
DICOMRender::TSource TDICOMDecoder::RenderSource() {
  RefreshPixelLayout();
  if (!HasEncapsulatedPixelData()) {
    if (PixelData.empty() && FPixelInFile.Length > 0) return FileFrameSource();
    return {FPixelLayout, PixelData, Frame, Limits};
  }
  const TDecodedFrame& Decoded = DecodedFrame();
  FFrameLayout = DecodedFrameLayout(FPixelLayout, Decoded);
  return {FFrameLayout, Decoded.Bytes, 0, Limits};
}

// [First, End) is clipped to the bytes held. For example, First 200, End 1000 and 600 bytes held
// give the 400 bytes from offset 200, and First >= 600 gives an empty span. In-memory bytes are
// returned as a view, without a copy.
std::span<const std::uint8_t> TDICOMDecoder::ValueBytes(std::int64_t First, std::int64_t End,
                                                        std::int64_t Pixels, TReadBytes& Buffer) {
  const bool InFile = PixelData.empty();
  const std::int64_t Have = InFile ? FPixelInFile.Length : std::ssize(PixelData);
  const std::int64_t Stop = std::min(End, Have);
  if (First >= Stop) return {};
  if (!InFile)
    return PixelData.subspan(static_cast<std::size_t>(First),
                             static_cast<std::size_t>(Stop - First));
  const std::int64_t Size = Stop - First;
  // The bytes last read serve again (the same frame drawn, its range found, a pixel read).
  if (Buffer.Size != Size || Buffer.Base != First) {
    // The limit is checked before Room allocates, so an oversized read fails without taking
    // memory.
    Limits.Check(Pixels, Size);  // what this read allocates, before it does
    std::uint8_t* Out = Buffer.Room(Size);
    ReadFromFile(Out, Size, FPixelInFile.Offset + First);
    Buffer.Size = Size;
    Buffer.Base = First;
  }
  return {Buffer.Data.get(), static_cast<std::size_t>(Size)};
}

// The frame's byte range is read from the base that BaseFor gives for its first byte, and that
// base is passed to the source. A short read is raised as FrameReadError, which names the frame
// and the frame count.
DICOMRender::TSource TDICOMDecoder::FileFrameSource() {
  const DICOMRender::TByteRange Range =
      DICOMRender::FrameBytes(FPixelLayout, DrawnKind(FPixelLayout), Frame);
  const std::int64_t Base = DICOMRender::BaseFor(Range.First);
  try {
    return {FPixelLayout, ValueBytes(Base, Range.End, FPixelLayout.PixelsPerFrame, FFrameBytes),
            Frame, Limits, Base};
  } catch (const EReadError&) {
    throw FrameReadError(Frame, FrameCount());
  }
}

// Frame 0 always passes, even when there are no pixels and FrameCount is 0. Any other frame must
// lie in [0, FrameCount).
void TDICOMDecoder::CheckFrame() const {
  if (Frame != 0 && (Frame < 0 || Frame >= FrameCount())) throw EFrameError(Frame, FrameCount());
}

// A picture without pixels or with a zero dimension is treated as grey. So is a palette picture
// whose palette is empty.
TPictureKind TDICOMDecoder::DrawnKind(const TPixelLayout& Layout) const {
  if (!HasPixels() || Rows == 0 || Columns == 0 || BitsAllocated == 0) return TPictureKind::Grey;
  const TPictureKind Kind = Layout.Kind();
  return Kind == TPictureKind::Palette && FPalette.Empty() ? TPictureKind::Grey : Kind;
}

void TDICOMDecoder::FindPixelRange() {
  RefreshPixelLayout();
  CheckFrame();
  if (DrawnKind(FPixelLayout) == TPictureKind::Unsupported) {
    MaxPixel = -6500;
    MinPixel = 6500;
    return;
  }
  // A compressed frame is decoded first: a frame that fails changes nothing.
  const DICOMRender::TSource Source = RenderSource();
  const TPictureKind Kind = DrawnKind(Source.Layout);
  // The seeds only widen the range. For example, samples from 20 to 100 give Min 20 and Max 100,
  // while samples that are all 7000 give MinPixel 6500 and MaxPixel 7000. When no range is found,
  // the inverted seeds remain.
  MaxPixel = -6500;
  MinPixel = 6500;
  std::int32_t Max, Min;
  if (Kind == TPictureKind::Colour) {  // the stored samples' range, with the seeds
    if (!DICOMRender::FindColourRange(Source, Max, Min)) return;
    MaxPixel = std::max(MaxPixel, Max);
    MinPixel = std::min(MinPixel, Min);
    return;
  }
  if (!DICOMRender::FindGreyRange(Source, Max, Min)) return;
  if (Kind == TPictureKind::Palette) {  // the index range, without seeds
    MaxPixel = Max;
    MinPixel = Min;
    return;
  }
  MaxPixel = std::max(MaxPixel, Max);
  MinPixel = std::min(MinPixel, Min);
}

// Low and High apply only to grey pictures; palette and colour pictures ignore them.
void TDICOMDecoder::ApplyWindow(std::int32_t Low, std::int32_t High) {
  RefreshPixelLayout();
  CheckFrame();
  if (DrawnKind(FPixelLayout) == TPictureKind::Unsupported) {
    DisplayPixels.clear();
    return;
  }
  const DICOMRender::TSource Source = RenderSource();
  switch (DrawnKind(Source.Layout)) {
    case TPictureKind::Palette:
      DICOMRender::ApplyPalette(Source, FPalette, DisplayPixels);
      return;
    case TPictureKind::Colour:  // no window for colours
      DICOMRender::ApplyColour(Source, DisplayPixels);
      return;
    default:
      DICOMRender::ApplyWindow(Source, Low, High, DisplayPixels);
  }
}

// Result.Count stays 0 when the point lies outside the picture or no sample is read. The index is
// computed in 64 bits: row 511, column 511 of 512 columns gives 262143.
TPixelValue TDICOMDecoder::PixelValue(std::int32_t Column, std::int32_t Row) {
  RefreshPixelLayout();
  CheckFrame();
  TPixelValue Result;
  if (Column < 0 || Row < 0 || Column >= Columns || Row >= Rows) return Result;
  if (DrawnKind(FPixelLayout) == TPictureKind::Unsupported) return Result;
  if (!HasPixels()) return Result;
  const DICOMRender::TSource Source = RenderSource();
  const std::int64_t Pixel = std::int64_t{Row} * Columns + Column;
  if (DrawnKind(Source.Layout) == TPictureKind::Colour) {
    if (DICOMRender::ColourSamplesAt(Source, Pixel, Result.Values)) {
      Result.Count = 3;
      Result.Photometric = Source.Layout.PhotometricInterpretation;
    }
  } else if (DICOMRender::GreySampleAt(Source, Pixel, Result.Values[0])) {
    Result.Count = 1;
  }
  return Result;
}

// Low == High == 0 asks for an automatic window taken from the frame's range. Palette pictures
// ignore the window, but they still run FindPixelRange so that MinPixel and MaxPixel hold the
// index range.
void TDICOMDecoder::DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High) {
  RefreshPixelLayout();
  CheckFrame();
  if (DrawnKind(FPixelLayout) == TPictureKind::Unsupported) {
    DisplayPixels.clear();
    Graphic.SetSize(0, 0);
    return;
  }
  const DICOMRender::TSource Source = RenderSource();
  const TPictureKind Kind = DrawnKind(Source.Layout);
  DICOMRender::CheckPicture(Source);  // before the automatic window changes the range
  if (Kind == TPictureKind::Palette) {
    FindPixelRange();
    DICOMRender::DrawPalette(Source, FPalette, DisplayPixels, Graphic);
    return;
  }
  if (Low == 0 && High == 0) {
    FindPixelRange();
    Low = MinPixel;
    High = MaxPixel;
  }
  if (Kind == TPictureKind::Colour)
    DICOMRender::DrawColour(Source, DisplayPixels, Graphic);
  else
    DICOMRender::Draw(Source, Low, High, DisplayPixels, Graphic);
}

// This is true when FrameValues returns the luma of the displayed colours rather than stored
// values.
bool TDICOMDecoder::FrameValuesAreLuma() {
  RefreshPixelLayout();
  const TPictureKind Kind = DrawnKind(FPixelLayout);
  return Kind == TPictureKind::Palette || Kind == TPictureKind::Colour;
}

// At most one row is read: N = min(Count, Columns - Column). For example, Column 500, Count 100
// and 512 columns give 12 values. The return value is the number written to Out.
std::int64_t TDICOMDecoder::FrameValues(std::int32_t Column, std::int32_t Row, std::int32_t Count,
                                        std::int32_t* Out) {
  RefreshPixelLayout();
  CheckFrame();
  if (Column < 0 || Row < 0 || Count <= 0 || Column >= Columns || Row >= Rows) return 0;
  if (DrawnKind(FPixelLayout) == TPictureKind::Unsupported) return 0;
  if (!HasPixels()) return 0;
  const DICOMRender::TSource Source = RenderSource();
  const std::int64_t First = std::int64_t{Row} * Columns + Column;
  const std::int64_t N = std::min<std::int64_t>(Count, std::int64_t{Columns} - Column);
  switch (DrawnKind(Source.Layout)) {
    case TPictureKind::Colour:
      return DICOMRender::ColourLumas(Source, First, N, Out);
    case TPictureKind::Palette: {
      const std::int64_t Got = DICOMRender::GreyValues(Source, First, N, Out);
      for (std::int64_t K = 0; K < Got; ++K)
        Out[K] = static_cast<std::int32_t>((19595u * FPalette.Red(Out[K]) +
                                            38470u * FPalette.Green(Out[K]) +
                                            7471u * FPalette.Blue(Out[K]) + 32768u) >>
                                           16);
      return Got;
    }
    default:
      return DICOMRender::GreyValues(Source, First, N, Out);
  }
}
namespace {

// Pixels windowed per band: a band's samples and display bytes stay in the second-level cache.
constexpr std::int64_t BandPixels = std::int64_t{1} << 17;

}  // namespace

// Banding is used only for uncompressed grey pictures with 8-, 16- or 32-bit samples that are not
// pair-swapped. Any other picture is windowed whole and handed over in one call, and only when
// DisplayPixels holds exactly one frame.
void TDICOMDecoder::WindowRows(
    std::int32_t Low, std::int32_t High,
    const std::function<void(std::span<const std::uint8_t> Band, std::int32_t Count)>& Rows) {
  RefreshPixelLayout();
  CheckFrame();
  const TPixelLayout& L = FPixelLayout;
  const bool Banded =
      !HasEncapsulatedPixelData() && HasPixels() && DrawnKind(L) == TPictureKind::Grey &&
      L.Kind() == TPictureKind::Grey && L.PixelsPerFrame > 0 &&
      (L.StorageBits == 8 || L.StorageBits == 16 || L.StorageBits == 32) && !L.PairSwapped();
  if (!Banded) {
    if (Low == 0 && High == 0) {
      FindPixelRange();
      Low = MinPixel;
      High = MaxPixel;
    }
    ApplyWindow(Low, High);
    if (L.Rows > 0 && L.Columns > 0 && std::ssize(DisplayPixels) == L.PixelsPerFrame)
      Rows(DisplayPixels, L.Rows);
    return;
  }
  Limits.Check(L.PixelsPerFrame, L.PixelsPerFrame);  // as ApplyWindow: one display byte a pixel
  // Each band is a picture of its own rows: byte-aligned samples, so its bytes start its frame.
  const std::int64_t RowBytes = std::int64_t{L.Columns} * L.SampleBytes;
  const std::int64_t FrameStart = L.FrameOffset(Frame);
  // BandPixels / Columns is clamped to [1, Rows]. With 512 columns a band has 256 rows; a row
  // wider than BandPixels still forms a one-row band.
  const std::int32_t BandRows =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(BandPixels / L.Columns, 1, L.Rows));
  TPixelLayout Band = L;
  Band.Frames = 1;
  TReadBytes Buffer;
  // The last band is shorter: for example, 600 rows give bands of 256, 256 and 88 rows. Buffer is
  // shared by every band, and bytes are reread only when the requested range differs from the last
  // one.
  auto BandSource = [&](std::int32_t Row) -> DICOMRender::TSource {
    Band.Rows = std::min(BandRows, L.Rows - Row);
    Band.Measure();
    const std::int64_t First = FrameStart + Row * RowBytes;
    try {
      return {Band, ValueBytes(First, First + Band.Rows * RowBytes, Band.PixelsPerFrame, Buffer), 0,
              Limits};
    } catch (const EReadError&) {
      throw FrameReadError(Frame, FrameCount());
    }
  };
  // When Low and High are both 0, every band is read once to find the range and then read again to
  // apply the window. The -6500/6500 seeds are applied as FindPixelRange applies them.
  if (Low == 0 && High == 0) {  // the frame's range, as FindPixelRange finds it
    std::int32_t Max = INT32_MIN, Min = INT32_MAX;
    bool Any = false;
    for (std::int32_t Row = 0; Row < L.Rows; Row += BandRows) {
      std::int32_t BandMax, BandMin;
      if (!DICOMRender::FindGreyRange(BandSource(Row), BandMax, BandMin)) continue;
      Max = std::max(Max, BandMax);
      Min = std::min(Min, BandMin);
      Any = true;
    }
    MaxPixel = Any ? std::max(-6500, Max) : -6500;
    MinPixel = Any ? std::min(6500, Min) : 6500;
    Low = MinPixel;
    High = MaxPixel;
  }
  // Display is refilled for each band. Rows receives the band's display bytes together with the
  // band's row count, not the frame's.
  std::vector<std::uint8_t> Display;
  for (std::int32_t Row = 0; Row < L.Rows; Row += BandRows) {
    const DICOMRender::TSource Source = BandSource(Row);
    DICOMRender::ApplyWindow(Source, Low, High, Display);
    Rows(Display, Band.Rows);
  }
}

// Non-grey pictures fall back to DrawToGraphic with an automatic window. Grey values are mapped
// through GreyByte with Rendering, and FindPixelRange still runs so that MinPixel and MaxPixel
// match the drawn frame.
void TDICOMDecoder::DrawVOIToGraphic(TBitmap& Graphic, const TGreyRendering& Rendering) {
  RefreshPixelLayout();
  CheckFrame();
  if (DrawnKind(FPixelLayout) != TPictureKind::Grey) return DrawToGraphic(Graphic, 0, 0);
  const DICOMRender::TSource Source = RenderSource();
  if (DrawnKind(Source.Layout) != TPictureKind::Grey) return DrawToGraphic(Graphic, 0, 0);
  DICOMRender::CheckPicture(Source);
  FindPixelRange();
  DICOMRender::DrawMapped(
      Source, [&Rendering](std::int32_t Value) { return GreyByte(Rendering, Value); },
      DisplayPixels, &Graphic);
}
