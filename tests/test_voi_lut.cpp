// The grey transformations a file gives: lookup tables read from items (bounds, 65536 entries,
// 8- and 16-bit entries, signed first values), the window functions, the file's windows, tables
// and inversion, and grey frames drawn through them, compared with DCMTK's pictures
// (tests/data/voi, written once by its make.sh).
#include <gtest/gtest.h>

#include <cmath>

#include "decoder/DICOMDecoder.h"
#include "decoder/VOILUT.h"
#include "tests/ByteBuilder.h"
#include "tests/PortableMap.h"

namespace {

// Each data file and reference picture below is found under this folder, which the build supplies
// as DICOM_TEST_DATA.
const std::string DataFolder = DICOM_TEST_DATA;

// Used to name the file a test writes, so that tests running in the same folder never write over
// each other's file.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// An item's data set holding a LUT Descriptor (its VR, three words), LUT Data of Data bytes
// (OW) and an explanation.
struct TLUTItem {
  // The descriptor's VR; "SS" makes the reader take the first mapped value as signed whatever the
  // pixels are.
  std::string DescriptorVR = "US";
  // The descriptor's three words in their stored order: entry count, first mapped value, bits per
  // entry.
  std::uint16_t Entries = 0, First = 0, Bits = 16;
  // Written as given, whatever its length, so short, odd or empty data can be tried; WordBytes
  // gives it a byte order.
  std::vector<std::uint8_t> Data;
  // Padded to an even length; the reader is expected to drop the trailing space and give "CURVE".
  std::string Explanation = "CURVE ";
  // False leaves out the LUT Descriptor element altogether.
  bool Descriptor = true;
};

// Elements go out in ascending tag order (3002, 3003, 3006), as a data set needs them.
ByteBuilder LUTItemBytes(const TLUTItem& I, bool Little) {
  ByteBuilder B;
  // Set before any element, so the descriptor's words and every header follow the same byte order
  // as the item's parse.
  if (!Little) B.BigEndian();
  if (I.Descriptor) {
    // Length 6: three 16-bit words.
    B.ExplicitHeader(0x0028, 0x3002, I.DescriptorVR, 6).U16(I.Entries).U16(I.First).U16(I.Bits);
  }
  B.Explicit(0x0028, 0x3003, "LO", I.Explanation);
  // The length is the data's own size, odd or not, so the reader must check it against the
  // descriptor itself.
  B.ExplicitHeader(0x0028, 0x3006, "OW", static_cast<std::uint32_t>(I.Data.size())).Bytes(I.Data);
  return B;
}

// Each value as a 16-bit word in the chosen order: 0x0123 gives 01 23 big-endian and 23 01
// little-endian.
std::vector<std::uint8_t> WordBytes(const std::vector<int>& Values, bool Little) {
  std::vector<std::uint8_t> B;
  for (int V : Values) {
    const auto Lo = static_cast<std::uint8_t>(V & 0xFF), Hi = static_cast<std::uint8_t>(V >> 8);
    B.push_back(Little ? Lo : Hi);
    B.push_back(Little ? Hi : Lo);
  }
  return B;
}

}  // namespace

