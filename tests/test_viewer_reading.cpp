// What reading a study needs apart from any window: the one mapping between picture and screen
// (orientation, zoom, pan), the orientation letters at the edges, the window kept in modality
// units across a series and the CT presets, the cine rate and clock, and the corner texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

#include "tests/ElementFixtures.h"
#include "viewer/Cine.h"
#include "viewer/CineFrames.h"
#include "viewer/CornerText.h"
#include "viewer/OrientationLetters.h"
#include "viewer/PictureTransform.h"
#include "viewer/ReadingWindow.h"
#include "viewer/ViewerSession.h"

namespace {

using namespace fixtures;

// The folder of sample files, set by the build.
const std::string DataFolder = DICOM_TEST_DATA;

// Waits for Ready, a few seconds at most (a worker thread's work, not a measure of its speed).
template <class F>
bool WaitFor(F&& Ready) {
  // Up to 1000 checks 5 ms apart, about five seconds, then one more after the last sleep so a
  // result that came during it still counts.
  for (int K = 0; K < 1000; ++K) {
    if (Ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Ready();
}

TOrientation Oriented(const std::string& Keys) {
  TOrientation O;
  // Each letter is one step, applied in order: R a clockwise quarter turn, r an anticlockwise one,
  // H a left-right flip, V a top-bottom flip; other characters are ignored.
  for (char K : Keys) {
    if (K == 'R') O.TurnClockwise();
    if (K == 'r') O.TurnAnticlockwise();
    if (K == 'H') O.FlipLeftRight();
    if (K == 'V') O.FlipTopBottom();
  }
  return O;
}

void ExpectPoint(TPicturePoint P, double X, double Y) {
  EXPECT_NEAR(P.X, X, 1e-9);
  EXPECT_NEAR(P.Y, Y, 1e-9);
}

}  // namespace

TEST(PictureTransform, TurnsAndFlipsFormTheEightOrientations) {
  // Each orientation reads back as clockwise quarter turns plus whether a flip applies, and is
  // transposed exactly when the turns are odd; V alone reads as two turns and a flip.
  struct Case {
    const char* Keys;
    int Quarters;
    bool Flipped;
  } Cases[] = {
      {"", 0, false},     {"R", 1, false},  {"RR", 2, false}, {"r", 3, false},
      {"RRRR", 0, false}, {"Rr", 0, false}, {"H", 0, true},   {"HH", 0, false},
      {"V", 2, true},     {"HV", 2, false}, {"RH", 3, true},  {"HR", 1, true},
  };
  // The twelve key strings reach all eight distinct pairs of turns and flip.
  std::set<std::pair<int, bool>> Seen;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Keys);
    const TOrientation O = Oriented(C.Keys);
    EXPECT_EQ(O.QuarterTurns(), C.Quarters);
    EXPECT_EQ(O.Flipped(), C.Flipped);
    EXPECT_EQ(O.Transposed(), C.Quarters % 2 == 1);
    Seen.insert({C.Quarters, C.Flipped});
  }
  EXPECT_EQ(Seen.size(), 8u);
  // The same orientation reached two ways is one.
  EXPECT_EQ(Oriented("RH"), Oriented("Hr"));
  EXPECT_EQ(Oriented("HV"), Oriented("RR"));
}

