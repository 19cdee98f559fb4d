// Colour pictures (three samples per pixel): every photometric and layout against pixels worked
// out by hand, 16-bit samples, short and later frames, redrawing in place, and the real samples
// against DCMTK's pictures of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A colour file's picture attributes and pixel data.
struct TColourFile {
  std::string Photometric = "RGB";
  int Planar = 0;
  int Columns = 2, Rows = 1, Frames = 1;
  int Bits = 8, Stored = 8, High = 7;
  Bytes Data;
  bool Big = false;
  std::string VR{};  // of the pixel data; empty: OB for 8 bits, OW above
};

std::string WriteColourFile(const TColourFile& F, const std::string& Name) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(F.Big ? ExplicitVRBigEndian : ExplicitVRLittleEndian));
  if (F.Big) B.BigEndian();
  std::string Photometric = F.Photometric, Frames = std::to_string(F.Frames);
  if (Photometric.size() % 2) Photometric += ' ';
  if (Frames.size() % 2) Frames += ' ';
  B.ExplicitUS(0x0028, 0x0002, 3).Explicit(0x0028, 0x0004, "CS", Photometric);
  B.ExplicitUS(0x0028, 0x0006, static_cast<std::uint16_t>(F.Planar));
  B.Explicit(0x0028, 0x0008, "IS", Frames);
  B.ExplicitUS(0x0028, 0x0010, static_cast<std::uint16_t>(F.Rows));
  B.ExplicitUS(0x0028, 0x0011, static_cast<std::uint16_t>(F.Columns));
  B.ExplicitUS(0x0028, 0x0100, static_cast<std::uint16_t>(F.Bits));
  B.ExplicitUS(0x0028, 0x0101, static_cast<std::uint16_t>(F.Stored));
  B.ExplicitUS(0x0028, 0x0102, static_cast<std::uint16_t>(F.High));
  B.ExplicitUS(0x0028, 0x0103, 0);
  Bytes Data = F.Data;
  if (Data.size() % 2) Data.push_back(0);
  B.ExplicitHeader(0x7FE0, 0x0010,
                   !F.VR.empty() ? F.VR.c_str()
                   : F.Bits > 8  ? "OW"
                                 : "OB",
                   static_cast<std::uint32_t>(Data.size()))
      .Bytes(Data);
  return B.WriteFile(Name);
}

// Little-endian bytes of 32-bit samples.
Bytes Longs(std::initializer_list<std::uint32_t> Samples) {
  Bytes Out;
  for (std::uint32_t S : Samples)
    for (int K = 0; K < 4; ++K) Out.push_back(static_cast<std::uint8_t>(S >> (8 * K)));
  return Out;
}

// Little-endian bytes of 16-bit samples.
Bytes Words(std::initializer_list<int> Samples) {
  Bytes Out;
  for (int S : Samples) {
    Out.push_back(static_cast<std::uint8_t>(S & 0xFF));
    Out.push_back(static_cast<std::uint8_t>(S >> 8));
  }
  return Out;
}

struct TDrawn {
  Bytes Bits, Display;
  std::int32_t Min = 0, Max = 0;
};

TDrawn Draw(const TColourFile& F, std::int32_t Frame = 0) {
  TDICOMDecoder D;
  D.Open(WriteColourFile(F, "colour.dcm"));
  D.Decode();
  D.Frame = Frame;
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 0);
  EXPECT_EQ(Picture.Width(), F.Columns);
  EXPECT_EQ(Picture.Height(), F.Rows);
  return {Picture.Bits(), D.DisplayPixels, D.MinPixel, D.MaxPixel};
}

}  // namespace

