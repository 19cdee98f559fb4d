// What a CD or folder holds, as the study browser lists it, without a window: a DICOMDIR's
// tree with its files found, a folder's files grouped by patient, study and series, how the
// window opens each, thumbnails, and the newest request winning on the worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"
#include "viewer/SeriesList.h"
#include "viewer/StudyScan.h"

namespace {

namespace fs = std::filesystem;

fs::path Root() { return TFixtureFolders::Current(); }

std::string Even(std::string S) {
  if (S.size() % 2) S.push_back(' ');
  return S;
}

// A 2 x 2 8-bit picture of one patient, study and series (empty texts are left out).
struct TSlice {
  std::string PatientName, PatientID, StudyUID, StudyDate, SeriesUID, Modality;
  std::string Series, Instance;
  std::string Write(const fs::path& Path) const {
    ByteBuilder B;
    B.Preamble().Meta("1.2.840.10008.1.2.1");
    auto Text = [&B](std::uint16_t G, std::uint16_t E, const char* VR, const std::string& V) {
      if (!V.empty()) B.Explicit(G, E, VR, Even(V));
    };
    Text(0x0008, 0x0020, "DA", StudyDate);
    Text(0x0008, 0x0060, "CS", Modality);
    Text(0x0008, 0x1030, "LO", "Study of " + PatientName);
    Text(0x0010, 0x0010, "PN", PatientName);
    Text(0x0010, 0x0020, "LO", PatientID);
    Text(0x0020, 0x000D, "UI", StudyUID);
    Text(0x0020, 0x000E, "UI", SeriesUID);
    Text(0x0020, 0x0011, "IS", Series);
    Text(0x0020, 0x0013, "IS", Instance);
    B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
    B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 1, 2, 3});
    fs::create_directories(Path.parent_path());
    const std::string Written = B.WriteFile("slice.tmp");
    fs::rename(Written, Path);
    return Path.string();
  }
};

// One line per patient, study and series; each series' files by name, in reading order.
std::string Outline(const TStudyList& List) {
  std::string Out;
  for (const TDirPatient& P : List.Tree.Patients) {
    Out += P.PatientName + "/" + P.PatientID + "\n";
    for (const TDirStudy& S : P.Studies) {
      Out += " " + S.StudyDate + " " + S.StudyInstanceUID + "\n";
      for (const TDirSeries& Se : S.Series) {
        Out += "  " + Se.Modality + std::to_string(Se.SeriesNumber) + ":";
        for (const TDirImage& I : Se.Images) Out.append(" ").append(fs::path(I.Path).filename());
        Out += "\n";
      }
    }
  }
  return Out;
}

std::vector<std::string> Names(const std::vector<std::string>& Paths) {
  std::vector<std::string> N;
  for (const std::string& P : Paths) N.push_back(fs::path(P).filename());
  return N;
}

TEST(StudyList, GroupsAFolderByPatientStudyAndSeriesInReadingOrder) {
  const TSlice Ann{"Ann^A", "1", "1.1", "20240102", "1.1.1", "CT", "2", ""};
  const TSlice AnnMR{"Ann^A", "1", "1.1", "20240102", "1.1.2", "MR", "1", ""};
  const TSlice AnnOld{"Ann^A", "1", "1.2", "20230101", "1.2.1", "CR", "1", ""};
  const TSlice Bob{"Bob^B", "2", "2.1", "20240505", "2.1.1", "US", "3", ""};
  auto With = [](TSlice S, const char* Instance) {
    S.Instance = Instance;
    return S;
  };
  // Names unlike the reading order, folders of any depth, and files that are not pictures.
  With(Ann, "3").Write(Root() / "x1");
  With(Ann, "1").Write(Root() / "a" / "x2");
  With(Ann, "2").Write(Root() / "a" / "b" / "x3");
  With(AnnMR, "1").Write(Root() / "x4");
  With(AnnOld, "1").Write(Root() / "old" / "x5");
  With(Bob, "1").Write(Root() / "bob" / "x6");
  std::ofstream((Root() / "notes.txt").string()) << "notes\n";
  ByteBuilder Report;
  Report.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0010, 0x0010, "PN", "Ann^A ");
  Report.WriteFile("report.dcm");

  const TStudyList List = ListStudies(Root().string());
  EXPECT_FALSE(List.FromDICOMDir);
  EXPECT_EQ(Outline(List),
            "Ann^A/1\n"
            " 20230101 1.2\n"
            "  CR1: x5\n"
            " 20240102 1.1\n"
            "  MR1: x4\n"
            "  CT2: x2 x3 x1\n"
            "Bob^B/2\n"
            " 20240505 2.1\n"
            "  US3: x6\n");
  EXPECT_EQ(List.SeriesCount(), 4u);
  EXPECT_FALSE(List.AllInFolder);
  EXPECT_EQ(HowToOpen(List), TStudyOpening::Browse);
  // The pictures directly in the folder, as opening it has always given them.
  EXPECT_EQ(List.FolderSeries, OrderSeries({Root().string()}));
  EXPECT_EQ(Names(List.FolderSeries), (std::vector<std::string>{"x4", "x1"}));
  EXPECT_EQ(List.Tree.Patients[0].Studies[1].StudyDescription, "Study of Ann^A");
}

