// Series without a window: the header-only read, the reading order of a folder, stepping
// through the list, and files loaded ahead on the worker showing as a direct load does.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "viewer/SeriesList.h"
#include "viewer/SeriesPrefetch.h"
#include "viewer/ViewerSession.h"

namespace {

// A 2 x 2 8-bit picture whose header names a series, an instance and a slice location (an
// empty text leaves the element out), and whose samples start at First.
ByteBuilder SliceFile(const std::string& Series, const std::string& Instance,
                      const std::string& Slice, int First = 0) {
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  if (!Series.empty()) B.Explicit(0x0020, 0x0011, "IS", Series);
  if (!Instance.empty()) B.Explicit(0x0020, 0x0013, "IS", Instance);
  if (!Slice.empty()) B.Explicit(0x0020, 0x1041, "DS", Slice);
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({First, First + 10, First + 20, First + 30});
  return B;
}

std::string Name(const std::string& Path) { return std::filesystem::path(Path).filename(); }

std::vector<std::string> Names(const std::vector<std::string>& Paths) {
  std::vector<std::string> N;
  for (const std::string& P : Paths) N.push_back(Name(P));
  return N;
}

TEST(HeaderOnly, ReadsTheAttributesWithoutThePixelData) {
  // The pixel data says 4 MiB and the file ends after 4 bytes: only a full decode reads it.
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0020, 0x0013, "IS", "17");
  B.ExplicitUS(0x0028, 0x0010, 2048).ExplicitUS(0x0028, 0x0011, 1024);
  B.ExplicitUS(0x0028, 0x0100, 16);
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", 4u << 20).Bytes({1, 2, 3, 4});
  const std::string Path = B.WriteFile("cut.dcm");

  TDICOMDecoder Full;
  Full.Open(Path);
  EXPECT_ANY_THROW(Full.Decode());

  TDICOMDecoder Header;
  Header.HeaderOnly = true;
  Header.Open(Path);
  EXPECT_EQ(Header.Decode(), dkPart10);
  EXPECT_TRUE(Header.DataSetRead());
  EXPECT_EQ(Header.ImageNumber, 17);
  EXPECT_EQ(Header.Rows, 2048);
  EXPECT_EQ(Header.FindElement(0x7FE0, 0x0010), -1);
  EXPECT_TRUE(Header.PixelData.empty());
}

TEST(SeriesOrder, FollowsSeriesInstanceSliceLocationThenName) {
  struct TFile {
    const char* Name;
    const char* Series;
    const char* Instance;
    const char* Slice;
  };
  // Written in name order; the expected order below is the reading order.
  const TFile Files[] = {
      {"a_s2_i1.dcm", "2", "1", ""},
      {"b_s1_i10.dcm", "1", "10", ""},
      {"c_s1_i2.dcm", "1", "2", ""},
      {"d_s1_i3_loc5.dcm", "1", "3", "5.5"},
      {"e_s1_i3_locm2.dcm", "1", "3", "-2"},
      {"IM10.dcm", "1", "3", "-2"},  // ties the one above: names decide (bytes, digits by value)
      {"IM9.dcm", "1", "3", "-2"},
      {"no_numbers.dcm", "", "", ""},  // absent numbers read as 0
      {"z_bad.dcm", "x", "1", ""},     // its header ends in an error: last, kept
  };
  for (const TFile& F : Files) SliceFile(F.Series, F.Instance, F.Slice).WriteFile(F.Name);
  const std::filesystem::path Folder = TFixtureFolders::Current();
  // Left out of a folder: a file that is not DICOM, a DICOM file without a picture.
  std::ofstream((Folder / "notes.txt").string()) << "not a picture\n";
  ByteBuilder()
      .Preamble()
      .Meta("1.2.840.10008.1.2.1")
      .Explicit(0x0004, 0x1130, "CS", "DIR ")
      .WriteFile("DICOMDIR");
  std::filesystem::create_directory(Folder / "subfolder");
  SliceFile("0", "0", "").WriteFile("subfolder/deeper.dcm");  // folders are not entered

  const std::vector<std::string> Expected = {
      "no_numbers.dcm",   "c_s1_i2.dcm",  "IM9.dcm",     "IM10.dcm", "e_s1_i3_locm2.dcm",
      "d_s1_i3_loc5.dcm", "b_s1_i10.dcm", "a_s2_i1.dcm", "z_bad.dcm"};
  EXPECT_EQ(Names(OrderSeries({Folder.string()})), Expected);

  // Files named themselves are kept whatever they hold, and each file counts once.
  const std::string Notes = (Folder / "notes.txt").string();
  const std::string A = (Folder / "a_s2_i1.dcm").string(), C = (Folder / "c_s1_i2.dcm").string();
  EXPECT_EQ(Names(OrderSeries({Notes, A, C, A})),
            (std::vector<std::string>{"c_s1_i2.dcm", "a_s2_i1.dcm", "notes.txt"}));

  std::atomic<bool> Stop{true};
  EXPECT_TRUE(OrderSeries({Folder.string()}, &Stop).empty());
}