// Pixels worked out from the equations by hand: Y 100, Cb 150, Cr 90 is R 100 - 53.276,
// G 100 - 7.571 + 27.137, B 100 + 38.984 in full range, (47, 120, 139). The grey is
// (19595 R + 38470 G + 7471 B + 32768) >> 16; the range that of the stored samples.
TEST(Colour, EachPhotometricAndLayoutGivesItsPixels) {
  struct Case {
    const char* Name;
    TColourFile File;
    std::int32_t Frame;
    Bytes Bits, Display;
    std::int32_t Min, Max;
  } Cases[] = {
      {"RgbInterleaved",
       {.Data = {10, 20, 30, 200, 100, 50}},
       0,
       {10, 20, 30, 200, 100, 50},
       {18, 124},
       10,
       200},
      {"RgbPlanar",
       {.Planar = 1, .Data = {10, 200, 20, 100, 30, 50}},
       0,
       {10, 20, 30, 200, 100, 50},
       {18, 124},
       10,
       200},
      {"NoPhotometricIsRgb",
       {.Photometric = "", .Data = {10, 20, 30, 200, 100, 50}},
       0,
       {10, 20, 30, 200, 100, 50},
       {18, 124},
       10,
       200},
      {"YbrFullInterleavedClamped",
       {.Photometric = "YBR_FULL", .Columns = 3, .Data = {100, 150, 90, 250, 255, 255, 5, 0, 0}},
       0,
       {47, 120, 139, 255, 116, 255, 0, 140, 0},
       {100, 173, 82},
       0,
       255},
      {"YbrFullPlanar",
       {.Photometric = "YBR_FULL",
        .Planar = 1,
        .Columns = 3,
        .Data = {100, 250, 5, 150, 255, 0, 90, 255, 0}},
       0,
       {47, 120, 139, 255, 116, 255, 0, 140, 0},
       {100, 173, 82},
       0,
       255},
      {"YbrFull422",
       {.Photometric = "YBR_FULL_422", .Data = {100, 250, 150, 90}},
       0,
       {47, 120, 139, 197, 255, 255},
       {100, 238},
       90,
       250},
      // Pairs run on across the rows; the last pair of an odd frame has an unused Y2 (77).
      {"YbrFull422OddColumns",
       {.Photometric = "YBR_FULL_422", .Columns = 3, .Data = {100, 250, 150, 90, 60, 77, 128, 128}},
       0,
       {47, 120, 139, 197, 255, 255, 60, 60, 60},
       {100, 238, 60},
       60,
       250},
      {"YbrPartial422BlackAndWhite",
       {.Photometric = "YBR_PARTIAL_422", .Data = {16, 235, 128, 128}},
       0,
       {0, 0, 0, 255, 255, 255},
       {0, 255},
       16,
       235},
      {"YbrPartial422",
       {.Photometric = "YBR_PARTIAL_422", .Data = {100, 100, 150, 90}},
       0,
       {37, 120, 142, 37, 120, 142},
       {98, 98},
       90,
       150},
      // The Y plane, then one Cb and one Cr for the 2 x 2 block.
      {"YbrPartial420",
       {.Photometric = "YBR_PARTIAL_420", .Rows = 2, .Data = {16, 235, 100, 60, 150, 90}},
       0,
       {0, 22, 44, 194, 255, 255, 37, 120, 142, 0, 74, 96},
       {18, 237, 98, 54},
       16,
       235},
      // 12 of 16 bits: the bits above are cut (0xF123 is 0x123), then the top 8 of 12 shown.
      {"Rgb16Bits12Stored",
       {.Bits = 16,
        .Stored = 12,
        .High = 11,
        .Data = Words({0x0FFF, 0x0800, 0x0010, 0xF123, 0, 0x0FF0})},
       0,
       {255, 128, 1, 18, 0, 255},
       {151, 34},
       0,
       0x0FFF},
      // High bit 15: the stored bits are the top 12, shifted down by 4 first.
      {"Rgb16BitsHighBit15",
       {.Bits = 16,
        .Stored = 12,
        .High = 15,
        .Data = Words({0xFFF0, 0x8000, 0x001F, 0x1230, 0, 0x0FF0})},
       0,
       {255, 128, 0, 18, 0, 15},
       {151, 7},
       0,
       0x0FFF},
      {"Rgb16BitsBigEndian",
       {.Columns = 1,
        .Bits = 16,
        .Stored = 16,
        .High = 15,
        .Data = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF},
        .Big = true},
       0,
       {0x12, 0xAB, 0x00},
       {106},
       0x00FF,
       0xABCD},
      // 32 bits allocated: the top 8 stored bits shown; the range saturates at the largest
      // signed 32-bit value.
      {"Rgb32Bits",
       {.Bits = 32,
        .Stored = 32,
        .High = 31,
        .Data = Longs({0x12345678, 0xFFFFFFFF, 0, 0x7F000000, 0x01000000, 0x80000000})},
       0,
       {18, 255, 0, 127, 1, 128},
       {155, 53},
       0,
       0x7FFFFFFF},
      {"Rgb32Bits24StoredBigEndianOB",
       {.Columns = 1,
        .Bits = 32,
        .Stored = 24,
        .High = 23,
        .Data = {0x00, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03},
        .Big = true,
        .VR = "OB"},
       0,
       {171, 255, 1},
       {201},
       6500,  // the seed: the smallest sample is above it
       0xFF0000},
      // OW under big endian: 16-bit words, the low one first (as DCMTK and GDCM read them).
      {"Rgb32BitsBigEndianOWLowWordFirst",
       {.Columns = 1,
        .Bits = 32,
        .Stored = 24,
        .High = 23,
        .Data = {0xCD, 0xEF, 0x00, 0xAB, 0x00, 0x00, 0xFF, 0xFF, 0x02, 0x03, 0x00, 0x01},
        .Big = true},
       0,
       {171, 255, 1},
       {201},
       6500,  // the seed: the smallest sample is above it
       0xFF0000},
      {"Rgb32BitsLaterFrame",
       {.Columns = 1,
        .Frames = 2,
        .Bits = 32,
        .Stored = 32,
        .High = 31,
        .Data = Longs({1, 2, 3, 0x12000000, 0xFF000000, 0x01000000})},
       1,
       {18, 255, 1},
       {155},
       6500,
       0x7FFFFFFF},
      // 8-bit samples in OW words under big endian: the two of each word swapped; an odd count
      // pads the last word (its first byte).
      {"Rgb8BitsBigEndianOWOddCount",
       {.Columns = 3, .Data = {2, 1, 4, 3, 6, 5, 8, 7, 0, 9}, .Big = true, .VR = "OW"},
       0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {2, 5, 8},
       1,
       9},
      // A frame of three bytes starts inside a word.
      {"Rgb8BitsBigEndianOWLaterFrame",
       {.Columns = 1, .Frames = 2, .Data = {2, 1, 40, 3, 60, 50}, .Big = true, .VR = "OW"},
       1,
       {40, 50, 60},
       {48},
       40,
       60},
      {"ShortInterleaved",
       {.Rows = 2, .Data = {1, 2, 3, 4, 5, 6, 7, 8}},
       0,
       {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0},
       {2, 5, 0, 0},
       1,
       8},
      {"ShortPlanarWithoutItsBluePlane",
       {.Planar = 1, .Data = {10, 200, 20, 100}},
       0,
       {0, 0, 0, 0, 0, 0},
       {0, 0},
       10,
       200},
      {"Short422WithoutItsLastPair",
       {.Photometric = "YBR_FULL_422", .Columns = 4, .Data = {100, 250, 150, 90, 1, 2}},
       0,
       {47, 120, 139, 197, 255, 255, 0, 0, 0, 0, 0, 0},
       {100, 238, 0, 0},
       1,
       250},
      {"LaterFrame",
       {.Columns = 1, .Frames = 2, .Data = {1, 2, 3, 40, 50, 60}},
       1,
       {40, 50, 60},
       {48},
       40,
       60},
      // Frames of YBR_FULL_422 hold two samples a pixel, not three.
      {"Later422Frame",
       {.Photometric = "YBR_FULL_422", .Frames = 2, .Data = {0, 0, 128, 128, 100, 250, 150, 90}},
       1,
       {47, 120, 139, 197, 255, 255},
       {100, 238},
       90,
       250},
      {"ShortLaterFrame",
       {.Frames = 2, .Data = {1, 2, 3, 4, 5, 6, 40, 50, 60, 70}},
       1,
       {40, 50, 60, 0, 0, 0},
       {48, 0},
       40,
       70},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TDrawn Got = Draw(C.File, C.Frame);
    EXPECT_EQ(Got.Bits, C.Bits);
    EXPECT_EQ(Got.Display, C.Display);
    EXPECT_EQ(Got.Min, C.Min);
    EXPECT_EQ(Got.Max, C.Max);
  }
}

