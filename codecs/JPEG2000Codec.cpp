#include "codecs/JPEG2000Codec.h"

#include <openjpeg.h>

#include <cstring>
#include <memory>
#include <string>

#include "codecs/CodecSupport.h"
#include "codecs/JPEG2000Header.h"

namespace {

using codec::Fail;

// OpenJPEG reads the frame through these callbacks, from memory.
struct TSource {
  std::span<const std::uint8_t> Data;
  std::size_t At = 0;
};

OPJ_SIZE_T Read(void* Buffer, OPJ_SIZE_T Size, void* User) {
  auto* S = static_cast<TSource*>(User);
  const std::size_t N = std::min<std::size_t>(Size, S->Data.size() - S->At);
  if (N == 0) return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(Buffer, S->Data.data() + S->At, N);
  S->At += N;
  return N;
}

OPJ_OFF_T Skip(OPJ_OFF_T Count, void* User) {
  auto* S = static_cast<TSource*>(User);
  if (Count < 0) {
    if (static_cast<std::uint64_t>(-Count) > S->At) return -1;
    S->At -= static_cast<std::size_t>(-Count);
    return Count;
  }
  const std::size_t N =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(Count), S->Data.size() - S->At);
  S->At += N;
  return static_cast<OPJ_OFF_T>(N);
}

OPJ_BOOL Seek(OPJ_OFF_T To, void* User) {
  auto* S = static_cast<TSource*>(User);
  if (To < 0 || static_cast<std::uint64_t>(To) > S->Data.size()) return OPJ_FALSE;
  S->At = static_cast<std::size_t>(To);
  return OPJ_TRUE;
}

// OpenJPEG's first error becomes our message; its warnings and notes are not shown.
void KeepError(const char* Message, void* User) {
  auto* Error = static_cast<std::string*>(User);
  if (!Error->empty() || Message == nullptr) return;
  *Error = Message;
  while (!Error->empty() && (Error->back() == '\n' || Error->back() == ' ')) Error->pop_back();
}
void Ignore(const char*, void*) {}

struct TCodecDeleter {
  void operator()(opj_codec_t* C) const { opj_destroy_codec(C); }
};
struct TStreamDeleter {
  void operator()(opj_stream_t* S) const { opj_stream_destroy(S); }
};
struct TImageDeleter {
  void operator()(opj_image_t* I) const { opj_image_destroy(I); }
};

}  // namespace

void TJPEG2000Codec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const TPixelLayout& L = Frame.Layout;
  const TJ2KHeader Header = ReadJ2KHeader(Frame);
  // OpenJPEG holds every sample as a 32-bit integer, once for the image and once in its tile.
  CheckJ2KHeader(Frame, Header, 8);
  // OpenJPEG 2.5.0's HT block decoder asserts (ending the process) on some malformed blocks:
  // HTJ2K goes through OpenJPH, and no codestream with HT code-blocks reaches OpenJPEG.
  if (Header.HTCodeBlocks)
    Fail(Frame, "the codestream uses HT code-blocks, which its transfer syntax does not allow");

  std::string Error;
  std::unique_ptr<opj_codec_t, TCodecDeleter> Codec(
      opj_create_decompress(Header.JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!Codec) throw std::bad_alloc();
  opj_set_error_handler(Codec.get(), KeepError, &Error);
  opj_set_warning_handler(Codec.get(), Ignore, nullptr);
  opj_set_info_handler(Codec.get(), Ignore, nullptr);
  opj_dparameters_t Parameters;
  opj_set_default_decoder_parameters(&Parameters);
  const auto Failed = [&](const char* Stage) {
    Fail(Frame, Error.empty() ? std::string(Stage) : Error);
  };
  if (!opj_setup_decoder(Codec.get(), &Parameters)) Failed("the decoder cannot be set up");
  opj_decoder_set_strict_mode(Codec.get(), OPJ_TRUE);
  // A large frame decodes on every processor (its code-blocks and the wavelet's rows are
  // independent, so the samples are the same); a small one is not worth starting threads for.
  if (L.PixelsPerFrame >= 256 * 256) opj_codec_set_threads(Codec.get(), opj_get_num_cpus());

  TSource Source{Frame.Data, 0};
  std::unique_ptr<opj_stream_t, TStreamDeleter> Stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!Stream) throw std::bad_alloc();
  opj_stream_set_read_function(Stream.get(), Read);
  opj_stream_set_skip_function(Stream.get(), Skip);
  opj_stream_set_seek_function(Stream.get(), Seek);
  opj_stream_set_user_data(Stream.get(), &Source, nullptr);
  opj_stream_set_user_data_length(Stream.get(), Frame.Data.size());

  opj_image_t* Raw = nullptr;
  const bool HeaderRead = opj_read_header(Stream.get(), Codec.get(), &Raw);
  std::unique_ptr<opj_image_t, TImageDeleter> Image(Raw);
  if (!HeaderRead || !Image) Failed("the codestream's header cannot be read");
  // Ours and OpenJPEG's reading of the header must agree (JP2 boxes could say otherwise).
  if (Image->numcomps != Header.Components.size() || Image->x1 - Image->x0 != Header.Width ||
      Image->y1 - Image->y0 != Header.Height)
    Fail(Frame, "the JP2 boxes disagree with the codestream");
  for (std::size_t C = 0; C < Header.Components.size(); ++C)
    if (static_cast<std::int32_t>(Image->comps[C].prec) != Header.Components[C].Precision ||
        Image->comps[C].dx != 1 || Image->comps[C].dy != 1)
      Fail(Frame, "the JP2 boxes disagree with the codestream");

  // A colour transform in the codestream is undone by OpenJPEG: the samples come out as RGB.
  bool Transformed = false;
  if (opj_codestream_info_v2_t* Info = opj_get_cstr_info(Codec.get())) {
    Transformed = Info->m_default_tile_info.mct != 0 && Header.Components.size() >= 3;
    opj_destroy_cstr_info(&Info);
  }

  if (!opj_decode(Codec.get(), Stream.get(), Image.get()) ||
      !opj_end_decompress(Codec.get(), Stream.get()))
    Failed("the codestream cannot be decoded");
  const std::size_t Pixels = static_cast<std::size_t>(L.PixelsPerFrame);
  const std::size_t Components = Header.Components.size();
  for (std::size_t C = 0; C < Components; ++C)
    if (Image->comps[C].data == nullptr || Image->comps[C].w != Header.Width ||
        Image->comps[C].h != Header.Height)
      Fail(Frame, "the codestream decodes to fewer samples than its header says");

  const TJ2KSampleWriter Writer(L, Header, FLossy);
  Out.Bytes.assign(Pixels * Components * static_cast<std::size_t>(Writer.Width()), 0);
  for (std::size_t C = 0; C < Components; ++C) {
    const OPJ_INT32* From = Image->comps[C].data;
    for (std::size_t P = 0; P < Pixels; ++P)
      Writer.Put(Out.Bytes.data(), P * Components + C, C, From[P]);
  }
  FinishJ2KFrame(L, Transformed, Out);
}
