// The loaders timed side by side: ours, the peers (when built with them) and the floor.
// Each takes a file from its name to an 8-bit grey picture with the min-max window.
#pragma once

#include <cstdint>
#include <memory>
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
// FirstFrameOnly: DCMTK's partial access, reading and decoding the first frame alone (else a
// compressed file's frames are all decoded when it is opened).
std::uint8_t LoadDCMTK(const std::string& Path, bool FirstFrameOnly = false);
// GDCM: ImageReader, the samples copied out, a min-max window to 8 bits written here.
std::uint8_t LoadGDCM(const std::string& Path);
// DCMTK's decoding of one frame of a compressed file read before: the frame's codestream to
// its samples (DcmElement::getUncompressedFrame), nothing else. Made once per file.
class TDCMTKFrameDecoder {
 public:
  explicit TDCMTKFrameDecoder(const std::string& Path);
  ~TDCMTKFrameDecoder();
  // Decodes frame Frame (from 0) into the decoder's buffer; returns its first byte.
  std::uint8_t Decode(std::uint32_t Frame);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};
// Silences the peers' warnings on standard error.
void QuietPeers();
// Registers DCMTK's decoders for JPEG (baseline, extended, lossless), JPEG-LS and RLE (Debian's
// DCMTK has none for JPEG 2000). GDCM's are built in.
void RegisterPeerCodecs();
#endif
