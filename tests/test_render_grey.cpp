// Grey and palette pictures from the element list: storage (1, 8, 12, 16, 32 bits, OW words
// under big endian), stored bits, sign, MONOCHROME1, frames, palettes and formats not supported.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ElementFixtures.h"

namespace {

using namespace fixtures;

// What a picture's elements say.
struct TImage {
  // Stored 0 stands for Allocated and High 0 for Allocated - 1 (see the constructor), so a case
  // names only the fields that differ; 16 allocated becomes 16 stored with the high bit at 15.
  int Allocated = 8, Stored = 0, High = 0, Signed = 0;
  std::string Photometric = "MONOCHROME2";
  std::int32_t Columns = 3, Rows = 1, Frames = 1;
  Bytes Pixels;
  // The pixel data's VR; under big endian an OW value is read as swapped 16-bit words while OB
  // stays plain bytes, as the BigEndian cases show.
  std::string VR = "OB";
  // Picks the big-endian transfer syntax and writes every 16-bit attribute word in that order.
  bool Big = false;
  // Added after the group 0028 attributes and before the pixel data, which keeps the palette tags
  // in ascending order.
  std::vector<TDICOMElement> Extra = {};
};

// A decoder holding the image's elements, its attributes extracted.
struct TLoaded {
  explicit TLoaded(const TImage& I) {
    D.TransferSyntax = I.Big ? ExplicitVRBigEndian : ExplicitVRLittleEndian;
    // Each message the decoder raises lands in Notices, so a test can require none or exactly one.
    D.ShowMessage = [this](const std::string& Text) { Notices.push_back(Text); };
    // Writes one 16-bit word in group 0028 in the transfer syntax's byte order.
    auto US = [&](std::uint16_t E, int V) { D.AddElement(Element(0x0028, E, Words({V}, !I.Big))); };
    US(0x0002, 1);
    D.AddElement(Element(0x0028, 0x0004, Text(I.Photometric), "CS"));
    D.AddElement(Element(0x0028, 0x0008, Text(std::to_string(I.Frames)), "IS"));
    US(0x0010, I.Rows);
    US(0x0011, I.Columns);
    US(0x0100, I.Allocated);
    US(0x0101, I.Stored ? I.Stored : I.Allocated);
    US(0x0102, I.High ? I.High : I.Allocated - 1);
    US(0x0103, I.Signed);
    for (const TDICOMElement& E : I.Extra) D.AddElement(E);
    D.AddElement(Element(0x7FE0, 0x0010, I.Pixels, I.VR.c_str()));
    // Must run after every element is added; palette and format notices are raised here, before
    // any drawing.
    D.ExtractAttributes();
  }
  TDICOMDecoder D;
  std::vector<std::string> Notices;
};

}  // namespace

