#include "codecs/DICOMCodecs.h"

#include <memory>
#include <mutex>

#include "codecs/Deflate.h"
#include "codecs/RLE.h"
#include "codecs/Uncompressed.h"
#include "decoder/PixelCodec.h"

void RegisterDICOMCodecs() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    RegisterInflater(InflateRaw);
    RegisterPixelCodec("1.2.840.10008.1.2.5", std::make_shared<TRLECodec>());
    RegisterPixelCodec("1.2.840.10008.1.2.8.1", std::make_shared<TDeflateFrameCodec>());
    RegisterPixelCodec("1.2.840.10008.1.2.1.98", std::make_shared<TUncompressedFrameCodec>());
  });
}
