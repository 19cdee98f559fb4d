// Measuring: region statistics against regions worked out by hand (a signed CT region through
// its rescale, anisotropic spacing, regions partly or wholly off the picture, colour luma),
// lengths and angles with row and column spacing apart, the labels, and the editor: drawing,
// handles, keys, and measurements kept per image while the user steps away and back.
#include <gtest/gtest.h>

#include <cmath>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"
#include "viewer/Measurements.h"
#include "viewer/ViewerSession.h"

namespace {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A 4 x 4 CT of signed 16-bit samples, RescaleIntercept -1024, Pixel Spacing 0.5\0.25.
//   -2000 -1000    0 1000
//     100   200  300  400
//      -5     5  -15   15
//       7     7    7    7
const int CTSamples[16] = {-2000, -1000, 0, 1000, 100, 200, 300, 400, -5, 5, -15, 15, 7, 7, 7, 7};

std::string WriteCT(const std::string& Name) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.Explicit(0x0008, 0x0060, "CS", "CT");
  B.ExplicitUS(0x0028, 0x0002, 1).Explicit(0x0028, 0x0004, "CS", "MONOCHROME2 ");
  B.ExplicitUS(0x0028, 0x0010, 4).ExplicitUS(0x0028, 0x0011, 4);
  B.Explicit(0x0028, 0x0030, "DS", "0.5\\0.25");
  B.ExplicitUS(0x0028, 0x0100, 16).ExplicitUS(0x0028, 0x0101, 16);
  B.ExplicitUS(0x0028, 0x0102, 15).ExplicitUS(0x0028, 0x0103, 1);
  B.Explicit(0x0028, 0x1052, "DS", "-1024 ").Explicit(0x0028, 0x1053, "DS", "1 ");
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", 32);
  for (int S : CTSamples) B.U16(static_cast<std::uint16_t>(S));
  return B.WriteFile(Name);
}

TRowReader ReaderOf(TDICOMDecoder& D) {
  return [&D](std::int32_t Column, std::int32_t Row, std::int32_t Count, std::int32_t* Out) {
    return D.FrameValues(Column, Row, Count, Out);
  };
}

TCalibration Spacing(double Row, double Column) {
  TCalibration C;
  C.Source = TSpacingSource::PixelSpacing;
  C.RowSpacing = Row;
  C.ColumnSpacing = Column;
  return C;
}

TMeasurement Region(TMeasureKind Kind, TPicturePoint A, TPicturePoint B) {
  TMeasurement M;
  M.Kind = Kind;
  M.Points = {A, B};
  return M;
}

}  // namespace

TEST(Measure, SignedCTRegionsInHounsfieldUnits) {
  TDICOMDecoder D;
  D.Open(WriteCT(TestName() + ".dcm"));
  ASSERT_EQ(D.Decode(), dkPart10);
  const TCalibration C = D.FrameCalibration(0);
  ASSERT_EQ(C.Source, TSpacingSource::PixelSpacing);
  EXPECT_DOUBLE_EQ(C.RowSpacing, 0.5);
  EXPECT_DOUBLE_EQ(C.ColumnSpacing, 0.25);
  const TModalityRescale HU{1, -1024};
  struct Case {
    const char* Name;
    TMeasureKind Shape;
    TPicturePoint A, B;
    std::int64_t Count;
    double Mean, StdDev, Min, Max;
  } Cases[] = {
      // Centres of columns 1, 2 and rows 0, 1: -1000 0 200 300 stored; deviations from the
      // mean -875 125 325 425, squares adding up to 1067500.
      {"Rectangle",
       TMeasureKind::Rectangle,
       {3, 2},
       {1, 0},
       4,
       -1149,
       std::sqrt(1067500.0 / 3),
       -2024,
       -724},
      // The ellipse in the whole picture holds every centre but the four corners' (each
      // 1.125 from the centre in radii): 12 pixels adding up to 14.
      {"Ellipse",
       TMeasureKind::Ellipse,
       {0, 0},
       {4, 4},
       12,
       14.0 / 12 - 1024,
       std::sqrt((1000.0 * 1000 + 100 * 100 + 200 * 200 + 300 * 300 + 400 * 400 + 25 + 25 + 225 +
                  225 + 49 * 2 - 14.0 * 14 / 12) /
                 11),
       -2024,
       -624},
      // Partly off the picture: columns 0 and 1 of row 0 only.
      {"PartlyOutside",
       TMeasureKind::Rectangle,
       {-10, -10},
       {2, 1},
       2,
       -2524,
       std::sqrt(500.0 * 500 * 2),
       -3024,
       -2024},
      {"Outside", TMeasureKind::Ellipse, {5, 5}, {9, 9}, 0, 0, 0, 0, 0},
      // One pixel: no spread.
      {"OnePixel", TMeasureKind::Rectangle, {3.2, 3.2}, {3.8, 3.8}, 1, 7 - 1024, 0, -1017, -1017},
  };
  for (const Case& K : Cases) {
    const TRegionStats S = RegionStatistics(K.Shape, K.A, K.B, 4, 4, ReaderOf(D), HU, C);
    EXPECT_EQ(S.Count, K.Count) << K.Name;
    EXPECT_NEAR(S.Mean, K.Mean, 1e-9) << K.Name;
    EXPECT_NEAR(S.StdDev, K.StdDev, 1e-9) << K.Name;
    EXPECT_DOUBLE_EQ(S.Min, K.Min) << K.Name;
    EXPECT_DOUBLE_EQ(S.Max, K.Max) << K.Name;
    EXPECT_DOUBLE_EQ(S.Area, K.Count * 0.125) << K.Name;  // 0.5 mm x 0.25 mm a pixel
  }
}

