// Binary PGM (P5) and PPM (P6) pictures of 8-bit samples, as DCMTK's dcm2pnm writes them: the
// peers' pictures the tests compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Its bytes, three a pixel for PPM.
struct TPortableMap {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<std::uint8_t> Bytes;
};

inline TPortableMap ReadMap(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::string Magic;
  In >> Magic;
  TPortableMap M;
  M.Channels = Magic == "P6" ? 3 : 1;
  int Max = 0;
  for (int* Field : {&M.Width, &M.Height, &Max}) {
    while (In >> std::ws && In.peek() == '#') In.ignore(1 << 20, '\n');
    In >> *Field;
  }
  In.get();  // the one blank before the samples
  M.Bytes.resize(static_cast<std::size_t>(M.Width) * M.Height * M.Channels);
  In.read(reinterpret_cast<char*>(M.Bytes.data()), static_cast<std::streamsize>(M.Bytes.size()));
  EXPECT_TRUE(In && Max == 255) << Path;
  return M;
}
