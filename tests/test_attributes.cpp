// Attribute extraction: typed fields, their defaults, conversions, and the rules between them.
#include <gtest/gtest.h>

#include <cfloat>

#include "decoder/DICOMDecoder.h"

namespace {

// Copies each char of S as one byte with no terminator, so embedded NULs survive and the value
// length is S.size().
std::vector<std::uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }

// A decoder whose element list holds the given tags with text values, in little-endian.
struct List {
  // Explicit VR little-endian makes multi-byte values, such as those written by US and the
  // four-byte region bounds, read low byte first; the region test later switches to big-endian to
  // show the difference.
  List() { D.TransferSyntax = ExplicitVRLittleEndian; }
  // Builds a record holding only group, element, length and value, and appends it through
  // AddElement. The length is the value's byte count cast to 32 bits. It returns *this so that
  // calls chain, as in L.Text(...).Text(...).
  List& Add(std::uint16_t G, std::uint16_t E, const std::vector<std::uint8_t>& Value) {
    TDICOMElement R;
    R.Group = G;
    R.Element = E;
    R.Length = static_cast<std::int32_t>(Value.size());
    R.Value = Value;
    D.AddElement(R);
    return *this;
  }
  List& Text(std::uint16_t G, std::uint16_t E, const std::string& Value) {
    return Add(G, E, Bytes(Value));
  }
  // Writes V low byte first to match the little-endian syntax set above; for example, 4095
  // (0x0FFF) becomes {0xFF, 0x0F}.
  List& US(std::uint16_t G, std::uint16_t E, std::uint16_t V) {
    return Add(G, E, {static_cast<std::uint8_t>(V & 0xFF), static_cast<std::uint8_t>(V >> 8)});
  }
  TDICOMDecoder D;
};

// Runs ExtractAttributes and turns an EDICOMError into its message, so tables can compare messages
// as strings; "no error" marks a clean run, and any other exception type propagates and fails the
// test.
std::string ErrorOf(TDICOMDecoder& D) {
  try {
    D.ExtractAttributes();
  } catch (const EDICOMError& E) {
    return E.Message();
  }
  return "no error";
}

}  // namespace

TEST(Attributes, DefaultsWhenNothingIsPresent) {
  // PatientName preset to "old" and RescaleSlope to 2.5 show that a run with no elements still
  // overwrites each field with its default rather than keeping earlier values.
  List L;
  L.D.PatientName = "old";
  L.D.RescaleSlope = 2.5f;
  L.D.ExtractAttributes();
  const TDICOMDecoder& D = L.D;
  for (std::int32_t V :
       {D.ImageNumber, D.SeriesNumber, D.SeriesInStudy, D.NumberOfFrames, D.ImageIndex,
        D.CardiacNumberOfImages, D.NumberOfSlices, D.NumberOfTimeSlices, D.ReferenceImageNumber,
        D.Columns, D.Rows, D.SamplesPerPixel, D.MaxPixel, D.MinPixel, D.SpatialResolution,
        D.RegionMinX0, D.RegionMinY0, D.RegionMaxX1, D.RegionMaxY1})
    EXPECT_EQ(V, 0);
  for (float V : {D.ImagePosition, D.SpacingBetweenSlices, D.SliceLocation, D.SliceThickness,
                  D.RescaleIntercept})
    EXPECT_EQ(V, 0.0f);
  // Slope and pixel spacing default to 1, not 0, because they are factors; the intercept and
  // positions default to 0.
  EXPECT_EQ(D.RescaleSlope, 1.0f);
  EXPECT_EQ(D.PixelSpacing, 1.0f);
  EXPECT_EQ(D.WindowCenter, 0.0);
  EXPECT_EQ(D.WindowWidth, 0.0);
  EXPECT_EQ(D.BitsAllocated + D.BitsStored + D.HighBit, 0);
  for (const std::string* T : {&D.PatientName, &D.PatientID, &D.PatientSex, &D.StudyDate,
                               &D.InstitutionName, &D.StudyTime})
    EXPECT_EQ(*T, "");
  // These two text fields default to "0", unlike the patient and study texts above, which default
  // to empty.
  EXPECT_EQ(D.FieldOfViewDimensions, "0");
  EXPECT_EQ(D.TriggerTime, "0");
  EXPECT_TRUE(D.PixelData.empty());
  EXPECT_TRUE(D.PixelMatrix.empty());
}