TEST(PictureTransform, MapsPicturePointsToTheScreenAndBack) {
  // A 4 x 2 picture at zoom 2, its shown top-left corner at (10, 20).
  struct Case {
    const char* Keys;
    double ShownWidth, ShownHeight;
    TPicturePoint FirstPixelCentre;  // pixel (0, 0) on the screen
  } Cases[] = {
      {"", 8, 4, {11, 21}},  {"R", 4, 8, {13, 21}}, {"RR", 8, 4, {17, 23}},
      {"r", 4, 8, {11, 27}}, {"H", 8, 4, {17, 21}}, {"V", 8, 4, {11, 23}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Keys);
    TPictureTransform T;
    T.Width = 4;
    T.Height = 2;
    T.Orientation = Oriented(C.Keys);
    T.Zoom = 2;
    T.Origin = {10, 20};
    EXPECT_EQ(T.ShownWidth(), C.ShownWidth);
    EXPECT_EQ(T.ShownHeight(), C.ShownHeight);
    // Unturned, pixel (0, 0)'s centre (0.5, 0.5) lands at (10 + 1, 20 + 1); turned clockwise it
    // moves to the top-right, x = 10 + 4 - 1 = 13; turned twice to the bottom-right, (17, 23).
    const TPicturePoint S = T.ToScreen({0.5, 0.5});
    ExpectPoint(S, C.FirstPixelCentre.X, C.FirstPixelCentre.Y);
    // Mapping back must return the same picture point, both at a pixel centre and at an arbitrary
    // fraction.
    ExpectPoint(T.ToPicture(S), 0.5, 0.5);
    ExpectPoint(T.ToPicture(T.ToScreen({3.25, 1.75})), 3.25, 1.75);
    int Column = -1, Row = -1;
    ASSERT_TRUE(T.PixelAt(S, Column, Row));
    EXPECT_EQ(Column, 0);
    EXPECT_EQ(Row, 0);
    // PixelAt refuses a point just left of the origin and one just past the shown width.
    EXPECT_FALSE(T.PixelAt({9.9, 20.1}, Column, Row));
    EXPECT_FALSE(T.PixelAt({10 + C.ShownWidth + 0.1, 21}, Column, Row));
  }
}

TEST(PictureTransform, ZoomsAroundAnAnchorAndFits) {
  TPictureTransform T;
  T.Width = 200;
  T.Height = 100;
  T.Origin = {12, 8};
  // ZoomAround has to keep the picture point under Anchor where it was, whatever the zoom before.
  const TPicturePoint Anchor{50, 40};
  const TPicturePoint Under = T.ToPicture(Anchor);
  T.ZoomAround(2.5, Anchor);
  ExpectPoint(T.ToPicture(Anchor), Under.X, Under.Y);
  EXPECT_EQ(T.Zoom, 2.5);

  // Fit uses the whole 400 x 400 with no margin: 200 x 100 at zoom 2 is 400 x 200, so the origin
  // moves down (400 - 200) / 2 = 100.
  T.Fit(400, 400);  // wider than high: the width decides, centred in height
  EXPECT_EQ(T.Zoom, 2);
  ExpectPoint(T.Origin, 0, 100);
  // Once turned, the same fit centres across instead, with origin x at 100.
  T.Orientation.TurnClockwise();  // 100 wide, 200 high now
  T.Fit(400, 400);
  EXPECT_EQ(T.Zoom, 2);
  ExpectPoint(T.Origin, 100, 0);
}