TEST(SeriesOrder, NamesSortDigitRunsByValue) {
  struct TCase {
    const char* A;
    const char* B;
    bool Less;
  };
  for (const TCase& C :
       {TCase{"IM2", "IM10", true}, TCase{"IM10", "IM2", false}, TCase{"IM002", "IM10", true},
        TCase{"a", "b", true}, TCase{"IM1", "IM1a", true}, TCase{"x/IM9", "y/IM1", true},
        TCase{"IM01", "IM1", true}, TCase{"IM1", "IM1", false}})
    EXPECT_EQ(NameLess(C.A, C.B), C.Less) << C.A << " < " << C.B;
}

TEST(SeriesStep, WrapsAroundOrStopsAtTheEnds) {
  struct TCase {
    int Index, Step, Count;
    bool Wrap;
    int Expected;
  };
  for (const TCase& C :
       {TCase{0, 1, 3, true, 1}, TCase{2, 1, 3, true, 0}, TCase{0, -1, 3, true, 2},
        TCase{1, 7, 3, true, 2}, TCase{2, 1, 3, false, 2}, TCase{0, -1, 3, false, 0},
        TCase{1, -5, 3, false, 0}, TCase{0, 1, 1, true, 0}, TCase{0, 1, 0, true, -1}})
    EXPECT_EQ(SeriesStep(C.Index, C.Step, C.Count, C.Wrap), C.Expected)
        << C.Index << " + " << C.Step << " of " << C.Count << (C.Wrap ? " wrapping" : "");
}

// What a session shows, to compare two sessions.
struct TShown {
  std::string FileName;
  std::vector<std::uint8_t> Bits;
  std::int32_t Low, High;
  std::vector<std::string> Lines;
  std::int32_t ImageNumber;
  bool operator==(const TShown&) const = default;
};
TShown ShownBy(const TViewerSession& S) {
  TShown Shown{S.FileName(), S.Picture() ? S.Picture()->Bits() : std::vector<std::uint8_t>{},
               S.Low(),      S.High(),
               {},           S.Decoder().ImageNumber};
  for (const TDICOMElement& E : S.Elements()) Shown.Lines.push_back(S.Decoder().ElementToText(E));
  return Shown;
}

TEST(SeriesPrefetch, AFileLoadedAheadShowsAsADirectLoadAndAFailureChangesNothing) {
  const std::string First = SliceFile("1", "1", "", 0).WriteFile("1.dcm");
  const std::string Second = SliceFile("1", "2", "", 100).WriteFile("2.dcm");
  // Rows x Columns far beyond what the window lets a picture take: refused when drawn.
  ByteBuilder Huge;
  Huge.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0020, 0x0013, "IS", "3");
  Huge.ExplicitUS(0x0028, 0x0010, 65535).ExplicitUS(0x0028, 0x0011, 65535);
  Huge.ExplicitUS(0x0028, 0x0100, 8).ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({1, 2, 3, 4});
  const std::string Failing = Huge.WriteFile("3.dcm");

  TViewerSession Direct;
  ASSERT_EQ(Direct.Load(Second).Outcome, TLoadOutcome::Loaded);
  const TShown Expected = ShownBy(Direct);
  const TLoadResult DirectFailure = Direct.Load(Failing);
  ASSERT_EQ(DirectFailure.Outcome, TLoadOutcome::Failed);

  TSeriesPrefetch Prefetch;
  std::mutex Lock;
  std::condition_variable Changed;
  int Ready = 0;
  Prefetch.Ready = [&](const std::string&) {
    std::lock_guard Guard(Lock);
    ++Ready;
    Changed.notify_all();
  };
  TViewerSession Shown;
  ASSERT_EQ(Shown.Load(First).Outcome, TLoadOutcome::Loaded);
  const TShown FirstShown = ShownBy(Shown);
  Prefetch.Want({Second, Failing});
  {
    std::unique_lock Guard(Lock);
    Changed.wait(Guard, [&] { return Ready == 2; });
  }
  EXPECT_FALSE(Prefetch.Take(First, Shown));  // never asked for

  const auto Failure = Prefetch.Take(Failing, Shown);
  ASSERT_TRUE(Failure);
  EXPECT_EQ(Failure->Outcome, DirectFailure.Outcome);
  EXPECT_EQ(Failure->Message, DirectFailure.Message);
  EXPECT_EQ(ShownBy(Shown), FirstShown);

  const auto Loaded = Prefetch.Take(Second, Shown);
  ASSERT_TRUE(Loaded);
  ASSERT_EQ(Loaded->Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Loaded->Picture, Shown.Picture());
  EXPECT_EQ(ShownBy(Shown), Expected);
  EXPECT_FALSE(Prefetch.Take(Second, Shown));  // taken once

  // The session goes on as one that loaded the file itself: a frame, a redraw, another load.
  EXPECT_EQ(Shown.Redraw(0, 255).Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(Shown.Low(), 0);
  EXPECT_EQ(Shown.Load(First).Outcome, TLoadOutcome::Loaded);
  EXPECT_EQ(ShownBy(Shown), FirstShown);
}

