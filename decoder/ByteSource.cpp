#include "decoder/ByteSource.h"

#include <utility>

#include "decoder/DICOMErrors.h"

void TByteSource::Seek(std::int64_t Offset) {
  if (Offset < 0 || Offset > FSize) throw EReadError();
  FPosition = Offset;
}

TMemorySource::TMemorySource(std::span<const std::uint8_t> Bytes) {
  FWindow = Bytes.data();
  FWindowLength = FSize = static_cast<std::int64_t>(Bytes.size());
}

TMemorySource::TMemorySource(std::vector<std::uint8_t>&& Bytes) : FOwned(std::move(Bytes)) {
  FWindow = FOwned.data();
  FWindowLength = FSize = static_cast<std::int64_t>(FOwned.size());
}

// The window holds every byte: what it cannot serve is a count of zero or one past the end.
void TMemorySource::ReadThrough(void*, std::int64_t Count) {
  if (Count < 0 || Count > Remaining()) throw EReadError();
}
