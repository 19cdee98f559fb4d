// Memory for the large byte buffers of a picture: the pixel value, the display bytes, the bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Makes Buffer an empty buffer with room for Size bytes (contents are dropped), so that it can
// be filled by appending without being cleared first.
void ReserveFresh(std::vector<std::uint8_t>& Buffer, std::size_t Size);
