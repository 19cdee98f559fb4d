// Reading a DICOMDIR's records as a tree (patient -> study -> series -> image), following its
// offsets only where they lead to a record not yet entered, and finding the files its records
// name whatever the file system did to their case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "decoder/DICOMDir.h"
#include "tests/ByteBuilder.h"

namespace {

namespace fs = std::filesystem;

// Fixture files live under the dicomdir folder of the data root that the build passes in as
// DICOM_TEST_DATA.
std::string DataFile(const std::string& Name) {
  return std::string(DICOM_TEST_DATA) + "/dicomdir/" + Name;
}

// Joins the components with '/' and puts none before the first. An empty list gives an empty
// string, and an empty component still adds its separator, so {"A", "", "B"} gives "A//B".
std::string Joined(const std::vector<std::string>& Parts) {
  std::string Out;
  for (const std::string& P : Parts) Out.append(Out.empty() ? "" : "/").append(P);
  return Out;
}

// One line per node, indented by level: what a reader of the tree sees.
std::string Outline(const TDICOMDir& Dir) {
  std::string Out;
  for (const TDirPatient& P : Dir.Patients) {
    Out += "P " + P.PatientName + " " + P.PatientID + "\n";
    for (const TDirStudy& S : P.Studies) {
      Out += " S " + S.StudyDate + " " + S.StudyDescription + "\n";
      for (const TDirSeries& Se : S.Series) {
        // A series line shows its modality and number before the colon. A series with no modality
        // and number 0 therefore prints as "   0:", with three blanks.
        Out += "  " + Se.Modality + " " + std::to_string(Se.SeriesNumber) + ":";
        for (const TDirImage& I : Se.Images) {
          Out += " ";
          Out += Joined(I.FileID);
          // Each image prints as its joined file ID, then '#', then its instance number:
          // components A and 3 with instance 3 give " A/3#3".
          Out.append("#").append(std::to_string(I.InstanceNumber));
        }
        Out += "\n";
      }
    }
  }
  return Out;
}

// Builds the tree from the decoder's elements after decoding the whole file.
TDICOMDir Read(const std::string& Path) {
  TDICOMDecoder D;
  D.Open(Path);
  // This is an EXPECT, not an ASSERT, so a file that fails to decode as Part 10 still has its tree
  // read and compared, and both failures are reported.
  EXPECT_EQ(D.Decode(), dkPart10);
  return ReadDICOMDir(D);
}

// pydicom's test file-set: two patients, six studies, thirteen series, 31 images (made by
// DCMTK's dcmmkdir), in every variant pydicom keeps of it.
const char* const PydicomOutline =
    "P Doe^Archibald 77654033\n"
    " S 20010101 XR C Spine Comp Min 4 Views\n"
    "  CR 1: 77654033/CR1/6154#1\n"
    "  CR 2: 77654033/CR2/6247#1\n"
    "  CR 3: 77654033/CR3/6278#1\n"
    " S 19950903 CT, HEAD/BRAIN WO CONTRAST\n"
    "  CT 2: 77654033/CT2/17106#18 77654033/CT2/17136#180 77654033/CT2/17166#181 "
    "77654033/CT2/17196#182\n"
    "P Doe^Peter 98890234\n"
    " S 20010101 \n"
    "  CT 4: 98892001/CT2N/6293#1 98892001/CT2N/6924#2\n"
    "  CT 5: 98892001/CT5N/2062#6 98892001/CT5N/2392#7 98892001/CT5N/2693#8 "
    "98892001/CT5N/3023#9 98892001/CT5N/3353#10\n"
    " S 20030505 Carotids\n"
    "  MR 1: 98892003/MR1/15820#1\n"
    "  MR 2: 98892003/MR2/15970#1\n"
    " S 20030505 Brain\n"
    "  MR 1: 98892003/MR1/4919#1\n"
    "  MR 2: 98892003/MR2/4950#1 98892003/MR2/5011#2 98892003/MR2/4981#3\n"
    " S 20030505 Brain-MRA\n"
    "  MR 1: 98892003/MR1/5641#1\n"
    "  MR 2: 98892003/MR2/6935#1 98892003/MR2/6605#2 98892003/MR2/6273#3\n"
    "  MR 700: 98892003/MR700/4558#1 98892003/MR700/4528#2 98892003/MR700/4588#3 "
    "98892003/MR700/4467#4 98892003/MR700/4618#5 98892003/MR700/4678#6 98892003/MR700/4648#7\n";

// One fixture file, and the label that SCOPED_TRACE prints so that a failure names the encoding
// that broke.
struct TRealCase {
  const char* File;
  const char* What;
};

class RealDICOMDirTest : public testing::TestWithParam<TRealCase> {};

// Every encoding must give the same outline and the same counts. The 52 records are the 2
// patients, 6 studies, 13 series and 31 images of the outline (2+6+13+31 = 52).
TEST_P(RealDICOMDirTest, ReadsTheSameTreeByItsOffsets) {
  SCOPED_TRACE(GetParam().What);
  const TDICOMDir Dir = Read(DataFile(GetParam().File));
  EXPECT_EQ(Outline(Dir), PydicomOutline);
  // Offsets means the tree came from following the root offset and the records' links, not from
  // the records' order in the sequence.
  EXPECT_EQ(Dir.Order, TDirOrder::Offsets);
  EXPECT_EQ(Dir.RecordCount, 52);
  EXPECT_EQ(Dir.BrokenOffsets, 0);
  EXPECT_EQ(Dir.SkippedRecords, 0);
  EXPECT_EQ(Dir.ImageCount(), 31u);
  EXPECT_EQ(Dir.FileSetID, "PYDICOM_TEST");
  // The ASSERT stops the test before Patients[0] and the nested [0] indexes below are used on an
  // empty tree.
  ASSERT_FALSE(Dir.Patients.empty());
  EXPECT_EQ(Dir.Patients[0].CharacterSet, "ISO_IR 100");
  const TDirStudy& Study = Dir.Patients[0].Studies[0];
  EXPECT_EQ(Study.StudyInstanceUID, "1.3.6.1.4.1.5962.1.1.0.0.0.1196527414.5534.0.1");
  const TDirImage& Image = Study.Series[0].Images[0];
  EXPECT_EQ(Image.RecordType, "IMAGE");
  EXPECT_EQ(Image.SOPClassUID, "1.2.840.10008.5.1.4.1.1.1");
  EXPECT_EQ(Image.SOPInstanceUID, "1.3.6.1.4.1.5962.1.1.0.0.0.1196527414.5534.0.11");
  EXPECT_EQ(Study.Series[0].SeriesInstanceUID, "1.3.6.1.4.1.5962.1.1.0.0.0.1196527414.5534.0.10");
}

INSTANTIATE_TEST_SUITE_P(
    Pydicom, RealDICOMDirTest,
    testing::Values(TRealCase{"DICOMDIR", "explicit VR little-endian, as dcmmkdir wrote it"},
                    TRealCase{"DICOMDIR-bigEnd", "explicit VR big-endian"},
                    TRealCase{"DICOMDIR-implicit", "implicit VR: the dictionary knows the tags"},
                    TRealCase{"DICOMDIR-reordered",
                              "records written image, series, study, patient first: the "
                              "offsets point backwards and are followed"}));

TEST(DICOMDir, FollowsTheOffsetsWhereTheyDisagreeWithTheRecordTypes) {
  // The reordered file with both patient records turned into an unknown kind and the offsets
  // left as they were: the root names an image record whose chain ends there. The image gets
  // an empty patient, study and series; the records the offsets never reach are not guessed at.
  const TDICOMDir Dir = Read(DataFile("DICOMDIR-nopatient"));
  // Order stays Offsets although most records are never reached. Compare the fixture case below
  // where the root offset lands on no record at all: there the reader falls back to RecordOrder.
  EXPECT_EQ(Dir.Order, TDirOrder::Offsets);
  // One empty patient and one empty study, then a series with no modality and number 0 holding the
  // single image that the root reaches.
  EXPECT_EQ(Outline(Dir), "P  \n S  \n   0: 77654033/CR1/6154#1\n");
}

TEST(DICOMDir, ACutShortFileKeepsTheRecordsReadBeforeTheError) {
  // The last record claims 24 bytes more than the file holds: Decode ends in the read error,
  // and the records listed before it still make their tree, the last image's next offset
  // pointing to no record.
  TDICOMDecoder D;
  D.Open(DataFile("DICOMDIR-nooffset"));
  EXPECT_THROW(D.Decode(), EReadError);
  // ReadDICOMDir runs on the decoder after Decode threw EReadError, so it works from whatever
  // elements were decoded before the error.
  const TDICOMDir Dir = ReadDICOMDir(D);
  // One record and one image fewer than the 52 and 31 of the complete file.
  EXPECT_EQ(Dir.RecordCount, 51);
  EXPECT_EQ(Dir.ImageCount(), 30u);
  EXPECT_EQ(Dir.BrokenOffsets, 1);
  EXPECT_EQ(Dir.Order, TDirOrder::Offsets);
}

TEST(DICOMDir, AFileSetWithoutRecordsIsAnEmptyTree) {
  // A file-set with no records gives RecordCount 0 and no patients, and it still decodes as Part
  // 10.
  const TDICOMDir Dir = Read(DataFile("DICOMDIR-empty.dcm"));
  EXPECT_EQ(Dir.RecordCount, 0);
  EXPECT_TRUE(Dir.Patients.empty());
  // A file that is no DICOMDIR at all reads the same way.
  EXPECT_TRUE(Read(std::string(DICOM_TEST_DATA) + "/mr_64_16bit_explicit_le.dcm").Patients.empty());
}

TEST(DICOMDir, FindsEveryFileTheRecordsName) {
  for (const char* Name : {"DICOMDIR", "DICOMDIR-reordered"}) {
    // ReadDICOMDirFile also resolves each image's Path against the DICOMDIR's folder. For these
    // fixtures the found path is that folder plus the components joined by '/'.
    const TDICOMDir Dir = ReadDICOMDirFile(DataFile(Name));
    // The ASSERT keeps the loops below from running over a short tree.
    ASSERT_EQ(Dir.ImageCount(), 31u);
    for (const TDirPatient& P : Dir.Patients)
      for (const TDirStudy& S : P.Studies)
        for (const TDirSeries& Se : S.Series)
          for (const TDirImage& I : Se.Images) {
            EXPECT_EQ(I.Path, DataFile(Joined(I.FileID)));
          }
  }
  // pydicom's own small file-set: one series of 50 images whose names run IM000000.. IM00001D.
  const TDICOMDir Tiny = ReadDICOMDirFile(DataFile("TINY_ALPHA/DICOMDIR"));
  ASSERT_EQ(Tiny.Patients.size(), 1u);
  const TDirSeries& Series = Tiny.Patients[0].Studies[0].Series[0];
  ASSERT_EQ(Series.Images.size(), 50u);
  EXPECT_EQ(Tiny.Patients[0].PatientName, "Citizen^Jan");
  EXPECT_EQ(Tiny.Patients[0].Studies[0].StudyDescription, "Testing File-set");
  // Only existence is checked here, not the path's exact text.
  for (const TDirImage& I : Series.Images) EXPECT_TRUE(fs::is_regular_file(I.Path)) << I.Path;
}

// --- Names as file systems change them ---------------------------------------------------

struct TNameCase {
  const char* OnDisk;  // the folder's and the file's names as written to disk
  const char* FileID;  // the components the record gives, \ between them
  // Whether Find must return the written file's full path; false expects an empty string.
  bool Found;
};

class FileIDTest : public testing::TestWithParam<TNameCase> {};

TEST_P(FileIDTest, MatchesExactlyThenIgnoringCaseAndVersion) {
  const TNameCase& C = GetParam();
  // Each case writes its file under a "cd" folder in the folder that TFixtureFolders::Current
  // gives.
  const fs::path Root = TFixtureFolders::Current() / "cd";
  const fs::path File = Root / C.OnDisk;
  fs::create_directories(File.parent_path());
  // One byte is written so that the name exists as a regular file.
  std::ofstream(File.string()) << "x";
  std::vector<std::string> Parts;
  std::string Part;
  // Splits FileID at each backslash and keeps empty parts. "DICOM\\\\IM000001" in the source holds
  // two backslashes and gives DICOM, "" and IM000001. A string with no backslash gives one part.
  for (const char* P = C.FileID;; ++P) {
    if (*P == '\\' || *P == 0) {
      Parts.push_back(Part);
      Part.clear();
      if (*P == 0) break;
    } else {
      Part += *P;
    }
  }
  TFileIDResolver Resolver(Root.string());
  // Find is expected to give the full path on a match and an empty string otherwise.
  EXPECT_EQ(Resolver.Find(Parts), C.Found ? File.string() : std::string()) << C.FileID;
}

// The matching rows cover exact case, lower and mixed case, a ";1" version suffix with or without
// a trailing dot, a bare trailing dot, and an extension that differs only in case. The rows that
// must fail cover a different name, a folder, a ".." component, an empty component, and a '/'
// inside one component.
INSTANTIATE_TEST_SUITE_P(
    Names, FileIDTest,
    testing::Values(TNameCase{"DICOM/ST000000/IM000001", "DICOM\\ST000000\\IM000001", true},
                    TNameCase{"dicom/st000000/im000001", "DICOM\\ST000000\\IM000001", true},
                    TNameCase{"Dicom/St000000/Im000001", "DICOM\\ST000000\\IM000001", true},
                    TNameCase{"DICOM/IM000001.;1", "DICOM\\IM000001", true},
                    TNameCase{"DICOM/IM000001;1", "DICOM\\IM000001", true},
                    TNameCase{"DICOM/IM000001.", "DICOM\\IM000001", true},
                    TNameCase{"dicom/im000001.dcm", "DICOM\\IM000001.DCM", true},
                    TNameCase{"DICOM/IM000001", "DICOM\\IM000002", false},
                    TNameCase{"DICOM/IM000001", "DICOM", false},  // a folder, not a file
                    TNameCase{"DICOM/IM000001", "DICOM\\..\\DICOM\\IM000001", false},
                    TNameCase{"DICOM/IM000001", "DICOM\\\\IM000001", false},
                    TNameCase{"DICOM/IM000001", "DICOM/IM000001", false}));

TEST(DICOMDirName, IsKnownInAnyCaseAndVersion) {
  // Names carrying folders are judged by their last component. That is why "/cd/DicomDir" passes
  // and "/DICOMDIR/x", whose last component is x, fails.
  for (const char* Name : {"DICOMDIR", "dicomdir", "/cd/DicomDir", "DICOMDIR.;1", "DICOMDIR."})
    EXPECT_TRUE(IsDICOMDirName(Name)) << Name;
  for (const char* Name : {"DICOMDIR.DCM", "DICOMDIR2", "/DICOMDIR/x", ""})
    EXPECT_FALSE(IsDICOMDirName(Name)) << Name;
  const fs::path Root = TFixtureFolders::Current();
  // A folder holding no such file gives an empty string. After a lowercase "dicomdir" is written,
  // the path exactly as written comes back.
  EXPECT_EQ(FindDICOMDirIn(Root.string()), "");
  std::ofstream((Root / "dicomdir").string()) << "x";
  EXPECT_EQ(FindDICOMDirIn(Root.string()), (Root / "dicomdir").string());
}

// --- Offsets that lead astray ------------------------------------------------------------

// A record of a DICOMDIR built in the test; Next and Lower name records by index, or raw
// offsets when given.
struct TFixtureRecord {
  std::string Type;
  // Next and Lower are indexes into Records. Link turns each into the offset of that record's item
  // header, and -1 or any out-of-range index becomes 0.
  int Next = -1, Lower = -1;  // -1: 0 (none)
  // When set, the raw value is written exactly as given and overrides the index.
  std::optional<std::uint32_t> RawNext, RawLower;
  std::string FileID;  // for IMAGE records
  // Written unchanged; the skip test marks an image inactive with 0x0000.
  std::uint16_t InUse = 0xFFFF;
  // When empty, the record gets no character set element and takes the file's.
  std::string CharacterSet;
};

// A record linked by indexes, with no file ID.
TFixtureRecord Rec(const std::string& Type, int Next, int Lower) {
  TFixtureRecord R;
  R.Type = Type;
  R.Next = Next;
  R.Lower = Lower;
  return R;
}
// A record with no lower level. Its file ID separates components with backslashes, as record file
// IDs do.
TFixtureRecord Leaf(const std::string& Type, int Next, const std::string& FileID,
                    std::uint16_t InUse = 0xFFFF) {
  TFixtureRecord R = Rec(Type, Next, -1);
  R.FileID = FileID;
  R.InUse = InUse;
  return R;
}

struct TFixtureDir {
  std::vector<TFixtureRecord> Records;
  // An index into Records for the root offset. -1 leaves the root element out unless RawRoot is
  // set.
  int Root = 0;  // -1: no root offset element
  std::optional<std::uint32_t> RawRoot;
  // Taken from B.Size() just before each item header, so they count from the start of the file,
  // preamble included.
  std::vector<std::uint32_t> HeaderOffsets;  // where each record's item header was written

