#include "decoder/Bitmap.h"

#include "decoder/LargeBuffer.h"

void TBitmap::SetSize(std::int32_t Width, std::int32_t Height) {
  FWidth = Width > 0 ? Width : 0;
  FHeight = Height > 0 ? Height : 0;
  const auto Size = static_cast<std::size_t>(BytesPerLine() * FHeight);
  if (FBits.capacity() >= Size) {
    FBits.assign(Size, 0);
    return;
  }
  std::vector<std::uint8_t> Bits;
  ReserveFresh(Bits, Size);
  Bits.resize(Size);
  FBits.swap(Bits);
}