TEST(RenderGrey, GreyValuesFollowStorageStoredBitsAndSign) {
  struct Case {
    const char* Name;
    TImage Image;
    std::int32_t Frame, Low, High;  // (0, 0): the automatic window
    // The range starts from the seeds 6500 and -6500, so a low end above 6500 reports 6500;
    // BigEndianOW32 spans 0x10002 (65538) to 0x30004 (196612) and its first pixel shows (65538 -
    // 6500) * 255 / (196612 - 6500) = 79.
    std::int32_t Min, Max;          // the grey range; MinPixel and MaxPixel add the seeds
    Bytes Display;
  } Cases[] = {
      {"Signed8", {.Signed = 1, .Pixels = {0x80, 0xFF, 0x7F}}, 0, 0, 0, -128, 127, {0, 127, 255}},
      {"Signed16",
       {.Allocated = 16, .Signed = 1, .Pixels = Words({-2000 & 0xFFFF, 0, 1000})},
       0,
       0,
       0,
       -2000,
       1000,
       {0, 170, 255}},
      {"Signed32",
       {.Allocated = 32, .Signed = 1, .Pixels = Dwords({0xFFFE7960u, 0, 100000})},
       0,
       0,
       0,
       -100000,
       100000,
       {0, 127, 255}},
      {"Unsigned32SaturatesToTheSignedRange",
       {.Allocated = 32, .Pixels = Dwords({0, 0xFFFFFFFFu, 0x80000000u})},
       0,
       0,
       0,
       0,
       2147483647,
       {0, 255, 255}},
      {"BitsAboveBitsStoredAreCut",
       {.Allocated = 16, .Stored = 12, .High = 11, .Pixels = Words({0xF005, 0x0FFF, 0x1800})},
       0,
       0,
       0,
       5,
       4095,
       {0, 255, 127}},
      {"HighBitAboveBitsStoredMinusOneShifts",
       {.Allocated = 16, .Stored = 12, .High = 15, .Pixels = Words({0x005F, 0xFFF0, 0x8000})},
       0,
       0,
       0,
       5,
       4095,
       {0, 255, 127}},
      {"Signed12In16",
       {.Allocated = 16,
        .Stored = 12,
        .High = 11,
        .Signed = 1,
        .Pixels = Words({0x0FFF, 0x0800, 0x07FF})},
       0,
       0,
       0,
       -2048,
       2047,
       {127, 0, 255}},
      {"Monochrome1Automatic",
       {.Photometric = "MONOCHROME1", .Pixels = {10, 20, 30}},
       0,
       0,
       0,
       10,
       30,
       {255, 128, 0}},
      {"Monochrome1Explicit",
       {.Allocated = 16, .Photometric = "MONOCHROME1", .Pixels = Words({0, 100, 255})},
       0,
       0,
       255,
       0,
       255,
       {255, 155, 0}},
      {"OneBitLeastSignificantFirstAcrossFrames",
       {.Allocated = 1, .Frames = 2, .Pixels = {0b00110101}},
       1,
       0,
       1,
       0,
       1,
       {0, 255, 255}},
      {"TwelveBitsPackedInThreeBytes",
       {.Allocated = 12, .Pixels = {0x23, 0x61, 0x45, 0x89, 0x07}},
       0,
       0,
       0,
       0x123,
       0x789,
       {0, 127, 255}},
      {"BigEndianOW8BitKeepsItsOrder",
       {.Columns = 4, .Pixels = {1, 2, 3, 4}, .VR = "OW", .Big = true},
       0,
       0,
       4,
       1,
       4,
       {127, 63, 255, 191}},
      {"BigEndianOB8BitIsPlainBytes",
       {.Columns = 4, .Pixels = {1, 2, 3, 4}, .Big = true},
       0,
       0,
       4,
       1,
       4,
       {63, 127, 191, 255}},
      {"BigEndianOW32BitIsTwoWordsLowFirst",
       {.Allocated = 32, .Columns = 2, .Pixels = {0, 2, 0, 1, 0, 4, 0, 3}, .VR = "OW", .Big = true},
       0,
       0,
       0,
       0x10002,
       0x30004,
       {79, 255}},  // the 6500 seed is the low end
      {"BigEndianOB32BitInTheFilesOrder",
       {.Allocated = 32, .Columns = 2, .Pixels = {0, 1, 0, 2, 0, 3, 0, 4}, .Big = true},
       0,
       0,
       0,
       0x10002,
       0x30004,
       {79, 255}},
      {"LastFrame",
       {.Columns = 2, .Frames = 3, .Pixels = {1, 2, 3, 4, 5, 6}},
       2,
       0,
       0,
       5,
       6,
       {0, 255}},
      {"ShortLastFrame",
       {.Allocated = 16, .Columns = 2, .Frames = 3, .Pixels = Words({1, 2, 3, 4, 5})},
       2,
       0,
       10,
       5,
       5,
       {127, 0}},
  };
  // Signed8 reads 0x80, 0xFF, 0x7F as -128, -1, 127, and -1 maps to 127;
  // HighBitAboveBitsStoredMinusOneShifts moves 0x005F right by 4 to 5; TwelveBitsPacked unpacks 23
  // 61 45 89 07 to 0x123, 0x456, 0x789.
  for (const Case& C : Cases) {
    TLoaded L(C.Image);
    L.D.Frame = C.Frame;
    TBitmap B;
    // The first draw always uses the automatic window, so MinPixel and MaxPixel come from the
    // frame's own samples.
    L.D.DrawToGraphic(B, 0, 0);
    EXPECT_EQ(L.D.MinPixel, std::min(C.Min, 6500)) << C.Name;
    EXPECT_EQ(L.D.MaxPixel, std::max(C.Max, -6500)) << C.Name;
    // An explicit window draws a second time into the same bitmap. OneBit frame 1 takes bits 3 to
    // 5 of 0b00110101 (0, 1, 1) and shows 0, 255, 255.
    if (C.Low != 0 || C.High != 0) L.D.DrawToGraphic(B, C.Low, C.High);
    EXPECT_EQ(L.D.DisplayPixels, C.Display) << C.Name;
    // The bitmap holds three bytes per pixel; only the middle one is compared with the display
    // byte.
    ASSERT_EQ(B.Bits().size(), 3 * C.Display.size()) << C.Name;
    for (std::size_t K = 0; K < C.Display.size(); ++K)
      EXPECT_EQ(B.Bits()[3 * K + 1], C.Display[K]) << C.Name << " " << K;
    const Bytes Drawn = L.D.DisplayPixels;
    const bool Automatic = C.Low == 0 && C.High == 0;
    // ApplyWindow with the same bounds must rebuild the display bytes without drawing; for the
    // automatic window those bounds are MinPixel and MaxPixel.
    L.D.ApplyWindow(Automatic ? L.D.MinPixel : C.Low, Automatic ? L.D.MaxPixel : C.High);
    EXPECT_EQ(L.D.DisplayPixels, Drawn) << C.Name << ": the window alone";
    EXPECT_TRUE(L.Notices.empty()) << C.Name;
  }
}