TEST(Measure, TheSessionMeasuresTheShownFileEvenAfterAFailedLoad) {
  TViewerSession Session;
  const std::string CT = WriteCT(TestName() + ".dcm");
  ASSERT_EQ(Session.Load(CT).Outcome, TLoadOutcome::Loaded);
  auto Check = [&Session](const char* When) {
    const TRegionStats S =
        Session.RegionStats(0, TMeasureKind::Rectangle, {1, 0}, {3, 2});  // as above
    EXPECT_EQ(S.Count, 4) << When;
    EXPECT_DOUBLE_EQ(S.Mean, -1149) << When;
    EXPECT_DOUBLE_EQ(S.Area, 0.5) << When;
    EXPECT_DOUBLE_EQ(Session.Calibration(0).ColumnSpacing, 0.25) << When;
    EXPECT_FALSE(Session.ValuesAreLuma()) << When;
    EXPECT_TRUE(Session.Overlays(0).empty()) << When;
  };
  Check("loaded");
  EXPECT_EQ(Session.Load(TestName() + "_missing.dcm").Outcome, TLoadOutcome::Failed);
  Check("after a failed load");
  EXPECT_EQ(Session.RegionStats(1, TMeasureKind::Rectangle, {0, 0}, {4, 4}).Count, 0);
}

TEST(Measure, ANegativeSlopeSwapsTheExtremesAndMissingSamplesAreLeftOut) {
  // Row R, column C holds 10 R + C; the reader gives only the first two pixels of each row.
  const TRowReader Short = [](std::int32_t Column, std::int32_t Row, std::int32_t Count,
                              std::int32_t* Out) -> std::int64_t {
    std::int64_t N = 0;
    for (std::int32_t X = Column; X < Column + Count && X < 2; ++X) Out[N++] = 10 * Row + X;
    return N;
  };
  const TRegionStats S = RegionStatistics(TMeasureKind::Rectangle, {0, 0}, {3, 2}, 3, 2, Short,
                                          {-2, 5}, TCalibration());
  // Pixels 0 1 10 11: mean 5.5, modality -2 x 5.5 + 5.
  EXPECT_EQ(S.Count, 4);
  EXPECT_DOUBLE_EQ(S.Mean, -6);
  EXPECT_NEAR(S.StdDev, 2 * std::sqrt((5.5 * 5.5 * 2 + 4.5 * 4.5 * 2) / 3), 1e-12);
  EXPECT_DOUBLE_EQ(S.Min, -17);
  EXPECT_DOUBLE_EQ(S.Max, 5);
  EXPECT_DOUBLE_EQ(S.Area, 4);  // pixels without a calibration
}

