// Where the parser's bytes come from: a file through its buffer, or bytes already in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// A seekable source of a known size that reads exact byte counts. The base holds the window of
// bytes at hand (pointer, offset in the source, length) and the logical position, so that most
// reads, a few header bytes, are served inline; anything else goes to the source's slow path.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  TByteSource(const TByteSource&) = delete;
  TByteSource& operator=(const TByteSource&) = delete;

  std::int64_t Size() const { return FSize; }
  std::int64_t Position() const { return FPosition; }
  std::int64_t Remaining() const { return FSize - FPosition; }
  // Moves to an absolute offset within 0..Size(); anything else throws EReadError.
  void Seek(std::int64_t Offset);
  // Reads exactly Count bytes or throws EReadError, reading nothing, when fewer remain.
  void ReadBuffer(void* Dest, std::int64_t Count) {
    const std::int64_t Offset = FPosition - FWindowStart;
    if (Count > 0 && Offset >= 0 && Count <= FWindowLength - Offset) {
      std::memcpy(Dest, FWindow + Offset, static_cast<std::size_t>(Count));
      FPosition += Count;
      return;
    }
    ReadThrough(Dest, Count);
  }

 protected:
  TByteSource() = default;
  // Every read the window cannot serve whole, including counts of zero or below.
  virtual void ReadThrough(void* Dest, std::int64_t Count) = 0;

  const std::uint8_t* FWindow = nullptr;
  std::int64_t FWindowStart = 0;   // offset of FWindow[0] in the source
  std::int64_t FWindowLength = 0;  // valid bytes at FWindow
  std::int64_t FPosition = 0;
  std::int64_t FSize = 0;
};

// Bytes in memory, all of them the window: borrowed (they must outlive the source) or owned.
class TMemorySource : public TByteSource {
 public:
  explicit TMemorySource(std::span<const std::uint8_t> Bytes);
  explicit TMemorySource(std::vector<std::uint8_t>&& Bytes);

 private:
  void ReadThrough(void* Dest, std::int64_t Count) override;
  std::vector<std::uint8_t> FOwned;
};