// Colour of 32 bits allocated in both byte orders and as OW words, and 8-bit colour in OW words,
// each drawn as its little-endian twin: the orders DCMTK and GDCM read.
TEST(Colour, ByteOrdersOfWideAndWordSamplesDrawAsTheirTwin) {
  const Bytes Twin32 = Longs({0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 1, 0xFFFFFFFF});
  Bytes Big32, Words32;
  for (std::size_t I = 0; I < Twin32.size(); I += 4) {
    Big32.insert(Big32.end(), {Twin32[I + 3], Twin32[I + 2], Twin32[I + 1], Twin32[I]});
    Words32.insert(Words32.end(), {Twin32[I + 1], Twin32[I], Twin32[I + 3], Twin32[I + 2]});
  }
  const TColourFile Little{.Bits = 32, .Stored = 32, .High = 31, .Data = Twin32};
  TColourFile BigOB = Little, BigOW = Little;
  BigOB.Data = Big32;
  BigOB.Big = true;
  BigOB.VR = "OB";
  BigOW.Data = Words32;
  BigOW.Big = true;
  const TDrawn Want = Draw(Little);
  EXPECT_EQ(Draw(BigOB).Bits, Want.Bits);
  EXPECT_EQ(Draw(BigOW).Bits, Want.Bits);
  const TColourFile Little8{.Columns = 2, .Data = {1, 2, 3, 4, 5, 6}};
  const TColourFile Word8{.Columns = 2, .Data = {2, 1, 4, 3, 6, 5}, .Big = true, .VR = "OW"};
  EXPECT_EQ(Draw(Word8).Bits, Draw(Little8).Bits);
}