TEST(VOILUT, TablesAreReadFromTheirItemWithinTheirBytes) {
  struct Case {
    const char* Name;
    TLUTItem Item;
    // Little sets the byte order of both the written item and its parse; InputSigned says whether
    // the pixels the table serves can be negative.
    bool Little, InputSigned;
    // Whether ReadGreyLUT is expected to return true.
    bool Read;
    std::int32_t First, Bits;
    std::vector<std::uint16_t> Entries;  // the first ones, and the count when Count is 0
    std::size_t Count;
    // Whether a problem text is expected even though the table was read.
    bool Problem;
  } Cases[] = {
      {"SixteenBitEntries",
       {.Entries = 3, .First = 10, .Bits = 16, .Data = WordBytes({0, 30000, 65535}, true)},
       true,
       false,
       true,
       10,
       16,
       {0, 30000, 65535},
       3,
       false},
      {"BigEndianWords",
       {.Entries = 2, .First = 5, .Bits = 12, .Data = WordBytes({0x0123, 0x0FFF}, false)},
       false,
       false,
       true,
       5,
       12,
       {0x0123, 0x0FFF},
       2,
       false},
      {"SignedFirstValueStoredAsSS",
       {.DescriptorVR = "SS", .Entries = 2, .First = 0xFC00, .Data = WordBytes({1, 2}, true)},
       true,
       false,
       true,
       -1024,
       16,
       {1, 2},
       2,
       false},
      {"UnsignedFirstValueReadSignedWhereInputsAreNegative",
       {.Entries = 2, .First = 0xFC00, .Data = WordBytes({1, 2}, true)},
       true,
       true,
       true,
       -1024,
       16,
       {1, 2},
       2,
       false},
      {"UnsignedFirstValueStaysUnsignedOtherwise",
       {.Entries = 2, .First = 0xFC00, .Data = WordBytes({1, 2}, true)},
       true,
       false,
       true,
       0xFC00,
       16,
       {1, 2},
       2,
       false},
      {"EightBitEntriesOneToAWord",
       {.Entries = 3, .Bits = 8, .Data = WordBytes({0, 128, 255}, true)},
       true,
       false,
       true,
       0,
       8,
       {0, 128, 255},
       3,
       false},
      {"EightBitEntriesPackedTwoToAWord",
       {.Entries = 3, .Bits = 8, .Data = {10, 20, 30, 0}},
       true,
       false,
       true,
       0,
       8,
       {10, 20, 30},
       3,
       false},
      {"PackedEntriesUnderBigEndianTakeTheLowByteFirst",
       {.Entries = 3, .Bits = 8, .Data = {20, 10, 0, 30}},
       false,
       false,
       true,
       0,
       8,
       {10, 20, 30},
       3,
       false},
      {"MoreEntriesDeclaredThanTheDataHoldsKeepsWhatItHolds",
       {.Entries = 1000, .Data = WordBytes({7, 8}, true)},
       true,
       false,
       true,
       0,
       16,
       {7, 8},
       2,
       true},
      {"ZeroEntriesMean65536",
       {.Entries = 0, .Bits = 16, .Data = std::vector<std::uint8_t>(2 * 65536, 0)},
       true,
       false,
       true,
       0,
       16,
       {0},
       65536,
       false},
      {"BitsWidenedToTheLargestEntry",
       {.Entries = 2, .Bits = 8, .Data = WordBytes({0, 4095}, true)},
       true,
       false,
       true,
       0,
       12,
       {0, 4095},
       2,
       false},
      {"BitsOutOfRangeTakenFromTheEntries",
       {.Entries = 2, .Bits = 40, .Data = WordBytes({0, 1023}, true)},
       true,
       false,
       true,
       0,
       10,
       {0, 1023},
       2,
       false},
      {"NoDescriptor",
       {.Data = WordBytes({1}, true), .Descriptor = false},
       true,
       false,
       false,
       0,
       0,
       {},
       0,
       true},
      {"EmptyData", {.Entries = 2, .Data = {}}, true, false, false, 0, 0, {}, 0, true},
      {"OddByteOfSixteenBitData",
       {.Entries = 1, .Data = {5}},
       true,
       false,
       false,
       0,
       0,
       {},
       0,
       true},
  };
  // Worked numbers: a first value of 0xFC00 read signed is 64512 - 65536 = -1024; packed 8-bit
  // entries {20, 10, 0, 30} under big-endian give the words 0x140A and 0x001E, whose low bytes
  // first are 10, 20, 30; entries up to 4095 need 12 bits, up to 1023 need 10.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const ByteBuilder B = LUTItemBytes(C.Item, C.Little);
    // Parsed with the same byte order the item was built in.
    const TItemDataSet Item = ParseItemDataSet(B.Data(), {C.Little, true});
    TGreyLUT LUT;
    std::string Problem;
    // A failed ASSERT here ends the whole test, not only this case; the reader's problem text is
    // printed with it.
    ASSERT_EQ(ReadGreyLUT(Item, {C.Little, true}, C.InputSigned, LUT, Problem), C.Read) << Problem;
    // A problem is expected whenever reading fails, and also when the case says the data fell
    // short of the descriptor.
    EXPECT_EQ(!Problem.empty(), C.Problem || !C.Read) << Problem;
    if (!C.Read) continue;
    EXPECT_EQ(LUT.FirstMapped, C.First);
    EXPECT_EQ(LUT.EntryBits, C.Bits);
    ASSERT_EQ(LUT.Entries.size(), C.Count);
    // Only the listed leading entries are compared; the size check covers the rest, e.g. one
    // listed entry of 65536.
    for (std::size_t K = 0; K < C.Entries.size(); ++K) EXPECT_EQ(LUT.Entries[K], C.Entries[K]);
    EXPECT_EQ(LUT.Explanation, "CURVE");
  }
}

