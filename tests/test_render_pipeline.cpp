// The render pipeline: which frame it reads, what it checks before it allocates, and the bitmap
// it hands its finished bytes to.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "decoder/PixelKernels.h"
#include "tests/ByteBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A decoder drawing a Columns x Rows picture of Frames frames from Data.
struct Frames {
  Frames(int Bits, std::int32_t Columns, std::int32_t Rows, std::int32_t Count, Bytes Bytes)
      : Data(std::move(Bytes)) {
    D.BitsAllocated = static_cast<std::uint8_t>(Bits);
    D.Columns = Columns;
    D.Rows = Rows;
    D.NumberOfFrames = Count;
    D.PixelData = Data;
    D.TransferSyntax = ExplicitVRLittleEndian;
  }
  Bytes Data;
  TDICOMDecoder D;
};

}  // namespace

TEST(RenderPipeline, EachFrameIsDrawnFromItsOwnSamples) {
  struct Case {
    const char* Name;
    int Bits;
    std::int32_t Samples, Frame;
    Bytes Data;
    std::int32_t Min, Max;  // the automatic window's range
    Bytes Display;
  } Cases[] = {
      {"FirstOfTwo8", 8, 1, 0, {10, 20, 30, 40}, 10, 20, {0, 255}},
      {"SecondOfTwo8", 8, 1, 1, {10, 20, 30, 40}, 30, 40, {0, 255}},
      {"SecondOfTwo16", 16, 1, 1, {1, 0, 2, 0, 0, 1, 0, 3}, 256, 768, {0, 255}},
      // A colour frame: the range of its samples, each pixel's grey.
      {"SecondOfTwoRGB", 8, 3, 1, {1, 2, 3, 4, 5, 6, 70, 80, 90, 9, 9, 9}, 9, 90, {78, 9}},
      {"ShortSecondFrame", 16, 1, 1, {1, 0, 2, 0, 0, 1, 0}, 256, 256, {0, 0}},
      {"MissingSecondFrame", 8, 1, 1, {10, 20}, 6500, -6500, {0, 0}},
  };
  for (const Case& C : Cases) {
    Frames F(C.Bits, 2, 1, 2, C.Data);
    F.D.SamplesPerPixel = C.Samples;
    F.D.Frame = C.Frame;
    TBitmap Picture;
    F.D.DrawToGraphic(Picture, 0, 0);
    EXPECT_EQ(F.D.MinPixel, C.Min) << C.Name;
    EXPECT_EQ(F.D.MaxPixel, C.Max) << C.Name;
    EXPECT_EQ(F.D.DisplayPixels, C.Display) << C.Name;
    ASSERT_EQ(Picture.Bits().size(), 6u) << C.Name;
    EXPECT_EQ(Picture.Bits()[3], C.Display[1]) << C.Name;
  }
}

TEST(RenderPipeline, OpenAndDecodeStartAtTheFirstFrame) {
  TDICOMDecoder D;
  const std::string Path = ByteBuilder().Zeros(200).WriteFile("zeros.dcm");
  D.Frame = 1;
  D.Open(Path);
  EXPECT_EQ(D.Frame, 0);
  D.Frame = 1;
  D.Decode();
  EXPECT_EQ(D.Frame, 0);
}

// Each operation is held to what it allocates itself: the matrix and the window one byte a
// pixel, a drawing four (display bytes and bitmap).
TEST(RenderPipeline, LimitsAreCheckedForWhatEachStepAllocates) {
  Frames F(8, 1000, 1000, 1, Bytes(1000 * 1000, 7));
  F.D.Limits.MaxBytes = 3000000;
  TBitmap Picture(1, 1);
  EXPECT_NO_THROW(F.D.ApplyWindow(0, 255));
  EXPECT_EQ(F.D.DisplayPixels.size(), 1000000u);
  F.D.DisplayPixels.assign(1, 9);
  EXPECT_THROW(F.D.DrawToGraphic(Picture, 0, 0), EOutOfMemory);
  EXPECT_EQ(F.D.DisplayPixels, Bytes{9});
  EXPECT_EQ(Picture.Width(), 1);
  F.D.Limits.MaxPixels = 999999;
  EXPECT_THROW(F.D.ApplyWindow(0, 255), EOutOfMemory);
}

TEST(RenderPipeline, TheBitmapTakesAFinishedBufferOfItsSize) {
  TBitmap B;
  Bytes Bits(2 * 3 * 3, 5);
  const std::uint8_t* Data = Bits.data();
  B.Assign(2, 3, std::move(Bits));
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(B.Height(), 3);
  EXPECT_EQ(B.ScanLine(0), Data) << "taken, not copied";
  EXPECT_THROW(B.Assign(3, 3, Bytes(18)), std::invalid_argument);
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(B.ScanLine(0), Data);
  B.Assign(-4, 7, {});
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 7);
}

// A new picture over several chunks, drawn in one pass with the window where a chunk has all its
// samples and in two steps where it has not: every pixel is its display byte three times, and
// every display byte is the definition's.
TEST(RenderPipeline, ANewPictureIsItsDisplayBytesThreeTimesOver) {
  constexpr std::int32_t Columns = 300, Rows = 100, Present = Columns * Rows - 100;
  for (std::string_view Syntax : {ExplicitVRLittleEndian, ExplicitVRBigEndian}) {
    Bytes Data;
    for (int S = 0; S < Present; ++S) {
      const int V = (S * 37) & 0xFFFF;
      Data.push_back(static_cast<std::uint8_t>(Syntax == ExplicitVRLittleEndian ? V : V >> 8));
      Data.push_back(static_cast<std::uint8_t>(Syntax == ExplicitVRLittleEndian ? V >> 8 : V));
    }
    Frames F(16, Columns, Rows, 1, Data);
    F.D.TransferSyntax = Syntax;
    TBitmap Picture;
    F.D.DrawToGraphic(Picture, 1000, 50000);
    ASSERT_EQ(F.D.DisplayPixels.size(), std::size_t{Columns * Rows});
    ASSERT_EQ(Picture.Bits().size(), std::size_t{3 * Columns * Rows});
    for (int S = 0; S < Columns * Rows; ++S) {
      const std::uint8_t Want =
          S < Present ? DICOMPixels::MapSample((S * 37) & 0xFFFF, 1000, 50000) : 0;
      ASSERT_EQ(F.D.DisplayPixels[S], Want) << Syntax << " " << S;
      for (int K = 0; K < 3; ++K) ASSERT_EQ(Picture.Bits()[3 * S + K], Want) << Syntax << " " << S;
    }
  }
}
