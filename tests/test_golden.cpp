// Every real sample in tests/data, decoded and drawn, against what the decoder gave for it when
// the record was taken: element lines, attributes, pixel range, display bytes and bitmap. A change
// anywhere in the road from the file to the picture shows here as a line that moved.
//
// To take the record again after a deliberate change, run the test with
// DICOM_GOLDEN_UPDATE=1 and review the diff of tests/data/golden.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "decoder/DICOMDecoder.h"

namespace {

const std::string DataFolder = DICOM_TEST_DATA;
const std::string GoldenPath = DataFolder + "/golden.txt";

// FNV-1a, 64 bits: a stable fingerprint of a byte run.
struct THash {
  std::uint64_t H = 0xcbf29ce484222325ull;
  void Add(const void* Data, std::size_t Size) {
    const auto* P = static_cast<const std::uint8_t*>(Data);
    for (std::size_t I = 0; I < Size; ++I) H = (H ^ P[I]) * 0x100000001b3ull;
  }
  void Add(const std::string& S) { Add(S.data(), S.size()); }
  std::string Hex() const {
    std::ostringstream Out;
    Out << std::hex << H;
    return Out.str();
  }
};

std::string Hash(const std::vector<std::uint8_t>& Bytes) {
  THash H;
  H.Add(Bytes.data(), Bytes.size());
  return H.Hex();
}

std::string ErrorText(const std::exception& E) {
  if (const auto* D = dynamic_cast<const EDICOMError*>(&E)) return D->Message();
  return E.what();
}

// The picture drawn with a window: its range, display bytes and bitmap.
void DescribeDrawing(std::ostream& Out, TDICOMDecoder& D, TBitmap& Bitmap, std::int32_t Low,
                     std::int32_t High) {
  Out << "draw " << Low << " " << High << ": ";
  try {
    D.DrawToGraphic(Bitmap, Low, High);
    Out << "min " << D.MinPixel << " max " << D.MaxPixel << " display " << D.DisplayPixels.size()
        << "/" << Hash(D.DisplayPixels) << " bitmap " << Bitmap.Width() << "x" << Bitmap.Height()
        << "/" << Hash(Bitmap.Bits()) << "\n";
  } catch (const std::exception& E) {
    Out << "error " << ErrorText(E) << "\n";
  }
}

std::string Describe(const std::string& Path, bool PixelDataInFile = false) {
  std::ostringstream Out;
  TDICOMDecoder D;
  D.PixelDataInFile = PixelDataInFile;
  std::vector<std::string> Notices;
  D.ShowMessage = [&](const std::string& Text) { Notices.push_back(Text); };
  TDICOMFileKind Kind;
  try {
    D.Open(Path);
    Kind = D.Decode();
  } catch (const std::exception& E) {
    Out << "decode error " << ErrorText(E) << "\n";
    Kind = D.FileKind;
  }
  Out << "kind " << int(Kind) << " syntax " << D.TransferSyntax << " position " << D.Position
      << "\n";
  for (const std::string& N : Notices) Out << "notice " << N << "\n";
  THash Lines;
  for (const TDICOMElement& E : D.Elements) {
    Lines.Add(D.ElementToText(E));
    Lines.Add("\n");
  }
  Out << "elements " << D.ElementCount() << " lines " << Lines.Hex() << "\n";
  Out << "numbers " << D.ImageNumber << " " << D.SeriesNumber << " " << D.SeriesInStudy << " "
      << D.NumberOfFrames << " " << D.ImageIndex << " " << FormatReal(D.ImagePosition) << " "
      << D.CardiacNumberOfImages << " " << FormatReal(D.SpacingBetweenSlices) << " "
      << FormatReal(D.SliceLocation) << " " << D.NumberOfSlices << " " << D.NumberOfTimeSlices
      << " " << FormatReal(D.SliceThickness) << " " << D.ReferenceImageNumber << "\n";
  Out << "image " << int(D.BitsAllocated) << " " << int(D.BitsStored) << " " << int(D.HighBit)
      << " " << D.Columns << " " << D.Rows << " " << D.SamplesPerPixel << " "
      << FormatReal(D.WindowWidth) << " " << FormatReal(D.WindowCenter) << " "
      << FormatReal(D.RescaleIntercept) << " " << FormatReal(D.RescaleSlope) << " "
      << FormatReal(D.PixelSpacing) << " " << D.MinPixel << " " << D.MaxPixel << "\n";
  THash Texts;
  for (const std::string* T :
       {&D.PatientName, &D.PatientID, &D.PatientSex, &D.StudyDate, &D.InstitutionName, &D.StudyTime,
        &D.FieldOfViewDimensions, &D.TriggerTime}) {
    Texts.Add(*T);
    Texts.Add("|");
  }
  Out << "texts " << Texts.Hex() << " region " << D.SpatialResolution << " " << D.RegionMinX0 << " "
      << D.RegionMinY0 << " " << D.RegionMaxX1 << " " << D.RegionMaxY1 << "\n";
  THash Matrix;
  for (const auto& Row : D.PixelMatrix) Matrix.Add(Row.data(), Row.size());
  Out << "pixeldata " << D.PixelData.size() << " matrix " << D.PixelMatrix.size() << "/"
      << Matrix.Hex() << "\n";
  if (Kind == dkNotDICOM || !Notices.empty() || Out.str().find("decode error") == 0)
    return Out.str();
  TBitmap Bitmap;
  DescribeDrawing(Out, D, Bitmap, 0, 0);
  // An explicit window inside the range, redrawn into the same bitmap, then a narrow one.
  const std::int32_t Min = D.MinPixel, Max = D.MaxPixel;
  DescribeDrawing(Out, D, Bitmap, Min + (Max - Min) / 4, Max - (Max - Min) / 4);
  DescribeDrawing(Out, D, Bitmap, 100, 101);
  return Out.str();
}

std::map<std::string, std::string> ReadGolden() {
  std::map<std::string, std::string> Record;
  std::ifstream In(GoldenPath);
  std::string Line, Name;
  while (std::getline(In, Line)) {
    if (Line.rfind("== ", 0) == 0)
      Name = Line.substr(3);
    else if (!Name.empty())
      Record[Name] += Line + "\n";
  }
  return Record;
}

std::vector<std::string> Samples() {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(DataFolder))
    if (Entry.path().extension() == ".dcm") Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

}  // namespace