// With FirstMapped -2 the inputs -2, -1 and 0 take entries 0, 1 and 2; anything below or above
// holds the end entry, and the int64 extremes check that the index arithmetic clamps rather than
// wraps.
TEST(VOILUT, LookupHoldsTheEndEntriesBeyondTheTable) {
  TGreyLUT LUT;
  LUT.FirstMapped = -2;
  LUT.Entries = {10, 20, 30};
  EXPECT_EQ(LUT.Lookup(INT64_MIN), 10);
  EXPECT_EQ(LUT.Lookup(-2), 10);
  EXPECT_EQ(LUT.Lookup(-1), 20);
  EXPECT_EQ(LUT.Lookup(0), 30);
  EXPECT_EQ(LUT.Lookup(INT64_MAX), 30);
  // An empty table looks up 0.
  EXPECT_EQ(TGreyLUT().Lookup(0), 0);
}

// Worked: LINEAR with centre 40, width 401 has edges 39.5 -/+ 200, so -160 gives 255 * (-199.5 /
// 400 + 0.5) = 0.31875; LINEAR_EXACT at x 140 gives 255 * (100 / 400 + 0.5) = 191.25; the sigmoid
// at -/+1e300 must give 0 and 255, not NaN.
TEST(VOILUT, WindowFunctionsGiveTheirCurves) {
  using F = TVOIFunction;
  struct Case {
    F Function;
    double Center, Width, X, Output;
  } Cases[] = {
      // LINEAR: the window's edges are centre - 0.5 -/+ (width - 1) / 2.
      {F::Linear, 40, 401, -160.5, 0},
      {F::Linear, 40, 401, -160, 255.0 * (0.5 / 400 + 0.5 - 200.0 / 400)},
      {F::Linear, 40, 401, 39.5, 127.5},
      {F::Linear, 40, 401, 239.5, 255},
      {F::Linear, 300, 1, 299.5, 0},  // width 1: a step
      {F::Linear, 300, 1, 299.6, 255},
      // LINEAR_EXACT: exactly centre -/+ width / 2.
      {F::LinearExact, 40, 400, -160, 0},
      {F::LinearExact, 40, 400, 40, 127.5},
      {F::LinearExact, 40, 400, 140, 191.25},
      {F::LinearExact, 40, 400, 240.001, 255},
      {F::LinearExact, 40, 0.5, 40.2, 229.5},
      // SIGMOID: 255 / (1 + exp(-4 (x - c) / w)).
      {F::Sigmoid, 40, 400, 40, 127.5},
      {F::Sigmoid, 40, 400, 140, 255 / (1 + std::exp(-1.0))},
      {F::Sigmoid, 40, 400, -1e300, 0},
      {F::Sigmoid, 40, 400, 1e300, 255},
  };
  for (const Case& C : Cases) {
    TVOI V;
    V.Function = C.Function;
    V.Center = C.Center;
    V.Width = C.Width;
    EXPECT_NEAR(VOIOutput(V, C.X), C.Output, 1e-9)
        << VOIFunctionName(C.Function) << " c " << C.Center << " w " << C.Width << " x " << C.X;
  }
  // A trailing space is accepted; an unknown name falls back to LINEAR.
  EXPECT_EQ(VOIFunctionFromText("SIGMOID "), TVOIFunction::Sigmoid);
  EXPECT_EQ(VOIFunctionFromText("LINEAR_EXACT"), TVOIFunction::LinearExact);
  EXPECT_EQ(VOIFunctionFromText("LINEAR"), TVOIFunction::Linear);
  EXPECT_EQ(VOIFunctionFromText("CURVED"), TVOIFunction::Linear);
}

