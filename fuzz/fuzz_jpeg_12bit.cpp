// The JPEG codec on 12-bit sequential DCT (SOF0/SOF1) streams; see FuzzJPEG.h.
#include "fuzz/FuzzJPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  return FuzzJPEG(Data, Size,
                  [](int Process, int Precision) { return Process != 3 && Precision == 12; });
}
