// PixelDataInFile with the codecs registered: every sample file, compressed ones included, gives
// the same lines, attributes and pictures of every frame as without it, while its pixel data
// stays in the file; a file cut short after Decode fails the frames it no longer holds; a file
// of more than 4 GiB of encapsulated data opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

const bool CodecsRegistered = [] {
  RegisterDICOMCodecs();
  return true;
}();

std::string ErrorText(const std::exception& E) {
  if (const auto* D = dynamic_cast<const EDICOMError*>(&E)) return D->Message();
  return E.what();
}

// Everything a program sees of one file but the pixel data's own fields: the decode, each
// element line, every attribute, and each frame drawn with the automatic and an explicit window,
// applied alone, read pixel by pixel at a few places and handed over in bands.
std::string Describe(const std::string& Path, bool InFile) {
  std::ostringstream Out;
  TDICOMDecoder D;
  D.PixelDataInFile = InFile;
  D.ShowMessage = [&Out](const std::string& Text) { Out << "notice " << Text << "\n"; };
  try {
    D.Open(Path);
    Out << "kind " << int(D.Decode());
  } catch (const std::exception& E) {
    Out << "decode error " << ErrorText(E);
  }
  Out << " syntax " << D.TransferSyntax << " position " << D.Position << " read " << D.DataSetRead()
      << "\n";
  for (const TDICOMElement& E : D.Elements) Out << D.ElementToText(E) << "\n";
  Out << D.ImageNumber << " " << D.SeriesNumber << " " << D.NumberOfFrames << " "
      << FormatReal(D.SliceLocation) << " " << int(D.BitsAllocated) << " " << int(D.BitsStored)
      << " " << int(D.HighBit) << " " << D.Columns << " " << D.Rows << " " << D.SamplesPerPixel
      << " " << FormatReal(D.WindowCenter) << " " << FormatReal(D.WindowWidth) << " "
      << FormatReal(D.RescaleSlope) << " " << D.PatientName << " " << D.MinPixel << " "
      << D.MaxPixel << " frames " << D.FrameCount() << "\n";
  if (!D.DataSetRead()) return Out.str();
  TBitmap Picture;
  for (std::int32_t F = 0; F < std::min(D.FrameCount(), 16); ++F) {
    D.Frame = F;
    for (const auto& [Low, High] : {std::pair{0, 0}, std::pair{10, 300}}) {
      Out << "frame " << F << " window " << Low << " " << High << ": ";
      try {
        D.DrawToGraphic(Picture, Low, High);
        Out << D.MinPixel << " " << D.MaxPixel << " ";
        Out.write(reinterpret_cast<const char*>(D.DisplayPixels.data()),
                  static_cast<std::streamsize>(D.DisplayPixels.size()));
        Out.write(reinterpret_cast<const char*>(Picture.Bits().data()),
                  static_cast<std::streamsize>(Picture.Bits().size()));
        D.ApplyWindow(Low + 1, High + 2);
        Out.write(reinterpret_cast<const char*>(D.DisplayPixels.data()),
                  static_cast<std::streamsize>(D.DisplayPixels.size()));
        for (const auto& [Column, Row] : {std::pair{0, 0}, std::pair{D.Columns / 2, D.Rows / 3},
                                          std::pair{D.Columns - 1, D.Rows - 1}}) {
          const TPixelValue V = D.PixelValue(Column, Row);
          Out << " " << V.Count << ":" << V.Values[0] << "," << V.Values[1] << "," << V.Values[2];
        }
        // The bands, one after another, are the display bytes ApplyWindow makes.
        std::vector<std::uint8_t> Bands;
        D.WindowRows(Low, High, [&](std::span<const std::uint8_t> Band, std::int32_t Count) {
          EXPECT_EQ(std::ssize(Band), std::int64_t{Count} * D.Columns);
          Bands.insert(Bands.end(), Band.begin(), Band.end());
        });
        const std::int32_t Min = D.MinPixel, Max = D.MaxPixel;
        if (Low == 0 && High == 0) D.FindPixelRange();
        EXPECT_EQ(Min, D.MinPixel);
        EXPECT_EQ(Max, D.MaxPixel);
        D.ApplyWindow(Low == 0 && High == 0 ? Min : Low, Low == 0 && High == 0 ? Max : High);
        if (!D.DisplayPixels.empty()) {
          EXPECT_EQ(Bands, D.DisplayPixels) << Path << " frame " << F;
        }
        Out << "\n";
      } catch (const std::exception& E) {
        Out << "error " << ErrorText(E) << "\n";
      }
    }
  }
  return Out.str();
}

