// The pixel layout made with the attributes, its sizes, and the decoder's limits.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Length is set from Value's size before Value is moved into E, because after the move Value's
// size no longer gives it.
TDICOMElement Element(std::uint16_t Group, std::uint16_t Number, Bytes Value) {
  TDICOMElement E;
  E.Group = Group;
  E.Element = Number;
  E.Length = static_cast<std::int32_t>(Value.size());
  E.Value = std::move(Value);
  return E;
}

// Returns the raw bytes of S, with no padding added.
Bytes Text(const std::string& S) { return {S.begin(), S.end()}; }

}  // namespace

TEST(PixelLayout, TagsReadAsDefaultsWhenAbsentOrMalformed) {
  // Absent tags give 1 frame, 1 sample, and representation and planar 0. A zero or negative frame
  // count and zero samples also read as 1. " RGB " is trimmed to RGB, big endian {0, 1} reads as
  // 1, and numbers shorter than two bytes are ignored.
  struct Case {
    const char* Name;
    std::string_view Syntax;
    std::vector<TDICOMElement> Elements;
    std::int32_t Frames, Samples, Representation, Planar;
    std::string Photometric;
    bool Little;
  } Cases[] = {
      {"Absent", ExplicitVRLittleEndian, {}, 1, 1, 0, 0, "", true},
      {"Present",
       ExplicitVRLittleEndian,
       {Element(0x0028, 0x0008, Text("3 ")), Element(0x0028, 0x0002, {3, 0}),
        Element(0x0028, 0x0103, {1, 0}), Element(0x0028, 0x0006, {1, 0}),
        Element(0x0028, 0x0004, Text(" RGB "))},
       3,
       3,
       1,
       1,
       "RGB",
       true},
      {"BigEndian",
       ExplicitVRBigEndian,
       {Element(0x0028, 0x0103, {0, 1}), Element(0x0028, 0x0004, Text("MONOCHROME1\0\0"))},
       1,
       1,
       1,
       0,
       "MONOCHROME1",
       false},
      {"ZeroFramesAndSamples",
       ExplicitVRLittleEndian,
       {Element(0x0028, 0x0008, Text("0")), Element(0x0028, 0x0002, {0, 0})},
       1,
       1,
       0,
       0,
       "",
       true},
      {"NegativeFrames",
       ImplicitVRLittleEndian,
       {Element(0x0028, 0x0008, Text("-4"))},
       1,
       1,
       0,
       0,
       "",
       true},
      {"ShortNumbers",
       ExplicitVRLittleEndian,
       {Element(0x0028, 0x0103, {1}), Element(0x0028, 0x0006, {}), Element(0x0028, 0x0004, {})},
       1,
       1,
       0,
       0,
       "",
       true},
  };
  for (Case& C : Cases) {
    TDICOMDecoder D;
    D.TransferSyntax = C.Syntax;
    for (TDICOMElement& E : C.Elements) D.AddElement(E);
    // Extraction must not throw on any case, however malformed its tags.
    ASSERT_NO_THROW(D.ExtractAttributes()) << C.Name;
    const TPixelLayout& L = D.PixelLayout();
    EXPECT_EQ(L.Frames, C.Frames) << C.Name;
    EXPECT_EQ(L.SamplesPerPixel, C.Samples) << C.Name;
    EXPECT_EQ(L.PixelRepresentation, C.Representation) << C.Name;
    EXPECT_EQ(L.PlanarConfiguration, C.Planar) << C.Name;
    EXPECT_EQ(L.PhotometricInterpretation, C.Photometric) << C.Name;
    EXPECT_EQ(L.LittleEndian, C.Little) << C.Name;
  }
}

TEST(PixelLayout, SizesAreCountedIn64BitsAndSaturate) {
  struct Case {
    std::int32_t Rows, Columns, Frames, Samples, Bits;
    std::int32_t SampleBytes;
    // Worked rows: 2 x 3 x 4 frames of 16 bits is 6 pixels, 12 bytes a frame and 48 in all. Nine
    // one-bit samples make 9 bits, so 2 bytes a frame. 65535 x 65535 x 2 is 8589672450, beyond 32
    // bits. The last rows pass the 64-bit range and read SizeOverflow instead of wrapping.
    std::int64_t Pixels, FrameBytes, Total;
  } Cases[] = {
      {0, 0, 1, 1, 0, 1, 0, 0, 0},
      {2, 3, 1, 1, 8, 1, 6, 6, 6},
      {2, 3, 4, 1, 16, 2, 6, 12, 48},
      {2, 3, 2, 3, 8, 1, 6, 18, 36},
      {3, 3, 2, 1, 1, 1, 9, 2, 4},  // bits rounded up to whole bytes
      {2, 2, 1, 1, 32, 4, 4, 16, 16},
      {2, 2, 1, 1, 12, 2, 4, 6, 6},  // two samples in three bytes
      {2, 2, 1, 1, 10, 2, 4, 8, 8},  // stored in two bytes
      {-2, 3, 1, 1, 16, 2, 0, 0, 0},
      {65535, 65535, 1, 1, 16, 2, 4294836225, 8589672450, 8589672450},
      {65535, 65535, 2147483647, 65535, 255, 1, 4294836225, 8971604182671329, SizeOverflow},
      {2147483647, 2147483647, 1, 2147483647, 255, 1, 4611686014132420609, SizeOverflow,
       SizeOverflow},
  };
  for (const Case& C : Cases) {
    TPixelLayout L;
    L.Rows = C.Rows;
    L.Columns = C.Columns;
    L.Frames = C.Frames;
    L.SamplesPerPixel = C.Samples;
    L.BitsAllocated = C.Bits;
    // Measure derives the four sizes from the fields set above, so it runs only after they are all
    // set.
    L.Measure();
    EXPECT_EQ(L.SampleBytes, C.SampleBytes) << C.Rows << "x" << C.Columns;
    EXPECT_EQ(L.PixelsPerFrame, C.Pixels) << C.Rows << "x" << C.Columns;
    EXPECT_EQ(L.BytesPerFrame, C.FrameBytes) << C.Rows << "x" << C.Columns;
    EXPECT_EQ(L.TotalBytes, C.Total) << C.Rows << "x" << C.Columns;
  }
}

