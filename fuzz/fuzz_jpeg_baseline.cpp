// The JPEG codec on 8-bit sequential DCT streams (libjpeg-turbo) and on every other process, which
// it must refuse cleanly; see FuzzJPEG.h.
#include "fuzz/FuzzJPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  return FuzzJPEG(Data, Size,
                  [](int Process, int Precision) { return Process != 3 && Precision != 12; });
}
