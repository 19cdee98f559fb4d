// The JPEG codec on JPEG lossless (SOF3) streams; see FuzzJPEG.h.
#include "fuzz/FuzzJPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  return FuzzJPEG(Data, Size, [](int Process, int) { return Process == 3; });
}