std::vector<std::string> SampleFiles() {
  std::vector<std::string> Paths;
  for (const auto& E : std::filesystem::recursive_directory_iterator(DICOM_TEST_DATA))
    if (E.is_regular_file() && E.path().extension() == ".dcm") Paths.push_back(E.path().string());
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

}  // namespace

TEST(PixelDataInFile, EverySampleReadsAndDrawsAsWithItsValuesInMemory) {
  const std::vector<std::string> Paths = SampleFiles();
  ASSERT_GE(Paths.size(), 40u);
  for (const std::string& Path : Paths) {
    SCOPED_TRACE(Path);
    const std::string Off = Describe(Path, false), On = Describe(Path, true);
    EXPECT_TRUE(Off == On) << "first difference at byte "
                           << std::mismatch(Off.begin(), Off.end(), On.begin(), On.end()).first -
                                  Off.begin();
  }
}

TEST(PixelDataInFile, ThePixelDataStaysInTheFile) {
  for (const char* Name : {"mr_64_10frames_explicit_le.dcm", "codecs/mr_64_10frames_rle.dcm",
                           "ct_128_jpeg2000_lossless.dcm"}) {
    SCOPED_TRACE(Name);
    TDICOMDecoder D;
    D.PixelDataInFile = true;
    D.Open(std::string(DICOM_TEST_DATA) + "/" + Name);
    ASSERT_EQ(D.Decode(), dkPart10);
    EXPECT_TRUE(D.PixelData.empty());
    EXPECT_TRUE(D.PixelMatrix.empty());
    // The native value, or each item of the encapsulated data (offset table first).
    std::vector<int> Records = D.SequenceItems(0x7FE0, 0x0010);
    if (Records.empty()) Records.push_back(D.FindElement(0x7FE0, 0x0010));
    ASSERT_GE(Records.front(), 0);
    for (int I : Records) {
      EXPECT_TRUE(D.Elements[static_cast<std::size_t>(I)].Value.empty()) << I;
      EXPECT_EQ(D.ElementOrigin(I).LengthInFile,
                static_cast<std::uint32_t>(D.Elements[static_cast<std::size_t>(I)].Length))
          << I;
    }
    EXPECT_GT(D.FrameCount(), 0);
  }
}

// A record copied out of the list has no place in it: its line shows no bytes, as documented.
TEST(PixelDataInFile, AnItemLineReadsItsBytesOnlyForTheDecodersOwnRecord) {
  TDICOMDecoder D;
  D.PixelDataInFile = true;
  D.Open(std::string(DICOM_TEST_DATA) + "/codecs/mr_64_10frames_rle.dcm");
  ASSERT_EQ(D.Decode(), dkPart10);
  const std::vector<int> Items = D.SequenceItems(0x7FE0, 0x0010);
  ASSERT_GE(Items.size(), 2u);
  const TDICOMElement& Fragment = D.Elements[static_cast<std::size_t>(Items[1])];
  const std::string Line = D.ElementToText(Fragment);
  const std::string Header =
      "(65534,57344)  " + std::to_string(static_cast<std::uint32_t>(Fragment.Length));
  EXPECT_EQ(Line.size(), Header.size() + static_cast<std::size_t>(Fragment.Length));
  EXPECT_EQ(Line.substr(0, Header.size()), Header);
  const TDICOMElement Copy = Fragment;
  EXPECT_EQ(D.ElementToText(Copy), Header);
}

// --- A file that changes after Decode ----------------------------------------------------------

