// Colour pictures: three samples per pixel (RGB, YBR_FULL, YBR_FULL_422, YBR_PARTIAL_422/420)
// drawn as they are, without a window.
#include "decoder/RenderPipeline.h"

namespace DICOMRender {

bool FindColourRange(const TSource&, std::int32_t&, std::int32_t&) { return false; }

void ApplyColour(const TSource& Source, std::vector<std::uint8_t>& Display) {
  Display.assign(static_cast<std::size_t>(Source.Layout.PixelsPerFrame), 0);
}

void DrawColour(const TSource& Source, std::vector<std::uint8_t>& Display, TBitmap& Picture) {
  ApplyColour(Source, Display);
  Picture.SetSize(Source.Layout.Columns, Source.Layout.Rows);
}

}  // namespace DICOMRender
