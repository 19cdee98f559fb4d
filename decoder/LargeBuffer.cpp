#include "decoder/LargeBuffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t LargePage = std::size_t{2} << 20;
constexpr std::size_t WorthAdvising = 2 * LargePage;

// Only whole large pages inside the buffer are advised; the rest stays as it is.
void AdviseLargePages([[maybe_unused]] void* Data, [[maybe_unused]] std::size_t Size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto Begin = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t First = (Begin + LargePage - 1) & ~(LargePage - 1);
  const std::uintptr_t Last = (Begin + Size) & ~(LargePage - 1);
  // Advice only: a system without large pages refuses it and nothing changes.
  if (Last > First) ::madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
#endif
}

}  // namespace

void ReserveFresh(std::vector<std::uint8_t>& Buffer, std::size_t Size) {
  std::vector<std::uint8_t>().swap(Buffer);
  Buffer.reserve(Size);
  if (Size >= WorthAdvising) AdviseLargePages(Buffer.data(), Buffer.capacity());
}