TEST(RenderGrey, AFrameOutsideTheFileRaisesAndChangesNothing) {
  TLoaded L({.Columns = 2, .Frames = 3, .Pixels = {1, 2, 3, 4, 5, 6}});
  EXPECT_EQ(L.D.FrameCount(), 3);
  TBitmap B;
  L.D.DrawToGraphic(B, 0, 0);
  const Bytes Display = L.D.DisplayPixels, Bits = B.Bits();
  // A negative frame, one just past the last and the largest int must all be rejected.
  for (std::int32_t Frame : {-1, 3, 2147483647}) {
    L.D.Frame = Frame;
    EXPECT_THROW(L.D.DrawToGraphic(B, 0, 0), EFrameError) << Frame;
    EXPECT_THROW(L.D.ApplyWindow(0, 10), EFrameError) << Frame;
    EXPECT_THROW(L.D.FindPixelRange(), EFrameError) << Frame;
    // After each throw the display bytes, the bitmap and the range from frame 0 (1 and 2) are
    // unchanged.
    EXPECT_EQ(L.D.DisplayPixels, Display);
    EXPECT_EQ(B.Bits(), Bits);
    EXPECT_EQ(L.D.MinPixel, 1);
    EXPECT_EQ(L.D.MaxPixel, 2);
  }
  L.D.Frame = 3;
  try {
    L.D.FindPixelRange();
  } catch (const EFrameError& E) {
    EXPECT_STREQ(E.what(), "Frame 3 does not exist: the file holds 3 frames, numbered from 0");
  }
}

