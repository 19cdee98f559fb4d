// Memory for the large byte buffers of a picture: the pixel value, the display bytes, the bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Makes Buffer an empty buffer with room for Size bytes (contents are dropped). Large buffers
// are advised to the system as candidates for large pages before their first touch, which makes
// that touch several times cheaper than page by small page; elsewhere this is a plain reserve.
void ReserveFresh(std::vector<std::uint8_t>& Buffer, std::size_t Size);
