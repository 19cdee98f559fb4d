// Overlays from built files: group data placed by its origin, multi-frame overlays on the frames
// they name, old overlays in the samples' unused high bits, OW words under big endian, and
// overlays whose sizes and origins do not fit the picture or their data.
#include <gtest/gtest.h>

#include <optional>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// One overlay group as a file writes it; absent elements are left out.
struct TOverlayGroup {
  std::uint16_t Group = 0x6000;
  int Rows = 0, Columns = 0;
  std::optional<std::pair<int, int>> Origin = {};  // row, column from 1
  std::string Type = "G ";
  std::optional<int> BitsAllocated = {}, BitPosition = {};
  std::optional<std::string> Frames = {};  // (60xx,0015), as text
  std::optional<int> FirstFrame = {};      // (60xx,0051)
  std::optional<Bytes> Data = {};          // (60xx,3000)
  std::string DataVR = "OW";
};

// A picture and its overlays, as a file in explicit VR (little endian unless Big).
struct TPictureFile {
  int Columns = 4, Rows = 4, Frames = 1;
  int Bits = 8, Stored = 8, High = 7;
  Bytes Pixels;
  std::vector<TOverlayGroup> Overlays;
  bool Big = false;

  std::string Write(const std::string& Name) const {
    ByteBuilder B;
    B.Preamble().Meta(std::string(Big ? ExplicitVRBigEndian : ExplicitVRLittleEndian));
    if (Big) B.BigEndian();
    std::string FrameText = std::to_string(Frames);
    if (FrameText.size() % 2) FrameText += ' ';
    B.ExplicitUS(0x0028, 0x0002, 1).Explicit(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    B.Explicit(0x0028, 0x0008, "IS", FrameText);
    B.ExplicitUS(0x0028, 0x0010, static_cast<std::uint16_t>(Rows));
    B.ExplicitUS(0x0028, 0x0011, static_cast<std::uint16_t>(Columns));
    B.ExplicitUS(0x0028, 0x0100, static_cast<std::uint16_t>(Bits));
    B.ExplicitUS(0x0028, 0x0101, static_cast<std::uint16_t>(Stored));
    B.ExplicitUS(0x0028, 0x0102, static_cast<std::uint16_t>(High));
    B.ExplicitUS(0x0028, 0x0103, 0);
    for (const TOverlayGroup& O : Overlays) {
      const std::uint16_t G = O.Group;
      B.ExplicitUS(G, 0x0010, static_cast<std::uint16_t>(O.Rows));
      B.ExplicitUS(G, 0x0011, static_cast<std::uint16_t>(O.Columns));
      if (O.Frames) {
        std::string T = *O.Frames;
        if (T.size() % 2) T += ' ';
        B.Explicit(G, 0x0015, "IS", T);
      }
      B.Explicit(G, 0x0022, "LO", "Marks ");
      B.Explicit(G, 0x0040, "CS", O.Type);
      if (O.Origin)
        B.ExplicitHeader(G, 0x0050, "SS", 4)
            .U16(static_cast<std::uint16_t>(O.Origin->first))
            .U16(static_cast<std::uint16_t>(O.Origin->second));
      if (O.FirstFrame) B.ExplicitUS(G, 0x0051, static_cast<std::uint16_t>(*O.FirstFrame));
      if (O.BitsAllocated) B.ExplicitUS(G, 0x0100, static_cast<std::uint16_t>(*O.BitsAllocated));
      if (O.BitPosition) B.ExplicitUS(G, 0x0102, static_cast<std::uint16_t>(*O.BitPosition));
      if (O.Data) {
        Bytes D = *O.Data;
        if (D.size() % 2) D.push_back(0);
        B.ExplicitHeader(G, 0x3000, O.DataVR, static_cast<std::uint32_t>(D.size())).Bytes(D);
      }
    }
    Bytes P = Pixels;
    if (P.size() % 2) P.push_back(0);
    B.ExplicitHeader(0x7FE0, 0x0010, Bits > 8 ? "OW" : "OB", static_cast<std::uint32_t>(P.size()))
        .Bytes(P);
    return B.WriteFile(Name);
  }
};

// Packs pixels given as '1' and '.' (row by row) into bytes, lowest bit first.
Bytes Pack(const std::string& Pixels) {
  Bytes Out((Pixels.size() + 7) / 8, 0);
  for (std::size_t K = 0; K < Pixels.size(); ++K)
    if (Pixels[K] == '1') Out[K / 8] |= static_cast<std::uint8_t>(1u << (K % 8));
  return Out;
}

// The overlay's bits on the picture as '1' and '.', rows separated by '|'.
std::string Shown(const TOverlay& O) {
  std::string S;
  for (int Y = 0; Y < O.Height; ++Y) {
    if (Y) S += '|';
    for (int X = 0; X < O.Width; ++X)
      S += O.Bits[static_cast<std::size_t>(Y * O.Width + X)] ? '1' : '.';
  }
  return S;
}

struct TOpened {
  explicit TOpened(const TPictureFile& F, const std::string& Suffix = "", bool InFile = false) {
    D.PixelDataInFile = InFile;
    D.Open(F.Write(TestName() + Suffix + ".dcm"));
    EXPECT_EQ(D.Decode(), dkPart10);
  }
  TDICOMDecoder D;
};

Bytes Ramp(int Count) {
  Bytes B;
  for (int K = 0; K < Count; ++K) B.push_back(static_cast<std::uint8_t>(16 * K));
  return B;
}

}  // namespace

