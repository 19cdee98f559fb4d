// The viewer's session without any window: each way a load ends, what a failure leaves, the
// decoder's notice as text, a redraw with an explicit window, pictures handed out, and the
// frames of a multi-frame file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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
  // The elements Attributes writes land after the meta group and before Rows and Columns; Bits
  // Allocated is always 8, so the pixel data's explicit OB length is simply the number of samples,
  // whatever Rows x Columns declares.
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  if (Attributes) Attributes(B);
  B.ExplicitUS(0x0028, 0x0010, Rows).ExplicitUS(0x0028, 0x0011, Columns);
  B.ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", static_cast<std::uint32_t>(Samples.size())).Bytes(Samples);
  return B;
}

ByteBuilder ImageFile(const std::function<void(ByteBuilder&)>& Attributes = {}) {
  // Four samples spanning the whole 8-bit range, so the automatic window a load picks here is Low
  // 0, High 255, and the drawn greys equal the samples.
  return PictureFile(2, 2, {0, 64, 128, 255}, Attributes);
}

// Three 2 x 2 frames, each with its own range.
ByteBuilder ThreeFrames() {
  // Twelve samples read as three frames of four, in order: frame 0 is 0..255, frame 1 is 10..30
  // and frame 2 is 50..100, so each frame gets a different automatic window. The IS value "3 "
  // carries a padding space to keep its length even.
  return PictureFile(2, 2, {0, 64, 128, 255, 10, 20, 30, 10, 100, 50, 100, 75},
                     [](ByteBuilder& B) { B.Explicit(0x0028, 0x0008, "IS", "3 "); });
}

std::string DataFile(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// The grey of each pixel (the bitmap's rows hold three equal bytes a pixel).
std::vector<int> Greys(const TBitmap& Bitmap) {
  std::vector<int> G;
  // Takes bytes 0, 3, 6, ... of Bits, the first of each pixel's three equal bytes, so a 2 x 2
  // picture gives four greys.
  for (std::size_t I = 0; I < Bitmap.Bits().size(); I += 3) G.push_back(Bitmap.Bits()[I]);
  return G;
}

// Everything the session shows.
struct TShown {
  // Compared by address, so two TShown values are equal only when the session still hands out the
  // very same bitmap object; Bits below then checks its contents too.
  const TBitmap* Picture;
  std::vector<std::uint8_t> Bits;
  std::string FileName;
  std::int32_t Frame, Low, High;
  std::vector<std::string> Lines;
  bool operator==(const TShown&) const = default;
};

TShown Shown(const TViewerSession& S) {
  // Bits stays empty when there is no picture; Lines is each element as the decoder's text, so a
  // change to any element's text shows up, not only a change in the count.
  TShown Result{S.Picture().get(), {}, S.FileName(), S.Frame(), S.Low(), S.High(), {}};
  if (S.Picture()) Result.Bits = S.Picture()->Bits();
  for (const TDICOMElement& E : S.Elements()) Result.Lines.push_back(S.Decoder().ElementToText(E));
  return Result;
}

struct TOutcomeCase {
  const char* Name;
  std::function<std::string()> Path;  // writes the file, returns its path
  TLoadOutcome Outcome;
  // Compared as a prefix of the result's message, so an empty string accepts any message.
  std::string Message;  // for a missing file, how it starts
};

class SessionOutcomeTest : public testing::TestWithParam<TOutcomeCase> {};

TEST_P(SessionOutcomeTest, EndsAsExpectedAndOnlyALoadedFileChangesWhatIsShown) {
  TViewerSession Session;
  // The first file carries an extra (0010,0020) element, so the plain ImageFile of the "Loaded"
  // case must give different element lines, which is checked below.
  const TLoadResult First = Session.Load(ImageFile([](ByteBuilder& B) {
                                           B.Explicit(0x0010, 0x0020, "LO", "FIRST1");
                                         }).WriteFile("session_first.dcm"));
  ASSERT_EQ(First.Outcome, TLoadOutcome::Loaded);
  const TShown Before = Shown(Session);

  const TLoadResult R = Session.Load(GetParam().Path());

  EXPECT_EQ(R.Outcome, GetParam().Outcome);
  // substr on a shorter message returns it whole, so a message shorter than the expected start
  // fails here instead of throwing.
  EXPECT_EQ(R.Message.substr(0, GetParam().Message.size()), GetParam().Message);
  // A Notice outcome reports exactly one notice, equal to its message; every other outcome reports
  // none.
  if (R.Outcome == TLoadOutcome::Notice)
    EXPECT_EQ(R.Notices, std::vector<std::string>{R.Message});
  else
    EXPECT_TRUE(R.Notices.empty());
  if (R.Outcome == TLoadOutcome::Loaded) {
    ASSERT_TRUE(R.Picture);
    // The result and the session share one bitmap, not two equal copies.
    EXPECT_EQ(R.Picture, Session.Picture());
    EXPECT_NE(Shown(Session).Lines, Before.Lines);
  } else {
    EXPECT_FALSE(R.Picture);
    // Every outcome but Loaded, Notice included, leaves the shown file, bitmap, bytes, frame,
    // window and element lines exactly as they were.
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
                       // The JPEG Baseline transfer syntax, with Rows and Columns but no pixel
                       // data; the load ends as a Notice whose message names the UID, and the
                       // first file stays shown.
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
                       // The IS value holds a zero byte; the expected message is built with an
                       // explicit length of 34 so the zero byte and the text after it are part of
                       // the compared start.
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
                       // 65535 x 65535 declares 4,294,836,225 one-byte samples while only 4
                       // follow; the load fails with "Out of memory" instead of reading past the
                       // data.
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
                       // 12000 x 12000 is 144,000,000 pixels, 432,000,000 bytes at the bitmap's
                       // three bytes a pixel, declared over only four stored samples.
                       B.ExplicitUS(0x0028, 0x0010, 12000).ExplicitUS(0x0028, 0x0011, 12000);
                       B.ExplicitUS(0x0028, 0x0100, 8);
                       B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 64, 128, 255});
                       return B.WriteFile("session_huge.dcm");
                     },
                     TLoadOutcome::Failed, "Out of memory"},
        TOutcomeCase{"MissingFile", [] { return std::string("/no such dir/missing.dcm"); },
                     TLoadOutcome::Failed, "Cannot open file \"/no such dir/missing.dcm\". "}),
    [](const testing::TestParamInfo<TOutcomeCase>& Info) { return std::string(Info.param.Name); });