// Worked: stored 1024 plus intercept -1024 is 0, the window's centre, so 127.5; stored 0 is -1024,
// below the window, so 0.
TEST(VOILUT, RenderingTakesModalityThenVOIThenInversion) {
  TGreyRendering R;
  R.Modality.Intercept = -1024;
  R.VOI.Center = 0;
  R.VOI.Width = 256;
  R.VOI.Function = TVOIFunction::LinearExact;
  EXPECT_EQ(GreyByte(R, 1024), 127);  // 127.5, truncated
  EXPECT_EQ(GreyByte(R, 0), 0);
  R.Inverse = true;
  // Inversion comes before truncation: 255 - 127.5 = 127.5 gives 127, where inverting the
  // truncated 127 would give 128.
  EXPECT_EQ(GreyByte(R, 1024), 127);
  EXPECT_EQ(GreyByte(R, 0), 255);
  // A table maps its 2^bits levels onto 256: entry e of a 12-bit table shows as e >> 4.
  auto Table = std::make_shared<TGreyLUT>();
  Table->FirstMapped = -1024;
  Table->EntryBits = 12;
  Table->Entries = {0, 15, 16, 4095};
  R.VOI.LUT = Table;
  R.Inverse = false;
  // The rescale still applies before the table: stored 0, 1, 2, 3 are -1024 to -1021, entries 0,
  // 15, 16, 4095, shown as 0, 0, 1, 255; 4000 holds the last entry.
  EXPECT_EQ(GreyByte(R, 0), 0);
  EXPECT_EQ(GreyByte(R, 1), 0);
  EXPECT_EQ(GreyByte(R, 2), 1);
  EXPECT_EQ(GreyByte(R, 3), 255);
  EXPECT_EQ(GreyByte(R, 4000), 255);
  // A modality table replaces the rescale.
  auto Modality = std::make_shared<TGreyLUT>();
  Modality->Entries = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1023};
  R.Modality.LUT = Modality;
  // Without the VOI table the window is used again, still LINEAR_EXACT; stored 9 maps to 0, which
  // is 512 below centre, so 0.
  R.VOI.LUT = nullptr;
  R.VOI.Center = 512;
  R.VOI.Width = 1024;
  EXPECT_EQ(GreyByte(R, 9), 0);
  EXPECT_EQ(GreyByte(R, 10), 254);  // (1023 - 512) / 1024 + 0.5 of 255
}

