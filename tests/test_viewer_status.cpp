// The status line's texts as plain functions: the pixel under the cursor, the window, the zoom.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "viewer/StatusText.h"

namespace {

// Count 1 marks a single grey value; only the first of the three Values counts.
TPixelValue Grey(std::int32_t V) {
  TPixelValue P;
  P.Count = 1;
  P.Values = {V, 0, 0};
  return P;
}

TPixelValue Colour(std::int32_t A, std::int32_t B, std::int32_t C, const char* Photometric) {
  TPixelValue P;
  P.Count = 3;
  P.Values = {A, B, C};
  P.Photometric = Photometric;
  return P;
}

// The defaults, slope 1, intercept 0 and no unit, give an unrescaled picture.
TPictureFacts Facts(TPictureKind Kind, bool Rescaled = false, double Slope = 1,
                    double Intercept = 0, const std::string& Unit = {}) {
  TPictureFacts F;
  F.Kind = Kind;
  F.Rescaled = Rescaled;
  F.Slope = Slope;
  F.Intercept = Intercept;
  F.Unit = Unit;
  return F;
}

}  // namespace

TEST(StatusText, PixelTextTellsPlaceStoredAndModalityValue) {
  // The drawn colour of the pixel; only the palette case puts it in the text.
  const std::uint8_t Drawn[3] = {10, 20, 30};
  const struct {
    TPixelValue Value;
    TPictureFacts Facts;
    std::string Expected;
  } Cases[] = {
      {Grey(128), Facts(TPictureKind::Grey), "Row 1, column 0: 128"},
      {Grey(-1), Facts(TPictureKind::Grey, true, 1, -1024, "HU"), "Row 1, column 0: -1 = -1025 HU"},
      {Grey(1200), Facts(TPictureKind::Grey, true, 0.5, 0, ""), "Row 1, column 0: 1200 = 600"},
      {Grey(3), Facts(TPictureKind::Palette), "Row 1, column 0: 3 = R 10, G 20, B 30"},
      {Colour(4, 5, 6, "RGB"), Facts(TPictureKind::Colour), "Row 1, column 0: R 4, G 5, B 6"},
      {Colour(4, 5, 6, "YBR_FULL_422"), Facts(TPictureKind::Colour),
       "Row 1, column 0: Y 4, Cb 5, Cr 6"},
      {TPixelValue{}, Facts(TPictureKind::Grey), "Row 1, column 0"},  // nothing could be read
  };
  // The first argument is the column and the second the row, giving "Row 1, column 0"; a rescaled
  // value is stored x slope + intercept, e.g. -1 x 1 - 1024 = -1025.
  for (const auto& C : Cases) EXPECT_EQ(PixelText(0, 1, C.Value, C.Facts, Drawn), C.Expected);
}

TEST(StatusText, WindowTextInModalityUnits) {
  // Centre is (Low + High) / 2 and width High - Low: 0..254 gives C 127 W 254.
  EXPECT_EQ(WindowText(Facts(TPictureKind::Grey), 0, 254, true), "C 127 W 254 (auto)");
  EXPECT_EQ(WindowText(Facts(TPictureKind::Grey), 100, 200, false), "C 150 W 100");
  // Stored 432 .. 632 of values = 2 x stored - 1024, and a falling slope widens alike.
  EXPECT_EQ(WindowText(Facts(TPictureKind::Grey, true, 2, -1024, "HU"), 432, 632, false),
            "C 40 W 400 HU");
  EXPECT_EQ(WindowText(Facts(TPictureKind::Grey, true, -2, 0, ""), 0, 3, true), "C -3 W 6 (auto)");
  EXPECT_EQ(WindowText(Facts(TPictureKind::Colour), 0, 255, true), "Colour: no window");
  EXPECT_EQ(WindowText(Facts(TPictureKind::Palette), 0, 255, true), "Colour: no window");
  EXPECT_EQ(WindowText(Facts(TPictureKind::Unsupported), 0, 255, true), "");
}

TEST(StatusText, ZoomTextRoundsHalvesUp) {
  const struct {
    double Zoom;
    bool Fitted;
    const char* Expected;
  } Cases[] = {
      {1, false, "Zoom 100%"},        {1.25 * 1.25, false, "Zoom 156%"},
      {0.5, true, "Zoom 50% (fit)"},  {0.125, false, "Zoom 13%"},  // 12.5
      {0.0625, false, "Zoom 6.3%"},   {0.08589934592, false, "Zoom 8.6%"},
      {1.0 / 64, false, "Zoom 1.6%"}, {64, false, "Zoom 6400%"},
      {0.0999, false, "Zoom 10.0%"},  // below 10 before rounding: one decimal
  };
  // The percentage is Zoom x 100 with halves rounded up, 12.5 to 13; under 10 it keeps one
  // decimal, 6.25 to 6.3, and 9.99 rounds to 10.0 but keeps its decimal.
  for (const auto& C : Cases) EXPECT_EQ(ZoomText(C.Zoom, C.Fitted), C.Expected) << C.Zoom;
}

TEST(StatusText, NoWindowNote) {
  EXPECT_EQ(NoWindowNote(TPictureKind::Colour), "A colour picture has no window");
  EXPECT_EQ(NoWindowNote(TPictureKind::Unsupported), "This picture takes no window");
}
