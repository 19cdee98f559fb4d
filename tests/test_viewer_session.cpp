// The viewer's session without any window: each way a load ends, what a failure leaves, the
// decoder's notice as text, a redraw with an explicit window, and pictures handed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "viewer/ViewerSession.h"

namespace {

// A Part 10 file in explicit VR little endian: the meta group, then what Attributes writes,
// then a Rows x Columns picture of 8-bit Samples.
ByteBuilder PictureFile(std::uint16_t Rows, std::uint16_t Columns,
                        const std::vector<std::uint8_t>& Samples,
                        const std::function<void(ByteBuilder&)>& Attributes = {}) {
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  if (Attributes) Attributes(B);
  B.ExplicitUS(0x0028, 0x0010, Rows).ExplicitUS(0x0028, 0x0011, Columns);
  B.ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", static_cast<std::uint32_t>(Samples.size())).Bytes(Samples);
  return B;
}

ByteBuilder ImageFile(const std::function<void(ByteBuilder&)>& Attributes = {}) {
  return PictureFile(2, 2, {0, 64, 128, 255}, Attributes);
}

// The grey of each pixel (the bitmap's rows hold three equal bytes a pixel).
std::vector<int> Greys(const TBitmap& Bitmap) {
  std::vector<int> G;
  for (std::size_t I = 0; I < Bitmap.Bits().size(); I += 3) G.push_back(Bitmap.Bits()[I]);
  return G;
}

// Everything the session shows.
struct TShown {
  const TBitmap* Picture;
  std::vector<std::uint8_t> Bits;
  std::string FileName;
  std::int32_t Frame, Low, High;
  std::vector<std::string> Lines;
  bool operator==(const TShown&) const = default;
};

TShown Shown(const TViewerSession& S) {
  TShown Result{S.Picture().get(), {}, S.FileName(), S.Frame(), S.Low(), S.High(), {}};
  if (S.Picture()) Result.Bits = S.Picture()->Bits();
  for (const TDICOMElement& E : S.Elements()) Result.Lines.push_back(S.Decoder().ElementToText(E));
  return Result;
}

struct TOutcomeCase {
  const char* Name;
  std::function<std::string()> Path;  // writes the file, returns its path
  TLoadOutcome Outcome;
  std::string Message;  // for a missing file, how it starts
};

class SessionOutcomeTest : public testing::TestWithParam<TOutcomeCase> {};

TEST_P(SessionOutcomeTest, EndsAsExpectedAndOnlyALoadedFileChangesWhatIsShown) {
  TViewerSession Session;
  const TLoadResult First = Session.Load(ImageFile([](ByteBuilder& B) {
                                           B.Explicit(0x0010, 0x0020, "LO", "FIRST1");
                                         }).WriteFile("session_first.dcm"));
  ASSERT_EQ(First.Outcome, TLoadOutcome::Loaded);
  const TShown Before = Shown(Session);

  const TLoadResult R = Session.Load(GetParam().Path());

  EXPECT_EQ(R.Outcome, GetParam().Outcome);
  EXPECT_EQ(R.Message.substr(0, GetParam().Message.size()), GetParam().Message);
  if (R.Outcome == TLoadOutcome::Notice)
    EXPECT_EQ(R.Notices, std::vector<std::string>{R.Message});
  else
    EXPECT_TRUE(R.Notices.empty());
  if (R.Outcome == TLoadOutcome::Loaded) {
    ASSERT_TRUE(R.Picture);
    EXPECT_EQ(R.Picture, Session.Picture());
    EXPECT_NE(Shown(Session).Lines, Before.Lines);
  } else {
    EXPECT_FALSE(R.Picture);
    EXPECT_EQ(Shown(Session), Before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SessionOutcomeTest,
    testing::Values(
        TOutcomeCase{"Loaded", [] { return ImageFile().WriteFile("session_loaded.dcm"); },
                     TLoadOutcome::Loaded, ""},
        TOutcomeCase{"NotDICOM",
                     [] { return ByteBuilder().Text(std::string(200, 'x')).WriteFile("s.txt"); },
                     TLoadOutcome::NotDICOM, ""},
        TOutcomeCase{"UnsupportedTransferSyntax",
                     [] {
                       ByteBuilder B;
                       B.Preamble().Meta("1.2.840.10008.1.2.4.50");
                       B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2);
                       return B.WriteFile("session_jpeg.dcm");
                     },
                     TLoadOutcome::Notice,
                     "I can NOT read  Transfersytanx: 1.2.840.10008.1.2.4.50"},
        TOutcomeCase{"ShortFile",
                     [] { return ByteBuilder().Text("short").WriteFile("session_short.dcm"); },
                     TLoadOutcome::Failed, "Stream read error"},
        TOutcomeCase{"BadNumberWithAZeroByte",
                     [] {
                       return ImageFile([](ByteBuilder& B) {
                                B.Explicit(0x0020, 0x0011, "IS", std::string("a\0b", 3));
                              })
                           .WriteFile("session_bad_number.dcm");
                     },
                     TLoadOutcome::Failed, std::string("'a\0b' is not a valid integer value", 34)},
        TOutcomeCase{"PictureOverTheSizeLimit",
                     [] {
                       ByteBuilder B;
                       B.Preamble().Meta("1.2.840.10008.1.2.1");
                       B.ExplicitUS(0x0028, 0x0010, 65535).ExplicitUS(0x0028, 0x0011, 65535);
                       B.ExplicitUS(0x0028, 0x0100, 8);
                       B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 64, 128, 255});
                       return B.WriteFile("session_too_large.dcm");
                     },
                     TLoadOutcome::Failed, "Out of memory"},
        // Within the decoder's own limits, but over what the window lets one picture take.
        TOutcomeCase{"SmallFileDeclaringAHugePicture",
                     [] {
                       ByteBuilder B;
                       B.Preamble().Meta("1.2.840.10008.1.2.1");
                       B.ExplicitUS(0x0028, 0x0010, 12000).ExplicitUS(0x0028, 0x0011, 12000);
                       B.ExplicitUS(0x0028, 0x0100, 8);
                       B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 64, 128, 255});
                       return B.WriteFile("session_huge.dcm");
                     },
                     TLoadOutcome::Failed, "Out of memory"},
        TOutcomeCase{"MissingFile", [] { return std::string("/no such dir/missing.dcm"); },
                     TLoadOutcome::Failed, "Cannot open file \"/no such dir/missing.dcm\". "}),
    [](const testing::TestParamInfo<TOutcomeCase>& Info) { return std::string(Info.param.Name); });

