// Rendering: pixel range, window mapping and the 24-bit grey picture.
#include <gtest/gtest.h>

#include <limits>

#include "decoder/DICOMDecoder.h"

namespace {

// A decoder whose fields describe a Columns x Rows picture over Samples.
struct Picture {
  // The fields are set directly, with no element list or ExtractAttributes. Data is declared
  // before D, so it is filled before the body hands it to D.
  Picture(int Bits, std::int32_t Columns, std::int32_t Rows, std::vector<std::uint8_t> Bytes,
          std::string_view Syntax = ExplicitVRLittleEndian)
      : Data(std::move(Bytes)) {
    D.BitsAllocated = static_cast<std::uint8_t>(Bits);
    D.Columns = Columns;
    D.Rows = Rows;
    D.PixelData = Data;
    D.TransferSyntax = Syntax;
  }
  std::vector<std::uint8_t> Data;
  TDICOMDecoder D;
};

// Writes two bytes per sample, low byte first: 513 gives {0x01, 0x02}.
std::vector<std::uint8_t> LE16(std::initializer_list<int> Samples) {
  std::vector<std::uint8_t> B;
  for (int S : Samples) {
    B.push_back(static_cast<std::uint8_t>(S & 0xFF));
    B.push_back(static_cast<std::uint8_t>(S >> 8));
  }
  return B;
}

// The display byte by its definition: one division per sample, in 64-bit arithmetic.
std::uint8_t Reference(std::int64_t S, std::int64_t Low, std::int64_t High) {
  // The order of checks decides inverted windows: with Low 100 and High 50, 51 is above High and
  // gives 255, while 50 and 40 fall below Low and give 0.
  if (S > High) return 255;
  if (S < Low) return 0;
  // A flat window gives 0 at its own value, so 99, 100 and 101 on 100..100 give 0, 0 and 255.
  if (High == Low) return 0;
  // One division, rounded down: 2048 on 0..4095 gives 2048 * 255 / 4095 = 127.
  return static_cast<std::uint8_t>((S - Low) * 255 / (High - Low));
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

TEST(Render, WindowingExamples) {
  // Low and High of 0 ask for the automatic window: 10..30 puts 20 at 127. With 7000 and 8000 the
  // minimum stays at its 6500 seed, so 7000 gives 500 * 255 / 1500 = 85. The far window puts both
  // 0 and 65535 at 127.
  struct Case {
    const char* Name;
    int Bits;
    Bytes Data;
    std::int32_t Low, High;
    Bytes Display;
  } Cases[] = {
      {"Auto8", 8, {10, 20, 30}, 0, 0, {0, 127, 255}},
      {"AutoSeedKeepsMinAt6500", 16, LE16({7000, 8000}), 0, 0, {85, 255}},
      {"Explicit", 16, LE16({2048, 4095, 5000}), 0, 4095, {127, 255, 255}},
      {"Inverted", 16, LE16({40, 50, 51, 75, 120}), 100, 50, {0, 0, 255, 255, 255}},
      {"Flat", 16, LE16({99, 100, 101}), 100, 100, {0, 0, 255}},
      {"NegativeLow", 8, {0, 127, 255}, -255, 255, {127, 191, 255}},
      {"FarWindow",
       16,
       LE16({0, 65535}),
       std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::max(),
       {127, 127}},
  };
  for (Case& C : Cases) {
    Picture P(C.Bits, static_cast<std::int32_t>(C.Display.size()), 1, C.Data);
    TBitmap B;
    P.D.DrawToGraphic(B, C.Low, C.High);
    EXPECT_EQ(P.D.DisplayPixels, C.Display) << C.Name;
  }
}

TEST(Render, RangeSeedsStayInForce) {
  Picture P(8, 3, 1, {10, 20, 30});
  P.D.FindPixelRange();
  EXPECT_EQ(P.D.MaxPixel, 30);
  EXPECT_EQ(P.D.MinPixel, 10);
  // The minimum starts at 6500 and the maximum at -6500, so the 8-bit samples replace both, while
  // 7000 and 8000 never go below 6500.
  Picture High(16, 2, 1, LE16({7000, 8000}));
  High.D.FindPixelRange();
  EXPECT_EQ(High.D.MinPixel, 6500);
  EXPECT_EQ(High.D.MaxPixel, 8000);
  Picture Empty(16, 0, 5, {});
  TBitmap B;
  Empty.D.DrawToGraphic(B, 0, 0);
  // With no columns nothing is read, so both seeds stay and neither a bitmap nor display bytes are
  // made.
  EXPECT_EQ(Empty.D.MaxPixel, -6500);
  EXPECT_EQ(Empty.D.MinPixel, 6500);
  EXPECT_TRUE(B.Empty());
  EXPECT_TRUE(Empty.D.DisplayPixels.empty());
}

TEST(Render, ExplicitWindowLeavesTheRangeUntilTheNextAutomaticOne) {
  Picture P(8, 2, 1, {5, 9});
  P.D.MaxPixel = 1234;
  P.D.MinPixel = 77;
  TBitmap B;
  P.D.DrawToGraphic(B, 0, 10);
  // An explicit window leaves the stored range untouched, and the automatic draw that follows
  // recomputes it from the samples 5 and 9.
  EXPECT_EQ(P.D.MaxPixel, 1234);
  EXPECT_EQ(P.D.MinPixel, 77);
  P.D.DrawToGraphic(B, 0, 0);
  EXPECT_EQ(P.D.MaxPixel, 9);
  EXPECT_EQ(P.D.MinPixel, 5);
}

TEST(Render, ByteOrderOfTwoByteSamples) {
  struct Case {
    std::string_view Syntax;
    TDICOMFileKind Kind;
    std::int32_t Value;
  } Cases[] = {{ImplicitVRLittleEndian, dkPart10, 513},
               {ExplicitVRLittleEndian, dkRaw, 513},
               {ExplicitVRBigEndian, dkPart10, 258},
               {ACRNEMAMarker, dkRaw, 258},
               {ACRNEMAMarker, dkACRNEMA, 513}};
  for (const Case& C : Cases) {
    Picture P(16, 1, 1, {0x01, 0x02}, C.Syntax);
    P.D.FileKind = C.Kind;
    P.D.FindPixelRange();
    // Bytes 0x01, 0x02 read as 513 little endian or 258 big endian. The ACR-NEMA marker reads big
    // endian on a raw file but little endian on an ACR-NEMA file.
    EXPECT_EQ(P.D.MaxPixel, C.Value) << C.Syntax << " " << int(C.Kind);
    // A window of one either side puts the sample at 255 / 2 = 127.
    P.D.ApplyWindow(C.Value - 1, C.Value + 1);
    EXPECT_EQ(P.D.DisplayPixels, Bytes{127}) << C.Syntax;
  }
  Picture Acr(16, 2, 1, {0x00, 0x01, 0x00, 0x02}, ACRNEMAMarker);
  Acr.D.FileKind = dkACRNEMA;
  TBitmap B;
  Acr.D.DrawToGraphic(B, 0, 0);
  // Read little endian, 0x0100 = 256 and 0x0200 = 512 span the automatic window.
  EXPECT_EQ(Acr.D.MinPixel, 256);
  EXPECT_EQ(Acr.D.MaxPixel, 512);
  EXPECT_EQ(Acr.D.DisplayPixels, (Bytes{0, 255}));
}

TEST(Render, SampleWidthFollowsBitsAllocated) {
  struct Case {
    int Bits;
    Bytes Data;
    std::int32_t Low, High;
    Bytes Display;
  } Cases[] = {
      {8, {0, 255, 7, 9}, 0, 255, {0, 255}},
      {12, {0x64, 0xF0, 0xFF}, 100, 4095, {0, 255}},  // 0x064 and 0xFFF packed in three bytes
      {16, LE16({100, 4095}), 100, 4095, {0, 255}},
      {32, {0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0}, 0x200010, 0x400030, {0, 255}},
      {255, LE16({1, 2}), 1, 2, {}},  // not supported: no picture
  };
  for (const Case& C : Cases) {
    // Every case has two columns, so the 8-bit case's last two bytes go unread. The 32-bit bytes
    // 10 00 20 00 read as 0x00200010.
    Picture P(C.Bits, 2, 1, C.Data);
    P.D.ApplyWindow(C.Low, C.High);
    EXPECT_EQ(P.D.DisplayPixels, C.Display) << C.Bits;
  }
}

TEST(Render, BitmapRowsHoldThreeEqualBytesTopRowFirst) {
  Picture P(8, 3, 2, {0, 50, 100, 150, 200, 250});
  TBitmap B;
  P.D.DrawToGraphic(B, 0, 255);
  ASSERT_EQ(B.Width(), 3);
  ASSERT_EQ(B.Height(), 2);
  const std::uint8_t* Top = B.ScanLine(0);
  const std::uint8_t* Second = B.ScanLine(1);
  EXPECT_EQ(Bytes(Top, Top + 9), (Bytes{0, 0, 0, 50, 50, 50, 100, 100, 100}));
  EXPECT_EQ(Second[0], P.D.DisplayPixels[3]);  // display byte Columns starts row 1
  EXPECT_EQ(Bytes(Second, Second + 9), (Bytes{150, 150, 150, 200, 200, 200, 250, 250, 250}));
  TBitmap Copy = B;  // assignment copies
  B.ScanLine(0)[0] = 9;
  EXPECT_EQ(Copy.ScanLine(0)[0], 0);
}

TEST(Render, MissingOrShortPixelDataDrawsOnlyThePresentSamples) {
  // The two whole samples, 0x10 and 0x30, set the range and draw 0 and 255. The odd fifth byte and
  // the missing second row draw 0.
  Picture Short(16, 2, 2, {0x10, 0x00, 0x30, 0x00, 0x7F});  // a trailing half sample
  TBitmap B;
  Short.D.DrawToGraphic(B, 0, 0);
  EXPECT_EQ(Short.D.MaxPixel, 0x30);
  EXPECT_EQ(Short.D.MinPixel, 0x10);
  EXPECT_EQ(Short.D.DisplayPixels, (Bytes{0, 255, 0, 0}));
  Picture None(8, 2, 1, {});
  None.D.DrawToGraphic(B, 0, 0);
  // No data leaves the maximum at its seed, yet display bytes and a 2-wide bitmap are still made.
  EXPECT_EQ(None.D.MaxPixel, -6500);
  EXPECT_EQ(None.D.DisplayPixels, (Bytes{0, 0}));
  EXPECT_EQ(B.Width(), 2);
}

TEST(Render, OneBitSamplesOnAFlatAutomaticWindowGiveABlackPictureOfTheRightSize) {
  Picture P(1, 3, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  P.D.DisplayPixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // an earlier picture
  TBitmap B;
  // All samples are 1, so the automatic window is flat and every display byte is 0. The ten
  // earlier bytes become six, and the bitmap holds 3 x 2 x 3 = 18.
  P.D.DrawToGraphic(B, 0, 0);
  EXPECT_EQ(P.D.DisplayPixels, Bytes(6, 0));
  EXPECT_EQ(B.Bits(), Bytes(18, 0));
}

TEST(Render, PictureOverTheLimitIsRefusedBeforeAnythingChanges) {
  // 65535 x 65535 is over the default limits, so both calls throw while the display bytes, maximum
  // and bitmap keep their earlier values.
  Picture P(16, 65535, 65535, LE16({1, 2}));
  P.D.DisplayPixels = {7};
  P.D.MaxPixel = 3;
  TBitmap B(1, 1);
  EXPECT_THROW(P.D.DrawToGraphic(B, 0, 0), EOutOfMemory);
  EXPECT_THROW(P.D.ApplyWindow(0, 10), EOutOfMemory);
  EXPECT_EQ(P.D.DisplayPixels, Bytes{7});
  EXPECT_EQ(P.D.MaxPixel, 3);
  EXPECT_EQ(B.Width(), 1);
}

TEST(Render, EveryTwoByteSampleMatchesTheOneDivisionDefinition) {
  // A 256 x 256 picture holding each of the 65,536 sample values once.
  Bytes Data;
  for (int S = 0; S < 65536; ++S) {
    Data.push_back(static_cast<std::uint8_t>(S >> 8));  // big-endian file
    Data.push_back(static_cast<std::uint8_t>(S & 0xFF));
  }
  struct Window {
    std::int32_t Low, High;
  } Windows[] = {{0, 0},        {0, 65535},    {1000, 1010},    {0, 4095},
                 {2048, 4095},  {-1000, 3000}, {-70000, 70000}, {600, 300},
                 {500, 500},    {6500, 65535}, {65535, 65535},  {-2147483647 - 1, 2147483647},
                 {-8421505, 0}, {1, 2}};
  // The windows span automatic, narrow, inverted, flat, negative and extreme ranges. For example,
  // -8421505..0 puts every sample at 255.
  for (const Window& W : Windows) {
    Picture P(16, 256, 256, Data, ExplicitVRBigEndian);
    TBitmap B;
    P.D.DrawToGraphic(B, W.Low, W.High);
    std::int64_t Low = W.Low, High = W.High;
    if (W.Low == 0 && W.High == 0) {
      Low = 0;  // the automatic window: the range 0..65535, with the 6500 seed not reached
      High = 65535;
    }
    // ASSERT stops at a window's first differing sample instead of reporting thousands.
    for (int S = 0; S < 65536; ++S)
      ASSERT_EQ(P.D.DisplayPixels[S], Reference(S, Low, High))
          << "sample " << S << " window " << W.Low << ".." << W.High;
    // The last sample lies in bitmap row 255 at byte 3 x 255, whose first byte holds its display
    // byte.
    EXPECT_EQ(B.ScanLine(255)[3 * 255], P.D.DisplayPixels[65535]);
  }
}
