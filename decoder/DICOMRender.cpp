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

void TDICOMDecoder::FindPixelRange() {
  MaxPixel = -6500;
  MinPixel = 6500;
  std::uint32_t Max, Min;
  if (!DICOMRender::FindRange(RenderSource(), Max, Min)) return;
  MaxPixel = std::max<std::int32_t>(MaxPixel, static_cast<std::int32_t>(Max));
  MinPixel = std::min<std::int32_t>(MinPixel, static_cast<std::int32_t>(Min));
}

void TDICOMDecoder::ApplyWindow(std::int32_t Low, std::int32_t High) {
  DICOMRender::ApplyWindow(RenderSource(), Low, High, DisplayPixels);
}

void TDICOMDecoder::DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High) {
  const DICOMRender::TSource Source = RenderSource();
  DICOMRender::CheckPicture(Source);  // before the automatic window changes the range
  if (Low == 0 && High == 0) {
    FindPixelRange();
    Low = MinPixel;
    High = MaxPixel;
  }
  DICOMRender::Draw(Source, Low, High, DisplayPixels, Graphic);
}
