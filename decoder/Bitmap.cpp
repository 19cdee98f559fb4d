#include "decoder/Bitmap.h"

void TBitmap::SetSize(std::int32_t Width, std::int32_t Height) {
  FWidth = Width > 0 ? Width : 0;
  FHeight = Height > 0 ? Height : 0;
  FBits.assign(static_cast<std::size_t>(BytesPerLine() * FHeight), 0);
}
