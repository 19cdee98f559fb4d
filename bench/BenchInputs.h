// The benchmark's input files, written by the benchmark itself into a folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TBenchInput {
  std::string Name;  // short label used in benchmark names and tables
  std::string Path;  // where the file was written
  std::int64_t FileSize = 0;
  std::int32_t Rows = 0, Columns = 0;
  std::int64_t SmallElements = 0;  // small non-image elements written at the top level
  std::int64_t SampleBytes = 0;    // bytes of pixel data (decoded, for compressed inputs)
  std::int32_t Frames = 1;
  std::string Syntax;  // the transfer syntax UID of compressed inputs; empty for the others
};

// Writes every input into Dir (which must exist) and describes them, smallest image first:
//   mr512_explicit_le, mr512_implicit_le, mr512_explicit_be: 512 x 512 16-bit images;
//   ct4096_explicit_le: a 4096 x 4096 16-bit image (32 MiB of samples);
//   elements10k_implicit_le: 10,000 small elements in private blocks with sequences of
//   defined and undefined length, and a 64 x 64 16-bit image.
std::vector<TBenchInput> MakeBenchInputs(const std::string& Dir);

// Writes the colour inputs into Dir, 4096 x 4096 8-bit pictures of three samples per pixel (48
// MiB of samples each), for drawing alone (the peers' loads above are grey):
//   rgb4096_explicit_le: RGB, R G B per pixel; rgb4096_planar_explicit_le: RGB, one plane per
//   colour; ybr4096_explicit_le: YBR_FULL, Y Cb Cr per pixel.
std::vector<TBenchInput> MakeColourBenchInputs(const std::string& Dir);

// Writes the compressed inputs into Dir: each written uncompressed first, then compressed by
// Debian's DCMTK and GDCM command-line programs (packages dcmtk, libgdcm-tools). An input whose
// program is missing or fails is left out, with a note on standard error.
//   mr512_jpeg_lossless (dcmcjpeg +e1, JPEG lossless first-order prediction, ...4.70),
//   mr512_jpegls (dcmcjpls, JPEG-LS lossless, ...4.80), mr512_j2k (gdcmconv --j2k, JPEG 2000
//   lossless, ...4.90), mr512_rle (dcmcrle, RLE lossless): the 512 x 512 16-bit picture above;
//   mr512_jpeg_baseline8 (dcmcjpeg +eb, JPEG baseline, ...4.50): the same picture in 8 bits;
//   mr256x100_jpeg_lossless: 100 frames of 256 x 256 16 bits, each its own (the disc moves, the
//   noise differs), JPEG lossless with the Basic Offset Table.
std::vector<TBenchInput> MakeCompressedBenchInputs(const std::string& Dir);

// Writes a cine loop into Dir: 60 frames of 512 x 512 RGB, as from an ultrasound (the disc moves,
// the noise differs), Frame Time 33.3333 ms (30 a second), compressed by dcmcjpeg +eb (JPEG
// baseline, YBR_FULL_422): us512x60_jpeg. An empty Path when dcmcjpeg is missing or fails.
TBenchInput MakeCineBenchInput(const std::string& Dir);

// A fresh folder under the system's temp folder, and its removal with everything in it.
std::string MakeBenchFolder();
void RemoveBenchFolder(const std::string& Dir);
