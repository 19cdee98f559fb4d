#include "decoder/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "decoder/DICOMErrors.h"

namespace {

constexpr std::int64_t BufferSize = 64 * 1024;
// The first fill is small: the header of a picture file is a few hundred bytes, and the pixel
// data after it is read straight into its value rather than copied through the buffer. Each
// further fill doubles, up to the whole buffer, for files of many small elements.
constexpr std::int64_t FirstFill = 8 * 1024;
// After a value skipped in the file the next header is read with this much.
constexpr std::int64_t SkipFill = 256;

std::string Reason(std::errc Code) { return std::make_error_code(Code).message(); }

}  // namespace

TFileStream::TFileStream(const std::string& FileName) : FFillSize(FirstFill) {
  // Only regular files: a directory or a device has no size to parse against.
  std::error_code Status;
  const auto Kind = std::filesystem::status(FileName, Status).type();
  if (Kind == std::filesystem::file_type::directory)
    throw EFOpenError(FileName, Reason(std::errc::is_a_directory));
  if (!Status && Kind != std::filesystem::file_type::regular &&
      Kind != std::filesystem::file_type::not_found)
    throw EFOpenError(FileName, Reason(std::errc::no_such_device));
  errno = 0;
  // Unbuffered: the stream keeps its own buffer and reads large values straight through.
  FFile.pubsetbuf(nullptr, 0);
  if (!FFile.open(FileName, std::ios::in | std::ios::binary)) {
    const int Code = errno != 0 ? errno : static_cast<int>(std::errc::permission_denied);
    throw EFOpenError(FileName, std::generic_category().message(Code));
  }
  const std::streamoff End = FFile.pubseekoff(0, std::ios::end, std::ios::in);
  if (End < 0) throw EFOpenError(FileName, Reason(std::errc::io_error));
  FSize = End;
  FFilePosition = End;
}

TFileStream::~TFileStream() = default;

// Reads Count bytes at Offset straight from the file; false on a short read.
bool TFileStream::ReadAt(void* Destination, std::int64_t Count, std::int64_t Offset) const {
  auto* Dest = static_cast<std::uint8_t*>(Destination);
  if (Count < 0 || Offset < 0) return false;
  if (FFilePosition != Offset) {
    FFilePosition = -1;
    if (FFile.pubseekpos(Offset, std::ios::in) != std::streampos(Offset)) return false;
    FFilePosition = Offset;
  }
  while (Count > 0) {
    const std::streamsize Got = FFile.sgetn(reinterpret_cast<char*>(Dest), Count);
    if (Got <= 0) {
      FFilePosition = -1;
      return false;
    }
    Dest += Got;
    Count -= Got;
    FFilePosition += Got;
  }
  return true;
}

void TFileStream::Skip(std::int64_t Length) {
  if (Length < 0 || Length > Remaining()) throw EReadError();
  Seek(FPosition + Length);
  FFillSize = SkipFill;
}

void TFileStream::Fill() {
  if (!FBuffer) {
    FBuffer.reset(new std::uint8_t[BufferSize]);  // filled before it is read
    FWindow = FBuffer.get();
  }
  const std::int64_t Want = std::min<std::int64_t>(FFillSize, FSize - FPosition);
  FFillSize = std::min(2 * FFillSize, BufferSize);
  FWindowStart = FPosition;
  FWindowLength = 0;
  if (!ReadAt(FBuffer.get(), Want, FPosition)) throw EReadError();
  FWindowLength = Want;
}

void TFileStream::ReadThrough(void* Dest, std::int64_t Count) {
  if (Count < 0 || Count > FSize - FPosition) throw EReadError();
  auto* Out = static_cast<std::uint8_t*>(Dest);
  while (Count > 0) {
    std::int64_t Offset = FPosition - FWindowStart;
    if (Offset >= 0 && Offset < FWindowLength) {
      std::int64_t Take = std::min(Count, FWindowLength - Offset);
      std::memcpy(Out, FBuffer.get() + Offset, static_cast<std::size_t>(Take));
      Out += Take;
      Count -= Take;
      FPosition += Take;
    } else if (Count >= FFillSize) {
      // Large values go straight into the caller's memory: one copy, no detour.
      if (!ReadAt(Out, Count, FPosition)) throw EReadError();
      FPosition += Count;
      Count = 0;
    } else {
      Fill();
    }
  }
}