// A picture the rendering cannot show still loads the file: its list and attributes, an empty
// picture, and the decoder's notice to show first.
TEST(ViewerSession, APictureThatCannotBeShownLoadsTheFileWithItsNotice) {
  TViewerSession Session;
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.ExplicitUS(0x0028, 0x0010, 1).ExplicitUS(0x0028, 0x0011, 1).ExplicitUS(0x0028, 0x0100, 64);
  // One 1 x 1 pixel at 64 bits allocated takes 8 bytes, here all zero.
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 8).Zeros(8);
  const TLoadResult R = Session.Load(B.WriteFile("session_64bit.dcm"));
  EXPECT_EQ(R.Outcome, TLoadOutcome::Loaded);
  ASSERT_EQ(R.Notices.size(), 1u);
  EXPECT_NE(R.Notices[0].find("64 bits allocated"), std::string::npos) << R.Notices[0];
  ASSERT_TRUE(R.Picture);
  // Such a load still hands out a bitmap, only an empty one; a null picture comes only with
  // outcomes other than Loaded.
  EXPECT_TRUE(R.Picture->Empty());
  EXPECT_EQ(Session.Elements().size(), 6u);
}

TEST(ViewerSession, RedrawsWithAnExplicitWindowIntoANewPicture) {
  TViewerSession Session;
  const TLoadResult Loaded = Session.Load(ImageFile().WriteFile("session_redraw.dcm"));
  ASSERT_EQ(Loaded.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.Low(), 0);
  EXPECT_EQ(Session.High(), 255);

  // With window 64..128, samples at or below Low draw 0 and samples at or above High draw 255, so
  // 0, 64, 128, 255 become 0, 0, 255, 255.
  const TLoadResult R = Session.Redraw(64, 128);

  ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Greys(*R.Picture), (std::vector<int>{0, 0, 255, 255}));
  // The loaded bitmap is still held through Loaded, so the redraw has to draw into another one.
  EXPECT_EQ(Greys(*Loaded.Picture), (std::vector<int>{0, 64, 128, 255}));  // held: untouched
  EXPECT_EQ(Session.Picture(), R.Picture);
  EXPECT_EQ(Session.Low(), 64);
  EXPECT_EQ(Session.High(), 128);
}