TEST(OrientationLetters, EdgesFollowTheAxesTurnsAndFlips) {
  // Row and column are direction cosines in the patient coordinates DICOM uses, +x toward the
  // patient's left, +y posterior and +z head, so an axial row along +x puts L on the right edge
  // and R on the left.
  const TPatientAxes Axial{{1, 0, 0}, {0, 1, 0}};
  const TPatientAxes Coronal{{1, 0, 0}, {0, 0, -1}};
  const TPatientAxes Sagittal{{0, 1, 0}, {0, 0, -1}};
  const double C = std::cos(std::numbers::pi / 6), S = std::sin(std::numbers::pi / 6);
  // Turned 30 degrees, the row points 0.866 toward left and 0.5 toward posterior, so the right
  // edge reads LP, larger component first, and the left edge RA.
  const TPatientAxes Oblique{{C, S, 0}, {0, 0, -1}};
  struct Case {
    const char* Name;
    TPatientAxes Axes;
    const char* Keys;
    TEdgeLetters Letters;  // left, right, top, bottom
  } Cases[] = {
      {"axial", Axial, "", {"R", "L", "A", "P"}},
      {"axial turned clockwise", Axial, "R", {"P", "A", "R", "L"}},
      {"axial flipped left-right", Axial, "H", {"L", "R", "A", "P"}},
      {"axial flipped top-bottom", Axial, "V", {"R", "L", "P", "A"}},
      {"axial turned twice", Axial, "RR", {"L", "R", "P", "A"}},
      {"coronal", Coronal, "", {"R", "L", "H", "F"}},
      {"sagittal", Sagittal, "", {"A", "P", "H", "F"}},
      {"oblique, 30 degrees", Oblique, "", {"RA", "LP", "H", "F"}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    EXPECT_EQ(EdgeLetters(K.Axes, Oriented(K.Keys)), K.Letters);
  }
  // Letters go by the size of each component, largest first, and small ones drop: 0.2 is left out
  // while 0.53 is kept; the null vector gives no letters.
  EXPECT_EQ(DirectionLetters(0.2, -0.3, 0.93), "HA");
  EXPECT_EQ(DirectionLetters(0.6, -0.6, 0.53), "LAH");
  EXPECT_EQ(DirectionLetters(0, 0, 0), "");
}

TEST(OrientationLetters, AxesComeFromTheCosinesOrThePatientOrientation) {
  struct Case {
    const char* Name;
    std::vector<TDICOMElement> Elements;
    bool Read;
    TPatientAxes Axes;
  } Cases[] = {
      {"cosines",
       {Element(0x0020, 0x0037, Text("0\\1\\0\\0\\0\\-2 "), "DS")},
       true,
       {{0, 1, 0}, {0, 0, -1}}},
      {"patient orientation",
       {Element(0x0020, 0x0020, Text("L\\F "), "CS")},
       true,
       {{1, 0, 0}, {0, 0, -1}}},
      {"cosines before the patient orientation",
       {Element(0x0020, 0x0020, Text("L\\F "), "CS"),
        Element(0x0020, 0x0037, Text("1\\0\\0\\0\\1\\0"), "DS")},
       true,
       {{1, 0, 0}, {0, 1, 0}}},
      {"five cosines", {Element(0x0020, 0x0037, Text("1\\0\\0\\0\\1"), "DS")}, false, {}},
      {"a null direction", {Element(0x0020, 0x0037, Text("0\\0\\0\\0\\1\\0"), "DS")}, false, {}},
      {"not numbers", {Element(0x0020, 0x0037, Text("a\\0\\0\\0\\1\\0"), "DS")}, false, {}},
      {"not letters", {Element(0x0020, 0x0020, Text("L\\X"), "CS")}, false, {}},
      {"none", {}, false, {}},
  };
  // Image orientation (0020,0037) wins over patient orientation (0020,0020); cosines are
  // normalised, so -2 reads as -1, and L\F gives a row toward left and a column toward feet; five
  // values, a zero direction, a non-number, an unknown letter or neither element make reading
  // fail.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDICOMDecoder D;
    for (const TDICOMElement& E : C.Elements) D.AddElement(E);
    TPatientAxes Axes;
    ASSERT_EQ(ReadPatientAxes(D, Axes), C.Read);
    if (!C.Read) continue;
    for (int K = 0; K < 3; ++K) {
      EXPECT_NEAR(Axes.Row[K], C.Axes.Row[K], 1e-12);
      EXPECT_NEAR(Axes.Column[K], C.Axes.Column[K], 1e-12);
    }
  }
}

