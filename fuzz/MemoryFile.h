// What the fuzz targets share: a broken invariant aborts with the target's name, and the input
// goes into a memory-backed file, since the decoder reads paths.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void FuzzCheck(bool Condition, const char* Target, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "%s: broken invariant: %s\n", Target, What);
  std::abort();
}

// A file in memory, made once per process, rewritten for each input.
class TMemoryFile {
 public:
  explicit TMemoryFile(const char* Name) : FName(Name), FHandle(memfd_create(Name, MFD_CLOEXEC)) {
    FuzzCheck(FHandle >= 0, FName, "memfd_create");
    FPath = "/proc/self/fd/" + std::to_string(FHandle);
  }
  void Write(const std::uint8_t* Data, std::size_t Size) {
    FuzzCheck(ftruncate(FHandle, 0) == 0, FName, "ftruncate");
    std::size_t Done = 0;
    while (Done < Size) {
      const ssize_t Got = pwrite(FHandle, Data + Done, Size - Done, static_cast<off_t>(Done));
      FuzzCheck(Got > 0, FName, "pwrite");
      Done += static_cast<std::size_t>(Got);
    }
  }
  // Cuts the file to Size bytes, as a file changed after it was decoded.
  void Cut(std::size_t Size) {
    FuzzCheck(ftruncate(FHandle, static_cast<off_t>(Size)) == 0, FName, "cut");
  }
  const std::string& Path() const { return FPath; }

 private:
  const char* FName;
  int FHandle;
  std::string FPath;
};