TEST(ViewerSession, RedrawAfterAFailedLoadDrawsTheShownFile) {
  TViewerSession Session;
  ASSERT_EQ(Session.Load(ImageFile().WriteFile("session_shown.dcm")).Outcome, TLoadOutcome::Loaded);
  // A 1 x 3 file whose IS value "x" makes its load fail after the decoder has read it; the redraw
  // must still draw the 2 x 2 file that stays shown.
  const std::string Failing = PictureFile(1, 3, {1, 2, 3}, [](ByteBuilder& B) {
                                B.Explicit(0x0020, 0x0011, "IS", "x");
                              }).WriteFile("session_failing.dcm");
  ASSERT_EQ(Session.Load(Failing).Outcome, TLoadOutcome::Failed);

  // A 0..0 window gives the greys of the automatic window here, and again for frame 1 in the
  // cut-file test below.
  const TLoadResult R = Session.Redraw(0, 0);

  ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(R.Picture->Width(), 2);
  EXPECT_EQ(Greys(*R.Picture), (std::vector<int>{0, 64, 128, 255}));
  // The decoder's element count matches the shown elements again, not those of the failed file.
  EXPECT_EQ(Session.Decoder().ElementCount(), static_cast<int>(Session.Elements().size()));
}

TEST(ViewerSession, RedrawWithoutAFileDrawsNothing) {
  TViewerSession Session;
  // A new session has nothing to draw, so Redraw fails and no file counts as loaded.
  const TLoadResult R = Session.Redraw(0, 10);
  EXPECT_EQ(R.Outcome, TLoadOutcome::Failed);
  EXPECT_FALSE(Session.HasFile());
}

// A picture someone holds (as the screen holds the one it shows) keeps its bytes through any
// number of loads; one no one holds any longer is drawn over in place by a later load.
TEST(ViewerSession, NeverDrawsOverAHeldPictureAndReusesAReleasedOne) {
  TViewerSession Session;
  // Every call rewrites the same path, changing only the first sample, which sets the automatic
  // Low.
  auto Load = [&](std::uint8_t First) {
    const TLoadResult R =
        Session.Load(PictureFile(2, 2, {First, 64, 128, 255}).WriteFile("session_run.dcm"));
    EXPECT_EQ(R.Outcome, TLoadOutcome::Loaded);
    return R.Picture;
  };
  const std::shared_ptr<const TBitmap> Held = Load(0);
  const std::vector<std::uint8_t> HeldBits = Held->Bits();
  // Only the raw pointer is kept: the returned shared_ptr is destroyed at the end of this
  // statement, so from here only the session can still hold that bitmap.
  const TBitmap* Released = Load(10).get();
  std::set<const TBitmap*> Drawn;  // every bitmap a later load drew into
  for (std::uint8_t First = 20; First <= 60; First += 10) {
    const std::shared_ptr<const TBitmap> Next = Load(First);
    Drawn.insert(Next.get());
    EXPECT_NE(Next.get(), Held.get());
    // The automatic window is First..255, so sample 64 draws (64 - First) * 255 / (255 - First)
    // with integer division; for First 20 that is 44 * 255 / 235 = 47.
    EXPECT_EQ(Greys(*Next)[1], (64 - First) * 255 / (255 - First));
  }
  EXPECT_EQ(Held->Bits(), HeldBits);
  // Once released, the two latest bitmaps take turns: no third is made.
  EXPECT_EQ(Drawn.size(), 2u);
  EXPECT_TRUE(Drawn.count(Released));
}

// --- Frames ----------------------------------------------------------------------------------

