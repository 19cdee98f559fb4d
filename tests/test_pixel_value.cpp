// One pixel's stored values, as the viewer's read-out asks for them: every storage and sign,
// the frame drawn, every colour packing, and nothing read for a pixel the data does not hold.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ElementFixtures.h"

namespace {

using namespace fixtures;

// The defaults describe one 8-bit MONOCHROME2 row of 3 pixels. Stored and High of 0 mean they
// follow Allocated, as the element list below derives.
struct TImage {
  int Samples = 1, Allocated = 8, Stored = 0, High = 0, Signed = 0, Planar = 0;
  std::string Photometric = "MONOCHROME2";
  std::int32_t Columns = 3, Rows = 1, Frames = 1;
  Bytes Pixels;
  bool Big = false;
};

// One read-out: the picture, the frame drawn, the pixel asked for, and the count, values and
// photometric text expected.
struct TCase {
  const char* Name;
  TImage Image;
  std::int32_t Frame, Column, Row;
  std::int32_t Count;  // 0: no value
  std::array<std::int32_t, 3> Values;
  std::string Photometric;  // colour only
};

class PixelValueTest : public testing::TestWithParam<TCase> {};

// MissingSample holds 2 bytes for 3 columns and RGBMissingBlue lacks pixel 1's blue byte, so both
// expect no value rather than a partial one.
TEST_P(PixelValueTest, ReadsThePixelOfTheFrameAsStored) {
  const TImage& I = GetParam().Image;
  TDICOMDecoder D;
  D.TransferSyntax = I.Big ? ExplicitVRBigEndian : ExplicitVRLittleEndian;
  // Adds an unsigned short in group 0x0028, its byte order following Big so it matches the
  // transfer syntax.
  auto US = [&](std::uint16_t E, int V) { D.AddElement(Element(0x0028, E, Words({V}, !I.Big))); };
  US(0x0002, I.Samples);
  D.AddElement(Element(0x0028, 0x0004, Text(I.Photometric), "CS"));
  US(0x0006, I.Planar);
  D.AddElement(Element(0x0028, 0x0008, Text(std::to_string(I.Frames)), "IS"));
  US(0x0010, I.Rows);
  US(0x0011, I.Columns);
  US(0x0100, I.Allocated);
  US(0x0101, I.Stored ? I.Stored : I.Allocated);
  // High defaults to one below the stored bits: 16 allocated gives 15, and 12 stored gives 11.
  US(0x0102, I.High ? I.High : (I.Stored ? I.Stored : I.Allocated) - 1);
  US(0x0103, I.Signed);
  // Samples over 8 bits go in as OW, the rest as OB.
  D.AddElement(Element(0x7FE0, 0x0010, I.Pixels, I.Allocated > 8 ? "OW" : "OB"));
  D.ExtractAttributes();
  // Frame is set after ExtractAttributes and chooses which frame PixelValue reads.
  D.Frame = GetParam().Frame;

  // Column comes before Row: SecondRow asks (0, 1) and gets byte 2 of {1, 2, 3, 4}, which is 3.
  const TPixelValue V = D.PixelValue(GetParam().Column, GetParam().Row);
  EXPECT_EQ(V.Count, GetParam().Count);
  // A count of 0 means no value, so neither values nor photometric text are compared.
  if (V.Count == 0) return;
  for (int K = 0; K < V.Count; ++K)
    EXPECT_EQ(V.Values[static_cast<std::size_t>(K)], GetParam().Values[static_cast<std::size_t>(K)])
        << K;
  EXPECT_EQ(V.Photometric, GetParam().Photometric);
}

// For 12 stored bits in 0xF830, the low bits are 0x830 = 2096 and bit 11 is set, so 2096 - 4096 =
// -2000. RGBPlanar's planes are R {1, 4}, G {2, 5}, B {3, 6}, so pixel 1 is {4, 5, 6}.
// YBR_FULL_422 shares one chroma pair between two pixels: {10, 20, 30, 40} gives pixel 1 as {20,
// 30, 40}. YBR_PARTIAL_420 stores four Y bytes, then Cb and Cr, so pixel (1, 1) is {4, 50, 60}.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PixelValueTest,
    testing::Values(
        TCase{"Unsigned8", {.Pixels = {10, 20, 30}}, 0, 2, 0, 1, {30}, ""},
        TCase{"Signed16",
              {.Allocated = 16, .Signed = 1, .Pixels = Words({-2000 & 0xFFFF, 0, 1000})},
              0,
              0,
              0,
              1,
              {-2000},
              ""},
        TCase{"Signed16BigEndian",
              {.Allocated = 16,
               .Signed = 1,
               .Pixels = Words({7, -2000 & 0xFFFF, 9}, false),
               .Big = true},
              0,
              1,
              0,
              1,
              {-2000},
              ""},
        // Bits above the high bit are not the value's; the sign is that of the stored bits.
        TCase{"Signed12In16WithOverlayBits",
              {.Allocated = 16,
               .Stored = 12,
               .High = 11,
               .Signed = 1,
               .Pixels = Words({0xF830, 0, 0})},
              0,
              0,
              0,
              1,
              {-2000},
              ""},
        TCase{"SecondFrame",
              {.Columns = 2, .Frames = 2, .Pixels = {1, 2, 3, 4}},
              1,
              1,
              0,
              1,
              {4},
              ""},
        TCase{"SecondRow", {.Columns = 2, .Rows = 2, .Pixels = {1, 2, 3, 4}}, 0, 0, 1, 1, {3}, ""},
        TCase{"Monochrome1AsStored",
              {.Photometric = "MONOCHROME1", .Pixels = {5, 6, 7}},
              0,
              0,
              0,
              1,
              {5},
              ""},
        TCase{"MissingSample", {.Pixels = {1, 2}}, 0, 2, 0, 0, {}, ""},
        TCase{"LeftOfThePicture", {.Pixels = {1, 2, 3}}, 0, -1, 0, 0, {}, ""},
        TCase{"RightOfThePicture", {.Pixels = {1, 2, 3}}, 0, 3, 0, 0, {}, ""},
        TCase{"BelowThePicture", {.Pixels = {1, 2, 3}}, 0, 0, 1, 0, {}, ""},
        TCase{"RGBInterleaved",
              {.Samples = 3, .Photometric = "RGB", .Columns = 2, .Pixels = {1, 2, 3, 4, 5, 6}},
              0,
              1,
              0,
              3,
              {4, 5, 6},
              "RGB"},
        TCase{"RGBPlanar",
              {.Samples = 3,
               .Planar = 1,
               .Photometric = "RGB",
               .Columns = 2,
               .Pixels = {1, 4, 2, 5, 3, 6}},
              0,
              1,
              0,
              3,
              {4, 5, 6},
              "RGB"},
        TCase{"RGB16",
              {.Samples = 3,
               .Allocated = 16,
               .Photometric = "RGB",
               .Columns = 1,
               .Pixels = Words({1000, 2000, 3000})},
              0,
              0,
              0,
              3,
              {1000, 2000, 3000},
              "RGB"},
        TCase{
            "YBRFull422Pairs",
            {.Samples = 3, .Photometric = "YBR_FULL_422", .Columns = 2, .Pixels = {10, 20, 30, 40}},
            0,
            1,
            0,
            3,
            {20, 30, 40},
            "YBR_FULL_422"},
        TCase{"YBRPartial420Quarter",
              {.Samples = 3,
               .Photometric = "YBR_PARTIAL_420",
               .Columns = 2,
               .Rows = 2,
               .Pixels = {1, 2, 3, 4, 50, 60}},
              0,
              1,
              1,
              3,
              {4, 50, 60},
              "YBR_PARTIAL_420"},
        TCase{"RGBMissingBlue",
              {.Samples = 3, .Photometric = "RGB", .Columns = 2, .Pixels = {1, 2, 3, 4, 5}},
              0,
              1,
              0,
              0,
              {},
              ""}),
    [](const testing::TestParamInfo<TCase>& Info) { return std::string(Info.param.Name); });

// A coordinate outside the picture gives a count of 0, but a frame beyond those the picture holds
// throws EFrameError.
TEST(PixelValue, AFrameThatDoesNotExistIsAnError) {
  TDICOMDecoder D;
  D.TransferSyntax = ExplicitVRLittleEndian;
  D.AddElement(Element(0x0028, 0x0010, Words({1})));
  D.AddElement(Element(0x0028, 0x0011, Words({1})));
  D.AddElement(Element(0x0028, 0x0100, Words({8})));
  D.AddElement(Element(0x7FE0, 0x0010, {7}, "OB"));
  D.ExtractAttributes();
  EXPECT_EQ(D.PixelValue(0, 0).Values[0], 7);
  D.Frame = 1;
  EXPECT_THROW(D.PixelValue(0, 0), EFrameError);
}

}  // namespace
