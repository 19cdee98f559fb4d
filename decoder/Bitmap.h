// A 24-bit device-independent bitmap: rows of three bytes per pixel, row 0 at the top.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(std::int32_t Width, std::int32_t Height) { SetSize(Width, Height); }

  // Resizes to Width x Height pixels (negative sizes count as 0); every byte becomes 0.
  void SetSize(std::int32_t Width, std::int32_t Height);
  // Takes Bits, a finished picture of Width x Height pixels (3 * Width * Height bytes), without
  // clearing or copying a byte. Throws std::invalid_argument, and keeps the picture it holds,
  // when the sizes do not agree.
  void Assign(std::int32_t Width, std::int32_t Height, std::vector<std::uint8_t>&& Bits);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  // Bytes in one row: three per pixel, no padding.
  std::int64_t BytesPerLine() const { return std::int64_t{FWidth} * 3; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // Row Row (0 is the top row) as an array of BytesPerLine() bytes.
  std::uint8_t* ScanLine(std::int32_t Row) { return FBits.data() + Row * BytesPerLine(); }
  const std::uint8_t* ScanLine(std::int32_t Row) const {
    return FBits.data() + Row * BytesPerLine();
  }
  const std::vector<std::uint8_t>& Bits() const { return FBits; }

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::vector<std::uint8_t> FBits;
};