TEST(ViewerSession, ShowsEachFrameWithItsOwnAutomaticWindow) {
  TViewerSession Session;
  const TLoadResult Loaded = Session.Load(ThreeFrames().WriteFile("frames.dcm"));
  ASSERT_EQ(Loaded.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.FrameCount(), 3);
  EXPECT_EQ(Session.Frame(), 0);
  EXPECT_EQ(Greys(*Loaded.Picture), (std::vector<int>{0, 64, 128, 255}));

  struct TStep {
    std::int32_t Frame;
    std::vector<int> Grey;
    std::int32_t Low, High;
  };
  // Frame 2, samples 100, 50, 100, 75, gets window 50..100, so 75 draws 25 * 255 / 50 = 127; frame
  // 1, samples 10, 20, 30, 10, gets 10..30, so 20 draws 127.
  for (const TStep& Step :
       {TStep{2, {255, 0, 255, 127}, 50, 100}, TStep{1, {0, 127, 255, 0}, 10, 30},
        TStep{0, {0, 64, 128, 255}, 0, 255}}) {
    const TLoadResult R = Session.ShowFrame(Step.Frame);
    ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded) << R.Message;
    EXPECT_EQ(Greys(*R.Picture), Step.Grey) << Step.Frame;
    EXPECT_EQ(Session.Picture(), R.Picture);
    EXPECT_EQ(Session.Frame(), Step.Frame);
    EXPECT_EQ(Session.Low(), Step.Low);
    EXPECT_EQ(Session.High(), Step.High);
  }
  // The first frame's bitmap is still held through Loaded, so no step drew over it.
  EXPECT_EQ(Greys(*Loaded.Picture), (std::vector<int>{0, 64, 128, 255}));  // held: untouched
}

TEST(ViewerSession, RedrawKeepsTheShownFrame) {
  TViewerSession Session;
  ASSERT_EQ(Session.Load(ThreeFrames().WriteFile("frames.dcm")).Outcome, TLoadOutcome::Loaded);
  ASSERT_EQ(Session.ShowFrame(1).Outcome, TLoadOutcome::Loaded);

  // On frame 1's samples 10, 20, 30, 10, window 15..25 draws 0, (20 - 15) * 255 / 10 = 127, 255
  // and 0.
  const TLoadResult R = Session.Redraw(15, 25);

  ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.Frame(), 1);
  EXPECT_EQ(Greys(*R.Picture), (std::vector<int>{0, 127, 255, 0}));
}

TEST(ViewerSession, EveryLoadStartsAtTheFirstFrame) {
  TViewerSession Session;
  const std::string Frames = ThreeFrames().WriteFile("frames.dcm");
  ASSERT_EQ(Session.Load(Frames).Outcome, TLoadOutcome::Loaded);
  ASSERT_EQ(Session.ShowFrame(2).Outcome, TLoadOutcome::Loaded);

  // Loading the same path again still returns to frame 0, although frame 2 was shown.
  const TLoadResult Again = Session.Load(Frames);
  ASSERT_EQ(Again.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.Frame(), 0);
  EXPECT_EQ(Greys(*Again.Picture), (std::vector<int>{0, 64, 128, 255}));

  ASSERT_EQ(Session.ShowFrame(1).Outcome, TLoadOutcome::Loaded);
  // Moving to a single-frame file resets the frame to 0 and the count to 1.
  ASSERT_EQ(Session.Load(ImageFile().WriteFile("single.dcm")).Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.Frame(), 0);
  EXPECT_EQ(Session.FrameCount(), 1);
}

TEST(ViewerSession, CountsTheFramesOfTheShownFileOnly) {
  TViewerSession Session;
  // With no file loaded, there are no frames.
  EXPECT_EQ(Session.FrameCount(), 0);
  ASSERT_EQ(Session.Load(DataFile("mr_64_10frames_explicit_le.dcm")).Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.FrameCount(), 10);
  // A failed load leaves the shown file's count, whatever the decoder read last.
  ASSERT_EQ(Session.Load(ThreeFrames().WriteFile("frames.dcm")).Outcome, TLoadOutcome::Loaded);
  // This file declares 9 frames and then fails on the DS value "x", after the decoder has read the
  // 9; the count must stay that of the shown three-frame file.
  const std::string Failing = PictureFile(1, 3, {1, 2, 3}, [](ByteBuilder& B) {
                                B.Explicit(0x0028, 0x0008, "IS", "9 ");
                                B.Explicit(0x0028, 0x0030, "DS", "x");
                              }).WriteFile("failing.dcm");
  ASSERT_EQ(Session.Load(Failing).Outcome, TLoadOutcome::Failed);
  EXPECT_EQ(Session.FrameCount(), 3);
  // A file without pixel data has no frame to step to.
  ByteBuilder NoPixels;
  NoPixels.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0010, 0x0020, "LO", "NOPIX1");
  // A file with only a patient ID loads, but with no pixel data it has no frame, not even frame 0.
  ASSERT_EQ(Session.Load(NoPixels.WriteFile("no_pixels.dcm")).Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Session.FrameCount(), 0);
  EXPECT_EQ(Session.ShowFrame(0).Outcome, TLoadOutcome::Failed);
}

