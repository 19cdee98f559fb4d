/*
 * Registers a decoder object for each transfer syntax in the table, plus the raw inflater for
 * deflated data sets. Each codec object is built once and shared as an immutable pointer, so one
 * object serves every syntax of its family. A once-flag makes the registration happen a single
 * time, however many threads call it.
 */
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
#include "decoder/TransferSyntax.h"

void RegisterDICOMCodecs() {
  // Later or concurrent calls wait for the first to finish and then do nothing, so no syntax is
  // registered twice.
  static std::once_flag Once;
  std::call_once(Once, [] {
    RegisterInflater(InflateRaw);
    // One codec per family (two where lossy coding changes how the samples are kept), given to
    // every syntax the table lists for that family. The JPEG processes share one: each frame's
    // markers say which process it is.
    const auto JPEG = std::make_shared<const TJPEGCodec>();
    const auto JPEGLS = std::make_shared<const TJPEGLSCodec>();
    // Indexed by the syntax's Lossy flag: element 0 for reversible-only syntaxes, element 1 for
    // syntaxes that admit irreversible coding.
    const std::shared_ptr<const TPixelCodec> J2K[2] = {
        std::make_shared<const TJPEG2000Codec>(false),
        std::make_shared<const TJPEG2000Codec>(true)};
    const std::shared_ptr<const TPixelCodec> HT[2] = {std::make_shared<const THTJ2KCodec>(false),
                                                      std::make_shared<const THTJ2KCodec>(true)};
    const auto RLE = std::make_shared<const TRLECodec>();
    const auto Deflate = std::make_shared<const TDeflateFrameCodec>();
    const auto Uncompressed = std::make_shared<const TUncompressedFrameCodec>();
    for (const TTransferSyntax& S : TransferSyntaxTable()) {
      std::shared_ptr<const TPixelCodec> Codec;
      switch (S.Codec) {
        case TCodecFamily::RLE:
          Codec = RLE;
          break;
        case TCodecFamily::JPEGBaseline:
        case TCodecFamily::JPEGLossless:
          Codec = JPEG;
          break;
        case TCodecFamily::JPEGLS:
          Codec = JPEGLS;
          break;
        case TCodecFamily::JPEG2000:
          Codec = J2K[S.Lossy];
          break;
        case TCodecFamily::HTJ2K:
          Codec = HT[S.Lossy];
          break;
        case TCodecFamily::DeflateFrame:
          Codec = Deflate;
          break;
        case TCodecFamily::EncapsulatedUncompressed:
          Codec = Uncompressed;
          break;
        case TCodecFamily::None:
        case TCodecFamily::DeflateDataSet:  // the inflater's, above
          break;
      }
      // Syntaxes left without a codec (None and deflated data sets) are not registered.
      if (Codec) RegisterPixelCodec(S.Uid, Codec);
    }
  });
}
