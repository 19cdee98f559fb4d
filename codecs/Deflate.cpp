/*
 * Inflates raw deflate streams into a buffer that grows only as output arrives, and stops once
 * output reaches one byte past the caller's limit. The same inflater decodes frames stored as one
 * raw stream each. TInflateStream owns the zlib state for a single call, so every exit path,
 * thrown or returned, releases that state.
 */
#include "codecs/Deflate.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

// zlib counts in 32 bits: larger inputs and outputs go in pieces of this size.
constexpr std::int64_t Piece = std::int64_t{1} << 30;

class TInflateStream {
 public:
  TInflateStream() {
    // Negative window bits select a raw stream, with no zlib header or checksum.
    if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK) throw EPixelDataError(Damaged("init"));
  }
  ~TInflateStream() { inflateEnd(&FStream); }
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;
  z_stream& operator*() { return FStream; }
  static std::string Damaged(const char* Why) {
    return std::string("Deflated data is damaged (") + (Why ? Why : "no reason given") + ")";
  }

 private:
  z_stream FStream{};
};

}  // namespace

std::vector<std::uint8_t> InflateRaw(std::span<const std::uint8_t> Deflated, std::int64_t Limit) {
  TInflateStream Stream;
  z_stream& Z = *Stream;
  std::vector<std::uint8_t> Out;
  // A negative Limit still leaves one byte of room, so any output at all is refused.
  const std::int64_t Room = std::max<std::int64_t>(Limit, 0) + 1;  // one byte over tells a bomb
  std::int64_t In = 0, Made = 0;
  for (;;) {
    // The buffer grows only when the last call filled it. With 1,000 input bytes it grows to
    // 65,536, then 131,072, then 262,144, and so on up to Room.
    if (Made == std::ssize(Out)) {
      if (Made == Room)
        throw EPixelDataError("Deflated data inflates to more than " + std::to_string(Limit) +
                              " bytes, the limit: refused");
      // Grows with what the stream gives: a few times its input at first, then doubling.
      const std::int64_t Next =
          std::min(Room, std::max<std::int64_t>({Made * 2, std::ssize(Deflated) * 4, 65536}));
      Out.resize(static_cast<std::size_t>(Next));
    }
    const std::int64_t InPiece = std::min<std::int64_t>(Piece, std::ssize(Deflated) - In);
    const std::int64_t OutPiece = std::min<std::int64_t>(Piece, std::ssize(Out) - Made);
    Z.next_in = const_cast<Bytef*>(Deflated.data() + In);
    Z.avail_in = static_cast<uInt>(InPiece);
    Z.next_out = Out.data() + Made;
    Z.avail_out = static_cast<uInt>(OutPiece);
    const int Result = inflate(&Z, Z_NO_FLUSH);
    In += InPiece - Z.avail_in;
    Made += OutPiece - Z.avail_out;
    if (Result == Z_STREAM_END) break;  // what follows the last block is not ours
    // Z_BUF_ERROR means no progress was possible. If all input is consumed and output room is
    // left, the stream is cut short. If no room is left, the loop grows the buffer instead.
    if (Result == Z_BUF_ERROR && In == std::ssize(Deflated) && Z.avail_out > 0)
      throw EPixelDataError("Deflated data ends before its last block");
    if (Result != Z_OK && Result != Z_BUF_ERROR)
      throw EPixelDataError(TInflateStream::Damaged(Z.msg));
    if (Result == Z_OK && In == std::ssize(Deflated) && Z.avail_out > 0)
      throw EPixelDataError("Deflated data ends before its last block");
  }
  Out.resize(static_cast<std::size_t>(Made));
  Out.shrink_to_fit();
  return Out;
}

void TDeflateFrameCodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const std::int64_t Size = Frame.Layout.BytesPerFrame;
  // The frame's size is checked against the limits before any memory is given to the inflated
  // bytes.
  Frame.Limits.Check(Frame.Layout.PixelsPerFrame, Size);
  try {
    // The native frame, maybe with the pad byte that makes it even.
    Out.Bytes = InflateRaw(Frame.Data, Size + 1);
  } catch (const EPixelDataError& E) {
    throw FrameError(Frame, E.Message());
  }
  // A shorter result fails. A single extra byte, the pad, is dropped by the resize below.
  if (std::ssize(Out.Bytes) < Size)
    throw FrameError(Frame, "the deflated frame gives " + std::to_string(Out.Bytes.size()) +
                                " bytes, " + std::to_string(Size) + " expected");
  Out.Bytes.resize(static_cast<std::size_t>(Size));
  Out.PlanarConfiguration = Frame.Layout.PlanarConfiguration;
}