TEST(Measure, ColourPicturesAreMeasuredByTheirLuma) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.ExplicitUS(0x0028, 0x0002, 3).Explicit(0x0028, 0x0004, "CS", "RGB ");
  B.ExplicitUS(0x0028, 0x0006, 0).ExplicitUS(0x0028, 0x0010, 1).ExplicitUS(0x0028, 0x0011, 2);
  B.ExplicitUS(0x0028, 0x0100, 8).ExplicitUS(0x0028, 0x0101, 8).ExplicitUS(0x0028, 0x0102, 7);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 6).Bytes({255, 0, 0, 0, 0, 255});
  TDICOMDecoder D;
  D.Open(B.WriteFile(TestName() + ".dcm"));
  ASSERT_EQ(D.Decode(), dkPart10);
  EXPECT_TRUE(D.FrameValuesAreLuma());
  std::int32_t Values[4] = {};
  ASSERT_EQ(D.FrameValues(0, 0, 4, Values), 2);
  EXPECT_EQ(Values[0], (19595 * 255 + 32768) >> 16);  // 76, as the display bytes hold it
  EXPECT_EQ(Values[1], (7471 * 255 + 32768) >> 16);   // 29
  EXPECT_EQ(D.FrameValues(2, 0, 1, Values), 0);
  EXPECT_EQ(D.FrameValues(0, 1, 1, Values), 0);
  TMeasurement M = Region(TMeasureKind::Rectangle, {0, 0}, {2, 1});
  M.Stats = RegionStatistics(M.Kind, M.Points[0], M.Points[1], 2, 1, ReaderOf(D), {},
                             D.FrameCalibration(0));
  M.StatsValid = true;
  EXPECT_EQ(MeasurementLabel(M, {D.FrameCalibration(0), "", true}),
            (std::vector<std::string>{"Mean 52.5  SD 33.2 (luma)", "Min 29  Max 76", "2 px"}));
}

TEST(Measure, LengthsAndAnglesTakeRowAndColumnSpacingApart) {
  const TCalibration Aniso = Spacing(0.5, 0.25), Pixels;
  EXPECT_DOUBLE_EQ(Distance({0, 0}, {3, 4}, Pixels), 5);
  EXPECT_DOUBLE_EQ(Distance({0, 0}, {3, 4}, Aniso), std::sqrt(0.75 * 0.75 + 2.0 * 2.0));
  EXPECT_DOUBLE_EQ(Distance({1, 1}, {1, 5}, Aniso), 2);  // down the picture: row spacing
  EXPECT_NEAR(AngleDegrees({4, 0}, {0, 0}, {2, 2}, Pixels), 45, 1e-12);
  // Rows 2 mm apart, columns 1 mm: the arms are (4, 0) and (2, 4) mm.
  EXPECT_NEAR(AngleDegrees({4, 0}, {0, 0}, {2, 2}, Spacing(2, 1)),
              std::atan2(16.0, 8.0) * 180 / std::acos(-1.0), 1e-12);
  EXPECT_NEAR(AngleDegrees({2, 0}, {0, 0}, {0, 2}, Aniso), 90, 1e-12);
  EXPECT_NEAR(AngleDegrees({1, 0}, {0, 0}, {-1, 0}, Pixels), 180, 1e-12);
  EXPECT_EQ(AngleDegrees({0, 0}, {0, 0}, {1, 1}, Pixels), 0);
}

TEST(Measure, LabelsSayTheUnitAndTheCalibration) {
  TMeasurement Line;
  Line.Kind = TMeasureKind::Length;
  Line.Points = {{0, 0}, {3, 4}};
  TCalibration Detector = Spacing(2, 2), Scanned = Spacing(1, 1), Bad, None;
  Detector.Source = TSpacingSource::ImagerPixelSpacing;
  Scanned.Source = TSpacingSource::NominalScannedPixelSpacing;
  Bad.Problem = "Pixel Spacing \"0\\0\" is not usable";
  None.Problem = "no pixel spacing";
  const std::pair<TCalibration, const char*> Cases[] = {
      {Spacing(0.5, 0.25), "2.1 mm"},        {Detector, "10.0 mm (at detector)"},
      {Scanned, "5.0 mm (nominal scanned)"}, {None, "5.0 px"},
      {Bad, "5.0 px (spacing not usable)"},
  };
  for (const auto& [C, Text] : Cases)
    EXPECT_EQ(MeasurementLabel(Line, {C, "HU", false}), std::vector<std::string>{Text});

  TMeasurement Angle;
  Angle.Kind = TMeasureKind::Angle;
  Angle.Points = {{4, 0}, {0, 0}, {0, 3}};
  EXPECT_EQ(MeasurementLabel(Angle, {None, "", false}), std::vector<std::string>{"90.0\u00B0"});

  TMeasurement Ellipse = Region(TMeasureKind::Ellipse, {0, 0}, {4, 4});
  EXPECT_TRUE(MeasurementLabel(Ellipse, {}).empty());  // no statistics yet
  Ellipse.Stats = {12, -1022.8333, 401.2, -2024, -624, 1.5};
  Ellipse.StatsValid = true;
  EXPECT_EQ(MeasurementLabel(Ellipse, {Spacing(0.5, 0.25), "HU", false}),
            (std::vector<std::string>{"Mean -1022.8  SD 401.2 HU", "Min -2024  Max -624",
                                      "12 px  1.50 mm\u00B2"}));
  EXPECT_EQ(ToolStatusText(TMeasureTool::Length, Spacing(0.5, 0.25)), "Length tool: mm");
  EXPECT_EQ(ToolStatusText(TMeasureTool::Ellipse, Detector), "Ellipse tool: mm (at detector)");
  EXPECT_EQ(ToolStatusText(TMeasureTool::Angle, Bad),
            "Angle tool: px (Pixel Spacing \"0\\0\" is not usable)");
  EXPECT_EQ(ToolStatusText(TMeasureTool::Rectangle, None), "Rectangle tool: px (no pixel spacing)");
  EXPECT_EQ(ToolStatusText(TMeasureTool::None, None), "");
  EXPECT_EQ(FixedText(-0.04, 1), "0.0");
  EXPECT_EQ(FixedText(2.25, 1), "2.2");  // to the nearest, ties to even
}