// YBR_ICT and YBR_RCT name a transform only a codec undoes: native samples so called are not
// drawn (the user is told), as before.
TEST(Colour, NativeYbrRctIsNotDrawn) {
  TDICOMDecoder D;
  std::vector<std::string> Notices;
  D.ShowMessage = [&](const std::string& M) { Notices.push_back(M); };
  D.Open(WriteColourFile({.Photometric = "YBR_RCT", .Data = {1, 2, 3, 4, 5, 6}}, "rct.dcm"));
  D.Decode();
  EXPECT_EQ(D.PixelLayout().Kind(), TPictureKind::Unsupported);
  EXPECT_EQ(Notices.size(), 1u);
}

// Every pair of chroma values, against the equations in exact arithmetic, rounded half up (the
// full range has 514 exact ties among them): the full range interleaved, the partial in pairs.
TEST(Colour, YbrMatchesItsEquationsForEveryChroma) {
  struct Form {
    const char* Photometric;
    std::int64_t KY, Y0, KR, KGb, KGr, KB;  // millionths
  } Forms[] = {{"YBR_FULL", 1000000, 0, 1402000, 344136, 714136, 1772000},
               {"YBR_PARTIAL_422", 1164383, 16, 1596027, 391762, 812968, 2017232}};
  for (const Form& K : Forms) {
    SCOPED_TRACE(K.Photometric);
    const bool Pairs = std::string(K.Photometric) != "YBR_FULL";
    TColourFile F{.Photometric = K.Photometric, .Columns = 512, .Rows = 256, .Data = {}};
    std::vector<std::array<int, 3>> Pixels;  // Y, Cb, Cr
    for (int Cr = 0; Cr < 256; ++Cr)
      for (int Cb = 0; Cb < 256; ++Cb) {
        const int Y1 = (Cb * 7 + Cr * 13) & 0xFF, Y2 = (Cb * 3 + Cr * 5 + 100) & 0xFF;
        if (Pairs)
          F.Data.insert(F.Data.end(),
                        {std::uint8_t(Y1), std::uint8_t(Y2), std::uint8_t(Cb), std::uint8_t(Cr)});
        else
          F.Data.insert(F.Data.end(), {std::uint8_t(Y1), std::uint8_t(Cb), std::uint8_t(Cr),
                                       std::uint8_t(Y2), std::uint8_t(Cb), std::uint8_t(Cr)});
        Pixels.push_back({Y1, Cb, Cr});
        Pixels.push_back({Y2, Cb, Cr});
      }
    const TDrawn Got = Draw(F);
    ASSERT_EQ(Got.Bits.size(), 3 * Pixels.size());
    const auto Channel = [](std::int64_t Millionths) {
      const double V = std::floor(static_cast<double>(Millionths + 500000) / 1e6);
      return static_cast<int>(std::clamp(V, 0.0, 255.0));
    };
    for (std::size_t P = 0; P < Pixels.size(); ++P) {
      const std::int64_t L = K.KY * (Pixels[P][0] - K.Y0), U = Pixels[P][1] - 128,
                         V = Pixels[P][2] - 128;
      const int Want[3] = {Channel(L + K.KR * V), Channel(L - K.KGb * U - K.KGr * V),
                           Channel(L + K.KB * U)};
      for (int C = 0; C < 3; ++C)
        ASSERT_EQ(Got.Bits[3 * P + C], Want[C]) << "pixel " << P << " channel " << C;
    }
  }
}