TEST(ReadingWindow, AWindowKeepsItsModalityValuesAcrossRescales) {
  struct Case {
    std::int32_t Low, High;
    TRescale From;
    TModalityWindow Modality;
    TRescale To;
    std::int32_t ToLow, ToHigh;
  } Cases[] = {
      // The same rescale: the same stored window.
      {1004, 1104, {1, -1024}, {30, 100}, {1, -1024}, 1004, 1104},
      {432, 632, {2, -1024}, {40, 400}, {2, -1024}, 432, 632},
      {7, 13, {0.1, 0.3}, {1.3, 0.6}, {0.1, 0.3}, 7, 13},
      // Another intercept or slope: the same HU.
      {1004, 1104, {1, -1024}, {30, 100}, {1, -1000}, 980, 1080},
      {1004, 1104, {1, -1024}, {30, 100}, {0.5, -1024}, 2008, 2208},
      // A falling slope turns the stored window round.
      {-100, 100, {-1, 0}, {0, 200}, {1, 0}, -100, 100},
      // Ends between whole values widen outwards.
      {0, 10, {1, 0}, {5, 10}, {3, 0}, 0, 4},
  };
  for (const Case& C : Cases) {
    // A stored window goes to modality values through the rescale's slope and intercept: 1004 to
    // 1104 under slope 1, intercept -1024 is -20 to 80, centre 30, width 100; another rescale
    // turns it back into the stored values for the same range.
    const TModalityWindow M = ToModalityWindow(C.Low, C.High, C.From);
    EXPECT_NEAR(M.Center, C.Modality.Center, 1e-9);
    EXPECT_NEAR(M.Width, C.Modality.Width, 1e-9);
    std::int32_t Low = 0, High = 0;
    // Ends between whole values widen outwards: centre 5, width 10 under slope 3 is 0 to 3.33,
    // giving 0 to 4; a falling slope swaps which end is which.
    ToStoredWindow(M, C.To, Low, High);
    EXPECT_EQ(Low, C.ToLow) << C.Low << ".." << C.High;
    EXPECT_EQ(High, C.ToHigh) << C.Low << ".." << C.High;
  }
  // A zero width still gives a window one value wide, 0 to 1, and an enormous one stays ordered.
  std::int32_t Low = 5, High = 5;
  ToStoredWindow({0, 0}, {}, Low, High);  // never the automatic window's (0, 0)
  EXPECT_EQ(Low, 0);
  EXPECT_EQ(High, 1);
  ToStoredWindow({1e300, 1e300}, {}, Low, High);
  EXPECT_LT(Low, High);
}

TEST(ReadingWindow, CTPresetsAreOnTheKeysTwoToNine) {
  const std::span<const TWindowPreset> P = CTPresets();
  // Eight presets on keys 2 to 9 in order; CTPreset returns a pointer into the same table, and
  // null for keys outside it.
  ASSERT_EQ(P.size(), 8u);
  const char* Names[] = {"brain",       "subdural", "stroke", "lung",
                         "mediastinum", "abdomen",  "liver",  "bone"};
  for (std::size_t K = 0; K < P.size(); ++K) {
    EXPECT_EQ(P[K].Key, static_cast<int>('2' + K));
    EXPECT_STREQ(P[K].Name, Names[K]);
    EXPECT_GT(P[K].Width, 0);
    EXPECT_EQ(CTPreset(P[K].Key), &P[K]);
  }
  // Key 5 is the lung preset, centre -600 and width 1500.
  EXPECT_EQ(CTPreset('5')->Center, -600);
  EXPECT_EQ(CTPreset('5')->Width, 1500);
  EXPECT_EQ(CTPreset('1'), nullptr);
  EXPECT_EQ(CTPreset('0'), nullptr);
}

