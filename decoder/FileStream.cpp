#include "decoder/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "decoder/DICOMErrors.h"

namespace {

constexpr std::int64_t BufferSize = 64 * 1024;

std::string SystemReason(int Code) { return std::system_category().message(Code); }

}  // namespace

TFileStream::TFileStream(const std::string& FileName) {
  // O_NONBLOCK keeps a FIFO from stalling the open; only regular files are accepted below.
  FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (FHandle < 0) throw EFOpenError(FileName, SystemReason(errno));
  struct stat Info {};
  int Code = 0;
  if (::fstat(FHandle, &Info) != 0)
    Code = errno;
  else if (S_ISDIR(Info.st_mode))
    Code = EISDIR;
  else if (!S_ISREG(Info.st_mode))
    Code = ENODEV;
  // Other readers are welcome, writers are refused: a shared lock conflicts with the exclusive
  // lock a cooperating writer takes. Advisory only; that is as far as this platform goes.
  else if (::flock(FHandle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    Code = EWOULDBLOCK;
  if (Code != 0) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError(FileName, SystemReason(Code));
  }
  FSize = Info.st_size;
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::Seek(std::int64_t Offset) {
  if (Offset < 0 || Offset > FSize) throw EReadError();
  FPosition = Offset;
}

// Reads Count bytes at Offset straight from the file; false on a short read.
static bool ReadAt(int Handle, std::uint8_t* Dest, std::int64_t Count, std::int64_t Offset) {
  while (Count > 0) {
    ssize_t Got = ::pread(Handle, Dest, static_cast<std::size_t>(Count), Offset);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    Dest += Got;
    Count -= Got;
    Offset += Got;
  }
  return true;
}

void TFileStream::Fill() {
  if (FBuffer.empty()) FBuffer.resize(BufferSize);
  std::int64_t Want = std::min<std::int64_t>(BufferSize, FSize - FPosition);
  FBufferStart = FPosition;
  FBufferLength = 0;
  if (!ReadAt(FHandle, FBuffer.data(), Want, FPosition)) throw EReadError();
  FBufferLength = Want;
}

void TFileStream::ReadThrough(void* Dest, std::int64_t Count) {
  if (Count < 0 || Count > FSize - FPosition) throw EReadError();
  auto* Out = static_cast<std::uint8_t*>(Dest);
  while (Count > 0) {
    std::int64_t Offset = FPosition - FBufferStart;
    if (Offset >= 0 && Offset < FBufferLength) {
      std::int64_t Take = std::min(Count, FBufferLength - Offset);
      std::memcpy(Out, FBuffer.data() + Offset, static_cast<std::size_t>(Take));
      Out += Take;
      Count -= Take;
      FPosition += Take;
    } else if (Count >= BufferSize) {
      // Large values go straight into the caller's memory: one copy, no detour.
      if (!ReadAt(FHandle, Out, Count, FPosition)) throw EReadError();
      FPosition += Count;
      Count = 0;
    } else {
      Fill();
    }
  }
}