// A file built in the test: three window pairs (one unusable), a function, a Modality LUT
// Sequence and a VOI LUT Sequence of two tables (one unusable), Presentation LUT Shape INVERSE.
TEST(VOILUT, TheFileSaysWhichWindowsTablesAndInversion) {
  ByteBuilder Table;
  // Two entries from 0xFF00, 16 bits each.
  Table.ExplicitHeader(0x0028, 0x3002, "US", 6).U16(2).U16(0xFF00).U16(16);
  Table.Explicit(0x0028, 0x3003, "LO", "SOFT ");
  Table.ExplicitHeader(0x0028, 0x3006, "OW", 4).U16(0).U16(65535);
  ByteBuilder Broken;
  // An item with no descriptor: the second VOI table, reported as the one problem.
  Broken.Explicit(0x0028, 0x3003, "LO", "NO DESCRIPTOR ");
  ByteBuilder Modality;
  // Two entries mapped from 0: 100 and 200.
  Modality.ExplicitHeader(0x0028, 0x3002, "US", 6).U16(2).U16(0).U16(16);
  Modality.Explicit(0x0028, 0x3004, "LO", "OD");
  Modality.ExplicitHeader(0x0028, 0x3006, "OW", 4).U16(100).U16(200);
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0028, 0x0004, "CS", "MONOCHROME2 ");
  // Pixel Representation 1, signed pixels, which would otherwise make the table's 0xFF00 read as
  // -256.
  B.ExplicitUS(0x0028, 0x0103, 1);
  // The third centre is no number, so the third pair is dropped without a problem being reported.
  B.Explicit(0x0028, 0x1050, "DS", "40\\-600\\x ");
  B.Explicit(0x0028, 0x1051, "DS", "400\\1500\\1 ");
  B.Explicit(0x0028, 0x1055, "LO", "BRAIN\\LUNG");
  B.Explicit(0x0028, 0x1056, "CS", "SIGMOID ");
  // Both sequences are of undefined length and closed by SequenceEnd; their items give explicit
  // lengths.
  B.ExplicitHeader(0x0028, 0x3000, "SQ", 0xFFFFFFFF);
  B.Item(static_cast<std::uint32_t>(Modality.Size())).Bytes(Modality.Data()).SequenceEnd();
  B.ExplicitHeader(0x0028, 0x3010, "SQ", 0xFFFFFFFF);
  B.Item(static_cast<std::uint32_t>(Table.Size())).Bytes(Table.Data());
  B.Item(static_cast<std::uint32_t>(Broken.Size())).Bytes(Broken.Data()).SequenceEnd();
  // Presentation LUT Shape.
  B.Explicit(0x2050, 0x0020, "CS", "INVERSE ");
  TDICOMDecoder D;
  D.Open(B.WriteFile(TestName() + ".dcm"));
  ASSERT_EQ(D.Decode(), dkPart10);

  const TGreyTransforms G = ReadGreyTransforms(D);
  EXPECT_EQ(G.Function, TVOIFunction::Sigmoid);
  ASSERT_EQ(G.Windows.size(), 2u);
  EXPECT_EQ(G.Windows[0].Center, 40);
  EXPECT_EQ(G.Windows[0].Width, 400);
  EXPECT_EQ(G.Windows[0].Explanation, "BRAIN");
  EXPECT_EQ(G.Windows[1].Center, -600);
  EXPECT_EQ(G.Windows[1].Explanation, "LUNG");
  EXPECT_EQ(G.Windows[1].Function, TVOIFunction::Sigmoid);
  ASSERT_TRUE(G.ModalityLUT);
  EXPECT_EQ(G.Modality.LUT->Explanation, "OD");
  // Stored 1 takes the modality table's entry 1, 200.
  EXPECT_EQ(G.Modality.Apply(1), 200);
  ASSERT_EQ(G.LUTs.size(), 1u);
  EXPECT_EQ(G.LUTs[0].Explanation, "SOFT");
  // A Modality LUT gives no negative values: the table's first value stays unsigned.
  EXPECT_EQ(G.LUTs[0].LUT->FirstMapped, 0xFF00);
  EXPECT_TRUE(G.PresentationInverse);
  EXPECT_TRUE(G.Inverse);
  // Two windows then one table; the unreadable table is not offered.
  EXPECT_EQ(G.VOIs().size(), 3u);
  ASSERT_EQ(G.Problems.size(), 1u);  // the second table (the third pair is no window)
  EXPECT_EQ(G.Problems[0], "VOI LUT 2: the LUT Descriptor does not hold three values");
}

TEST(VOILUT, AFileWithoutTransformsHasNone) {
  TDICOMDecoder D;
  D.Open(DataFolder + "/ct_128_16bit_explicit_le.dcm");
  ASSERT_EQ(D.Decode(), dkPart10);
  const TGreyTransforms G = ReadGreyTransforms(D);
  EXPECT_TRUE(G.VOIs().empty());
  EXPECT_FALSE(G.ModalityLUT || G.PresentationInverse || G.Inverse);
  EXPECT_TRUE(G.Problems.empty());
  // With no modality table, Apply is slope times value plus intercept, whatever defaults the file
  // leaves.
  EXPECT_EQ(G.Modality.Apply(100), 100 * G.Modality.Slope + G.Modality.Intercept);
}

