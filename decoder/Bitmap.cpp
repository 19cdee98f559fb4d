/*
 * Sizes and fills a picture of three bytes per pixel: SetSize zeroes every byte, while Assign
 * takes a finished buffer whole once its length matches.
 */
#include "decoder/Bitmap.h"

#include <stdexcept>

void TBitmap::SetSize(std::int32_t Width, std::int32_t Height) {
  FWidth = Width > 0 ? Width : 0;
  FHeight = Height > 0 ? Height : 0;
  FBits.assign(static_cast<std::size_t>(BytesPerLine() * FHeight), 0);
}

void TBitmap::Assign(std::int32_t Width, std::int32_t Height, std::vector<std::uint8_t>&& Bits) {
  const std::uint64_t W = Width > 0 ? Width : 0, H = Height > 0 ? Height : 0;
  // For example, 2 x 3 pixels need exactly 18 bytes, and 17 or 19 throw before any field changes.
  if (3 * W * H != Bits.size())  // below 2^64: each side is below 2^31
    throw std::invalid_argument("TBitmap::Assign: the bytes do not match the size");
  FWidth = static_cast<std::int32_t>(W);
  FHeight = static_cast<std::int32_t>(H);
  FBits = std::move(Bits);
}
