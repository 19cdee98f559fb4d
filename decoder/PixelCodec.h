// The small interface codecs plug into: a process-wide list from transfer syntax to the codec
// that decodes its frames, and the inflater of deflated data sets. The core itself decodes no
// compressed data; codecs/ (RegisterDICOMCodecs) fills the list from Debian's codec libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/DICOMErrors.h"
#include "decoder/PixelLayout.h"

// One compressed frame as a codec receives it.
struct TCodecFrame {
  std::span<const std::uint8_t> Data;  // the frame's codestream: its fragments joined
  std::int32_t Index = 0;              // 0-based frame number, for messages
  const TPixelLayout& Layout;          // what the data set says the frame is
  const TDecoderLimits& Limits;        // what the codec may allocate
};

// A decoded frame in native form, ready for the picture rules.
struct TDecodedFrame {
  // Rows x Columns x SamplesPerPixel samples of the data set's layout: one byte each for 8
  // bits allocated, two bytes little-endian for 16, four bytes little-endian for 32 (fewer
  // than 8 stay packed as in native data): exactly Layout.BytesPerFrame bytes, which the
  // decoder checks.
  std::vector<std::uint8_t> Bytes;
  // The photometric interpretation the bytes are in when decoding changed it (a JPEG's YCbCr
  // converted to "RGB"); empty: as the data set says.
  std::string PhotometricInterpretation;
  // How Bytes are laid out, whatever the data set says: 0, samples of a pixel together; 1, one
  // plane each (RLE's colour frames, a native frame in the data set's own configuration).
  std::int32_t PlanarConfiguration = 0;
  // What the user should be told of a frame that decodes all the same with a part missing (its
  // data end early); empty for a whole frame. The decoder shows it through ShowMessage.
  std::string Notice;
};

// The error a codec raises for a frame it cannot decode: "Cannot decode frame 2 of 10: What"
// (frames counted from 1, as a user counts them).
EPixelDataError FrameError(std::int32_t Index, std::int32_t Frames, const std::string& What);
inline EPixelDataError FrameError(const TCodecFrame& Frame, const std::string& What) {
  return FrameError(Frame.Index, Frame.Layout.Frames, What);
}

class TPixelCodec {
 public:
  virtual ~TPixelCodec() = default;
  // Decodes one frame into Out. Checks the codestream's size, components and precision against
  // Frame.Layout and Frame.Limits before it allocates; throws EPixelDataError (naming the frame)
  // for anything it cannot decode.
  virtual void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const = 0;
};

// Registers Codec for the transfer syntax Uid (replacing any before). Safe from any thread.
void RegisterPixelCodec(std::string_view Uid, std::shared_ptr<const TPixelCodec> Codec);
// The codec registered for Uid, or nullptr.
std::shared_ptr<const TPixelCodec> FindPixelCodec(std::string_view Uid);

// The most a deflated data set may inflate to: well beyond real data sets, far below what a small
// file of runs of zeros can claim (a deflate stream inflates up to about 1000 times its size).
inline constexpr std::int64_t MaxInflatedDataSet = std::int64_t{1} << 30;

// Inflates a raw deflate stream (no zlib header) whole; bytes after its last block are ignored.
// Refuses with EPixelDataError to produce more than Limit bytes, or from a stream that is
// damaged or ends before its last block.
using TInflater = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> Deflated,
                                                          std::int64_t Limit)>;
void RegisterInflater(TInflater Inflater);
// The registered inflater, or an empty function.
TInflater FindInflater();
