// The read-only file stream against a copy of its file in memory. Decoded inputs are small, so
// they never cross the stream's buffer; here the input is a script of seeks and reads over a
// file of up to a few hundred KiB, and every read must give exactly the file's bytes, or raise
// EReadError and read nothing when it asks for more than remains.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/DICOMErrors.h"
#include "decoder/FileStream.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "fuzz_stream: broken invariant: %s\n", What);
  std::abort();
}

// Reads the script: each number takes three bytes, big-endian; a short script reads as zeros.
struct TScript {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t At = 0;
  bool Done() const { return At >= Size; }
  std::uint32_t Next() {
    std::uint32_t V = 0;
    for (int I = 0; I < 3; ++I) V = (V << 8) | (At < Size ? Data[At++] : 0);
    return V;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const int Handle = memfd_create("fuzz_stream", MFD_CLOEXEC);
  Check(Handle >= 0, "memfd_create");
  static const std::string Path = "/proc/self/fd/" + std::to_string(Handle);

  // Up to 384 KiB, so that reads cross the buffer and large ones go straight to the caller.
  constexpr std::int64_t MaxFileSize = 384 * 1024;
  static const std::vector<std::uint8_t> Pattern = [] {
    std::vector<std::uint8_t> P(MaxFileSize);
    for (std::size_t I = 0; I < P.size(); ++I)
      P[I] = static_cast<std::uint8_t>((I * 2654435761u) >> 13);
    return P;
  }();
  TScript Script{Data, Size};
  const std::int64_t FileSize = Script.Next() % (MaxFileSize + 1);
  const std::uint8_t* File = Pattern.data();
  Check(ftruncate(Handle, 0) == 0, "ftruncate");
  Check(pwrite(Handle, File, static_cast<std::size_t>(FileSize), 0) == FileSize, "pwrite");

  TFileStream Stream(Path);
  Check(Stream.Size() == FileSize, "size");
  std::int64_t Position = 0;
  std::vector<std::uint8_t> Buffer;
  for (int Step = 0; Step < 64 && !Script.Done(); ++Step) {
    const std::uint32_t Op = Script.Next();
    // Offsets and counts reach a little past the end of the file, and below zero for seeks.
    const std::int64_t Amount = static_cast<std::int64_t>(Op >> 2) % (FileSize + 2048);
    switch (Op & 3) {
      case 0:
      case 1: {  // read
        const std::int64_t Count = (Op & 3) == 0 ? Amount % 300 : Amount;
        Buffer.assign(static_cast<std::size_t>(Count) + 1, 0xA5);
        try {
          Stream.ReadBuffer(Buffer.data(), Count);
          Check(Position + Count <= FileSize, "read past the end succeeded");
          Check(Count == 0 || std::memcmp(Buffer.data(), File + Position,
                                          static_cast<std::size_t>(Count)) == 0,
                "bytes read");
          Check(Buffer[static_cast<std::size_t>(Count)] == 0xA5, "read wrote past its count");
          Position += Count;
        } catch (const EReadError&) {
          Check(Position + Count > FileSize, "read within the file failed");
        }
        break;
      }
      case 2: {  // seek, sometimes out of range
        const std::int64_t Offset = (Op & 0x800000) ? -1 - Amount % 4 : Amount;
        try {
          Stream.Seek(Offset);
          Check(Offset >= 0 && Offset <= FileSize, "seek out of range succeeded");
          Position = Offset;
        } catch (const EReadError&) {
          Check(Offset < 0 || Offset > FileSize, "seek in range failed");
        }
        break;
      }
      default:  // step back a little, as the parser does
        if (Position >= 2) {
          Stream.Seek(Position - 2);
          Position -= 2;
        }
        break;
    }
    Check(Stream.Position() == Position, "position");
    Check(Stream.Remaining() == FileSize - Position, "remaining");
  }
  return 0;
}
