// The byte sources and the element-header reader. The file stream and a memory source over the
// same bytes run one script of seeks, reads, header reads, skips over values left in the file
// and reads of them where they lie: every read must give exactly the file's bytes, or raise
// EReadError (or return false) and read nothing when it asks for more than remains, and
// both sources must agree on every header, error and position. Decoded inputs are small, so
// they never cross the stream's buffer; here the file reaches a few hundred KiB, and its first
// bytes are the input itself, so that header reads meet shapes the mutator chose.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "decoder/ByteOrder.h"
#include "decoder/DICOMErrors.h"
#include "decoder/ElementReader.h"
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

// One header read in the form and style the operation names; nullopt for EReadError.
std::optional<TElementHeader> ReadHeader(TByteSource& S, std::uint32_t Op) {
  const TElementStyle Style{(Op & 0x10) != 0, (Op & 0x20) != 0};
  try {
    switch ((Op >> 6) % 3) {
      case 0:
        return ReadElementHeader(S, Style);
      case 1:
        return ReadItemHeader(S, Style);
      default:
        return ReadItemContentHeader(S, Style);
    }
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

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
  std::vector<std::uint8_t> Bytes(Pattern.begin(), Pattern.begin() + FileSize);
  std::copy(Data, Data + std::min<std::size_t>(Size, Bytes.size()), Bytes.begin());
  const std::uint8_t* File = Bytes.data();
  Check(ftruncate(Handle, 0) == 0, "ftruncate");
  Check(pwrite(Handle, File, static_cast<std::size_t>(FileSize), 0) == FileSize, "pwrite");

  TFileStream Stream(Path);
  TMemorySource Memory{std::span<const std::uint8_t>(Bytes)};
  Check(Stream.Size() == FileSize && Memory.Size() == FileSize, "size");
  TByteSource* const Sources[] = {&Stream, &Memory};
  std::int64_t Position = 0;
  std::vector<std::uint8_t> Buffer;
  for (int Step = 0; Step < 64 && !Script.Done(); ++Step) {
    const std::uint32_t Op = Script.Next();
    // Offsets and counts reach a little past the end of the file, and below zero for seeks.
    const std::int64_t Amount = static_cast<std::int64_t>(Op >> 2) % (FileSize + 2048);
    switch (Op & 7) {
      case 0:
      case 1:
      case 2: {  // read
        const std::int64_t Count = (Op & 7) == 0 ? Amount % 300 : Amount;
        for (TByteSource* S : Sources) {
          Buffer.assign(static_cast<std::size_t>(Count) + 1, 0xA5);
          try {
            S->ReadBuffer(Buffer.data(), Count);
            Check(Position + Count <= FileSize, "read past the end succeeded");
            Check(Count == 0 || std::memcmp(Buffer.data(), File + Position,
                                            static_cast<std::size_t>(Count)) == 0,
                  "bytes read");
            Check(Buffer[static_cast<std::size_t>(Count)] == 0xA5, "read wrote past its count");
          } catch (const EReadError&) {
            Check(Position + Count > FileSize, "read within the file failed");
            Check(S->Position() == Position, "failed read moved");
          }
        }
        if (Position + Count <= FileSize) Position += Count;
        break;
      }
      case 3:
      case 4: {  // seek, sometimes out of range, often into the input's own bytes
        const std::int64_t Offset = (Op & 0x800000) ? -1 - Amount % 4
                                    : (Op & 7) == 3 ? Amount % 512
                                                    : Amount;
        for (TByteSource* S : Sources) {
          try {
            S->Seek(Offset);
            Check(Offset >= 0 && Offset <= FileSize, "seek out of range succeeded");
          } catch (const EReadError&) {
            Check(Offset < 0 || Offset > FileSize, "seek in range failed");
          }
        }
        if (Offset >= 0 && Offset <= FileSize) Position = Offset;
        break;
      }
      case 5:
      case 6: {  // one header, as the parser reads it, from both sources alike
        const std::optional<TElementHeader> A = ReadHeader(Stream, Op), B = ReadHeader(Memory, Op);
        Check(A.has_value() == B.has_value(), "sources disagree on a header read");
        Check(Stream.Position() == Memory.Position(), "sources disagree on the position");
        if (A) {
          Check(A->Group == B->Group && A->Element == B->Element && A->VR == B->VR &&
                    A->Length == B->Length && A->Size == B->Size,
                "sources disagree on a header");
          Check(A->Size == 8 || A->Size == 12, "header size");
          Check(Stream.Position() == Position + A->Size, "header read moved by its size");
          Check(A->Group == Word(File + Position, (Op & 0x10) != 0), "group");
          if (A->Length == -1) UndefinedLengthKind(*A, {(Op & 0x10) != 0, (Op & 0x20) != 0});
        } else {
          // A header is read in at most two parts; a failed part reads nothing.
          Check(Stream.Position() == Position || Stream.Position() == Position + 8,
                "failed header read moved");
        }
        Position = Stream.Position();
        break;
      }
      default:
        if (Op & 0x8) {
          // A value left in the file (PixelDataInFile): skipped over, and read where it lies
          // without moving; both may ask for more than the file holds.
          const std::int64_t Length = Amount % 70000;
          Buffer.assign(static_cast<std::size_t>(Length) + 1, 0xA5);
          const std::int64_t At = static_cast<std::int64_t>(Op >> 4) % (FileSize + 64);
          const bool Read = Stream.ReadAt(Buffer.data(), Length, At);
          Check(Read == (Length == 0 || At + Length <= FileSize), "a positioned read in the file");
          Check(!Read || Length == 0 ||
                    std::memcmp(Buffer.data(), File + At, static_cast<std::size_t>(Length)) == 0,
                "bytes read where they lie");
          Check(Buffer[static_cast<std::size_t>(Length)] == 0xA5, "positioned read past its count");
          try {
            Stream.Skip(Length);
            Check(Position + Length <= FileSize, "skip past the end succeeded");
            Memory.Seek(Position + Length);
            Position += Length;
          } catch (const EReadError&) {
            Check(Position + Length > FileSize, "skip within the file failed");
          }
          break;
        }
        // Step back a little, as the parser does.
        if (Position >= 2) {
          Stream.Seek(Position - 2);
          Memory.Seek(Position - 2);
          Position -= 2;
        }
        break;
    }
    Check(Stream.Position() == Position && Memory.Position() == Position, "position");
    Check(Stream.Remaining() == FileSize - Position && Memory.Remaining() == FileSize - Position,
          "remaining");
  }
  return 0;
}
