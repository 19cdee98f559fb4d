// Rendering: the decoder's fields handed to the render pipeline.
#include <algorithm>

#include "decoder/DICOMDecoder.h"
#include "decoder/RenderPipeline.h"

// A caller may set the picture's fields directly before drawing, as programs always could.
void TDICOMDecoder::RefreshPixelLayout() {
  TPixelLayout& L = FPixelLayout;
  L.Rows = Rows;
  L.Columns = Columns;
  L.Frames = std::max(NumberOfFrames, 1);
  L.SamplesPerPixel = std::max(SamplesPerPixel, 1);
  L.BitsAllocated = BitsAllocated;
  L.BitsStored = BitsStored;
  L.HighBit = HighBit;
  L.LittleEndian = SamplesLittleEndian();
  L.BigEndianSyntax = !IsLittleEndian() && FileKind != dkACRNEMA;
  L.Encapsulated = HasEncapsulatedPixelData();
  L.Measure();
}

std::int32_t TDICOMDecoder::FrameCount() const {
  return PixelData.empty() && !HasEncapsulatedPixelData() ? 0 : std::max(NumberOfFrames, 1);
}

namespace {

// A decoded frame as rendering reads it: one frame of little-endian samples, in the photometric
// interpretation and planar configuration the codec gave.
TPixelLayout DecodedFrameLayout(const TPixelLayout& DataSet, const TDecodedFrame& Decoded) {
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

DICOMRender::TSource TDICOMDecoder::RenderSource() {
  RefreshPixelLayout();
  if (!HasEncapsulatedPixelData()) return {FPixelLayout, PixelData, Frame, Limits};
  const TDecodedFrame& Decoded = DecodedFrame();
  FFrameLayout = DecodedFrameLayout(FPixelLayout, Decoded);
  return {FFrameLayout, Decoded.Bytes, 0, Limits};
}

void TDICOMDecoder::CheckFrame() const {
  if (Frame != 0 && (Frame < 0 || Frame >= FrameCount())) throw EFrameError(Frame, FrameCount());
}

TPictureKind TDICOMDecoder::DrawnKind(const TPixelLayout& Layout) const {
  if ((PixelData.empty() && !HasEncapsulatedPixelData()) || Rows == 0 || Columns == 0 ||
      BitsAllocated == 0)
    return TPictureKind::Grey;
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

TPixelValue TDICOMDecoder::PixelValue(std::int32_t Column, std::int32_t Row) {
  RefreshPixelLayout();
  CheckFrame();
  TPixelValue Result;
  if (Column < 0 || Row < 0 || Column >= Columns || Row >= Rows) return Result;
  if (DrawnKind(FPixelLayout) == TPictureKind::Unsupported) return Result;
  if (PixelData.empty() && !HasEncapsulatedPixelData()) return Result;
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