TEST(PixelLayout, FramesStartOneFrameSizeApart) {
  TPixelLayout L;
  L.Rows = 2;
  L.Columns = 3;
  L.Frames = 3;
  L.BitsAllocated = 16;
  L.Measure();
  EXPECT_EQ(L.FrameOffset(0), 0);
  // Frame 2 starts at 2 x 12 bytes = 24. A frame below 0, or at or beyond Frames, gives
  // SizeOverflow instead.
  EXPECT_EQ(L.FrameOffset(2), 24);
  for (std::int32_t Missing : {-1, 3, 2147483647}) EXPECT_EQ(L.FrameOffset(Missing), SizeOverflow);
}

TEST(PixelLayout, LimitsAdmitOnlyWhatLiesWithinBoth) {
  // The default limits admit exactly MaxPicturePixels pixels and four bytes for each.
  const TDecoderLimits Default;
  EXPECT_NO_THROW(Default.Check(MaxPicturePixels, 4 * MaxPicturePixels))
      << "the largest picture the decoder always drew, display bytes and bitmap";
  struct Case {
    std::int64_t Pixels, Bytes;
    bool Admitted;
  } Cases[] = {{0, 0, true},
               {MaxPicturePixels + 1, 0, false},
               {1, 4 * MaxPicturePixels + 1, false},
               {-1, 0, false},
               {0, -1, false},
               {SizeOverflow, SizeOverflow, false}};
  // Check throws EOutOfMemory when either count is negative or over its limit, SizeOverflow
  // included. Zero of both is admitted.
  for (const Case& C : Cases) {
    if (C.Admitted)
      EXPECT_NO_THROW(Default.Check(C.Pixels, C.Bytes)) << C.Pixels << " " << C.Bytes;
    else
      EXPECT_THROW(Default.Check(C.Pixels, C.Bytes), EOutOfMemory) << C.Pixels << " " << C.Bytes;
  }
  // The first value is the pixel limit and the second the byte limit, as the throws show: 101
  // pixels or 401 bytes are refused.
  const TDecoderLimits Lowered{100, 400};
  EXPECT_NO_THROW(Lowered.Check(100, 400));
  EXPECT_THROW(Lowered.Check(101, 400), EOutOfMemory);
  EXPECT_THROW(Lowered.Check(100, 401), EOutOfMemory);
}

// A small file that declares a 65535 x 65535 picture, on a decoder whose pixel limit is lifted
// and whose byte limit is lowered: the byte limit refuses the matrix, then the picture, and the
// last picture's display bytes and bitmap stay as they were.
TEST(PixelLayout, ALoweredByteLimitRefusesAHugePictureBeforeAnythingChanges) {
  // Writes an 8-bit Side x Side Part 10 file whose pixel data holds only the given bytes, so a
  // huge declared picture stays a small file.
  auto Write = [](const char* Name, std::uint16_t Side, Bytes Pixels) {
    ByteBuilder B;
    B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
    B.ExplicitUS(0x0028, 0x0010, Side).ExplicitUS(0x0028, 0x0011, Side);
    B.ExplicitUS(0x0028, 0x0100, 8);
    B.ExplicitHeader(0x7FE0, 0x0010, "OB", static_cast<std::uint32_t>(Pixels.size()));
    B.Bytes(Pixels);
    return B.WriteFile(std::string("PixelLayout_") + Name + ".dcm");
  };
  TDICOMDecoder D;
  D.Open(Write("small", 2, {0, 85, 170, 255}));
  D.Decode();
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 0);
  // Keeps the small picture's display bytes and bitmap bits, to show the refused picture changes
  // neither.
  const Bytes Display = D.DisplayPixels, Bits = Picture.Bits();

  // The pixel limit is lifted so the byte limit alone decides: 65535 x 65535 8-bit pixels are
  // 4294836225 bytes, far over 1 MiB.
  D.Limits.MaxPixels = SizeOverflow;
  D.Limits.MaxBytes = std::int64_t{1} << 20;
  // The same decoder opens the second file while still holding the first picture's state.
  D.Open(Write("huge", 65535, {1, 2}));
  EXPECT_THROW(D.Decode(), EOutOfMemory);
  EXPECT_THROW(D.DrawToGraphic(Picture, 0, 0), EOutOfMemory);
  EXPECT_THROW(D.ApplyWindow(0, 255), EOutOfMemory);
  EXPECT_EQ(D.DisplayPixels, Display);
  EXPECT_EQ(Picture.Bits(), Bits);
  // The bitmap is still the 2 x 2 picture drawn first.
  EXPECT_EQ(Picture.Width(), 2);
}