TEST(ReadingWindow, OnlyTheSameSeriesKeepsTheWindow) {
  TSeriesView V;
  // A view keeps a window only for the series last shown, matched by a non-empty UID; KeepWindow
  // stores a modality window, KeepAutomaticWindow clears it, and Forget clears it and the series.
  EXPECT_FALSE(V.Keeps(""));
  V.Show("1.2.3");
  EXPECT_TRUE(V.Keeps("1.2.3"));
  EXPECT_FALSE(V.Keeps("1.2.4"));
  EXPECT_FALSE(V.HasWindow());
  V.KeepWindow({40, 400});
  EXPECT_TRUE(V.HasWindow());
  EXPECT_EQ(V.Window(), (TModalityWindow{40, 400}));
  V.KeepAutomaticWindow();
  EXPECT_FALSE(V.HasWindow());
  V.KeepWindow({40, 400});
  V.Forget();
  EXPECT_FALSE(V.Keeps("1.2.3"));
  EXPECT_FALSE(V.HasWindow());
  V.Show("");
  EXPECT_FALSE(V.Keeps(""));  // files without a series UID are each alone
}

TEST(Cine, TheFileSaysItsRate) {
  struct Case {
    const char* Name;
    std::vector<TDICOMElement> Elements;
    double Rate;
    TCineRateSource Source;
  } Cases[] = {
      {"frame time",
       {Element(0x0018, 0x1063, Text("33.3333 "), "DS"), Element(0x0018, 0x0040, Text("25"), "IS")},
       30.00003,
       TCineRateSource::FrameTime},
      {"cine rate", {Element(0x0018, 0x0040, Text("25"), "IS")}, 25, TCineRateSource::CineRate},
      {"recommended",
       {Element(0x0008, 0x2144, Text("12"), "IS")},
       12,
       TCineRateSource::RecommendedRate},
      {"zero frame time passed over",
       {Element(0x0018, 0x1063, Text("0 "), "DS"), Element(0x0008, 0x2144, Text("12"), "IS")},
       12,
       TCineRateSource::RecommendedRate},
      {"not a number passed over",
       {Element(0x0018, 0x1063, Text("fast"), "DS"), Element(0x0018, 0x0040, Text("-5"), "IS")},
       DefaultCineRate,
       TCineRateSource::Default},
      {"faster than the player",
       {Element(0x0018, 0x1063, Text("1"), "DS")},
       120,
       TCineRateSource::FrameTime},
      {"slower than the player",
       {Element(0x0018, 0x0040, Text("0.1"), "IS")},
       1,
       TCineRateSource::CineRate},
      {"none", {}, DefaultCineRate, TCineRateSource::Default},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDICOMDecoder D;
    for (const TDICOMElement& E : C.Elements) D.AddElement(E);
    TCineRateSource Source;
    // The first usable source wins: frame time in milliseconds, then cine rate, then recommended
    // display rate, then DefaultCineRate; zero, non-numeric and negative values are passed over,
    // and the rate is kept within 1 to 120, so 33.3333 ms gives about 30.00003 and 1 ms gives 120.
    EXPECT_NEAR(FileCineRate(D, &Source), C.Rate, 1e-4);
    EXPECT_EQ(Source, C.Source);
  }
}

TEST(Cine, RatesStepUpAndDown) {
  struct Case {
    double Rate, Faster, Slower;
  } Cases[] = {{15, 20, 12},   {30.00003, 40, 30}, {1, 2, 1},
               {120, 120, 90}, {0.5, 1, 0.5},      {27, 30, 25}};
  // Faster gives the next step above, slower the next below: 30.00003 steps down to 30 and 27 sits
  // between 25 and 30, while 120 goes no faster and 1 and 0.5 go no slower.
  for (const Case& C : Cases) {
    EXPECT_EQ(FasterCineRate(C.Rate), C.Faster) << C.Rate;
    EXPECT_EQ(SlowerCineRate(C.Rate), C.Slower) << C.Rate;
  }
}

