#include "codecs/DICOMCodecs.h"

#include <mutex>

#include "decoder/PixelCodec.h"

void RegisterDICOMCodecs() {
  static std::once_flag Once;
  std::call_once(Once, [] {});
}
