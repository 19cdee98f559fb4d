#include "codecs/DICOMCodecs.h"

#include <memory>
#include <mutex>

#include "codecs/Deflate.h"
#include "codecs/HTJ2KCodec.h"
#include "codecs/JPEG2000Codec.h"
#include "codecs/JPEGCodec.h"
#include "codecs/JPEGLSCodec.h"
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
    RegisterJPEGLSCodecs();
    RegisterJPEG2000Codecs();
    RegisterHTJ2KCodecs();
    // JPEG Baseline, Extended, Lossless and Lossless first-order prediction: one codec, since
    // each frame's markers say which process it is.
    const auto JPEG = std::make_shared<const TJPEGCodec>();
    for (const char* Uid : {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                            "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70"})
      RegisterPixelCodec(Uid, JPEG);
  });
}
