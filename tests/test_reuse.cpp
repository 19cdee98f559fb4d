// One decoder for file after file, as the viewer keeps it: the memory it carries from one file
// to the next (the last pixel value, the pixel matrix, the display buffer, the picture) never
// shows in what the next file gives.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A Part 10 file with a Rows x Columns 16-bit image whose pixel data header claims Claimed bytes
// and whose file holds Present of them.
struct Image {
  const char* Name;
  int Rows, Columns;
  std::uint32_t Claimed, Present;
  int Seed;
};

std::string Write(const Image& I) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.Explicit(0x0010, 0x0010, "PN",
             std::string(I.Name) + (std::string(I.Name).size() % 2 ? " " : ""));
  B.ExplicitUS(0x0028, 0x0010, static_cast<std::uint16_t>(I.Rows));
  B.ExplicitUS(0x0028, 0x0011, static_cast<std::uint16_t>(I.Columns));
  B.ExplicitUS(0x0028, 0x0100, 16);
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", I.Claimed);
  std::vector<std::uint8_t> Pixels(I.Present);
  for (std::size_t K = 0; K < Pixels.size(); ++K)
    Pixels[K] = static_cast<std::uint8_t>((K * 131 + I.Seed * 17 + K / 977) & 0xFF);
  B.Bytes(Pixels);
  return B.WriteFile(TestName() + "_" + I.Name + ".dcm");
}

// What a decode and an automatic rendering give, or the error they end with.
struct Outcome {
  std::string Error;
  std::vector<std::uint16_t> Tags;
  std::vector<std::int32_t> Lengths;
  std::vector<std::vector<std::uint8_t>> Values;
  std::int32_t Rows = 0, Columns = 0, MinPixel = 0, MaxPixel = 0;
  std::string PatientName;
  std::vector<std::vector<std::uint8_t>> PixelMatrix;
  std::vector<std::uint8_t> DisplayPixels, Bits;
  std::int32_t Width = 0, Height = 0;
};

Outcome Load(TDICOMDecoder& D, const std::string& Path) {
  Outcome O;
  try {
    D.Open(Path);
    D.Decode();
    TBitmap Picture;
    D.DrawToGraphic(Picture, 0, 0);
    O.Bits = Picture.Bits();
    O.Width = Picture.Width();
    O.Height = Picture.Height();
  } catch (const EDICOMError& E) {
    O.Error = E.Message();
    return O;
  }
  for (const TDICOMElement& E : D.Elements) {
    O.Tags.push_back(E.Group);
    O.Tags.push_back(E.Element);
    O.Lengths.push_back(E.Length);
    O.Values.push_back(E.Value);
  }
  O.Rows = D.Rows;
  O.Columns = D.Columns;
  O.MinPixel = D.MinPixel;
  O.MaxPixel = D.MaxPixel;
  O.PatientName = D.PatientName;
  O.PixelMatrix = D.PixelMatrix;
  O.DisplayPixels = D.DisplayPixels;
  return O;
}

}  // namespace

TEST(Reuse, FileAfterFileGivesWhatAFreshDecoderGives) {
  // Sizes chosen around what the decoder keeps: the same shape again, a value half as large
  // (still served by the kept memory), one far smaller, one larger, a truncated file, a file
  // without pixel data, and a picture of the first shape once more.
  const Image Series[] = {
      {"first", 300, 400, 240000, 240000, 1},     {"same_shape", 300, 400, 240000, 240000, 2},
      {"half_data", 300, 400, 120000, 120000, 3}, {"small", 10, 10, 200, 200, 4},
      {"larger", 500, 500, 500000, 500000, 5},    {"truncated", 300, 400, 240000, 1000, 6},
      {"no_pixels", 300, 400, 0, 0, 7},           {"again", 300, 400, 240000, 240000, 8},
  };
  TDICOMDecoder Shared;
  for (const Image& I : Series) {
    const std::string Path = Write(I);
    TDICOMDecoder Fresh;
    const Outcome Expected = Load(Fresh, Path);
    const Outcome Got = Load(Shared, Path);
    EXPECT_EQ(Got.Error, Expected.Error) << I.Name;
    EXPECT_EQ(Got.Tags, Expected.Tags) << I.Name;
    EXPECT_EQ(Got.Lengths, Expected.Lengths) << I.Name;
    EXPECT_EQ(Got.Values, Expected.Values) << I.Name;
    EXPECT_EQ(Got.Rows, Expected.Rows) << I.Name;
    EXPECT_EQ(Got.Columns, Expected.Columns) << I.Name;
    EXPECT_EQ(Got.MinPixel, Expected.MinPixel) << I.Name;
    EXPECT_EQ(Got.MaxPixel, Expected.MaxPixel) << I.Name;
    EXPECT_EQ(Got.PatientName, Expected.PatientName) << I.Name;
    EXPECT_EQ(Got.PixelMatrix, Expected.PixelMatrix) << I.Name;
    EXPECT_EQ(Got.Bits, Expected.Bits) << I.Name;
    EXPECT_EQ(Got.Width, Expected.Width) << I.Name;
    EXPECT_EQ(Got.Height, Expected.Height) << I.Name;
    if (Expected.Error.empty()) {
      EXPECT_EQ(Got.DisplayPixels, Expected.DisplayPixels) << I.Name;
    }
  }
}

// The cells of a matrix rewritten in place that the new pixel data does not reach are 0, not
// the last file's bytes.
TEST(Reuse, MatrixCellsWithoutAByteAreZeroAfterAFullImage) {
  TDICOMDecoder D;
  D.Open(Write({"full", 20, 30, 1200, 1200, 1}));
  D.Decode();
  D.Open(Write({"short", 20, 30, 250, 250, 2}));
  D.Decode();
  ASSERT_EQ(D.PixelMatrix.size(), 20u);
  for (int R = 0; R < 20; ++R)
    for (int C = 0; C < 30; ++C)
      if (R * 30 + C >= 250) {
        ASSERT_EQ(D.PixelMatrix[R][C], 0) << R << "," << C;
      }
}

// A matrix large enough to be rewritten around the cache: every cell is the new file's byte, or
// 0 past the end of its pixel data, on rows whose copy ends anywhere in a 64-byte block.
TEST(Reuse, LargeMatrixRewrittenInPlaceHoldsTheNewFilesBytes) {
  constexpr int Rows = 2731, Columns = 3079;  // more than 8 MiB of cells
  TDICOMDecoder D;
  D.Open(Write({"large_full", Rows, Columns, 2u * Rows * Columns, 2u * Rows * Columns, 1}));
  D.Decode();
  const std::uint32_t Short = Rows * Columns - 5 * Columns - 37;  // ends inside a row
  const std::string Second = Write({"large_short", Rows, Columns, Short, Short, 2});
  D.Open(Second);
  D.Decode();
  ASSERT_EQ(D.PixelMatrix.size(), std::size_t{Rows});
  for (int R = 0; R < Rows; ++R) {
    ASSERT_EQ(D.PixelMatrix[R].size(), std::size_t{Columns});
    for (int C = 0; C < Columns; ++C) {
      const std::int64_t K = std::int64_t{R} * Columns + C;
      const std::uint8_t Want = K < Short ? D.PixelData[K] : 0;
      if (D.PixelMatrix[R][C] != Want) FAIL() << R << "," << C;
    }
  }
  TDICOMDecoder Fresh;
  Fresh.Open(Second);
  Fresh.Decode();
  EXPECT_TRUE(D.PixelMatrix == Fresh.PixelMatrix);
}