TEST(ViewerSession, RedrawsWithAnExplicitWindowIntoANewPicture) {
  TViewerSession Session;
  const TLoadResult Loaded = Session.Load(ImageFile().WriteFile("session_redraw.dcm"));
  ASSERT_EQ(Loaded.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.Low(), 0);
  EXPECT_EQ(Session.High(), 255);

  const TLoadResult R = Session.Redraw(64, 128);

  ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Greys(*R.Picture), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(Greys(*Loaded.Picture), (std::vector<int>{0, 64, 128, 255}));  // held: untouched
  EXPECT_EQ(Session.Picture(), R.Picture);
  EXPECT_EQ(Session.Low(), 64);
  EXPECT_EQ(Session.High(), 128);
}

TEST(ViewerSession, RedrawAfterAFailedLoadDrawsTheShownFile) {
  TViewerSession Session;
  ASSERT_EQ(Session.Load(ImageFile().WriteFile("session_shown.dcm")).Outcome, TLoadOutcome::Loaded);
  const std::string Failing = PictureFile(1, 3, {1, 2, 3}, [](ByteBuilder& B) {
                                B.Explicit(0x0020, 0x0011, "IS", "x");
                              }).WriteFile("session_failing.dcm");
  ASSERT_EQ(Session.Load(Failing).Outcome, TLoadOutcome::Failed);

  const TLoadResult R = Session.Redraw(0, 0);

  ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(R.Picture->Width(), 2);
  EXPECT_EQ(Greys(*R.Picture), (std::vector<int>{0, 64, 128, 255}));
  EXPECT_EQ(Session.Decoder().ElementCount(), static_cast<int>(Session.Elements().size()));
}

TEST(ViewerSession, RedrawWithoutAFileDrawsNothing) {
  TViewerSession Session;
  const TLoadResult R = Session.Redraw(0, 10);
  EXPECT_EQ(R.Outcome, TLoadOutcome::Failed);
  EXPECT_FALSE(Session.HasFile());
}

// A picture someone holds (as the screen holds the one it shows) keeps its bytes through any
// number of loads; one no one holds any longer is drawn over in place by a later load.
TEST(ViewerSession, NeverDrawsOverAHeldPictureAndReusesAReleasedOne) {
  TViewerSession Session;
  auto Load = [&](std::uint8_t First) {
    const TLoadResult R =
        Session.Load(PictureFile(2, 2, {First, 64, 128, 255}).WriteFile("session_run.dcm"));
    EXPECT_EQ(R.Outcome, TLoadOutcome::Loaded);
    return R.Picture;
  };
  const std::shared_ptr<const TBitmap> Held = Load(0);
  const std::vector<std::uint8_t> HeldBits = Held->Bits();
  const TBitmap* Released = Load(10).get();
  std::set<const TBitmap*> Drawn;  // every bitmap a later load drew into
  for (std::uint8_t First = 20; First <= 60; First += 10) {
    const std::shared_ptr<const TBitmap> Next = Load(First);
    Drawn.insert(Next.get());
    EXPECT_NE(Next.get(), Held.get());
    EXPECT_EQ(Greys(*Next)[1], (64 - First) * 255 / (255 - First));
  }
  EXPECT_EQ(Held->Bits(), HeldBits);
  // Once released, the two latest bitmaps take turns: no third is made.
  EXPECT_EQ(Drawn.size(), 2u);
  EXPECT_TRUE(Drawn.count(Released));
}

}  // namespace