TEST(StudyList, OneSeriesOpensAsAFolderAlwaysHasOrDirectlyFromBelow) {
  const TSlice S{"Ann^A", "1", "1.1", "20240102", "1.1.1", "CT", "2", ""};
  auto With = [&S](const char* Instance) {
    TSlice C = S;
    C.Instance = Instance;
    return C;
  };
  // Directly in the folder: as before, the folder's own reading order.
  With("2").Write(Root() / "flat" / "a");
  With("1").Write(Root() / "flat" / "b");
  const TStudyList Flat = ListStudies((Root() / "flat").string());
  EXPECT_EQ(HowToOpen(Flat), TStudyOpening::AsFolder);
  EXPECT_EQ(Names(Flat.FolderSeries), (std::vector<std::string>{"b", "a"}));
  // Below it, as on a CD without a DICOMDIR: the series itself.
  With("2").Write(Root() / "cd" / "DICOM" / "SE1" / "IM1");
  With("1").Write(Root() / "cd" / "DICOM" / "SE1" / "IM2");
  const TStudyList CD = ListStudies((Root() / "cd").string());
  EXPECT_EQ(HowToOpen(CD), TStudyOpening::LoadSeries);
  ASSERT_EQ(CD.SeriesCount(), 1u);
  EXPECT_EQ(Names(SeriesFiles(*CD.AllSeries()[0])), (std::vector<std::string>{"IM2", "IM1"}));
  EXPECT_TRUE(CD.FolderSeries.empty());
  // Nothing at all: as before (the window says no picture was found).
  fs::create_directories(Root() / "empty");
  const TStudyList Empty = ListStudies((Root() / "empty").string());
  EXPECT_EQ(HowToOpen(Empty), TStudyOpening::AsFolder);
  EXPECT_TRUE(Empty.FolderSeries.empty());
}

TEST(StudyList, UIDsNameTheStudyAndSeriesWhateverThePatientTextsSay) {
  // One series whose files spell the patient differently, and files without any UID: each
  // study goes to the patient of its first file read; files without UIDs share one series.
  const TSlice S{"Ann^A", "1", "1.1", "20240102", "1.1.1", "CT", "2", "1"};
  TSlice Renamed = S;
  Renamed.PatientName = "ANN^A";
  Renamed.Instance = "2";
  S.Write(Root() / "a");
  Renamed.Write(Root() / "b");
  TSlice Bare{"", "", "", "", "", "", "", "1"};
  Bare.PatientName = "Slice^1";
  Bare.Write(Root() / "c");
  Bare.PatientName = "Slice^2";
  Bare.Write(Root() / "d");
  const TStudyList List = ListStudies(Root().string());
  EXPECT_EQ(Outline(List),
            "Ann^A/1\n"
            " 20240102 1.1\n"
            "  CT2: a b\n"
            "Slice^1/\n"
            "  \n"
            "  0: c d\n");
}