TEST(Overlays, GroupDataIsPlacedByItsOriginAndCutToThePicture) {
  TPictureFile F;
  F.Pixels = Ramp(16);
  // 3 x 3 at row 2, column 2 (from 1): rows and columns 1 to 3 of the 4 x 4 picture.
  F.Overlays.push_back({.Group = 0x6000,
                        .Rows = 3,
                        .Columns = 3,
                        .Origin = std::pair{2, 2},
                        .BitsAllocated = 1,
                        .BitPosition = 0,
                        .Data = Pack("1.."
                                     ".1."
                                     "..1")});
  // A region of 2 x 3 whose origin (0, -1) puts its first row and two columns off the picture.
  F.Overlays.push_back({.Group = 0x6002,
                        .Rows = 2,
                        .Columns = 3,
                        .Origin = std::pair{0, -1},
                        .Type = "R ",
                        .Data = Pack("111"
                                     "1.1")});
  // A group without data or bits of the samples: no overlay.
  F.Overlays.push_back({.Group = 0x6004, .Rows = 4, .Columns = 4});
  TOpened O(F);
  TBitmap Before;
  O.D.DrawToGraphic(Before, 0, 0);
  const Bytes Display = O.D.DisplayPixels;

  const std::vector<TOverlay> List = O.D.Overlays();
  ASSERT_EQ(List.size(), 2u);
  const TOverlay& A = List[0];
  EXPECT_EQ(A.Group, 0x6000);
  EXPECT_EQ(A.Type, TOverlayType::Graphics);
  EXPECT_EQ(A.Description, "Marks");
  EXPECT_FALSE(A.InPixelData);
  EXPECT_EQ((std::vector{A.Left, A.Top, A.Width, A.Height}), (std::vector{1, 1, 3, 3}));
  EXPECT_EQ(Shown(A), "1..|.1.|..1");
  EXPECT_TRUE(A.IsSet(2, 2));
  EXPECT_FALSE(A.IsSet(0, 0));
  EXPECT_EQ(A.SetCount(), 3);
  const TOverlay& B = List[1];
  EXPECT_EQ(B.Type, TOverlayType::ROI);
  EXPECT_EQ((std::vector{B.Left, B.Top, B.Width, B.Height}), (std::vector{0, 0, 1, 1}));
  EXPECT_EQ(Shown(B), "1");  // the overlay's row 1, column 2: "1.1"'s last

  // The picture is as it was, and painting colours only set pixels.
  TBitmap After;
  O.D.DrawToGraphic(After, 0, 0);
  EXPECT_EQ(O.D.DisplayPixels, Display);
  EXPECT_EQ(After.Bits(), Before.Bits());
  PaintOverlays(After, List, {255, 255, 0});
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      const bool Set = A.IsSet(X, Y) || B.IsSet(X, Y);
      const std::uint8_t* P = After.ScanLine(Y) + 3 * X;
      const std::uint8_t Grey = Display[static_cast<std::size_t>(Y * 4 + X)];
      const std::vector<int> Want =
          Set ? std::vector<int>{255, 255, 0} : std::vector<int>{Grey, Grey, Grey};
      EXPECT_EQ(std::vector<int>(P, P + 3), Want) << X << "," << Y;
    }
}

