#include "codecs/HTJ2KCodec.h"

#include <openjph/ojph_arch.h>  // first: the others need its definitions
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_message.h>
#include <openjph/ojph_params.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "codecs/JPEG2000Header.h"
#include "decoder/DICOMErrors.h"

namespace {

const char* const Family = "HTJ2K";

// OpenJPH reports through process-wide handlers that print; ours stay silent, and its errors
// become an exception we turn into the frame's error.
class TOpenJPHFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSilentInfo : public ojph::message_info {
 public:
  void operator()(int, const char*, int, const char*, ...) override {}
};
class TSilentWarning : public ojph::message_warning {
 public:
  void operator()(int, const char*, int, const char*, ...) override {}
};
class TThrowingError : public ojph::message_error {
 public:
  void operator()(int, const char*, int, const char* Format, ...) override {
    char Text[256];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Text, sizeof Text, Format, Args);
    va_end(Args);
    throw TOpenJPHFailure(Text);
  }
};

void SilenceOpenJPH() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    static TSilentInfo Info;
    static TSilentWarning Warning;
    static TThrowingError Error;
    ojph::configure_info(&Info);
    ojph::set_info_stream(nullptr);
    ojph::configure_warning(&Warning);
    ojph::configure_error(&Error);
  });
}

}  // namespace

void THTJ2KCodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const TPixelLayout& L = Frame.Layout;
  const TJ2KHeader Header = ReadJ2KHeader(Family, Frame);
  if (Header.JP2) FailJ2K(Family, Frame, "a JP2-wrapped codestream is not read here");
  // OpenJPH keeps a few lines per component, plus its code-block buffers.
  CheckJ2KHeader(Family, Frame, Header, 4);
  SilenceOpenJPH();

  const std::size_t Pixels = static_cast<std::size_t>(L.PixelsPerFrame);
  const std::size_t Components = Header.Components.size();
  const TJ2KSampleWriter Writer(L, Header, FLossy);
  try {
    ojph::mem_infile File;
    File.open(Header.Codestream.data(), Header.Codestream.size());
    ojph::codestream Stream;
    Stream.read_headers(&File);
    const bool Transformed = Stream.access_cod().is_using_color_transform();
    Stream.set_planar(false);
    Stream.create();
    Out.Bytes.assign(Pixels * Components * static_cast<std::size_t>(Writer.Width()), 0);
    const std::size_t Columns = Header.Width;
    for (std::uint32_t Row = 0; Row < Header.Height; ++Row)
      for (std::size_t C = 0; C < Components; ++C) {
        ojph::ui32 Got = 0;
        const ojph::line_buf* Line = Stream.pull(Got);
        if (Line == nullptr || Got != C || Line->size < Columns)
          FailJ2K(Family, Frame, "the codestream decodes to fewer samples than its header says");
        const std::size_t Base = Row * Columns;
        for (std::size_t X = 0; X < Columns; ++X)
          Writer.Put(Out.Bytes, (Base + X) * Components + C, C, Line->i32[X]);
      }
    Stream.close();
    Out.PlanarConfiguration = 0;
    if (Transformed || L.PhotometricInterpretation == "YBR_ICT" ||
        L.PhotometricInterpretation == "YBR_RCT")
      Out.PhotometricInterpretation = "RGB";
  } catch (const TOpenJPHFailure& E) {
    FailJ2K(Family, Frame, E.what());
  }
}