// Copies the test file-set to Target with every name in lower case, as a CD mounted without
// its long names shows them.
void CopyLowerCase(const fs::path& From, const fs::path& Target) {
  for (const fs::directory_entry& E : fs::recursive_directory_iterator(From)) {
    std::string Relative = fs::relative(E.path(), From).string();
    std::transform(Relative.begin(), Relative.end(), Relative.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    if (E.is_directory())
      fs::create_directories(Target / Relative);
    else
      fs::copy_file(E.path(), Target / Relative);
  }
}

TEST(StudyList, ADICOMDIROnACDWithLowerCaseNamesFindsEveryFile) {
  const fs::path CD = Root() / "cd";
  CopyLowerCase(std::string(DICOM_TEST_DATA) + "/dicomdir", CD);
  for (const fs::path& Opened : {CD, CD / "dicomdir"}) {
    const TStudyList List = ListStudies(Opened.string());
    EXPECT_TRUE(List.FromDICOMDir);
    EXPECT_EQ(List.Problem, "");
    EXPECT_EQ(List.SeriesCount(), 13u);
    EXPECT_EQ(List.Tree.ImageCount(), 31u);
    EXPECT_EQ(HowToOpen(List), TStudyOpening::Browse);
    // The records' order; each series' files by instance number.
    const TDirSeries& CT = List.Tree.Patients[0].Studies[1].Series[0];
    EXPECT_EQ(Names(SeriesFiles(CT)),
              (std::vector<std::string>{"17106", "17136", "17166", "17196"}));
    EXPECT_EQ(SeriesFiles(CT)[0], (CD / "77654033" / "ct2" / "17106").string());
    const TDirSeries& MR = List.Tree.Patients[1].Studies[3].Series[2];
    EXPECT_EQ(MR.SeriesNumber, 700);
    EXPECT_EQ(Names(SeriesFiles(MR)),
              (std::vector<std::string>{"4558", "4528", "4588", "4467", "4618", "4678", "4648"}));
  }
}

TEST(StudyList, MissingFilesAreLeftOutAndSaid) {
  const fs::path CD = Root() / "cd";
  CopyLowerCase(std::string(DICOM_TEST_DATA) + "/dicomdir", CD);
  fs::remove_all(CD / "98892003");
  const TStudyList List = ListStudies(CD.string());
  EXPECT_TRUE(List.FromDICOMDir);
  EXPECT_EQ(List.Tree.ImageCount(), 14u);
  EXPECT_EQ(List.Tree.Patients[1].Studies.size(), 1u);  // the three MR studies are gone
  EXPECT_EQ(List.Problem, "17 files of the 31 the DICOMDIR names are not there.");
}

TEST(StudyList, ADICOMDIRThatNamesNothingHereGivesWayToTheFolder) {
  // The file-set's DICOMDIR next to files it does not name: the folder's files are read.
  fs::copy_file(std::string(DICOM_TEST_DATA) + "/dicomdir/DICOMDIR", Root() / "DICOMDIR");
  const TSlice S{"Ann^A", "1", "1.1", "20240102", "1.1.1", "CT", "2", "1"};
  S.Write(Root() / "IMAGES" / "IM1");
  const TStudyList List = ListStudies(Root().string());
  EXPECT_FALSE(List.FromDICOMDir);
  EXPECT_EQ(List.SeriesCount(), 1u);
  EXPECT_EQ(HowToOpen(List), TStudyOpening::LoadSeries);
  EXPECT_EQ(List.Problem, "31 files of the 31 the DICOMDIR names are not there.");
  // A DICOMDIR that is no DICOM file at all, likewise.
  std::ofstream((Root() / "DICOMDIR").string(), std::ios::trunc) << "not a directory";
  const TStudyList Broken = ListStudies(Root().string());
  EXPECT_FALSE(Broken.FromDICOMDir);
  EXPECT_EQ(Broken.SeriesCount(), 1u);
}

TEST(FolderFilesBelow, KeepsToItsLimitsAndEntersEachFolderOnce) {
  for (const char* Name : {"a/1", "a/b/2", "a/b/c/3", "4", "5"}) {
    fs::create_directories((Root() / Name).parent_path());
    std::ofstream((Root() / Name).string()) << "x";
  }
  fs::create_directory_symlink(Root(), Root() / "a" / "up");  // a loop back to the top
  auto Relative = [](const std::vector<std::string>& Paths) {
    std::vector<std::string> R;
    for (const std::string& P : Paths) R.push_back(fs::relative(P, Root()).string());
    return R;
  };
  EXPECT_EQ(Relative(FolderFilesBelow(Root().string(), 8, 100)),
            (std::vector<std::string>{"4", "5", "a/1", "a/b/2", "a/b/c/3"}));
  EXPECT_EQ(Relative(FolderFilesBelow(Root().string(), 1, 100)),
            (std::vector<std::string>{"4", "5", "a/1"}));
  bool Truncated = false;
  EXPECT_EQ(Relative(FolderFilesBelow(Root().string(), 8, 3, &Truncated)),
            (std::vector<std::string>{"4", "5", "a/1"}));
  EXPECT_TRUE(Truncated);
}

TEST(Thumbnail, ShrinksByAreaMeansAndNeverEnlarges) {
  // A 128 x 128 CT: 64 x 64, each pixel the mean of four.
  const std::string CT = std::string(DICOM_TEST_DATA) + "/ct_128_16bit_explicit_le.dcm";
  const TThumbnail Small = MakeThumbnail(CT, 64);
  ASSERT_EQ(Small.Width, 64);
  ASSERT_EQ(Small.Height, 64);
  TDICOMDecoder Decoder;
  Decoder.Open(CT);
  Decoder.Decode();
  TBitmap Full;
  Decoder.DrawToGraphic(Full, 0, 0);
  for (const auto& [X, Y] : {std::pair{0, 0}, {10, 20}, {63, 63}}) {
    int Sum = 0;
    for (int DY = 0; DY < 2; ++DY)
      for (int DX = 0; DX < 2; ++DX) Sum += Full.ScanLine(2 * Y + DY)[(2 * X + DX) * 3];
    EXPECT_EQ(Small.RGB[static_cast<std::size_t>((Y * 64 + X) * 3)], (Sum + 2) / 4);
  }
  // The US colour picture (256 wide, 120 high) keeps its shape.
  const TThumbnail Wide =
      MakeThumbnail(std::string(DICOM_TEST_DATA) + "/us_rgb_8bit_explicit_le.dcm", 64);
  EXPECT_EQ(Wide.Width, 64);
  EXPECT_EQ(Wide.Height, 30);
  // Smaller than the side: as it is. Not a picture: none.
  EXPECT_EQ(MakeThumbnail(CT, 500).Width, 128);
  EXPECT_EQ(
      MakeThumbnail(std::string(DICOM_TEST_DATA) + "/rtplan_sequences_implicit_le.dcm", 64).Width,
      0);
  EXPECT_EQ(MakeThumbnail((Root() / "missing").string(), 64).Width, 0);
}

// The newest request's listing comes last, and only its thumbnails follow it, one per series.
TEST(StudyScanner, DeliversTheNewestListingThenItsThumbnails) {
  const TSlice A{"Ann^A", "1", "1.1", "20240102", "1.1.1", "CT", "1", "1"};
  TSlice B = A;
  B.SeriesUID = "1.1.2";
  B.Series = "2";
  A.Write(Root() / "two" / "a");
  B.Write(Root() / "two" / "b");
  A.Write(Root() / "one" / "a");
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<unsigned> Listings;
  std::vector<std::size_t> SeriesCounts;
  std::vector<std::pair<unsigned, std::size_t>> Thumbnails;
  TStudyScanner Scanner(
      [&](unsigned Generation, TStudyList List) {
        std::lock_guard Guard(Lock);
        Listings.push_back(Generation);
        SeriesCounts.push_back(List.SeriesCount());
        Changed.notify_all();
      },
      [&](unsigned Generation, std::size_t Series, TThumbnail Picture) {
        std::lock_guard Guard(Lock);
        EXPECT_EQ(Picture.Width, 2);
        Thumbnails.emplace_back(Generation, Series);
        Changed.notify_all();
      });
  for (unsigned G = 1; G <= 4; ++G) Scanner.Start(G, (Root() / "one").string());
  Scanner.Start(5, (Root() / "two").string());
  std::unique_lock Guard(Lock);
  Changed.wait(Guard, [&] { return Thumbnails.size() >= 2 && Thumbnails.back().first == 5; });
  Changed.wait(Guard, [&] {
    return std::count_if(Thumbnails.begin(), Thumbnails.end(),
                         [](const auto& T) { return T.first == 5; }) == 2;
  });
  ASSERT_FALSE(Listings.empty());
  EXPECT_EQ(Listings.back(), 5u);
  EXPECT_EQ(SeriesCounts.back(), 2u);
  for (std::size_t I = 1; I < Listings.size(); ++I) EXPECT_GT(Listings[I], Listings[I - 1]);
  // Generation 5's thumbnails, series 0 then 1, after every older one.
  ASSERT_GE(Thumbnails.size(), 2u);
  EXPECT_EQ(Thumbnails[Thumbnails.size() - 2], (std::pair<unsigned, std::size_t>{5, 0}));
  EXPECT_EQ(Thumbnails.back(), (std::pair<unsigned, std::size_t>{5, 1}));
  for (std::size_t I = 1; I < Thumbnails.size(); ++I)
    EXPECT_GE(Thumbnails[I].first, Thumbnails[I - 1].first);
}

}  // namespace