TEST(Cine, TheClockSaysWhichFrameIsDueAndCountsWhatWasShown) {
  TCineClock Clock;
  // Starts at time 100, 30 per second, 10 frames, from frame 3: the due tick counts whole periods
  // since the start, never negative, and shows frame (3 + tick) mod 10, so 7 / 30 s is tick 7,
  // frame 0, and 2.5 s is tick 75, frame 8.
  Clock.Start(100, 30, 10, 3);
  struct Due {
    double After;  // seconds after the start
    std::int64_t Tick;
    std::int32_t Frame;
  } Steps[] = {{0, 0, 3},        {-5, 0, 3},   {1.0 / 30, 1, 4}, {6.99 / 30, 6, 9},
               {7.0 / 30, 7, 0}, {1.0, 30, 3}, {2.5, 75, 8}};
  for (const Due& S : Steps) {
    EXPECT_EQ(Clock.DueTick(100 + S.After), S.Tick) << S.After;
    EXPECT_EQ(Clock.FrameOf(Clock.DueTick(100 + S.After)), S.Frame) << S.After;
  }
  // TimeOf goes the other way: tick 30 at 30 per second is one second after 100.
  EXPECT_NEAR(Clock.TimeOf(30), 101, 1e-12);
  // Shown ticks count once; ticks passed over are frames dropped.
  Clock.Shown(0);
  Clock.Shown(0);
  Clock.Shown(1);
  Clock.Shown(3);
  EXPECT_EQ(Clock.FramesShown(), 3);
  EXPECT_EQ(Clock.FramesDue(100 + 3.5 / 30), 4);
  EXPECT_EQ(Clock.LastShown(), 3);
  EXPECT_EQ(Clock.FramesSkipped(), 1);  // tick 2
  // A new rate goes on from the frame due now.
  Clock.SetRate(100 + 7.5 / 30, 15);
  EXPECT_EQ(Clock.Rate(), 15);
  EXPECT_EQ(Clock.FrameOf(Clock.DueTick(100 + 7.5 / 30)), 0);
  EXPECT_EQ(Clock.FrameOf(Clock.DueTick(100 + 7.5 / 30 + 1.0 / 15)), 1);
  EXPECT_EQ(Clock.FramesShown(), 0);
  // With no frames, nothing is due and the frame is 0.
  TCineClock Empty;
  Empty.Start(0, 30, 0, 0);
  EXPECT_EQ(Empty.FramesDue(10), 0);
  EXPECT_EQ(Empty.FrameOf(5), 0);
}