TEST(Overlays, MultiFrameOverlaysShowOnTheFramesTheyName) {
  TPictureFile F;
  F.Columns = 2;
  F.Rows = 2;
  F.Frames = 4;
  F.Pixels = Ramp(16);
  // Two overlay frames for picture frames 2 and 3 (from 1).
  F.Overlays.push_back({.Group = 0x6000,
                        .Rows = 2,
                        .Columns = 2,
                        .Frames = "2",
                        .FirstFrame = 2,
                        .Data = Pack("1..."
                                     ".11.")});
  // One frame and no frame count: on every frame.
  F.Overlays.push_back({.Group = 0x601E, .Rows = 2, .Columns = 2, .Data = Pack("...1")});
  TOpened O(F);
  const char* Expected[][2] = {
      {"", "..|.1"}, {"1.|..", "..|.1"}, {".1|1.", "..|.1"}, {"", "..|.1"}};
  for (int Frame = 0; Frame < 4; ++Frame) {
    O.D.Frame = Frame;
    const std::vector<TOverlay> List = O.D.Overlays();
    std::vector<std::string> Got;
    for (const TOverlay& V : List) Got.push_back(Shown(V));
    std::vector<std::string> Want;
    for (const char* W : Expected[Frame])
      if (*W) Want.push_back(W);
    EXPECT_EQ(Got, Want) << "frame " << Frame;
    EXPECT_EQ(List.back().Group, 0x601E);
  }
  O.D.Frame = 4;
  EXPECT_THROW(O.D.Overlays(), EFrameError);
}

TEST(Overlays, OldOverlaysAreReadFromTheUnusedHighBitsOfEachFrame) {
  // 12 stored bits of 16; bit 12 holds overlay 6000 and bit 15 overlay 6002.
  TPictureFile F;
  F.Columns = 3;
  F.Rows = 1;
  F.Frames = 2;
  F.Bits = 16;
  F.Stored = 12;
  F.High = 11;
  const int Samples[] = {0x1005, 0x0FFF, 0x9000, 0x0001, 0x8000, 0x1000};
  for (int S : Samples) {
    F.Pixels.push_back(static_cast<std::uint8_t>(S & 0xFF));
    F.Pixels.push_back(static_cast<std::uint8_t>(S >> 8));
  }
  F.Overlays.push_back(
      {.Group = 0x6000, .Rows = 1, .Columns = 3, .BitsAllocated = 16, .BitPosition = 12});
  F.Overlays.push_back(
      {.Group = 0x6002, .Rows = 1, .Columns = 3, .BitsAllocated = 16, .BitPosition = 15});
  // Bit 4 is one of the picture's own bits, and 8 bits allocated is not the pixel data's.
  F.Overlays.push_back(
      {.Group = 0x6004, .Rows = 1, .Columns = 3, .BitsAllocated = 16, .BitPosition = 4});
  F.Overlays.push_back(
      {.Group = 0x6006, .Rows = 1, .Columns = 3, .BitsAllocated = 8, .BitPosition = 7});
  // The same whether the pixel data is read with the file or left there until a frame is drawn.
  for (const bool InFile : {false, true}) {
    SCOPED_TRACE(InFile ? "pixel data in the file" : "pixel data read");
    TOpened O(F, InFile ? "_in_file" : "", InFile);
    TBitmap Picture;
    O.D.DrawToGraphic(Picture, 0, 0);
    const Bytes Display = O.D.DisplayPixels;
    EXPECT_EQ(O.D.MaxPixel, 0x0FFF);  // the picture never sees the overlay bits

    std::vector<TOverlay> List = O.D.Overlays();
    ASSERT_EQ(List.size(), 2u);
    EXPECT_TRUE(List[0].InPixelData);
    EXPECT_EQ(List[0].BitPosition, 12);
    EXPECT_EQ(Shown(List[0]), "1.1");
    EXPECT_EQ(Shown(List[1]), "..1");
    O.D.Frame = 1;
    List = O.D.Overlays();
    ASSERT_EQ(List.size(), 2u);
    EXPECT_EQ(Shown(List[0]), "..1");
    EXPECT_EQ(Shown(List[1]), ".1.");
    O.D.Frame = 0;
    O.D.DrawToGraphic(Picture, 0, 0);
    EXPECT_EQ(O.D.DisplayPixels, Display);
  }
}

