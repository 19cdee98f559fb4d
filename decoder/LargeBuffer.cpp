/*
 * Empties a large byte buffer and reserves room for refilling it by appending.
 */
#include "decoder/LargeBuffer.h"

void ReserveFresh(std::vector<std::uint8_t>& Buffer, std::size_t Size) {
  // Swapping with a temporary frees the old storage before reserving, so old and new memory are
  // never held together.
  std::vector<std::uint8_t>().swap(Buffer);
  Buffer.reserve(Size);
}
