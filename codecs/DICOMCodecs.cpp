#include "codecs/DICOMCodecs.h"

#include <mutex>

#include "codecs/JPEG2000Codec.h"
#include "codecs/JPEGLSCodec.h"
#include "decoder/PixelCodec.h"

void RegisterDICOMCodecs() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    RegisterJPEGLSCodecs();
    RegisterJPEG2000Codecs();
  });
}