TEST(ViewerSession, StepsThroughTheFramesOfARealFile) {
  TViewerSession Session;
  const TLoadResult First = Session.Load(DataFile("mr_64_10frames_explicit_le.dcm"));
  ASSERT_EQ(First.Outcome, TLoadOutcome::Loaded);
  std::vector<std::uint8_t> Previous = First.Picture->Bits();
  // Each of the real file's frames 1 to 9 is read as a 64 x 64 picture whose bits differ from the
  // frame before.
  for (std::int32_t Frame = 1; Frame < 10; ++Frame) {
    const TLoadResult R = Session.ShowFrame(Frame);
    ASSERT_EQ(R.Outcome, TLoadOutcome::Loaded) << Frame << " " << R.Message;
    EXPECT_EQ(R.Picture->Width(), 64);
    EXPECT_EQ(R.Picture->Height(), 64);
    EXPECT_NE(R.Picture->Bits(), Previous) << Frame;  // each frame its own picture
    Previous = R.Picture->Bits();
  }
}

// --- The pixel data stays in the file -----------------------------------------------------------

TEST(ViewerSession, ReadsEachFrameFromTheFileWhenItIsShown) {
  TViewerSession Session;
  const std::string Path = ThreeFrames().WriteFile("frames.dcm");
  ASSERT_EQ(Session.Load(Path).Outcome, TLoadOutcome::Loaded);
  // After the load the decoder keeps no pixel bytes in memory, only the flag saying they stay in
  // the file, so each step must read its frame from the file.
  EXPECT_TRUE(Session.Decoder().PixelDataInFile);
  EXPECT_TRUE(Session.Decoder().PixelData.empty());
  EXPECT_TRUE(Session.Decoder().PixelMatrix.empty());
  ASSERT_EQ(Session.ShowFrame(1).Outcome, TLoadOutcome::Loaded);
  const TShown Before = Shown(Session);
  // Cut inside frame 2: frame 1 is still there, frame 2 no longer.
  std::filesystem::resize_file(Path, std::filesystem::file_size(Path) - 2);
  const TLoadResult Gone = Session.ShowFrame(2);
  EXPECT_EQ(Gone.Outcome, TLoadOutcome::Failed);
  // Frames are numbered from 1 in the message, so index 2 reads as "frame 3 of 3".
  EXPECT_EQ(Gone.Message,
            "Cannot read frame 3 of 3: the file no longer holds its bytes (it has "
            "changed since it was opened)");
  EXPECT_EQ(Shown(Session), Before);
  // The failed step left frame 1 shown, and it can still be read from the shortened file.
  const TLoadResult Kept = Session.Redraw(0, 0);
  ASSERT_EQ(Kept.Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Greys(*Kept.Picture), (std::vector<int>{0, 127, 255, 0}));
}

// A codec of this test's own for encapsulated uncompressed frames: the codestream is the frame.
struct TCopyCodec : TPixelCodec {
  void Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const override {
    // The decoded frame's bytes are the fragment's bytes, unchanged.
    Out.Bytes.assign(Frame.Data.begin(), Frame.Data.end());
  }
};

TEST(ViewerSession, AFailedLoadKeepsTheLinesOfTheShownItemsWithTheirBytes) {
  // Encapsulated uncompressed explicit VR little endian, a standard DICOM transfer syntax, handled
  // by the copy codec above.
  RegisterPixelCodec("1.2.840.10008.1.2.1.98", std::make_shared<TCopyCodec>());
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1.98");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  // Undefined length, an empty offset table item, one 4-byte fragment "ABCD", then the sequence
  // delimiter.
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).Item(0).Item(4).Text("ABCD").SequenceEnd();
  TViewerSession Session;
  ASSERT_EQ(Session.Load(B.WriteFile("encapsulated.dcm")).Outcome, TLoadOutcome::Loaded);
  const TShown Before = Shown(Session);
  // The last line is the fragment item, tag (FFFE,E000) written in decimal as 65534 and 57344,
  // then its length 4 and its bytes.
  EXPECT_EQ(Before.Lines.back(), "(65534,57344)  4ABCD");
  // A later NotDICOM load must leave these lines, the fragment's bytes included, as they were.
  ASSERT_EQ(Session.Load(ByteBuilder().Text(std::string(200, 'x')).WriteFile("not.txt")).Outcome,
            TLoadOutcome::NotDICOM);
  EXPECT_EQ(Shown(Session), Before);
}

