#include "codecs/HTJ2KCodec.h"

#include <openjph/ojph_arch.h>  // first: the others need its definitions
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_message.h>
#include <openjph/ojph_params.h>

#include <algorithm>
#if !defined(DICOM_HTJ2K_ISOLATED) && (defined(__unix__) || defined(__APPLE__))
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#define DICOM_HTJ2K_ISOLATED 1
#elif !defined(DICOM_HTJ2K_ISOLATED)
#define DICOM_HTJ2K_ISOLATED 0
#endif

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "codecs/CodecSupport.h"
#include "codecs/JPEG2000Header.h"

namespace {

using codec::Fail;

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

// OpenJPH allocates for a tile by its coding parameters, not only by the picture: a tiny frame
// can ask for hundreds of megabytes, and some values make it assert. Checked before it reads
// the tile-parts: the code-block size (JPEG 2000 allows 4 to 1024 a side, at most 4096
// samples), the progression order and the decomposition levels against the picture's size.
void CheckCodingStyle(const TCodecFrame& Frame, const TJ2KHeader& Header,
                      const ojph::param_cod& Cod) {
  const ojph::size Block = Cod.get_log_block_dims();
  if (Block.w < 2 || Block.h < 2 || Block.w + Block.h > 12)
    Fail(Frame, "the codestream's code-block size is malformed");
  // Fuzzed, OpenJPH 0.9.0 allocated 90-360 MB for code-blocks 4 or 8 samples on a side, whatever
  // the picture's size; encoders use 16 and more (64 x 64 by default).
  if (Block.w < 4 || Block.h < 4)
    Fail(Frame, "code-blocks of " + std::to_string(1u << Block.w) + "x" +
                    std::to_string(1u << Block.h) + " samples are not supported");
  // OpenJPH 0.9.0 asserts (ending the process) on a progression order outside the five defined.
  const int Order = Cod.get_progression_order();
  if (Order < 0 || Order > 4)
    Fail(Frame, "the codestream's progression order " + std::to_string(Order) + " is not defined");
  const std::uint32_t Levels = Cod.get_num_decompositions();
  std::uint32_t Side = std::max(Header.Width, Header.Height), Needed = 0;
  while ((std::uint32_t{1} << Needed) < Side && Needed < 32) ++Needed;
  if (Levels > 32 || Levels > Needed + 1)
    Fail(Frame, "the codestream has " + std::to_string(Levels) + " decomposition levels for a " +
                    std::to_string(Header.Width) + "x" + std::to_string(Header.Height) +
                    " picture");
}

// Decodes Codestream through OpenJPH into Samples (room for the frame); says whether the
// codestream carried a colour transform, which OpenJPH undoes.
bool DecodeWithOpenJPH(const TCodecFrame& Frame, const TJ2KHeader& Header,
                       std::span<const std::uint8_t> Codestream, const TJ2KSampleWriter& Writer,
                       std::uint8_t* Samples) {
  SilenceOpenJPH();
  const std::size_t Components = Header.Components.size();
  try {
    ojph::mem_infile File;
    File.open(Codestream.data(), Codestream.size());
    ojph::codestream Stream;
    Stream.read_headers(&File);
    CheckCodingStyle(Frame, Header, Stream.access_cod());
    const bool Transformed = Stream.access_cod().is_using_color_transform();
    Stream.set_planar(false);
    Stream.create();
    const std::size_t Columns = Header.Width;
    for (std::uint32_t Row = 0; Row < Header.Height; ++Row)
      for (std::size_t C = 0; C < Components; ++C) {
        ojph::ui32 Got = 0;
        const ojph::line_buf* Line = Stream.pull(Got);
        if (Line == nullptr || Line->i32 == nullptr || Got != C || Line->size < Columns)
          Fail(Frame, "the codestream decodes to fewer samples than its header says");
        const std::size_t Base = Row * Columns;
        for (std::size_t X = 0; X < Columns; ++X)
          Writer.Put(Samples, (Base + X) * Components + C, C, Line->i32[X]);
      }
    Stream.close();
    return Transformed;
  } catch (const TOpenJPHFailure& E) {
    Fail(Frame, E.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EDICOMError&) {
    throw;
  } catch (const std::exception&) {
    // Some of OpenJPH's errors bypass the configured handler: its own handler prints the
    // error and throws std::runtime_error.
    Fail(Frame, "the codestream cannot be decoded");
  }
}

#if DICOM_HTJ2K_ISOLATED
// What the decoding process leaves for the program, ahead of the samples in shared memory.
struct TChildReport {
  enum : std::int32_t { Started, Decoded, Failed, OutOfMemory } Status = Started;
  bool Transformed = false;
  char Message[512] = {};
};

// Caps the process's address space at what it maps now plus Budget bytes (Linux only).
void LimitAddressSpace(std::uint64_t Budget) {
#ifdef __linux__
  FILE* Statm = std::fopen("/proc/self/statm", "r");
  if (Statm == nullptr) return;
  unsigned long long Pages = 0;
  if (std::fscanf(Statm, "%llu", &Pages) == 1) {
    const auto Cap =
        static_cast<rlim_t>(Pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + Budget);
    const rlimit Limit{Cap, Cap};
    setrlimit(RLIMIT_AS, &Limit);
  }
  std::fclose(Statm);
#else
  (void)Budget;
#endif
}

// OpenJPH 0.9.0 asserts, ending the process, on some malformed code-blocks (as OpenJPEG 2.5.0's
// HT decoder does): no check before decoding can rule that out without decoding. So the frame
// is decoded in a child process writing into shared memory; a child that ends any other way
// than by its report fails the frame, and the program goes on.
bool DecodeIsolated(const TCodecFrame& Frame, const TJ2KHeader& Header,
                    std::span<const std::uint8_t> Codestream, const TJ2KSampleWriter& Writer,
                    TDecodedFrame& Out) {
  const std::size_t Size = sizeof(TChildReport) + Out.Bytes.size();
  void* Shared = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED) throw EOutOfMemory();
  struct TUnmap {
    void* At;
    std::size_t Size;
    ~TUnmap() { munmap(At, Size); }
  } Unmap{Shared, Size};
  auto* Report = new (Shared) TChildReport;
  auto* Samples = static_cast<std::uint8_t*>(Shared) + sizeof(TChildReport);

  const pid_t Child = fork();
  if (Child < 0) {
    if (errno == ENOMEM || errno == EAGAIN) throw EOutOfMemory();
    Fail(Frame, "the decoder's process cannot be started");
  }
  if (Child == 0) {
    // The child: decode, report, and end without running the program's exit handlers. A stop
    // on a malformed code-block ends it quietly: the default action for the signals, no core
    // file, no message on the program's standard error.
    for (const int Signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      std::signal(Signal, SIG_DFL);
    const rlimit NoCore{0, 0};
    setrlimit(RLIMIT_CORE, &NoCore);
    if (const int Null = open("/dev/null", O_WRONLY); Null >= 0) dup2(Null, STDERR_FILENO);
    // What OpenJPH may allocate beyond what the process already maps: a crafted codestream
    // can ask for far more than its picture needs, which then fails as out of memory.
    LimitAddressSpace(64 * (std::uint64_t{1} << 20) + 8 * std::uint64_t{Out.Bytes.size()});
    try {
      Report->Transformed = DecodeWithOpenJPH(Frame, Header, Codestream, Writer, Samples);
      Report->Status = TChildReport::Decoded;
    } catch (const EDICOMError& E) {
      std::strncpy(Report->Message, E.what(), sizeof Report->Message - 1);
      Report->Status = TChildReport::Failed;
    } catch (const std::bad_alloc&) {
      Report->Status = TChildReport::OutOfMemory;
    } catch (...) {
    }
    _exit(0);
  }
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0)
    if (errno != EINTR) Fail(Frame, "the decoder's process was lost");
  const bool Ended = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  if (Ended && Report->Status == TChildReport::Decoded) {
    std::memcpy(Out.Bytes.data(), Samples, Out.Bytes.size());
    return Report->Transformed;
  }
  if (Ended && Report->Status == TChildReport::Failed) throw EPixelDataError(Report->Message);
  if (Ended && Report->Status == TChildReport::OutOfMemory) throw EOutOfMemory();
  Fail(Frame, "the codestream is malformed: the decoder stopped on it");
}
#endif

}  // namespace

