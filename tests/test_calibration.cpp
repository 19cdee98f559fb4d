// A frame's pixel spacing: the sources in their order, the frame's own functional groups, and
// values that cannot be used leaving measurements in pixels, saying why.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

// Gives the running gtest name, used to name the file each test writes so tests do not share
// files.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Appends a space to odd-length text, because DICOM element values must have even length.
std::string Padded(std::string Text) {
  if (Text.size() % 2) Text += ' ';
  return Text;
}

// A Pixel Measures item holding Spacing, as the value of a functional groups item.
ByteBuilder MeasuresGroup(const std::string& Spacing) {
  // Builds a (0028,9110) sequence of undefined length holding one undefined-length item with a
  // (0028,0030) DS, closed by item and sequence delimiters. The caller wraps the result in an item
  // of defined length.
  ByteBuilder B;
  B.ExplicitHeader(0x0028, 0x9110, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF);
  B.Explicit(0x0028, 0x0030, "DS", Padded(Spacing)).ItemEnd().SequenceEnd();
  return B;
}

}  // namespace

TEST(Calibration, TheFirstSourceGivenDecides) {
  // Pixel Spacing wins over the detector's value, and the first source present decides even when
  // it is unusable; a bad one is reported, not replaced. A usable value holds exactly two positive
  // finite numbers, with padding trimmed. Otherwise Source is None, both spacings are 1, and
  // Problem names the attribute and quotes its raw text.
  struct Case {
    const char* Name;
    std::vector<std::pair<std::uint32_t, std::string>> Elements;  // tag, DS text
    TSpacingSource Source;
    double Row, Column;
    const char* Problem;
  } Cases[] = {
      // Text that is not a number, or beyond the double range, in (0028,0030) stops the load
      // itself (the attribute is read as a number): those cases are shown in the other sources.
      {"Anisotropic", {{0x00280030, "0.5\\0.25"}}, TSpacingSource::PixelSpacing, 0.5, 0.25, ""},
      {"Padded", {{0x00280030, " 0.7\\0.7 "}}, TSpacingSource::PixelSpacing, 0.7, 0.7, ""},
      {"Detector",
       {{0x00181164, "0.14\\0.15"}},
       TSpacingSource::ImagerPixelSpacing,
       0.14,
       0.15,
       ""},
      {"Scanned",
       {{0x00182010, "0.2\\0.2"}},
       TSpacingSource::NominalScannedPixelSpacing,
       0.2,
       0.2,
       ""},
      {"PatientBeforeDetector",
       {{0x00181164, "0.2\\0.2"}, {0x00280030, "0.1\\0.1"}},
       TSpacingSource::PixelSpacing,
       0.1,
       0.1,
       ""},
      {"None", {}, TSpacingSource::None, 1, 1, "no pixel spacing"},
      {"Zero",
       {{0x00280030, "0\\0"}},
       TSpacingSource::None,
       1,
       1,
       "Pixel Spacing \"0\\0\" is not usable"},
      {"Negative",
       {{0x00280030, "-0.5\\0.5"}},
       TSpacingSource::None,
       1,
       1,
       "Pixel Spacing \"-0.5\\0.5\" is not usable"},
      {"NotANumber",
       {{0x00181164, "abc\\0.5"}},
       TSpacingSource::None,
       1,
       1,
       "Imager Pixel Spacing \"abc\\0.5\" is not usable"},
      {"OneValue",
       {{0x00280030, "0.5"}},
       TSpacingSource::None,
       1,
       1,
       "Pixel Spacing \"0.5\" is not usable"},
      {"ThreeValues",
       {{0x00280030, "1\\1\\1"}},
       TSpacingSource::None,
       1,
       1,
       "Pixel Spacing \"1\\1\\1\" is not usable"},
      {"Huge",
       {{0x00182010, "1e400\\1"}},
       TSpacingSource::None,
       1,
       1,
       "Nominal Scanned Pixel Spacing \"1e400\\1\" is not usable"},
      {"Empty", {{0x00280030, ""}}, TSpacingSource::None, 1, 1, "Pixel Spacing \"\" is not usable"},
      // A bad Pixel Spacing is not replaced by the detector's.
      {"BadPatientGoodDetector",
       {{0x00181164, "0.2\\0.2"}, {0x00280030, "0\\0"}},
       TSpacingSource::None,
       1,
       1,
       "Pixel Spacing \"0\\0\" is not usable"},
  };
  for (const Case& C : Cases) {
    ByteBuilder B;
    // Each case is written as a Part 10 file in explicit VR little-endian holding only its DS
    // elements, then decoded from disk so the spacing is read as the parser sees it.
    B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
    for (const auto& [Tag, Text] : C.Elements)
      B.Explicit(static_cast<std::uint16_t>(Tag >> 16), static_cast<std::uint16_t>(Tag), "DS",
                 Padded(Text));
    TDICOMDecoder D;
    D.Open(B.WriteFile(std::string(C.Name) + ".dcm"));
    ASSERT_EQ(D.Decode(), dkPart10) << C.Name;
    const TCalibration Got = D.FrameCalibration(0);
    EXPECT_EQ(Got.Source, C.Source) << C.Name;
    EXPECT_DOUBLE_EQ(Got.RowSpacing, C.Row) << C.Name;
    EXPECT_DOUBLE_EQ(Got.ColumnSpacing, C.Column) << C.Name;
    EXPECT_EQ(Got.Problem, C.Problem) << C.Name;
    // Calibrated() must agree with Source being something other than None. FunctionalGroups stays
    // false because these files have no functional groups.
    EXPECT_EQ(Got.Calibrated(), C.Source != TSpacingSource::None) << C.Name;
    EXPECT_FALSE(Got.FunctionalGroups) << C.Name;
  }
}