namespace {

// Palette elements for one channel: descriptor, then plain or segmented data.
void AddChannel(std::vector<TDICOMElement>& Extra, int Channel, int Entries, int First, int Bits,
                Bytes Data, bool Segmented = false) {
  // Channel 0 is red, 1 green and 2 blue; the descriptor holds the entry count, the first mapped
  // index and the bits per entry.
  Extra.push_back(
      Element(0x0028, static_cast<std::uint16_t>(0x1101 + Channel), Words({Entries, First, Bits})));
  // Plain data goes to 0x1201 + Channel and segmented data to 0x1221 + Channel, always as OW.
  Extra.push_back(Element(0x0028,
                          static_cast<std::uint16_t>((Segmented ? 0x1221 : 0x1201) + Channel),
                          std::move(Data), "OW"));
}

}  // namespace

// Red and green take the case's palette, blue a one-entry palette of 255 that every index
// clamps to: each pixel is (r, r, 255), and its display byte that colour's luma.
TEST(RenderGrey, PalettesColourEachIndex) {
  struct Case {
    const char* Name;
    int Entries, First, Bits;
    Bytes Data;
    bool Segmented;
    Bytes Pixels, Red;
  } Cases[] = {
      {"SixteenBitEntries",
       3,
       0,
       16,
       Words({0x0000, 0x8000, 0xFF00}),
       false,
       {0, 1, 2},
       {0, 128, 255}},
      {"EightBitEntriesOneByteEach", 3, 0, 8, {10, 20, 30, 0}, false, {2, 1, 0}, {30, 20, 10}},
      {"EightBitEntriesInLowBytes", 3, 0, 8, Words({10, 20, 30}), false, {0, 1, 2}, {10, 20, 30}},
      {"EightBitEntriesInHighBytes",
       3,
       0,
       8,
       Words({0x0A00, 0x1400, 0x1E00}),
       false,
       {0, 1, 2},
       {10, 20, 30}},
      {"FirstMappedAndClamping", 3, 10, 8, {10, 20, 30, 0}, false, {5, 11, 200}, {10, 20, 30}},
      // Discrete 0x0000, 0x1000; linear to 0x3000 in two steps; indirect: one segment from byte
      // offset 0 (the discrete one again).
      {"Segmented",
       6,
       0,
       16,
       Words({0, 2, 0x0000, 0x1000, 1, 2, 0x3000, 2, 1, 0, 0}),
       true,
       {2, 3, 5},
       {0x20, 0x30, 0x10}},
  };
  for (const Case& C : Cases) {
    TImage I{.Photometric = "PALETTE COLOR", .Pixels = C.Pixels};
    AddChannel(I.Extra, 0, C.Entries, C.First, C.Bits, C.Data, C.Segmented);
    AddChannel(I.Extra, 1, C.Entries, C.First, C.Bits, C.Data, C.Segmented);
    // The 16-bit entry 0xFF00 gives 255 for blue.
    AddChannel(I.Extra, 2, 1, 0, 16, Words({0xFF00}));
    TLoaded L(I);
    EXPECT_TRUE(L.Notices.empty()) << C.Name;
    TBitmap B;
    L.D.DrawToGraphic(B, 0, 0);
    ASSERT_EQ(B.Bits().size(), 9u) << C.Name;
    for (int K = 0; K < 3; ++K) {
      const int R = C.Red[K];
      EXPECT_EQ(Bytes(B.Bits().begin() + 3 * K, B.Bits().begin() + 3 * K + 3),
                (Bytes{C.Red[K], C.Red[K], 255}))
          << C.Name << " " << K;
      // Luma weights that sum to 65536, rounded by adding 32768 before the shift; r = 128 gives
      // 9370193 >> 16 = 142.
      EXPECT_EQ(L.D.DisplayPixels[K], (19595 * R + 38470 * R + 7471 * 255 + 32768) >> 16) << C.Name;
    }
    // For a palette picture the range is that of the raw indices, not of the colours.
    EXPECT_EQ(L.D.MinPixel, *std::min_element(C.Pixels.begin(), C.Pixels.end())) << C.Name;
    EXPECT_EQ(L.D.MaxPixel, *std::max_element(C.Pixels.begin(), C.Pixels.end())) << C.Name;
  }
}