void THTJ2KCodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const TPixelLayout& L = Frame.Layout;
  // A JP2 wrapping is read by our header reader; OpenJPH gets the codestream inside it.
  const TJ2KHeader Header = ReadJ2KHeader(Frame);
  // OpenJPH keeps a few lines per component, plus its code-block buffers.
  CheckJ2KHeader(Frame, Header, 4);
  // OpenJPH 0.9.0 decodes a codestream cut short into a picture whose missing code-blocks are
  // zero: only a codestream whose tile-parts reach its end marker is decoded.
  const std::span<const std::uint8_t> Codestream = Header.Complete;
  if (Codestream.empty())
    Fail(Frame, "the codestream is cut short or its tile-parts are malformed");

  const TJ2KSampleWriter Writer(L, Header, FLossy);
  Out.Bytes.assign(static_cast<std::size_t>(L.PixelsPerFrame) * Header.Components.size() *
                       static_cast<std::size_t>(Writer.Width()),
                   0);
#if DICOM_HTJ2K_ISOLATED
  const bool Transformed = DecodeIsolated(Frame, Header, Codestream, Writer, Out);
#else
  const bool Transformed = DecodeWithOpenJPH(Frame, Header, Codestream, Writer, Out.Bytes.data());
#endif
  FinishJ2KFrame(L, Transformed, Out);
}