TEST(Calibration, EachFrameTakesItsOwnPixelMeasures) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.Explicit(0x0028, 0x0030, "DS", "9\\9 ");  // outside the groups: the groups win
  const ByteBuilder Shared = MeasuresGroup("1\\1");
  // The shared groups sequence holds a single item of defined length that wraps the Pixel Measures
  // bytes.
  B.ExplicitHeader(0x5200, 0x9229, "SQ", 0xFFFFFFFF)
      .Item(static_cast<std::uint32_t>(Shared.Size()))
      .Bytes(Shared.Data())
      .SequenceEnd();
  const ByteBuilder Frame0 = MeasuresGroup("0.5\\0.6");
  ByteBuilder Frame1;  // no Pixel Measures of its own: the shared ones
  Frame1.Explicit(0x0020, 0x9111, "SQ", "");
  const ByteBuilder Frame2 = MeasuresGroup("0\\0");
  B.ExplicitHeader(0x5200, 0x9230, "SQ", 0xFFFFFFFF);
  for (const ByteBuilder* Item :
       std::initializer_list<const ByteBuilder*>{&Frame0, &Frame1, &Frame2})
    B.Item(static_cast<std::uint32_t>(Item->Size())).Bytes(Item->Data());
  B.SequenceEnd();
  TDICOMDecoder D;
  D.Open(B.WriteFile(TestName() + ".dcm"));
  ASSERT_EQ(D.Decode(), dkPart10);

  // Frame 0 uses its own 0.5/0.6. Frame 1 has only an empty (0020,9111), so it takes the shared
  // 1\1. Frame 2's own 0\0 is unusable and gives None rather than the shared value. Frames beyond
  // the items, such as 7 and -1, take the shared values. The top-level 9\9 is never used, and
  // FunctionalGroups is true for every frame.
  struct {
    int Frame;
    TSpacingSource Source;
    double Row, Column;
  } Expected[] = {{0, TSpacingSource::PixelSpacing, 0.5, 0.6},
                  {1, TSpacingSource::PixelSpacing, 1, 1},
                  {2, TSpacingSource::None, 1, 1},
                  {7, TSpacingSource::PixelSpacing, 1, 1},
                  {-1, TSpacingSource::PixelSpacing, 1, 1}};
  for (const auto& E : Expected) {
    const TCalibration C = D.FrameCalibration(E.Frame);
    EXPECT_EQ(C.Source, E.Source) << E.Frame;
    EXPECT_DOUBLE_EQ(C.RowSpacing, E.Row) << E.Frame;
    EXPECT_DOUBLE_EQ(C.ColumnSpacing, E.Column) << E.Frame;
    EXPECT_TRUE(C.FunctionalGroups) << E.Frame;
  }
  // The problem names Pixel Spacing and quotes frame 2's raw text, confirming the unusable
  // per-frame value is reported rather than replaced by the shared one.
  EXPECT_EQ(D.FrameCalibration(2).Problem, "Pixel Spacing \"0\\0\" is not usable");
}