TEST(RenderGrey, AMissingOrMalformedPaletteDrawsGreyAndSaysWhy) {
  struct Case {
    const char* Name;
    std::function<void(std::vector<TDICOMElement>&)> Palette;
    const char* Notice;
  } Cases[] = {
      {"Missing", [](auto&) {},
       "The palette cannot be used (the red palette: its descriptor is missing): the picture is "
       "shown in grey"},
      {"ShortData",
       [](auto& E) {
         // The descriptor promises four entries but the data holds three words.
         AddChannel(E, 0, 4, 0, 16, Words({1, 2, 3}));
       },
       "The palette cannot be used (the red palette: its data is shorter than its descriptor "
       "says): the picture is shown in grey"},
      {"TenBitEntries",
       [](auto& E) {
         AddChannel(E, 0, 2, 0, 10, Words({1, 2}));
       },
       "The palette cannot be used (the red palette: its entries have 10 bits): the picture is "
       "shown in grey"},
      {"SegmentOfUnknownKind",
       [](auto& E) {
         // 7 is not one of the segment kinds 0, 1 or 2.
         AddChannel(E, 0, 2, 0, 16, Words({7, 2, 1, 2}), true);
       },
       "The palette cannot be used (the red palette: its segmented data is malformed): the "
       "picture is shown in grey"},
      {"IndirectSegmentOutsideItsValue",
       [](auto& E) {
         // The indirect segment's offset words 0xFFFF, 0xFFFF point past the end of the value.
         AddChannel(E, 0, 4, 0, 16, Words({0, 1, 5, 2, 1, 0xFFFF, 0xFFFF}), true);
       },
       "The palette cannot be used (the red palette: its segmented data is malformed): the "
       "picture is shown in grey"},
  };
  for (const Case& C : Cases) {
    TImage I{.Photometric = "PALETTE COLOR", .Pixels = {10, 20, 30}};
    C.Palette(I.Extra);
    TLoaded L(I);
    EXPECT_EQ(L.Notices, std::vector<std::string>{C.Notice}) << C.Name;
    TBitmap B;
    L.D.DrawToGraphic(B, 0, 0);
    // When the palette is dropped, the pixels 10, 20, 30 are drawn as grey with the automatic
    // window, and pixel 1 shows 127 in every channel.
    EXPECT_EQ(L.D.DisplayPixels, (Bytes{0, 127, 255})) << C.Name;
    EXPECT_EQ(B.Bits()[3], 127) << C.Name;
  }
}

TEST(RenderGrey, AFormatNotSupportedDrawsNothingAndSaysWhat) {
  struct Case {
    TImage Image;
    const char* Notice;
  } Cases[] = {
      {{.Allocated = 64, .Pixels = Bytes(24)},
       "The picture cannot be shown: 64 bits allocated is not supported"},
      {{.Photometric = "HSV", .Pixels = {1, 2, 3}},
       "The picture cannot be shown: the photometric interpretation \"HSV\" with one sample per "
       "pixel is not supported"},
  };
  for (const Case& C : Cases) {
    TLoaded L(C.Image);
    EXPECT_EQ(L.Notices, std::vector<std::string>{C.Notice});
    // The elements stay loaded even though the picture cannot be drawn.
    EXPECT_GT(L.D.ElementCount(), 5);
    TBitmap B(2, 2);
    // A non-empty bitmap and stale display bytes show that the draw clears both instead of leaving
    // them as they were.
    L.D.DisplayPixels = {1};
    L.D.DrawToGraphic(B, 0, 0);
    EXPECT_TRUE(B.Empty());
    EXPECT_TRUE(L.D.DisplayPixels.empty());
  }
  // Without pixel data there is no picture to speak of: no notice.
  TLoaded None({.Allocated = 64, .Pixels = {}});
  // Empty pixel data suppresses the notice even for 64 bits allocated.
  EXPECT_TRUE(None.Notices.empty());
}