TEST(Attributes, TextsAreTakenWholeAndFirstValuesSplit) {
  List L;
  // Plain texts keep their padding ("M ", "1200 ", " 12.5 "), while FieldOfViewDimensions keeps
  // only the part before the first backslash, so "300\\200" gives "300".
  L.Text(0x0010, 0x0040, "M ").Text(0x0010, 0x0010, "Doe^John").Text(0x0008, 0x0030, "1200 ");
  L.Text(0x0018, 0x1149, "300\\200").Text(0x0018, 0x1060, " 12.5 ");
  L.Text(0x0028, 0x0030, "0.7\\0.7")
      .Text(0x0028, 0x1053, "0.5")
      .Text(0x0020, 0x0032, "-12.5\\3\\4");
  L.D.ExtractAttributes();
  EXPECT_EQ(L.D.PatientSex, "M ");
  EXPECT_EQ(L.D.PatientName, "Doe^John");
  EXPECT_EQ(L.D.StudyTime, "1200 ");
  EXPECT_EQ(L.D.FieldOfViewDimensions, "300");
  EXPECT_EQ(L.D.TriggerTime, " 12.5 ");
  // Numeric fields also take only the first value: "0.7\\0.7" gives 0.7 and "-12.5\\3\\4" gives
  // -12.5.
  EXPECT_EQ(L.D.PixelSpacing, 0.7f);
  EXPECT_EQ(L.D.RescaleSlope, 0.5f);
  EXPECT_EQ(L.D.ImagePosition, -12.5f);
}

TEST(Attributes, HighBitRule) {
  // With the high bit absent, or given as 0, 16 allocated and 16 stored give 15, while 16/12 and
  // 1/1 give 0; a nonzero high bit is taken as given, so 8/8/3 gives 3 and 16/12/11 gives 11.
  struct Case {
    int Allocated, Stored, High;  // -1: absent
    int Expected;
  } Cases[] = {{16, 16, -1, 15}, {16, 12, -1, 0}, {1, 1, -1, 0},
               {16, 16, 0, 15},  {8, 8, 3, 3},    {16, 12, 11, 11}};
  for (const Case& C : Cases) {
    List L;
    L.US(0x0028, 0x0100, C.Allocated).US(0x0028, 0x0101, C.Stored);
    if (C.High >= 0) L.US(0x0028, 0x0102, C.High);
    L.D.ExtractAttributes();
    EXPECT_EQ(L.D.HighBit, C.Expected) << C.Allocated << "/" << C.Stored << "/" << C.High;
  }
}

// Center and width take the first value truncated toward zero and kept as a 16-bit signed number:
// 40.5 gives 40, -40.9 gives -40, 1e2 gives 100, 40000 gives -25536 and 65536 gives 0. With both
// absent or empty they come from MinPixel and MaxPixel: width = Max - Min and center = width / 2.
// So 10..13 gives width 3 and center 1, and 100..97 gives -3 and -1. Given values are kept even
// when min and max are present, as "0"/"400" shows.
TEST(Attributes, WindowValuesAndTheWindowRule) {
  struct Case {
    const char* Center;  // nullptr: absent
    const char* Width;
    int Min, Max;  // -1: absent
    double WantCenter, WantWidth;
  } Cases[] = {
      {"40\\80", "400", -1, -1, 40, 400},
      {"40.5", "127.", -1, -1, 40, 127},  // decimal strings are truncated
      {"-40.9", "1e2", -1, -1, -40, 100},
      {" 40 ", "400 ", -1, -1, 40, 400},
      {"40000", "65536", -1, -1, -25536, 0},  // kept as 16-bit numbers
      {nullptr, nullptr, 0, 4095, 2047, 4095},
      {nullptr, nullptr, -1, -1, 0, 0},
      {"0", "400", 0, 4095, 0, 400},
      {"", " ", 10, 13, 1, 3},  // empty values read as absent
      {nullptr, nullptr, 0x9C, 0x9F, 1, 3},
      {nullptr, nullptr, 100, 97, -1, -3},
  };
  for (const Case& C : Cases) {
    List L;
    if (C.Center) L.Text(0x0028, 0x1050, C.Center);
    if (C.Width) L.Text(0x0028, 0x1051, C.Width);
    // -1 in the table means the element is not written at all, which differs from writing 0.
    if (C.Min >= 0) L.US(0x0028, 0x0106, C.Min);
    if (C.Max >= 0) L.US(0x0028, 0x0107, C.Max);
    L.D.ExtractAttributes();
    EXPECT_EQ(L.D.WindowCenter, C.WantCenter) << (C.Center ? C.Center : "absent");
    EXPECT_EQ(L.D.WindowWidth, C.WantWidth) << (C.Width ? C.Width : "absent");
  }
  List Negative;
  Negative.US(0x0028, 0x0106, 0xFF9C);  // unsigned: -100 reads as 65436
  Negative.D.ExtractAttributes();
  EXPECT_EQ(Negative.D.MinPixel, 65436);
}