  // Where each record falls (HeaderOffsets): the offsets' values never change the sizes.
  void Layout() { Build(); }
  std::string Write(const std::string& Name) {
    // Build runs twice. The first pass fills HeaderOffsets; the second writes the links using
    // them. Each link is a 4-byte UL whatever its value, so the first pass's offsets still hold in
    // the second.
    Layout();
    return Build().WriteFile(Name);
  }

 private:
  // Pads odd-length text with one blank so every value has even length: "IMAGE" (5 bytes) becomes
  // "IMAGE " (6).
  static std::string Even(std::string S) {
    if (S.size() % 2) S.push_back(' ');
    return S;
  }
  // In the first Build, HeaderOffsets is still empty, so every index link is written as 0. Only
  // the sizes matter in that pass.
  std::uint32_t Link(int Index, const std::optional<std::uint32_t>& Raw) const {
    if (Raw) return *Raw;
    if (Index < 0 || static_cast<std::size_t>(Index) >= HeaderOffsets.size()) return 0;
    return HeaderOffsets[static_cast<std::size_t>(Index)];
  }
  ByteBuilder Build() {
    ByteBuilder B;
    // The preamble as Preamble() writes it, which g++ 12 misjudges when inlined here.
    B.Bytes(std::vector<std::uint8_t>(128, 0)).Text("DICM").Meta("1.2.840.10008.1.2.1");
    B.Explicit(0x0004, 0x1130, "CS", "FIXTURE ");
    // Written when Root is an index or RawRoot is set. With Root -1 and no RawRoot the file has no
    // root element, which is the "no root offset" case.
    if (Root >= 0 || RawRoot) B.ExplicitHeader(0x0004, 0x1200, "UL", 4).U32(Link(Root, RawRoot));
    B.Explicit(0x0008, 0x0005, "CS", "ISO_IR 100");
    // The record sequence gets the undefined length 0xFFFFFFFF and is closed by SequenceEnd, so
    // its size never has to be known in advance.
    B.ExplicitHeader(0x0004, 0x1220, "SQ", 0xFFFFFFFF);
    std::vector<std::uint32_t> Offsets;
    for (std::size_t K = 0; K < Records.size(); ++K) {
      const TFixtureRecord& R = Records[K];
      ByteBuilder Item;
      Item.ExplicitHeader(0x0004, 0x1400, "UL", 4).U32(Link(R.Next, R.RawNext));
      Item.ExplicitUS(0x0004, 0x1410, R.InUse);
      Item.ExplicitHeader(0x0004, 0x1420, "UL", 4).U32(Link(R.Lower, R.RawLower));
      Item.Explicit(0x0004, 0x1430, "CS", Even(R.Type));
      if (!R.FileID.empty()) Item.Explicit(0x0004, 0x1500, "CS", Even(R.FileID));
      if (!R.CharacterSet.empty()) Item.Explicit(0x0008, 0x0005, "CS", Even(R.CharacterSet));
      // Each record's identifying value is its own index K, so an outline shows which record went
      // where: series 2 prints as "2:" and image 3 as "#3".
      const std::string Number = std::to_string(K);
      if (R.Type == "PATIENT") Item.Explicit(0x0010, 0x0010, "PN", Even("Patient^" + Number));
      if (R.Type == "STUDY") Item.Explicit(0x0008, 0x1030, "LO", Even("Study " + Number));
      if (R.Type == "SERIES") Item.Explicit(0x0020, 0x0011, "IS", Even(Number));
      if (R.Type == "IMAGE") Item.Explicit(0x0020, 0x0013, "IS", Even(Number));
      // The offset is taken before the item header is written. The decoder test below checks that
      // the item's value starts 8 bytes after it.
      Offsets.push_back(static_cast<std::uint32_t>(B.Size()));
      B.Item(static_cast<std::uint32_t>(Item.Size())).Bytes(Item.Data());
    }
    B.SequenceEnd();
    // Replaces the offsets with this pass's, so a later Build links to where the items really
    // fall.
    HeaderOffsets = Offsets;
    return B;
  }
};

// Patient 0 -> study 1 -> series 2 (images 3, 4) and series 5 (image 6).
TFixtureDir GoodDir() {
  TFixtureDir D;
  // Series 2 links Next to series 5 and Lower to image 3. Image 3 links Next to image 4.
  D.Records = {Rec("PATIENT", -1, 1),    Rec("STUDY", -1, 2),       Rec("SERIES", 5, 3),
               Leaf("IMAGE", 4, "A\\3"), Leaf("IMAGE", -1, "A\\4"), Rec("SERIES", -1, 6),
               Leaf("IMAGE", -1, "B\\6")};
  return D;
}

struct TOffsetCase {
  const char* What;
  // Edits the fixture after Layout and before Write. Broken is the BrokenOffsets count the reader
  // must report.
  void (*Break)(TFixtureDir&);
  const char* Outline;
  TDirOrder Order;
  int Broken;
};

// The patient has an empty ID, the study an empty date, and both series an empty modality, hence
// the double blanks.
const char* const GoodOutline = "P Patient^0 \n S  Study 1\n   2: A/3#3 A/4#4\n   5: B/6#6\n";

class BrokenOffsetTest : public testing::TestWithParam<TOffsetCase> {};

TEST_P(BrokenOffsetTest, EndsTheBranchAndNeverLoops) {
  const TOffsetCase& C = GetParam();
  SCOPED_TRACE(C.What);
  TFixtureDir D = GoodDir();
  // Layout runs before Break so that cases reading HeaderOffsets, such as the pointer into the
  // middle of item 4, see the real offsets.
  D.Layout();
  C.Break(D);
  const TDICOMDir Dir = Read(D.Write("DICOMDIR"));
  EXPECT_EQ(Outline(Dir), C.Outline);
  EXPECT_EQ(Dir.Order, C.Order);
  EXPECT_EQ(Dir.BrokenOffsets, C.Broken);
  // RecordCount is 7 in every case, so it counts the records in the sequence, not the records the
  // links reach.
  EXPECT_EQ(Dir.RecordCount, 7);
}

// A bad link under a root that reaches images cuts only that branch and keeps Offsets; for
// example, image 3 pointing at itself loses image 4. A link back to a record already entered
// leaves the tree whole. A root that lands on no record, a missing root, or links that reach no
// image give the full GoodOutline rebuilt in RecordOrder.
INSTANTIATE_TEST_SUITE_P(
    Offsets, BrokenOffsetTest,
    testing::Values(
        TOffsetCase{"sound", [](TFixtureDir&) {}, GoodOutline, TDirOrder::Offsets, 0},
        TOffsetCase{"an image's next is itself", [](TFixtureDir& D) { D.Records[3].Next = 3; },
                    "P Patient^0 \n S  Study 1\n   2: A/3#3\n   5: B/6#6\n", TDirOrder::Offsets, 1},
        TOffsetCase{"the last image's next points back to the patient",
                    [](TFixtureDir& D) { D.Records[6].Next = 0; }, GoodOutline, TDirOrder::Offsets,
                    1},
        TOffsetCase{"a series' next points back to the study above it",
                    [](TFixtureDir& D) { D.Records[5].Next = 1; }, GoodOutline, TDirOrder::Offsets,
                    1},
        TOffsetCase{"a series' lower level is the study above it",
                    [](TFixtureDir& D) { D.Records[5].Lower = 1; },
                    "P Patient^0 \n S  Study 1\n   2: A/3#3 A/4#4\n   5:\n", TDirOrder::Offsets, 1},
        TOffsetCase{"an image's next lies past the end of the file",
                    [](TFixtureDir& D) { D.Records[3].RawNext = 0x7FFFFFF0; },
                    "P Patient^0 \n S  Study 1\n   2: A/3#3\n   5: B/6#6\n", TDirOrder::Offsets, 1},
        TOffsetCase{"an offset beyond 2 GiB",
                    [](TFixtureDir& D) { D.Records[2].RawNext = 0xFFFFFFF0; },
                    "P Patient^0 \n S  Study 1\n   2: A/3#3 A/4#4\n", TDirOrder::Offsets, 1},
        TOffsetCase{"an image's next points into the middle of the next item",
                    [](TFixtureDir& D) { D.Records[3].RawNext = D.HeaderOffsets.at(4) + 12; },
                    "P Patient^0 \n S  Study 1\n   2: A/3#3\n   5: B/6#6\n", TDirOrder::Offsets, 1},
        TOffsetCase{"the root's offset points to no record: the records' order",
                    [](TFixtureDir& D) { D.RawRoot = 7; }, GoodOutline, TDirOrder::RecordOrder, 1},
        TOffsetCase{"no root offset: the records' order", [](TFixtureDir& D) { D.Root = -1; },
                    GoodOutline, TDirOrder::RecordOrder, 0},
        TOffsetCase{"the study's lower level past the end: no image by offsets",
                    [](TFixtureDir& D) { D.Records[1].RawLower = 0x00FFFFF0; }, GoodOutline,
                    TDirOrder::RecordOrder, 1},
        TOffsetCase{"the patient's lower level is the patient itself",
                    [](TFixtureDir& D) { D.Records[0].Lower = 0; }, GoodOutline,
                    TDirOrder::RecordOrder, 1}));

// The fixture's offsets are those the decoder finds its items at.
TEST(DICOMDir, OffsetsOfTheFixtureAreWhereTheItemsStart) {
  TFixtureDir D = GoodDir();
  const std::string Path = D.Write("DICOMDIR");
  TDICOMDecoder Decoder;
  Decoder.Open(Path);
  ASSERT_EQ(Decoder.Decode(), dkPart10);
  // The decoder's indexes of the record sequence's items. Each item's value starts 8 bytes after
  // its header: a 4-byte tag, then a 4-byte length.
  const std::vector<int> Items = Decoder.SequenceItems(0x0004, 0x1220);
  ASSERT_EQ(Items.size(), D.HeaderOffsets.size());
  for (std::size_t K = 0; K < Items.size(); ++K)
    EXPECT_EQ(Decoder.ElementOrigin(Items[K]).ValueOffset, D.HeaderOffsets[K] + 8);
}

TEST(DICOMDir, SkipsOtherKindsAndInactiveRecordsWithWhatIsBelowThem) {
  TFixtureDir D;
  // Patient 0 -> study 1 -> series 2 -> [private 3 -> image 4], image 5 (inactive), dose 6,
  // report 7, image 8.
  D.Records = {Rec("PATIENT", -1, 1),      Rec("STUDY", -1, 2),
               Rec("SERIES", -1, 3),       Rec("PRIVATE", 5, 4),
               Leaf("IMAGE", -1, "P\\4"),  Leaf("IMAGE", 6, "I\\5", 0x0000),
               Leaf("RT DOSE", 7, "D\\6"), Leaf("SR DOCUMENT", 8, "R\\7"),
               Leaf("IMAGE", -1, "I\\8")};
  const TDICOMDir Dir = Read(D.Write("DICOMDIR"));
  // The private record is dropped together with image 4 below it, and so are the inactive image
  // and the report. The RT DOSE record is kept as an image with instance 0, because the fixture
  // writes an instance number only for IMAGE records.
  EXPECT_EQ(Outline(Dir), "P Patient^0 \n S  Study 1\n   2: D/6#0 I/8#8\n");
  EXPECT_EQ(Dir.SkippedRecords, 3);  // the private record, the inactive image, the report
  EXPECT_EQ(Dir.Patients[0].Studies[0].Series[0].Images[0].RecordType, "RT DOSE");
}

TEST(DICOMDir, RecordsMissingALevelGetAnEmptyOneAboveThem) {
  TFixtureDir D;
  // A study at the root (no patient record), then a series holding images directly below it.
  D.Records = {Rec("STUDY", 3, 1),    Leaf("IMAGE", 2, "A\\1"), Leaf("IMAGE", -1, "A\\2"),
               Rec("PATIENT", -1, 4), Rec("SERIES", -1, 5),     Leaf("IMAGE", -1, "B\\5")};
  const TDICOMDir Dir = Read(D.Write("DICOMDIR"));
  // Missing levels become empty records. Study 0's images sit under an empty patient and a series
  // numbered 0, and series 4 gets an empty study under patient 3.
  EXPECT_EQ(Outline(Dir),
            "P  \n S  Study 0\n   0: A/1#1 A/2#2\n"
            "P Patient^3 \n S  \n   4: B/5#5\n");
}

TEST(DICOMDir, KeepsTextsAsBytesWithTheirCharacterSet) {
  TFixtureDir D;
  D.Records = {Rec("PATIENT", 1, 2), Rec("PATIENT", -1, -1), Rec("STUDY", -1, 3),
               Rec("SERIES", -1, 4), Leaf("IMAGE", -1, "A\\4")};
  D.Records[1].CharacterSet = "ISO_IR 192";
  D.Records[4].CharacterSet = "\\ISO 2022 IR 87";
  const TDICOMDir Dir = Read(D.Write("DICOMDIR"));
  ASSERT_EQ(Dir.Patients.size(), 2u);
  // Build writes ISO_IR 100 as the file's character set. Records without their own report that
  // one; records with their own keep it as written, including the leading backslash of a
  // multi-valued string.
  EXPECT_EQ(Dir.CharacterSet, "ISO_IR 100");
  EXPECT_EQ(Dir.Patients[0].CharacterSet, "ISO_IR 100");  // the DICOMDIR's
  EXPECT_EQ(Dir.Patients[1].CharacterSet, "ISO_IR 192");  // its own
  EXPECT_EQ(Dir.Patients[0].Studies[0].Series[0].Images[0].CharacterSet, "\\ISO 2022 IR 87");
}

}  // namespace
