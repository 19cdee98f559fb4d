// The loaders timed side by side: ours, the peers (when built with them) and the floor.
// Each takes a file from its name to an 8-bit grey picture with the min-max window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/Bitmap.h"

class TDICOMDecoder;

// Open + Decode + DrawToGraphic with the automatic window into Picture.
void LoadOurs(TDICOMDecoder& Decoder, const std::string& Path, TBitmap& Picture);

// One read() of the whole file into one freshly allocated buffer; returns its first byte.
std::uint8_t LoadFloor(const std::string& Path);
// The same into Buffer, which keeps its memory from one call to the next.
void LoadFloorInto(const std::string& Path, std::vector<std::uint8_t>& Buffer);

#ifdef DICOM_BENCH_PEERS
// DCMTK: DicomImage, its min-max window, 8-bit output. Returns the first output byte.
std::uint8_t LoadDCMTK(const std::string& Path);
// GDCM: ImageReader, the samples copied out, a min-max window to 8 bits written here.
std::uint8_t LoadGDCM(const std::string& Path);
// Silences the peers' warnings on standard error.
void QuietPeers();
#endif