TEST(Attributes, EmptyAndPaddedNumbersNeverFailTheLoad) {
  List L;
  // Empty or blank texts read as absent, so SeriesNumber stays 0 and the slope stays 1. " 12 " has
  // its spaces trimmed. "\\0.5" has an empty first value, so the spacing keeps its default.
  // Trailing NUL bytes after "7" are ignored, and "+5 " accepts the plus sign.
  L.Text(0x0020, 0x0011, "")
      .Text(0x0020, 0x0013, " 12 ")
      .Text(0x0018, 0x0050, "")
      .Text(0x0028, 0x1053, "  ")
      .Text(0x0028, 0x0030, "\\0.5")
      .Text(0x0018, 0x1050, "")
      .Text(0x0028, 0x0008, std::string("7\0\0", 3))
      .Text(0x300A, 0x00C8, "+5 ");
  L.D.ExtractAttributes();
  EXPECT_EQ(L.D.SeriesNumber, 0);
  EXPECT_EQ(L.D.ImageNumber, 12);
  EXPECT_EQ(L.D.SliceThickness, 0.0f);
  EXPECT_EQ(L.D.RescaleSlope, 1.0f);
  EXPECT_EQ(L.D.PixelSpacing, 1.0f);
  EXPECT_EQ(L.D.SpatialResolution, 0);
  EXPECT_EQ(L.D.NumberOfFrames, 7);
  EXPECT_EQ(L.D.ReferenceImageNumber, 5);
}

TEST(Attributes, SlopeAndSpacingOfZeroBecomeOne) {
  // Each text reads as zero: "-0" compares equal to 0, and 1e-50 is below the smallest float, so
  // it rounds to 0. Slope and spacing are then replaced by 1, while the intercept stays 0.
  for (const char* Zero : {"0", "-0", "1e-50", "0.0"}) {
    List L;
    L.Text(0x0028, 0x1053, Zero).Text(0x0028, 0x0030, Zero).Text(0x0028, 0x1052, Zero);
    L.D.ExtractAttributes();
    EXPECT_EQ(L.D.RescaleSlope, 1.0f) << Zero;
    EXPECT_EQ(L.D.PixelSpacing, 1.0f) << Zero;
    EXPECT_EQ(L.D.RescaleIntercept, 0.0f) << Zero;
  }
}

// A four-byte value is read as a signed 32-bit number in the file's byte order, so {0x10,0,0,0}
// gives 16 and four 0xFF bytes give -1. A value of any other length is parsed as text instead.
TEST(Attributes, RegionBoundsAreFourByteNumbersInTheFileByteOrder) {
  List L;
  L.Add(0x0018, 0x6018, {0x10, 0, 0, 0}).Add(0x0018, 0x601A, {0, 0, 0, 0});
  L.Add(0x0018, 0x601C, {0xFF, 0xFF, 0xFF, 0xFF}).Text(0x0018, 0x601E, "12");
  L.D.ExtractAttributes();
  EXPECT_EQ(L.D.RegionMinX0, 16);
  EXPECT_EQ(L.D.RegionMinY0, 0);
  EXPECT_EQ(L.D.RegionMaxX1, -1);
  EXPECT_EQ(L.D.RegionMaxY1, 12);  // not four bytes: read as text
  // Extracting again after changing only the syntax re-reads the same bytes, so 0x10 becomes the
  // most significant byte and gives 0x10000000.
  L.D.TransferSyntax = ExplicitVRBigEndian;
  L.D.ExtractAttributes();
  EXPECT_EQ(L.D.RegionMinX0, 0x10000000);
}

TEST(Attributes, TextsThatAreNoNumberRaiseTheirConversionError) {
  // Integer fields reject trailing letters, decimals, inner spaces and out-of-range values such as
  // "1e400" or 3e9 with the integer message. Float fields reject a decimal comma, and the message
  // keeps the raw text whole, so the embedded NUL stays in the 43-byte message. A float beyond the
  // float range, "1e39", gives "Floating point overflow" instead of the conversion message.
  struct Case {
    std::uint16_t Group, Element;
    std::string Value, Message;
  } Cases[] = {
      {0x0020, 0x0013, "abc", "'abc' is not a valid integer value"},
      {0x0020, 0x0013, "12x", "'12x' is not a valid integer value"},
      {0x0020, 0x0013, "1.5", "'1.5' is not a valid integer value"},
      {0x0020, 0x0013, " 1 2", "' 1 2' is not a valid integer value"},
      {0x0028, 0x1050, "1.2.3", "'1.2.3' is not a valid integer value"},
      {0x0028, 0x1050, "1A", "'1A' is not a valid integer value"},
      {0x0028, 0x1051, "$10", "'$10' is not a valid integer value"},
      {0x0028, 0x1050, "1e400", "'1e400' is not a valid integer value"},
      {0x0018, 0x1050, "3e9", "'3e9' is not a valid integer value"},
      {0x0020, 0x1041, "abc", "'abc' is not a valid floating point value"},
      {0x0020, 0x1041, "1,5", "'1,5' is not a valid floating point value"},
      {0x0020, 0x1041, std::string("1x\0 9", 5),
       std::string("'1x\0 9' is not a valid floating point value", 43)},
      {0x0018, 0x0088, "1e39", "Floating point overflow"},
  };
  for (const Case& C : Cases) {
    List L;
    L.Text(C.Group, C.Element, C.Value);
    EXPECT_EQ(ErrorOf(L.D), C.Message);
  }
}

