// What the pixel data holds and how it lies in memory, and the limits on what the decoder builds
// from it. Plain values: no file access, no errors but EOutOfMemory from the limits.
#pragma once

#include <cstdint>
#include <string>

// Largest picture (Columns x Rows) the decoder builds buffers for: beyond any real frame.
inline constexpr std::int64_t MaxPicturePixels = std::int64_t{1} << 28;

// The most one decoder builds for a picture at a time, in the manner of an image library's
// image limits. A rendering needs one display byte and three bitmap bytes per pixel, so the
// default byte limit lets the largest picture the pixel limit admits (2^28 pixels: 1 GiB of
// buffers) through, as the decoder always has; a program may lower either.
struct TDecoderLimits {
  std::int64_t MaxPixels = MaxPicturePixels;
  std::int64_t MaxBytes = 4 * MaxPicturePixels;

  // Throws EOutOfMemory unless Pixels pixels in Bytes bytes lie within both limits. Called with
  // everything an operation will allocate, before it allocates or changes anything.
  void Check(std::int64_t Pixels, std::int64_t Bytes) const;
};

// Sizes saturate here instead of wrapping: no limit admits them.
inline constexpr std::int64_t SizeOverflow = INT64_MAX;

// a * b for sizes >= 0, or SizeOverflow when it does not fit 64 bits.
std::int64_t SizeProduct(std::int64_t A, std::int64_t B);

// What kind of picture the pixel data makes: how rendering draws it.
enum class TPictureKind : std::uint8_t {
  Grey,         // one sample per pixel, MONOCHROME1, MONOCHROME2 or no photometric: windowed
  Palette,      // one sample per pixel indexing the red, green and blue palettes
  Colour,       // three samples per pixel: RGB or one of the YBR forms (YBR_ICT and YBR_RCT
                // only encapsulated, drawn as the RGB their codec gives); no window
  Unsupported,  // nothing is drawn; UnsupportedReason() names why
};

// The pixel data's description, made once when the attributes are extracted. Absent or
// malformed values read as the defaults below, never as an error.
struct TPixelLayout {
  std::int32_t Rows = 0;
  std::int32_t Columns = 0;
  std::int32_t Frames = 1;           // NumberOfFrames; absent, 0 or negative: 1
  std::int32_t SamplesPerPixel = 1;  // absent or 0: 1
  std::int32_t BitsAllocated = 0;
  std::int32_t BitsStored = 0;
  std::int32_t HighBit = 0;
  std::int32_t PixelRepresentation = 0;   // (0028,0103): 0 unsigned, 1 two's complement
  std::string PhotometricInterpretation;  // (0028,0004), without padding
  std::int32_t PlanarConfiguration = 0;   // (0028,0006): 0 interleaved, 1 one plane per sample
  bool LittleEndian = true;               // byte order of samples wider than a byte
  // The pixel data element's VR ("OB", "OW", ... or blanks under implicit VR). Under explicit VR
  // big endian an OW value is a run of 16-bit words: its bytes are read pair-swapped, then as
  // little-endian samples (see PairSwapped()).
  std::string PixelVR;
  bool BigEndianSyntax = false;  // explicit VR big endian, where OW words are swapped
  // The pixel data is encapsulated: each frame comes from its codec, whose colour transform
  // (YBR_ICT, YBR_RCT) is undone by decoding.
  bool Encapsulated = false;

  // Derived by Measure(); every size is 64-bit and saturates at SizeOverflow.
  // A sample's storage: 1 bit (BitsAllocated 1), 8 (2..8), 12 (two samples in three bytes),
  // 16 (9..16 but 12), 32 (17..32); 0 for none (BitsAllocated 0 or above 32).
  std::int32_t StorageBits = 0;
  // Whole bytes of one stored sample: 1 for 1..8 bits of storage, 2 for 12 and 16, 4 for 32.
  std::int32_t SampleBytes = 1;
  std::int64_t PixelsPerFrame = 0;   // Columns x Rows, 0 when either is not positive
  std::int64_t SamplesPerFrame = 0;  // PixelsPerFrame x SamplesPerPixel
  std::int64_t BytesPerFrame = 0;    // PixelsPerFrame x SamplesPerPixel x BitsAllocated / 8, up
  std::int64_t TotalBytes = 0;       // Frames x BytesPerFrame

  // Fills the derived fields from the others.
  void Measure();
  // Where frame Frame starts in the pixel data: SizeOverflow for a frame that does not exist.
  // In whole bytes: for 1- and 12-bit storage, where frames may start inside a byte, rendering
  // counts in samples instead (FrameFirstSample).
  std::int64_t FrameOffset(std::int32_t Frame) const;
  // The global index (from the first sample of frame 0) of frame Frame's first sample;
  // SizeOverflow for a frame that does not exist.
  std::int64_t FrameFirstSample(std::int32_t Frame) const;
  // True when rendering maps samples through a window.
  bool Windowed() const { return StorageBits != 0; }
  // True when the bytes of the pixel data are read in swapped pairs (OW under big endian).
  bool PairSwapped() const { return BigEndianSyntax && PixelVR == "OW" && StorageBits != 16; }
  // The kind of picture, from the photometric interpretation, the samples per pixel and the bits
  // allocated.
  TPictureKind Kind() const;
  // For an unsupported picture, what is not supported, e.g. "64 bits allocated"; else empty.
  std::string UnsupportedReason() const;
};