TEST(Golden, EverySampleGivesWhatItGaveWhenRecorded) {
  const std::vector<std::string> Names = Samples();
  ASSERT_GE(Names.size(), 28u);
  const char* Update = std::getenv("DICOM_GOLDEN_UPDATE");
  if (Update && std::string(Update) == "1") {
    std::ofstream Out(GoldenPath, std::ios::binary);
    for (const std::string& Name : Names)
      Out << "== " << Name << "\n" << Describe(DataFolder + "/" + Name);
    GTEST_SKIP() << "recorded " << GoldenPath;
  }
  const auto Golden = ReadGolden();
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    const auto Found = Golden.find(Name);
    ASSERT_NE(Found, Golden.end()) << "no record: take it with DICOM_GOLDEN_UPDATE=1";
    EXPECT_EQ(Describe(DataFolder + "/" + Name), Found->second);
  }
}

// With the pixel data left in the file, every line of the record is the same but the one that
// shows the pixel data's own fields: PixelData is empty and PixelMatrix has no rows then, unless
// the data set was inflated into memory.
TEST(Golden, EverySampleGivesTheSameWithItsPixelDataInTheFile) {
  const auto Lines = [](const std::string& Record) {
    std::vector<std::string> L;
    std::istringstream In(Record);
    for (std::string Line; std::getline(In, Line);) L.push_back(Line);
    return L;
  };
  for (const std::string& Name : Samples()) {
    SCOPED_TRACE(Name);
    const std::string Path = DataFolder + "/" + Name;
    std::vector<std::string> Off = Lines(Describe(Path)), On = Lines(Describe(Path, true));
    ASSERT_EQ(Off.size(), On.size());
    for (std::size_t I = 0; I < Off.size(); ++I) {
      if (Off[I].rfind("pixeldata ", 0) == 0 && Off[I] != On[I] &&
          Off[I].rfind("pixeldata 0 ", 0) != 0) {
        EXPECT_EQ(On[I], "pixeldata 0 matrix 0/cbf29ce484222325");
        continue;
      }
      EXPECT_EQ(Off[I], On[I]);
    }
  }
}
