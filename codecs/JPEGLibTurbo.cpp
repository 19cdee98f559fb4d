// 8-bit sequential DCT JPEG through libjpeg-turbo. The library reports errors through a callback
// that must not return; we leave it with longjmp, so every call into the library sits in a small
// function that holds nothing with a destructor, and the library's state is released by the
// owner outside it.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "codecs/JPEGStream.h"

namespace jpeg {

namespace {

struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  bool EndedEarly;  // the data ended before the picture did
};

void OnError(j_common_ptr Info) {
  auto* E = reinterpret_cast<TErrorManager*>(Info->err);
  Info->err->format_message(Info, E->Message);
  std::longjmp(E->Jump, 1);
}

// Warnings that lose no data pass: metadata the decoder does not use, spectral values in a
// sequential scan's header (old encoders wrote Se = 0; the scan is read as sequential all the
// same), bytes out of place before a marker (passed over). Data that end early leave the rest
// of the picture as the library fills it, and the user is told. Any other warning about the
// data (a bad code, a corrupt table) fails the frame: a picture with a made-up part is worse
// than none. Trace messages are dropped.
void OnMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;
  const int Code = Info->err->msg_code;
  if (Code == JWRN_JFIF_MAJOR || Code == JWRN_ADOBE_XFORM || Code == JWRN_BOGUS_ICC ||
      Code == JWRN_NOT_SEQUENTIAL || Code == JWRN_EXTRANEOUS_DATA)
    return;
  if (Code == JWRN_JPEG_EOF || Code == JWRN_HIT_MARKER) {
    reinterpret_cast<TErrorManager*>(Info->err)->EndedEarly = true;
    return;
  }
  OnError(Info);
}

struct TLibJPEG {
  jpeg_decompress_struct Info{};
  TErrorManager Error{};
  bool Created = false;
  ~TLibJPEG() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

// Each returns false after a library error, with the message in L.Error.Message.
bool Start(TLibJPEG& L, const std::uint8_t* Data, std::size_t Size, long MaxMemory) {
  L.Info.err = jpeg_std_error(&L.Error.Pub);
  L.Error.Pub.error_exit = OnError;
  L.Error.Pub.emit_message = OnMessage;
  if (setjmp(L.Error.Jump)) return false;
  jpeg_create_decompress(&L.Info);
  L.Created = true;
  L.Info.mem->max_memory_to_use = MaxMemory;
  jpeg_mem_src(&L.Info, Data, static_cast<unsigned long>(Size));
  jpeg_read_header(&L.Info, TRUE);
  return true;
}

bool Decompress(TLibJPEG& L, bool YCbCr, std::uint8_t* Out, std::size_t RowBytes) {
  if (setjmp(L.Error.Jump)) return false;
  if (L.Info.num_components == 3) {
    L.Info.jpeg_color_space = YCbCr ? JCS_YCbCr : JCS_RGB;
    L.Info.out_color_space = JCS_RGB;
  } else {
    L.Info.jpeg_color_space = JCS_GRAYSCALE;
    L.Info.out_color_space = JCS_GRAYSCALE;
  }
  L.Info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&L.Info);
  while (L.Info.output_scanline < L.Info.output_height) {
    JSAMPROW Row = Out + L.Info.output_scanline * RowBytes;
    if (jpeg_read_scanlines(&L.Info, &Row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&L.Info);
  return true;
}

}  // namespace

void DecodeLibJPEG(std::span<const std::uint8_t> Data, const THeader& Header, bool YCbCr,
                   TFrameId Frame, std::int64_t MaxMemory, std::uint8_t* Out, std::string& Notice) {
  TLibJPEG L;
  if (!Start(L, Data.data(), Data.size(), static_cast<long>(MaxMemory)))
    Fail(Frame, L.Error.Message[0] ? L.Error.Message : "the JPEG library cannot start");
  // The library read the same header we checked; anything else means we disagree on the stream.
  if (static_cast<std::int32_t>(L.Info.image_width) != Header.Width ||
      static_cast<std::int32_t>(L.Info.image_height) != Header.Height ||
      L.Info.num_components != static_cast<int>(Header.Components.size()) ||
      L.Info.data_precision != 8 || L.Info.progressive_mode || L.Info.arith_code)
    Fail(Frame, "the JPEG library reads a different frame header");
  const std::size_t RowBytes = static_cast<std::size_t>(Header.Width) * Header.Components.size();
  if (!Decompress(L, YCbCr, Out, RowBytes))
    Fail(Frame, L.Error.Message[0] ? L.Error.Message : "the JPEG library stopped early");
  if (L.Error.EndedEarly)
    Notice = "Frame " + std::to_string(Frame.Index + 1) + " of " +
             std::to_string(std::max(Frame.Frames, 1)) +
             ": the JPEG data end early; only the part they hold is drawn";
}

}  // namespace jpeg