class FileChangedAfterDecode : public testing::TestWithParam<const char*> {};

TEST_P(FileChangedAfterDecode, CutShortFailsTheFramesItNoLongerHoldsAndNothingElse) {
  const std::string Source = std::string(DICOM_TEST_DATA) + "/" + GetParam();
  const std::filesystem::path Path = ByteBuilder().WriteFile("cut.dcm");
  std::filesystem::copy_file(Source, Path, std::filesystem::copy_options::overwrite_existing);
  TDICOMDecoder D;
  D.PixelDataInFile = true;
  D.Open(Path.string());
  ASSERT_EQ(D.Decode(), dkPart10);
  const std::int32_t Frames = D.FrameCount();
  ASSERT_EQ(Frames, 10);
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 0);
  const std::vector<std::uint8_t> First = Picture.Bits();
  // Cut inside the last frame's bytes, whatever the form, and before the line's bytes read.
  const std::vector<int> Items = D.SequenceItems(0x7FE0, 0x0010);
  const std::int64_t Cut =
      D.ElementOrigin(Items.empty() ? D.FindElement(0x7FE0, 0x0010) : Items.back()).ValueOffset +
      (Items.empty() ? 9 * D.PixelLayout().BytesPerFrame + 7 : 7);
  std::filesystem::resize_file(Path, static_cast<std::uintmax_t>(Cut));

  D.Frame = Frames - 1;
  try {
    D.DrawToGraphic(Picture, 0, 0);
    ADD_FAILURE() << "drawn from a file cut short";
  } catch (const EPixelDataError& E) {
    EXPECT_EQ(E.Message(),
              "Cannot read frame 10 of 10: the file no longer holds its bytes (it "
              "has changed since it was opened)");
  }
  EXPECT_EQ(Picture.Bits(), First);  // the failed frame changed nothing
  EXPECT_THROW(D.PixelValue(0, 0), EPixelDataError);
  // The frames the file still holds draw as before; the lines of what is gone show no bytes.
  D.Frame = 0;
  D.DrawToGraphic(Picture, 0, 0);
  EXPECT_EQ(Picture.Bits(), First);
  for (const TDICOMElement& E : D.Elements) D.ElementToText(E);
  if (!Items.empty()) {
    const TDICOMElement& Last = D.Elements[static_cast<std::size_t>(Items.back())];
    EXPECT_EQ(D.ElementToText(Last), "(65534,57344)  " + std::to_string(Last.Length));
  }
}

TEST_P(FileChangedAfterDecode, RemovedOrReplacedIsStillReadAsItWasOpened) {
  const std::string Source = std::string(DICOM_TEST_DATA) + "/" + GetParam();
  const std::filesystem::path Path = ByteBuilder().WriteFile("removed.dcm");
  std::filesystem::copy_file(Source, Path, std::filesystem::copy_options::overwrite_existing);
  TDICOMDecoder Reference, D;
  Reference.Open(Source);
  ASSERT_EQ(Reference.Decode(), dkPart10);
  D.PixelDataInFile = true;
  D.Open(Path.string());
  ASSERT_EQ(D.Decode(), dkPart10);
  std::filesystem::remove(Path);
  ByteBuilder().Text("another file now").WriteFile("removed.dcm");
  TBitmap Expected, Picture;
  for (std::int32_t F : {9, 3}) {
    Reference.Frame = D.Frame = F;
    Reference.DrawToGraphic(Expected, 0, 0);
    D.DrawToGraphic(Picture, 0, 0);
    EXPECT_EQ(Picture.Bits(), Expected.Bits()) << F;
  }
}

INSTANTIATE_TEST_SUITE_P(NativeAndEncapsulated, FileChangedAfterDecode,
                         testing::Values("mr_64_10frames_explicit_le.dcm",
                                         "codecs/mr_64_10frames_rle.dcm",
                                         "codecs/mr_64_10frames_rle_no_offset_table.dcm"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           std::string Name = std::filesystem::path(Info.param).stem().string();
                           std::replace(Name.begin(), Name.end(), '-', '_');
                           return Name;
                         });