// DCMTK's dcm2pnm, given the same window or table (+Wi n, +Wl n), draws the same bytes.
TEST(VOILUT, GreyFramesLookAsDCMTKDrawsThem) {
  struct Case {
    const char* Name;
    int VOI;  // from 1: windows, then tables
  } Cases[] = {
      {"voi/ct_window_sigmoid", 1},
      {"voi/ct_window_sigmoid", 2},
      {"voi/ct_window_linear", 1},
      {"voi/ct_window_linear", 2},
      {"voi/ct_voi_lut", 1},
      {"voi/ct_voi_lut", 2},
      {"voi/ot_modality_lut", 1},
      {"voi/ct_monochrome1_inverse", 1},
      {"voi/ct_monochrome2_inverse", 1},
      {"ot_512_8bit_explicit_le", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(C.VOI));
    // Files outside voi/ have their reference pictures there too: ot_512_8bit_explicit_le's first
    // is voi/ot_512_8bit_explicit_le.1.pgm.
    const std::string Name = C.Name, Base = Name.starts_with("voi/") ? Name : "voi/" + Name;
    const TPortableMap Peer =
        ReadMap(DataFolder + "/" + Base + "." + std::to_string(C.VOI) + ".pgm");
    TDICOMDecoder D;
    D.Open(DataFolder + "/" + C.Name + ".dcm");
    ASSERT_EQ(D.Decode(), dkPart10);
    const TGreyTransforms G = ReadGreyTransforms(D);
    const std::vector<TVOI> VOIs = G.VOIs();
    // The file must offer at least as many windows and tables as the case's one-based number.
    ASSERT_GE(VOIs.size(), static_cast<std::size_t>(C.VOI));
    TBitmap Picture;
    D.DrawVOIToGraphic(Picture, G.Rendering(VOIs[static_cast<std::size_t>(C.VOI - 1)]));
    ASSERT_EQ(Picture.Width(), Peer.Width);
    ASSERT_EQ(Picture.Height(), Peer.Height);
    // Mismatches are counted over the whole picture so all are reported together, not only the
    // first.
    std::int64_t Differing = 0;
    for (std::size_t P = 0; P < Peer.Bytes.size(); ++P) {
      Differing += D.DisplayPixels[P] != Peer.Bytes[P];
      // Each of the bitmap's three bytes for a pixel repeats the display byte; the first must
      // match it.
      ASSERT_EQ(Picture.Bits()[3 * P], D.DisplayPixels[P]);
    }
    EXPECT_EQ(Differing, 0);
  }
}

// The frame's range is found as for any drawing; a colour picture draws as it always has.
TEST(VOILUT, DrawingKeepsTheRangeAndLeavesColourAlone) {
  TDICOMDecoder D;
  D.Open(DataFolder + "/voi/ct_window_linear.dcm");
  ASSERT_EQ(D.Decode(), dkPart10);
  TBitmap Picture;
  // Drawing through a window must still leave the frame's smallest and largest sample found.
  D.DrawVOIToGraphic(Picture, ReadGreyTransforms(D).Rendering(ReadGreyTransforms(D).Windows[0]));
  EXPECT_EQ(D.MinPixel, 0);
  EXPECT_EQ(D.MaxPixel, 4095);

  TDICOMDecoder Colour;
  Colour.Open(DataFolder + "/us_rgb_8bit_explicit_le.dcm");
  ASSERT_EQ(Colour.Decode(), dkPart10);
  TBitmap Plain, ThroughVOI;
  Colour.DrawToGraphic(Plain, 0, 0);
  const std::vector<std::uint8_t> Display = Colour.DisplayPixels;
  TGreyRendering Dark;
  // A window of width 1 far above any sample would draw every grey pixel black; the colour picture
  // must not change.
  Dark.VOI.Center = 1e6;
  Dark.VOI.Width = 1;
  Colour.DrawVOIToGraphic(ThroughVOI, Dark);
  EXPECT_EQ(ThroughVOI.Bits(), Plain.Bits());
  // Neither the bitmap nor the decoder's display bytes change for colour.
  EXPECT_EQ(Colour.DisplayPixels, Display);
}
