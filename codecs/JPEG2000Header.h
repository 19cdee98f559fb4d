// What the JPEG 2000 and HTJ2K codecs read of a frame before any library sees it: the main
// header's image and tile sizes and components, checked against the data set and the limits,
// and one walk over the marker segments and tile-parts to the end marker.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decoder/PixelCodec.h"

struct TJ2KComponent {
  std::int32_t Precision = 0;  // bits, 1..38
  bool Signed = false;
  std::int32_t DX = 1, DY = 1;  // subsampling
};

struct TJ2KHeader {
  bool JP2 = false;                          // the codestream comes wrapped in JP2 boxes
  std::span<const std::uint8_t> Codestream;  // from the SOC marker on
  std::uint32_t Width = 0, Height = 0;
  std::uint64_t Tiles = 0;
  bool HighThroughput = false;  // Rsiz announces HT code-blocks
  std::vector<TJ2KComponent> Components;
  // What the walk found (WalkJ2K).
  bool HTCodeBlocks = false;
  std::span<const std::uint8_t> Complete;
};

struct TJ2KWalk {
  // Some coding style (COD or COC, main or tile-part header) selects HT code-blocks; also set
  // when a marker segment or tile-part length cannot be followed.
  bool HTCodeBlocks = false;
  // The codestream from its SOC marker through its EOC marker, the tile-parts followed by their
  // lengths; empty when the walk does not reach EOC (a cut codestream, a malformed length).
  // Bytes after EOC (a fragment's padding) are left out.
  std::span<const std::uint8_t> Complete;
};

// Walks Codestream (from its SOC marker) over the main header's marker segments and each
// tile-part, whose header is read and whose data are skipped by its length. Components is the
// count the size marker gives (COC segments name a component in one or two bytes by it).
TJ2KWalk WalkJ2K(std::span<const std::uint8_t> Codestream, std::uint32_t Components);

// Reads the JP2 wrapping (when the data start with its signature) and the SIZ marker, then
// walks the codestream. Throws EPixelDataError for data that are neither, or a malformed header.
TJ2KHeader ReadJ2KHeader(const TCodecFrame& Frame);

// Checks Header against Frame's layout (size, components, precision, subsampling) and limits,
// counting LibraryBytesPerSample more bytes per sample for the library's own buffers. Throws
// EPixelDataError, or EOutOfMemory over the limits.
void CheckJ2KHeader(const TCodecFrame& Frame, const TJ2KHeader& Header,
                    std::int64_t LibraryBytesPerSample);

// Sets what the decoded samples are: interleaved, and RGB when the codestream's colour transform
// was undone (Transformed) or the data set names one (YBR_ICT, YBR_RCT); for one bit allocated,
// packed eight to a byte as native data is.
void FinishJ2KFrame(const TPixelLayout& Layout, bool Transformed, TDecodedFrame& Out);

// Writes decoded sample Value of component C at pixel P into Out (room for the frame,
// interleaved, at the data set's sample width). Lossy samples are clamped to their component's
// range (OpenJPH leaves ringing beyond it), unsigned ones above the stored range to that;
// everything else keeps its bit pattern for the picture rules.
class TJ2KSampleWriter {
 public:
  TJ2KSampleWriter(const TPixelLayout& Layout, const TJ2KHeader& Header, bool Lossy);
  std::int32_t Width() const { return FWidth; }
  void Put(std::uint8_t* Out, std::size_t Index, std::size_t Component, std::int32_t Value) const {
    const TRange& R = FRanges[Component];
    if (R.Clamp) Value = Value < R.Low ? R.Low : Value > R.High ? R.High : Value;
    const auto V = static_cast<std::uint32_t>(Value);
    std::uint8_t* To = Out + Index * static_cast<std::size_t>(FWidth);
    To[0] = static_cast<std::uint8_t>(V);
    if (FWidth > 1) To[1] = static_cast<std::uint8_t>(V >> 8);
    if (FWidth > 2) {
      To[2] = static_cast<std::uint8_t>(V >> 16);
      To[3] = static_cast<std::uint8_t>(V >> 24);
    }
  }

 private:
  struct TRange {
    bool Clamp = false;
    std::int32_t Low = 0, High = 0;
  };
  std::int32_t FWidth = 1;
  std::vector<TRange> FRanges;
};
