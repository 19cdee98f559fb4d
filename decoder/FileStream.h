// A read-only file stream on the standard library: seekable, sized at open, reading exact byte
// counts through its own buffer (large reads go straight into the caller's memory).
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "decoder/ByteSource.h"

// Size, Position, Remaining, Seek and ReadBuffer come from TByteSource; the window is the
// stream's buffer.
class TFileStream : public TByteSource {
 public:
  // Throws EFOpenError with the system's reason.
  explicit TFileStream(const std::string& FileName);
  ~TFileStream() override;

 private:
  void ReadThrough(void* Dest, std::int64_t Count) override;
  void Fill();
  bool ReadAt(std::uint8_t* Dest, std::int64_t Count, std::int64_t Offset);
  std::filebuf FFile;
  std::int64_t FFilePosition = 0;           // where the file itself stands; -1 when unknown
  std::unique_ptr<std::uint8_t[]> FBuffer;  // BufferSize bytes once a read needs them
  std::int64_t FFillSize;                   // bytes the next fill asks for
};