TEST(Measure, HandlesMoveAndResize) {
  TMeasurement R = Region(TMeasureKind::Rectangle, {1, 1}, {5, 3});
  EXPECT_EQ(Handles(R), (std::vector<TPicturePoint>{{1, 1}, {5, 1}, {5, 3}, {1, 3}}));
  EXPECT_EQ(HandleAt(R, {5.2, 0.9}, 0.5), 1);
  EXPECT_EQ(HandleAt(R, {3, 2}, 0.5), -1);
  // Dragging the top right corner keeps the bottom left one.
  EXPECT_EQ(MoveHandle(R, 1, {7, 0}), 2);
  EXPECT_EQ(R.Points, (std::vector<TPicturePoint>{{1, 3}, {7, 0}}));
  EXPECT_TRUE(TouchesOutline(R, {4, 0.1}, 0.25));
  EXPECT_FALSE(TouchesOutline(R, {4, 1.5}, 0.25));  // inside, away from the outline
  TMeasurement E = Region(TMeasureKind::Ellipse, {0, 0}, {4, 2});
  EXPECT_TRUE(TouchesOutline(E, {4.1, 1}, 0.25));
  EXPECT_TRUE(TouchesOutline(E, {2, -0.1}, 0.25));
  EXPECT_FALSE(TouchesOutline(E, {2, 1}, 0.25));
  Translate(E, 1, -1);
  EXPECT_EQ(E.Points, (std::vector<TPicturePoint>{{1, -1}, {5, 1}}));
}

TEST(Measure, MeasurementsBelongToTheirImageAndStayWhileSteppingAway) {
  TMeasurementStore Store;
  TMeasureEditor Ed(Store);
  const TImageKey A{"/s/a.dcm", 0}, AFrame1{"/s/a.dcm", 1}, B{"/s/b.dcm", 0};
  Ed.SetImage(A);
  Ed.ToggleTool(TMeasureTool::Length);
  EXPECT_EQ(ToolName(Ed.Tool()), "length");
  ASSERT_TRUE(Ed.Press({1, 1}, 0.5));
  ASSERT_NE(Ed.Draft(), nullptr);
  EXPECT_TRUE(Ed.Drag({4, 5}));
  EXPECT_TRUE(Ed.Release({4, 5}));
  ASSERT_EQ(Ed.Measurements().size(), 1u);
  EXPECT_EQ(Ed.Selected(), 0);

  // The next frame of the same file is another image; a drawing in progress there ends when
  // the user steps on.
  Ed.SetImage(AFrame1);
  EXPECT_TRUE(Ed.Measurements().empty());
  Ed.ToggleTool(TMeasureTool::Ellipse);
  Ed.Press({0, 0}, 0.5);
  Ed.Release({3, 3});
  Ed.Press({5, 5}, 0.5);
  Ed.Drag({8, 8});
  Ed.SetImage(B);
  EXPECT_EQ(Ed.Draft(), nullptr);
  EXPECT_TRUE(Ed.Measurements().empty());

  Ed.SetImage(A);
  ASSERT_EQ(Ed.Measurements().size(), 1u);
  EXPECT_EQ(Ed.Measurements()[0].Kind, TMeasureKind::Length);
  EXPECT_EQ(Ed.Selected(), -1);  // stepping away ends the selection
  EXPECT_EQ(Store.Of(AFrame1).size(), 1u);
  EXPECT_EQ(Store.Of(AFrame1)[0].Kind, TMeasureKind::Ellipse);
  EXPECT_EQ(Store.ImageCount(), 2u);
}