// --- Beyond 4 GiB ------------------------------------------------------------------------------

// Four frames of 2 x 2 8-bit samples, encapsulated uncompressed, one fragment each: the two in
// the middle claim 3.75 GiB and 0.5 GiB that the file holds as a hole (a sparse file), so the last
// frame lies beyond 4 GiB. Nothing of the holes is read or allocated.
TEST(PixelDataInFile, EncapsulatedDataBeyondFourGiBOpens) {
  constexpr std::uint32_t Hole1 = 0xF0000000u, Hole2 = 0x20000000u;
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1.98");
  B.ExplicitUS(0x0028, 0x0002, 1).Explicit(0x0028, 0x0004, "CS", "MONOCHROME2 ");
  B.Explicit(0x0028, 0x0008, "IS", "4 ");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2);
  B.ExplicitUS(0x0028, 0x0100, 8).ExplicitUS(0x0028, 0x0101, 8).ExplicitUS(0x0028, 0x0102, 7);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).Item(0).Item(4).Bytes({0, 10, 20, 30});
  B.Item(Hole1);
  const std::string Path = B.WriteFile("beyond_4_gib.dcm");
  const std::uint64_t LastItem = B.Size() + std::uint64_t{Hole1} + 8 + Hole2;
  ByteBuilder Tail;
  Tail.Item(Hole2);
  ByteBuilder Last;
  Last.Item(4).Bytes({40, 50, 60, 70}).SequenceEnd();
  {
    std::fstream F(Path, std::ios::in | std::ios::out | std::ios::binary);
    F.seekp(static_cast<std::streamoff>(B.Size() + Hole1));
    F.write(reinterpret_cast<const char*>(Tail.Data().data()), 8);
    F.seekp(static_cast<std::streamoff>(LastItem));
    F.write(reinterpret_cast<const char*>(Last.Data().data()),
            static_cast<std::streamsize>(Last.Size()));
    ASSERT_TRUE(F.good());
  }
  ASSERT_GT(std::filesystem::file_size(Path), std::uintmax_t{1} << 32);

  TDICOMDecoder Off;
  Off.Open(Path);
  EXPECT_THROW(Off.Decode(), EReadError);  // values read into memory: a length beyond 2 GiB

  TDICOMDecoder D;
  D.PixelDataInFile = true;
  D.Open(Path);
  ASSERT_EQ(D.Decode(), dkPart10);
  EXPECT_EQ(D.Position, static_cast<std::int64_t>(LastItem + Last.Size()));
  const std::vector<int> Items = D.SequenceItems(0x7FE0, 0x0010);
  ASSERT_EQ(Items.size(), 5u);
  EXPECT_EQ(D.ElementOrigin(Items[4]).ValueOffset, static_cast<std::int64_t>(LastItem + 8));
  EXPECT_EQ(D.ElementToText(D.Elements[static_cast<std::size_t>(Items[2])]).size(),
            std::string("(65534,57344)  4026531840").size());  // a length no line shows
  EXPECT_EQ(D.ElementToText(D.Elements[static_cast<std::size_t>(Items[4])]),
            std::string("(65534,57344)  4") + std::string("\x28\x32\x3C\x46"));
  TBitmap Picture;
  D.Frame = 3;
  D.DrawToGraphic(Picture, 0, 255);
  EXPECT_EQ(D.DisplayPixels, (std::vector<std::uint8_t>{40, 50, 60, 70}));
  EXPECT_EQ(D.PixelValue(1, 1).Values[0], 70);
  // A frame whose codestream claims 3.75 GiB is refused before anything is read for it.
  D.Frame = 1;
  EXPECT_THROW(D.DrawToGraphic(Picture, 0, 255), EOutOfMemory);
  D.Frame = 0;
  D.DrawToGraphic(Picture, 0, 255);
  EXPECT_EQ(D.DisplayPixels, (std::vector<std::uint8_t>{0, 10, 20, 30}));
  std::filesystem::remove(Path);
}