// A picture of several chunks redrawn into the bitmap and display bytes of another frame gives
// what a fresh drawing gives; the window's own step gives the same grey, whatever the window.
TEST(Colour, RedrawingInPlaceEqualsAFreshDrawing) {
  for (const char* Photometric : {"RGB", "YBR_FULL", "YBR_FULL_422"}) {
    SCOPED_TRACE(Photometric);
    TColourFile F{.Photometric = Photometric,
                  .Planar = 1,
                  .Columns = 100,
                  .Rows = 50,
                  .Frames = 2,
                  .Data = {}};
    for (int K = 0; K < 2 * 3 * 100 * 50; ++K)
      F.Data.push_back(static_cast<std::uint8_t>(K * 37 >> 3));
    TDICOMDecoder D;
    D.Open(WriteColourFile(F, "two_frames.dcm"));
    D.Decode();
    TBitmap Picture;
    D.DrawToGraphic(Picture, 0, 0);
    const std::uint8_t* Bits = Picture.ScanLine(0);
    const std::uint8_t* Display = D.DisplayPixels.data();
    D.Frame = 1;
    D.DrawToGraphic(Picture, 10, 20);
    EXPECT_EQ(Picture.ScanLine(0), Bits) << "redrawn in place";
    EXPECT_EQ(D.DisplayPixels.data(), Display);
    const TDrawn Fresh = Draw(F, 1);
    EXPECT_EQ(Picture.Bits(), Fresh.Bits);
    EXPECT_EQ(D.DisplayPixels, Fresh.Display);
    D.DisplayPixels.clear();
    D.ApplyWindow(0, 1);
    EXPECT_EQ(D.DisplayPixels, Fresh.Display);
  }
}

// The real samples against DCMTK's dcm2pnm pictures (tests/data/reference/make_colour.sh): RGB
// byte for byte; YBR_FULL_422 within 1 per channel, DCMTK's own rounding of the same equations.
TEST(Colour, RealSamplesMatchDcmtk) {
  struct Case {
    const char* Name;
    int Tolerance;
  } Cases[] = {{"us_rgb_8bit_explicit_le", 0}, {"us_ybr_full_422_8bit_explicit_le", 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Data = DICOM_TEST_DATA;
    std::ifstream In(Data + "/reference/" + C.Name + ".ppm", std::ios::binary);
    std::string Magic;
    int Width = 0, Height = 0, Max = 0;
    In >> Magic >> Width >> Height >> Max;
    In.get();
    ASSERT_EQ(Magic, "P6");
    Bytes Want(static_cast<std::size_t>(3 * Width * Height));
    In.read(reinterpret_cast<char*>(Want.data()), static_cast<std::streamsize>(Want.size()));
    ASSERT_TRUE(In);
    TDICOMDecoder D;
    D.Open(Data + "/" + C.Name + ".dcm");
    D.Decode();
    TBitmap Picture;
    D.DrawToGraphic(Picture, 0, 0);
    ASSERT_EQ(Picture.Width(), Width);
    ASSERT_EQ(Picture.Height(), Height);
    int Worst = 0;
    for (std::size_t K = 0; K < Want.size(); ++K)
      Worst = std::max(Worst, std::abs(Picture.Bits()[K] - Want[K]));
    EXPECT_LE(Worst, C.Tolerance);
  }
}
