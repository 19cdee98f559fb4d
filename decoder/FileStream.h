// A read-only file stream on the standard library: seekable, sized at open, reading exact byte
// counts through its own buffer (large reads go straight into the caller's memory).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

class TFileStream {
 public:
  // Throws EFOpenError with the system's reason.
  explicit TFileStream(const std::string& FileName);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Size() const { return FSize; }
  std::int64_t Position() const { return FPosition; }
  std::int64_t Remaining() const { return FSize - FPosition; }
  // Moves to an absolute offset within 0..Size(); anything else throws EReadError.
  void Seek(std::int64_t Offset);
  // Reads exactly Count bytes or throws EReadError, reading nothing, when fewer remain.
  void ReadBuffer(void* Dest, std::int64_t Count) {
    // Most reads are a few header bytes already in the buffer: served here, without a call.
    const std::int64_t Offset = FPosition - FBufferStart;
    if (Count > 0 && Offset >= 0 && Count <= FBufferLength - Offset) {
      std::memcpy(Dest, FBuffer.get() + Offset, static_cast<std::size_t>(Count));
      FPosition += Count;
      return;
    }
    ReadThrough(Dest, Count);
  }

 private:
  void ReadThrough(void* Dest, std::int64_t Count);
  void Fill();
  bool ReadAt(std::uint8_t* Dest, std::int64_t Count, std::int64_t Offset);
  std::filebuf FFile;
  std::int64_t FFilePosition = 0;  // where the file itself stands; -1 when unknown
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;               // logical position in the file
  std::unique_ptr<std::uint8_t[]> FBuffer;  // BufferSize bytes once a read needs them
  std::int64_t FFillSize;                   // bytes the next fill asks for
  std::int64_t FBufferStart = 0;            // file offset of FBuffer[0]
  std::int64_t FBufferLength = 0;           // valid bytes in FBuffer
};