TEST(Overlays, WordsOfBigEndianDataAreReadAsWords) {
  // Under explicit VR big endian an OW value's words are stored high byte first: the overlay's
  // first 16 pixels are the first word's bits from its lowest.
  for (const char* VR : {"OW", "OB"}) {
    TPictureFile F;
    F.Big = true;
    F.Columns = 16;
    F.Rows = 1;
    F.Pixels = Bytes(16, 7);
    F.Overlays.push_back(
        {.Group = 0x6000, .Rows = 1, .Columns = 16, .Data = Bytes{0x80, 0x01}, .DataVR = VR});
    TOpened O(F, VR);
    const std::vector<TOverlay> List = O.D.Overlays();
    ASSERT_EQ(List.size(), 1u);
    EXPECT_EQ(Shown(List[0]), std::string(VR) == "OW" ? "1..............1" : ".......11.......")
        << VR;
  }
}

TEST(Overlays, BadSizesOriginsAndShortDataReadNothingOutside) {
  struct Case {
    const char* Name;
    TOverlayGroup Overlay;
    const char* Shown;  // nullptr: no overlay listed
  } Cases[] = {
      // 16 pixels claimed, one byte given: the rest stays unset.
      {"ShortData", {.Rows = 4, .Columns = 4, .Data = Bytes{0xFF}}, "1111|1111|....|...."},
      {"EmptyData", {.Rows = 4, .Columns = 4, .Data = Bytes{}}, "....|....|....|...."},
      {"OriginFarOutside",
       {.Rows = 2, .Columns = 2, .Origin = std::pair{-30000, 30000}, .Data = Bytes{0xFF}},
       ""},
      {"OriginBelow",
       {.Rows = 2, .Columns = 2, .Origin = std::pair{5, 1}, .Data = Bytes{0xFF}},
       ""},
      {"HugeOverlayOnSmallPicture",
       {.Rows = 65535, .Columns = 65535, .Data = Bytes{0xFF, 0xFF}},
       "1111|....|....|...."},
      {"NoRows", {.Rows = 0, .Columns = 4, .Data = Bytes{0xFF}}, nullptr},
      {"BitPositionPastBits",
       {.Rows = 4, .Columns = 4, .BitsAllocated = 1, .BitPosition = 3, .Data = Bytes{0xFF}},
       nullptr},
      {"NoBitsAllocated",
       {.Rows = 4, .Columns = 4, .BitsAllocated = 0, .Data = Bytes{0xFF}},
       nullptr},
      {"FrameCountNotANumber",
       {.Rows = 4, .Columns = 4, .Frames = "many", .Data = Bytes{0x0F}},
       "1111|....|....|...."},
      {"FrameCountZero", {.Rows = 4, .Columns = 4, .Frames = "0", .Data = Bytes{0xFF}}, nullptr},
      {"FrameBeyondData",
       {.Rows = 4, .Columns = 4, .Frames = "2147483647", .FirstFrame = 1, .Data = Bytes{0xF0}},
       "....|1111|....|...."},
      {"LaterFrameOnly",
       {.Rows = 4, .Columns = 4, .Frames = "1", .FirstFrame = 65535, .Data = Bytes{0xFF}},
       nullptr},
      // Eight bits per overlay pixel, the overlay in bit 1: pixels 0 and 2 of the first four.
      {"WideBits",
       {.Rows = 1,
        .Columns = 4,
        .BitsAllocated = 8,
        .BitPosition = 1,
        .Data = Bytes{2, 0, 0xFE, 1}},
       "1.1."},
  };
  for (const Case& C : Cases) {
    TPictureFile F;
    F.Pixels = Ramp(16);
    F.Overlays = {C.Overlay};
    TOpened O(F, C.Name);
    const std::vector<TOverlay> List = O.D.Overlays();
    if (!C.Shown) {
      EXPECT_TRUE(List.empty()) << C.Name;
      continue;
    }
    ASSERT_EQ(List.size(), 1u) << C.Name;
    EXPECT_EQ(Shown(List[0]), C.Shown) << C.Name;
    EXPECT_EQ(List[0].Bits.size(), static_cast<std::size_t>(List[0].Width * List[0].Height));
  }
}

TEST(Overlays, FilesWithoutPictureOrOverlaysHaveNone) {
  TPictureFile F;
  F.Pixels = Ramp(16);
  TOpened O(F);
  EXPECT_TRUE(O.D.Overlays().empty());
  TDICOMDecoder Empty;
  EXPECT_TRUE(Empty.Overlays().empty());
}