struct TFailingStep {
  const char* Name;
  // Given the shown file's path, prepares the failure and returns the frame to ask for.
  std::function<std::int32_t(TViewerSession&, const std::string&)> Prepare;
  // Compared as a prefix of the failed step's message.
  std::string Message;  // how it starts
};

class FailingStepTest : public testing::TestWithParam<TFailingStep> {};

TEST_P(FailingStepTest, KeepsWhatIsShownAndNeverAsksTheDecoderForAFrameItLacks) {
  TViewerSession Session;
  const std::string Path = ThreeFrames().WriteFile("frames.dcm");
  ASSERT_EQ(Session.Load(Path).Outcome, TLoadOutcome::Loaded);
  ASSERT_EQ(Session.ShowFrame(1).Outcome, TLoadOutcome::Loaded);
  // Prepare runs before the snapshot, so its failed load and its changes to the file are not part
  // of what must stay the same.
  const std::int32_t Frame = GetParam().Prepare(Session, Path);
  const TShown Before = Shown(Session);

  const TLoadResult R = Session.ShowFrame(Frame);

  EXPECT_EQ(R.Outcome, TLoadOutcome::Failed);
  EXPECT_EQ(R.Message.substr(0, GetParam().Message.size()), GetParam().Message);
  EXPECT_FALSE(R.Picture);
  EXPECT_EQ(Shown(Session), Before);
  // The count is still that of the file as it was loaded, even when the file on disk now holds
  // fewer frames.
  EXPECT_EQ(Session.FrameCount(), 3);
  EXPECT_GE(Session.Decoder().Frame, 0);
  // The decoder's frame stays a valid index; max with 1 keeps frame 0 valid when the decoder
  // reports no frames.
  EXPECT_LT(Session.Decoder().Frame, std::max(Session.Decoder().FrameCount(), 1));
}

// After a failed load the decoder holds another file: a step reads the shown one again.
std::string FailLoad(TViewerSession& Session) {
  const std::string Failing = PictureFile(1, 3, {1, 2, 3}, [](ByteBuilder& B) {
                                B.Explicit(0x0020, 0x0011, "IS", "x");
                              }).WriteFile("failing.dcm");
  // After this the decoder holds the failing file, so a step cannot use the decoder's state as it
  // is and has to read the shown file again.
  EXPECT_EQ(Session.Load(Failing).Outcome, TLoadOutcome::Failed);
  return Failing;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailingStepTest,
    testing::Values(TFailingStep{"BeforeTheFirst",
                                 [](TViewerSession&, const std::string&) { return -1; },
                                 "Frame 0 is not among the file's 3 frames"},
                    TFailingStep{"AfterTheLast",
                                 [](TViewerSession&, const std::string&) { return 3; },
                                 "Frame 4 is not among the file's 3 frames"},
                    TFailingStep{"FileGoneSinceItWasShown",
                                 [](TViewerSession& Session, const std::string& Path) {
                                   // Removing the shown file after the failed load leaves nothing
                                   // to reopen, so the step fails with "Cannot open file".
                                   FailLoad(Session);
                                   std::filesystem::remove(Path);
                                   return 2;
                                 },
                                 "Cannot open file "},
                    TFailingStep{"FileNowHoldsFewerFrames",
                                 [](TViewerSession& Session, const std::string& Path) {
                                   FailLoad(Session);
                                   // The shown path now holds a one-frame file, so asking for
                                   // index 2 is checked against the file as it is now and reported
                                   // as "Frame 3 ... 1 frames".
                                   std::filesystem::copy_file(
                                       ImageFile().WriteFile("single.dcm"), Path,
                                       std::filesystem::copy_options::overwrite_existing);
                                   return 2;
                                 },
                                 "Frame 3 is not among the file's 1 frames"}),
    [](const testing::TestParamInfo<TFailingStep>& Info) { return std::string(Info.param.Name); });

}  // namespace
