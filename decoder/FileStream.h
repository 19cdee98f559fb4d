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

  // Reads Count bytes at Offset of the file as it is now, straight into Dest, leaving Position()
  // and the buffered bytes alone; false when the file no longer holds them all (it was cut
  // short since it was opened) or cannot be read; a Count of 0 reads nothing and succeeds. Bytes
  // a decoder left in the file are read so.
  bool ReadAt(void* Dest, std::int64_t Count, std::int64_t Offset) const;
  // Moves Length bytes ahead over a value left in the file (EReadError, moving nothing, when
  // fewer remain); the next read from there fills little of the buffer, since what follows such
  // a value is usually one more header and another skip.
  void Skip(std::int64_t Length);

 private:
  void ReadThrough(void* Dest, std::int64_t Count) override;
  void Fill();
  // The file is read at positions of its own: a read outside the buffer, by a const caller too,
  // only moves the file's own position.
  mutable std::filebuf FFile;
  mutable std::int64_t FFilePosition = 0;   // where the file itself stands; -1 when unknown
  std::unique_ptr<std::uint8_t[]> FBuffer;  // BufferSize bytes once a read needs them
  std::int64_t FFillSize;                   // bytes the next fill asks for
};