TEST(Measure, EditorDrawsAnglesMovesAndDeletes) {
  TMeasurementStore Store;
  TMeasureEditor Ed(Store);
  Ed.SetImage({"f", 0});
  // Without a tool a press away from any measurement is the picture's (panning).
  EXPECT_FALSE(Ed.Press({1, 1}, 0.5));

  Ed.ToggleTool(TMeasureTool::Angle);
  Ed.Press({4, 0}, 0.5);
  Ed.Release({0, 0});  // the first arm; the second follows the mouse
  ASSERT_NE(Ed.Draft(), nullptr);
  EXPECT_TRUE(Ed.Hover({0, 3}));
  EXPECT_EQ(Ed.Draft()->Points.size(), 3u);
  EXPECT_TRUE(Ed.Measurements().empty());
  Ed.Press({0, 3}, 0.5);
  Ed.Release({0, 4});
  ASSERT_EQ(Ed.Measurements().size(), 1u);
  EXPECT_EQ(Ed.Measurements()[0].Points, (std::vector<TPicturePoint>{{4, 0}, {0, 0}, {0, 4}}));

  // A click without a drag draws nothing.
  Ed.ToggleTool(TMeasureTool::Rectangle);
  Ed.Press({10, 10}, 0.5);
  Ed.Release({10.1, 10.1});
  EXPECT_EQ(Ed.Measurements().size(), 1u);
  Ed.Press({10, 10}, 0.5);
  Ed.Release({14, 12});
  ASSERT_EQ(Ed.Measurements().size(), 2u);
  EXPECT_EQ(Ed.Selected(), 1);

  // Whatever the tool, a handle is taken first: the angle's vertex moves.
  EXPECT_TRUE(Ed.Press({0.1, 0.1}, 0.5));
  EXPECT_EQ(Ed.Selected(), 0);
  Ed.Drag({1, 1});
  Ed.Release({1, 1});
  EXPECT_EQ(Ed.Measurements()[0].Points[1], (TPicturePoint{1, 1}));
  // The rectangle's outline moves it whole, its statistics to be made again.
  EXPECT_TRUE(Ed.Press({12, 10}, 0.5));
  EXPECT_EQ(Ed.Selected(), 1);
  Ed.Drag({12, 11});
  Ed.Release({12, 11});
  EXPECT_EQ(Ed.Measurements()[1].Points, (std::vector<TPicturePoint>{{10, 11}, {14, 13}}));
  EXPECT_FALSE(Ed.Measurements()[1].StatsValid);

  // Esc ends a drawing first, then the tool, then has nothing left to end.
  Ed.Press({20, 20}, 0.5);
  EXPECT_TRUE(Ed.Escape());
  EXPECT_EQ(Ed.Draft(), nullptr);
  EXPECT_EQ(Ed.Tool(), TMeasureTool::Rectangle);
  EXPECT_TRUE(Ed.Escape());
  EXPECT_EQ(Ed.Tool(), TMeasureTool::None);
  EXPECT_FALSE(Ed.Escape());
  // The key of the tool in force puts it away.
  Ed.ToggleTool(TMeasureTool::Length);
  Ed.ToggleTool(TMeasureTool::Length);
  EXPECT_EQ(Ed.Tool(), TMeasureTool::None);

  // A press away from every measurement ended the selection; the outline selects again.
  EXPECT_EQ(Ed.Selected(), -1);
  EXPECT_FALSE(Ed.DeleteSelected());
  EXPECT_TRUE(Ed.Press({12, 11}, 0.5));
  Ed.Release({12, 11});
  EXPECT_TRUE(Ed.DeleteSelected());
  ASSERT_EQ(Ed.Measurements().size(), 1u);
  EXPECT_EQ(Ed.Measurements()[0].Kind, TMeasureKind::Angle);
  EXPECT_FALSE(Ed.DeleteSelected());  // nothing selected now
  EXPECT_TRUE(Ed.DeleteAll());
  EXPECT_TRUE(Ed.Measurements().empty());
  EXPECT_FALSE(Ed.DeleteAll());
}