TEST(CornerText, CornersSayWhoWhereWhatAndHow) {
  TDICOMDecoder D;
  D.AddElement(Element(0x0008, 0x0020, Text("20240131"), "DA"));
  D.AddElement(Element(0x0008, 0x0080, Text("General Hospital "), "LO"));
  D.AddElement(Element(0x0008, 0x1030, Text("CT HEAD"), "LO"));
  D.AddElement(Element(0x0008, 0x103E, Text("AXIAL 5mm "), "LO"));
  D.AddElement(Element(0x0010, 0x0010, Text("Doe^Jane"), "PN"));
  D.AddElement(Element(0x0010, 0x0020, Text("ID42"), "LO"));
  D.AddElement(Element(0x0010, 0x0040, Text("F "), "CS"));
  D.AddElement(Element(0x0010, 0x1010, Text("045Y"), "AS"));
  D.AddElement(Element(0x0018, 0x0050, Text("5 "), "DS"));
  D.AddElement(Element(0x0020, 0x0011, Text("3 "), "IS"));
  D.AddElement(Element(0x0020, 0x1041, Text("-12.5049 "), "DS"));
  // Facts come once from the file; the state adds what the viewer knows: image and frame counts,
  // window, preset name and zoom.
  const TCornerFacts F = TCornerFacts::Of(D);
  TCornerState S;
  S.Image = 12;
  S.Images = 200;
  S.Frame = 2;
  S.Frames = 3;
  S.HasWindow = true;
  S.Center = 40;
  S.Width = 400;
  S.Unit = "HU";
  S.WindowName = "brain";
  S.Zoom = 1.5;
  const TCornerTexts T = CornerTexts(F, S);

  // Braces mark the parts taken from the file, so each expectation shows which text is the file's
  // and which the viewer's.
  auto Lines = [](const std::vector<TCornerLine>& Corner) {
    std::vector<std::string> Out;
    for (const TCornerLine& L : Corner) {
      std::string Text;
      for (const TCornerPart& P : L)
        Text += (P.FromFile ? "{" : "") + P.Text + (P.FromFile ? "}" : "");
      Out.push_back(Text);
    }
    return Out;
  };
  using V = std::vector<std::string>;
  // Trailing padding is trimmed, the DA date gains hyphens, and the slice location is rounded to
  // one decimal.
  EXPECT_EQ(Lines(T.TopLeft), (V{"{Doe^Jane}", "{ID42}", "{F} {045Y}"}));
  EXPECT_EQ(Lines(T.TopRight), (V{"{General Hospital}", "{2024-01-31}", "{CT HEAD}"}));
  EXPECT_EQ(Lines(T.BottomLeft),
            (V{"Se 3: {AXIAL 5mm}", "Im 12 / 200", "Frame 2 / 3", "Loc -12.5 mm  Thk 5 mm"}));
  // The unit counts as file text, while the window numbers are the viewer's own.
  EXPECT_EQ(Lines(T.BottomRight), (V{"C 40 W 400{ HU}", "brain", "Zoom 150%"}));

  // Nothing known: no lines but the zoom; no window for a picture that takes none.
  TCornerState Small;
  // With nothing known only the zoom line remains, 6.25% shown as 6.3%.
  Small.Zoom = 0.0625;
  const TCornerTexts Bare = CornerTexts(TCornerFacts(), Small);
  EXPECT_TRUE(Bare.TopLeft.empty() && Bare.TopRight.empty() && Bare.BottomLeft.empty());
  EXPECT_EQ(Lines(Bare.BottomRight), (V{"Zoom 6.3%"}));
  // A seven-character date comes back unchanged.
  EXPECT_EQ(DateText("2024013"), "2024013");
}

TEST(CineFrames, FramesAreDecodedAheadInPlayingOrderAndLoop) {
  const std::string Path = DataFolder + "/mr_64_10frames_explicit_le.dcm";
  TDICOMDecoder D;
  D.Open(Path);
  ASSERT_EQ(D.Decode(), dkPart10);
  // Reference pixels: the decoder set to a frame and drawn with the given window, where 0 and 0
  // ask for that frame's own automatic window.
  auto Expected = [&D](std::int32_t Frame, std::int32_t Low, std::int32_t High) {
    D.Frame = Frame;
    TBitmap B;
    D.DrawToGraphic(B, Low, High);
    return B.Bits();
  };
  TCineFrames Cine;
  // Ten frames from frame 3, no window set, at most four ticks ahead; a tick shows frame (3 +
  // tick) mod 10, so tick 7 is frame 0 and tick 12 frame 5.
  Cine.Start(Path, 10, 3, {}, 4);
  TCineFrames::TFrame F;
  struct Want {
    std::int64_t Tick;
    std::int32_t Frame;
  } Wants[] = {{0, 3}, {1, 4}, {5, 8}, {7, 0}, {12, 5}};  // 5 and 12: the player is behind
  for (const Want& W : Wants) {
    SCOPED_TRACE(W.Tick);
    // Take succeeds once the worker has decoded that tick; the ticks passed over need never be
    // asked for.
    ASSERT_TRUE(WaitFor([&] { return Cine.Take(W.Tick, F); })) << Cine.Error();
    EXPECT_EQ(F.Tick, W.Tick);
    EXPECT_EQ(F.Frame, W.Frame);
    EXPECT_EQ(F.Picture->Bits(), Expected(W.Frame, 0, 0));  // each frame's own window
  }
  // The worker stays at most four ticks ahead of the last taken, then waits.
  ASSERT_TRUE(WaitFor([&] { return Cine.Take(15, F); }));
  // Decoded() unchanged over 20 ms means the worker has stopped; having taken tick 15, it must
  // then be at most 19.
  ASSERT_TRUE(WaitFor([&] {
    const std::int64_t Before = Cine.Decoded();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Cine.Decoded() == Before;
  }));
  EXPECT_LE(Cine.Decoded(), 19);
  // A window chosen by hand, from another first frame.
  Cine.Start(Path, 10, 9, {.Low = 100, .High = 300, .Rendering = {}});
  ASSERT_TRUE(WaitFor([&] { return Cine.Take(1, F); }));
  EXPECT_EQ(F.Frame, 0);
  EXPECT_EQ(F.Picture->Bits(), Expected(0, 100, 300));
  EXPECT_TRUE(Cine.Error().empty());
}

