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
  return PixelData.empty() ? 0 : std::max(NumberOfFrames, 1);
}

void TDICOMDecoder::FindPixelRange() {
  MaxPixel = -6500;
  MinPixel = 6500;
  RefreshPixelLayout();
  const DICOMRender::TSource Source{FPixelLayout, PixelData, Frame, Limits};
  if (FPixelLayout.Kind() == TPictureKind::Colour) {
    std::int32_t Max, Min;
    if (!DICOMRender::FindColourRange(Source, Max, Min)) return;
    MaxPixel = std::max(MaxPixel, Max);
    MinPixel = std::min(MinPixel, Min);
    return;
  }
  std::uint32_t Max, Min;
  if (!DICOMRender::FindRange(Source, Max, Min)) return;
  MaxPixel = std::max<std::int32_t>(MaxPixel, static_cast<std::int32_t>(Max));
  MinPixel = std::min<std::int32_t>(MinPixel, static_cast<std::int32_t>(Min));
}

void TDICOMDecoder::ApplyWindow(std::int32_t Low, std::int32_t High) {
  RefreshPixelLayout();
  const DICOMRender::TSource Source{FPixelLayout, PixelData, Frame, Limits};
  if (FPixelLayout.Kind() == TPictureKind::Colour)
    DICOMRender::ApplyColour(Source, DisplayPixels);  // no window for colours
  else
    DICOMRender::ApplyWindow(Source, Low, High, DisplayPixels);
}

void TDICOMDecoder::DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High) {
  RefreshPixelLayout();
  const DICOMRender::TSource Source{FPixelLayout, PixelData, Frame, Limits};
  DICOMRender::CheckPicture(Source);  // before the automatic window changes the range
  if (Low == 0 && High == 0) {
    FindPixelRange();
    Low = MinPixel;
    High = MaxPixel;
  }
  if (FPixelLayout.Kind() == TPictureKind::Colour)
    DICOMRender::DrawColour(Source, DisplayPixels, Graphic);
  else
    DICOMRender::Draw(Source, Low, High, DisplayPixels, Graphic);
}
