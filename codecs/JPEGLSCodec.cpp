#include "codecs/JPEGLSCodec.h"

#include <charls/charls.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "codecs/CodecSupport.h"

namespace {

using codec::Fail;

struct TDecoderDeleter {
  void operator()(charls_jpegls_decoder* D) const { charls_jpegls_decoder_destroy(D); }
};
using TDecoder = std::unique_ptr<charls_jpegls_decoder, TDecoderDeleter>;

// Reads the headers of Data; empty message on success.
std::string ReadHeader(charls_jpegls_decoder* D, std::span<const std::uint8_t> Data) {
  charls_jpegls_errc E = charls_jpegls_decoder_set_source_buffer(D, Data.data(), Data.size());
  if (E == charls::jpegls_errc::success) E = charls_jpegls_decoder_read_header(D);
  return E == charls::jpegls_errc::success ? std::string() : charls_get_error_message(E);
}

// A common encoder writes one 0x00 byte before the end marker, which CharLS 2.4.1 refuses; the
// same stream without it decodes. Empty when Data (which ends with the marker) does not end so.
std::vector<std::uint8_t> WithoutZeroBeforeEnd(std::span<const std::uint8_t> Data) {
  const std::size_t End = Data.size();
  if (End < 3 || Data[End - 1] != 0xD9 || Data[End - 2] != 0xFF || Data[End - 3] != 0x00) return {};
  std::vector<std::uint8_t> Copy(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(End));
  Copy.erase(Copy.end() - 3);
  return Copy;
}

}  // namespace

void TJPEGLSCodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const TPixelLayout& L = Frame.Layout;
  if (L.BitsAllocated < 2 || L.BitsAllocated > 16)
    Fail(Frame, std::to_string(L.BitsAllocated) + " bits allocated cannot hold JPEG-LS samples");
  const std::int32_t SampleBytes = L.BitsAllocated <= 8 ? 1 : 2;

  // CharLS 2.4.1 spends seconds on a stream cut before its end marker (it reads past the end
  // bit by bit); real frames end with the marker, maybe padded to an even length with 0x00 or
  // 0xFF bytes, which are no part of the codestream and which CharLS is not given.
  std::size_t End = Frame.Data.size();
  while (End > 0 && (Frame.Data[End - 1] == 0 || Frame.Data[End - 1] == 0xFF)) --End;
  if (End < 2 || Frame.Data[End - 2] != 0xFF || Frame.Data[End - 1] != 0xD9)
    Fail(Frame, "the codestream is truncated: it does not end with an end-of-image marker");

  TDecoder D(charls_jpegls_decoder_create());
  if (!D) throw std::bad_alloc();
  const std::span<const std::uint8_t> Data = Frame.Data.first(End);
  std::vector<std::uint8_t> Retry;
  std::string Error = ReadHeader(D.get(), Data);

  charls_frame_info Info{};
  charls_interleave_mode Mode = charls::interleave_mode::none;
  const auto ReadInfo = [&] {
    if (Error.empty() &&
        charls_jpegls_decoder_get_frame_info(D.get(), &Info) != charls::jpegls_errc::success)
      Error = "no frame header";
    if (Error.empty() &&
        charls_jpegls_decoder_get_interleave_mode(D.get(), &Mode) != charls::jpegls_errc::success)
      Error = "no scan header";
  };
  ReadInfo();
  if (!Error.empty()) Fail(Frame, Error);

  // Checked before CharLS sizes anything from them: its stride arithmetic is unsafe for frames
  // other than the one the data set describes.
  if (Info.width != static_cast<std::uint32_t>(L.Columns) ||
      Info.height != static_cast<std::uint32_t>(L.Rows))
    Fail(Frame, "the codestream is " + std::to_string(Info.width) + "x" +
                    std::to_string(Info.height) + ", the data set says " +
                    std::to_string(L.Columns) + "x" + std::to_string(L.Rows));
  if (Info.component_count != L.SamplesPerPixel)
    Fail(Frame, "the codestream has " + std::to_string(Info.component_count) +
                    " components, the data set says " + std::to_string(L.SamplesPerPixel));
  if (Info.bits_per_sample < 2 || Info.bits_per_sample > L.BitsAllocated)
    Fail(Frame, "the codestream has " + std::to_string(Info.bits_per_sample) +
                    "-bit samples, the data set allocates " + std::to_string(L.BitsAllocated));
  const std::int32_t CodecBytes = Info.bits_per_sample <= 8 ? 1 : 2;
  const std::int64_t Samples = SizeProduct(L.PixelsPerFrame, L.SamplesPerPixel);
  const std::int64_t OutBytes = SizeProduct(Samples, SampleBytes);
  const bool Staged =
      CodecBytes != SampleBytes || (Mode == charls::interleave_mode::none && L.SamplesPerPixel > 1);
  Frame.Limits.Check(L.PixelsPerFrame, Staged ? SizeProduct(OutBytes, 2) : OutBytes);

  const auto Size = static_cast<std::size_t>(SizeProduct(Samples, CodecBytes));
  std::vector<std::uint8_t> Buffer(Size);
  charls_jpegls_errc E =
      charls_jpegls_decoder_decode_to_buffer(D.get(), Buffer.data(), Buffer.size(), 0);
  if (E != charls::jpegls_errc::success) {
    Retry = WithoutZeroBeforeEnd(Data);
    if (Retry.empty()) Fail(Frame, charls_get_error_message(E));
    const charls_frame_info First = Info;
    D.reset(charls_jpegls_decoder_create());  // a decoder reads one stream
    if (!D) throw std::bad_alloc();
    Error = ReadHeader(D.get(), Retry);
    ReadInfo();
    if (!Error.empty() || std::memcmp(&First, &Info, sizeof Info) != 0)
      Fail(Frame, charls_get_error_message(E));
    E = charls_jpegls_decoder_decode_to_buffer(D.get(), Buffer.data(), Buffer.size(), 0);
    if (E != charls::jpegls_errc::success) Fail(Frame, charls_get_error_message(E));
  }

  // Samples leave CharLS pixel by pixel, except without interleaving (one plane per component);
  // ours are always interleaved, at the data set's width. JPEG-LS has no sign: the bit patterns
  // are stored as they are and PixelRepresentation decides. Near-lossless reconstruction stays
  // within the codestream's range, so nothing needs clamping.
  const std::size_t Components = static_cast<std::size_t>(L.SamplesPerPixel);
  const std::size_t Pixels = static_cast<std::size_t>(L.PixelsPerFrame);
  const bool Planar = Mode == charls::interleave_mode::none && Components > 1;
  if (!Staged) {
    Out.Bytes = std::move(Buffer);
  } else {
    Out.Bytes.assign(static_cast<std::size_t>(OutBytes), 0);
    for (std::size_t P = 0; P < Pixels; ++P)
      for (std::size_t C = 0; C < Components; ++C) {
        const std::size_t From = Planar ? C * Pixels + P : P * Components + C;
        const std::uint32_t V = CodecBytes == 1
                                    ? Buffer[From]
                                    : Buffer[2 * From] | std::uint32_t{Buffer[2 * From + 1]} << 8;
        const std::size_t To = P * Components + C;
        if (SampleBytes == 1) {
          Out.Bytes[To] = static_cast<std::uint8_t>(V);
        } else {
          Out.Bytes[2 * To] = static_cast<std::uint8_t>(V);
          Out.Bytes[2 * To + 1] = static_cast<std::uint8_t>(V >> 8);
        }
      }
  }
  Out.PlanarConfiguration = 0;
}