TEST(CineFrames, AFileThatCannotBeReadStopsWithItsError) {
  TCineFrames Cine;
  // An unreadable file ends the worker with an error naming the file; Take then fails, and Stop
  // clears the error.
  Cine.Start(DataFolder + "/missing.dcm", 3, 0, {});
  ASSERT_TRUE(WaitFor([&] { return !Cine.Error().empty(); }));
  EXPECT_NE(Cine.Error().find("missing.dcm"), std::string::npos) << Cine.Error();
  TCineFrames::TFrame F;
  EXPECT_FALSE(Cine.Take(0, F));
  Cine.Stop();
  EXPECT_TRUE(Cine.Error().empty());
}

// The session takes each file's reading facts with it and draws through a grey rendering until a
// window of stored values replaces it.
TEST(ReadingSession, FactsTravelWithTheFileAndRenderingsAreDrawn) {
  TViewerSession S;
  // The CT file carries two VOI tables; the session records its modality, series and rate source,
  // and holds no rendering until one is asked for.
  ASSERT_EQ(S.Load(DataFolder + "/voi/ct_voi_lut.dcm").Outcome, TLoadOutcome::Loaded);
  const TReadingFacts& R = S.Reading();
  EXPECT_EQ(R.Modality, "CT");
  EXPECT_EQ(R.SeriesUID, "1.2.826.0.1.3680043.2.1143.20");
  EXPECT_EQ(R.CineSource, TCineRateSource::Default);
  ASSERT_EQ(R.Grey.LUTs.size(), 2u);
  EXPECT_EQ(S.Rendering(), nullptr);

  // Drawing with the first table's rendering must equal what DrawVOIToGraphic gives from a fresh
  // decoder.
  const TGreyRendering Rendering = R.Grey.Rendering(R.Grey.LUTs[0]);
  const TLoadResult Drawn = S.Redraw(Rendering);
  ASSERT_EQ(Drawn.Outcome, TLoadOutcome::Loaded);
  ASSERT_NE(S.Rendering(), nullptr);
  TDICOMDecoder D;
  D.Open(DataFolder + "/voi/ct_voi_lut.dcm");
  ASSERT_EQ(D.Decode(), dkPart10);
  TBitmap Expected;
  D.DrawVOIToGraphic(Expected, Rendering);
  EXPECT_EQ(Drawn.Picture->Bits(), Expected.Bits());
  // A table has no window of its own: Low and High hold the frame's range.
  EXPECT_EQ(S.Low(), 0);
  EXPECT_EQ(S.High(), 4095);

  // Redraw(0, 0) returns to the automatic window and drops the rendering.
  ASSERT_EQ(S.Redraw(0, 0).Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(S.Rendering(), nullptr);

  TViewerSession Other;
  ASSERT_EQ(Other.Load(DataFolder + "/mr_64_10frames_explicit_le.dcm").Outcome,
            TLoadOutcome::Loaded);
  // Swap exchanges the reading facts as well: the MR file has no tables.
  S.Swap(Other);
  EXPECT_EQ(S.Reading().Grey.LUTs.size(), 0u);
  EXPECT_EQ(Other.Reading().Grey.LUTs.size(), 2u);
}