// Extraction stops at the first conversion that throws. Rows and Columns, read before the bad
// window center, hold their new values, while the window center and every field after it,
// including PatientName, SliceThickness and PixelMatrix, keep the values they had before the call.
TEST(Attributes, AFailingStepLeavesItsFieldAndAllLaterOnes) {
  List L;
  L.D.WindowCenter = 11;
  L.D.PatientName = "old";
  L.D.SliceThickness = 9;
  L.D.PixelMatrix = {{1}};
  L.US(0x0028, 0x0010, 2).US(0x0028, 0x0011, 3).Text(0x0028, 0x1050, "forty");
  L.Text(0x0010, 0x0010, "new");
  EXPECT_EQ(ErrorOf(L.D), "'forty' is not a valid integer value");
  EXPECT_EQ(L.D.Rows, 2);
  EXPECT_EQ(L.D.Columns, 3);
  EXPECT_EQ(L.D.WindowCenter, 11);
  EXPECT_EQ(L.D.PatientName, "old");
  EXPECT_EQ(L.D.SliceThickness, 9);
  EXPECT_EQ(L.D.PixelMatrix.size(), 1u);
}

TEST(Attributes, PixelMatrixHoldsTheFirstBytesOfThePixelData) {
  std::vector<std::uint8_t> Pixels;
  for (int I = 1; I <= 12; ++I) Pixels.push_back(static_cast<std::uint8_t>(I));
  List L;
  // With 2 rows and 3 columns, the matrix takes the first 6 bytes in order, one byte per cell,
  // even though 16 bits are allocated per pixel.
  L.US(0x0028, 0x0010, 2).US(0x0028, 0x0011, 3).US(0x0028, 0x0100, 16).Add(0x7FE0, 0x0010, Pixels);
  L.D.ExtractAttributes();
  using M = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(L.D.PixelMatrix, (M{{1, 2, 3}, {4, 5, 6}}));
  // Equal data pointers show that PixelData refers to the pixel element's own buffer rather than
  // holding a copy.
  EXPECT_EQ(L.D.PixelData.data(), L.D.Elements.back().Value.data());

  List Short;  // missing bytes read as 0
  Short.US(0x0028, 0x0010, 2).US(0x0028, 0x0011, 3).Add(0x7FE0, 0x0010, {9, 8, 7, 6});
  Short.D.ExtractAttributes();
  EXPECT_EQ(Short.D.PixelMatrix, (M{{9, 8, 7}, {6, 0, 0}}));

  // With no pixel data, the matrix still has Rows × Columns cells, all 0.
  List None;
  None.US(0x0028, 0x0010, 2).US(0x0028, 0x0011, 2);
  None.D.ExtractAttributes();
  EXPECT_EQ(None.D.PixelMatrix, (M{{0, 0}, {0, 0}}));

  // Columns absent reads as 0, which gives Rows empty rows.
  List NoColumns;
  NoColumns.US(0x0028, 0x0010, 2).Add(0x7FE0, 0x0010, {1, 2});
  NoColumns.D.ExtractAttributes();
  EXPECT_EQ(NoColumns.D.PixelMatrix, (M{{}, {}}));
}

TEST(Attributes, HugePictureIsRefusedBeforeAnythingIsAllocated) {
  List L;
  L.D.PixelMatrix = {{7}};
  // 65535 × 65535 cells is refused with EOutOfMemory. PixelMatrix keeps its old {{7}}, while Rows,
  // set in an earlier step, already holds 65535.
  L.US(0x0028, 0x0010, 65535).US(0x0028, 0x0011, 65535).Add(0x7FE0, 0x0010, {1, 2});
  try {
    L.D.ExtractAttributes();
    FAIL() << "no error";
  } catch (const EOutOfMemory& E) {
    EXPECT_STREQ(E.what(), "Out of memory");
  }
  EXPECT_EQ(L.D.PixelMatrix, (std::vector<std::vector<std::uint8_t>>{{7}}));
  EXPECT_EQ(L.D.Rows, 65535);
}