// Asked for and taken at once, in progress or not begun, a load still arrives whole.
TEST(SeriesPrefetch, TakeRightAfterWantGivesTheFileOrLeavesItToTheCaller) {
  std::vector<std::string> Paths;
  for (int I = 0; I < 20; ++I)
    Paths.push_back(SliceFile("1", std::to_string(I), "", I).WriteFile(std::to_string(I) + ".dcm"));
  TViewerSession Shown, Direct;
  TSeriesPrefetch Prefetch;
  for (std::size_t I = 0; I + 1 < Paths.size(); ++I) {
    Prefetch.Want({Paths[I + 1], Paths[I]});
    auto Result = Prefetch.Take(Paths[I + 1], Shown);
    if (!Result) Result = Shown.Load(Paths[I + 1]);
    ASSERT_EQ(Result->Outcome, TLoadOutcome::Loaded);
    ASSERT_EQ(Direct.Load(Paths[I + 1]).Outcome, TLoadOutcome::Loaded);
    EXPECT_EQ(ShownBy(Shown), ShownBy(Direct)) << I;
  }
}

}  // namespace

namespace {

// A request replaced before it is done delivers nothing after the newer one starts; each
// request gives its name order first when asked, then its reading order.
TEST(SeriesScanner, DeliversTheNewestRequestNameOrderFirst) {
  const std::string Two = SliceFile("1", "1", "").WriteFile("b.dcm");
  const std::string One = SliceFile("1", "2", "").WriteFile("a.dcm");
  struct TDelivery {
    unsigned Generation;
    std::vector<std::string> Files;
    bool Ordered;
  };
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TDelivery> Deliveries;
  TSeriesScanner Scanner([&](unsigned Generation, std::vector<std::string> Files, bool Ordered) {
    std::lock_guard Guard(Lock);
    Deliveries.push_back({Generation, std::move(Files), Ordered});
    Changed.notify_all();
  });
  for (unsigned G = 1; G <= 5; ++G) Scanner.Start(G, {One, Two}, true);
  std::unique_lock Guard(Lock);
  Changed.wait(Guard, [&] {
    return !Deliveries.empty() && Deliveries.back().Generation == 5 && Deliveries.back().Ordered;
  });
  // The newest request's two results come last, in this order.
  ASSERT_GE(Deliveries.size(), 2u);
  const TDelivery& ByName = Deliveries[Deliveries.size() - 2];
  EXPECT_EQ(ByName.Generation, 5u);
  EXPECT_FALSE(ByName.Ordered);
  EXPECT_EQ(Names(ByName.Files), (std::vector<std::string>{"a.dcm", "b.dcm"}));
  EXPECT_EQ(Names(Deliveries.back().Files), (std::vector<std::string>{"b.dcm", "a.dcm"}));
  // Generations only grow: no older result after a newer one.
  for (std::size_t I = 1; I < Deliveries.size(); ++I)
    EXPECT_GE(Deliveries[I].Generation, Deliveries[I - 1].Generation);
}

}  // namespace
