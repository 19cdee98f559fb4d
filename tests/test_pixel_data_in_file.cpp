// PixelDataInFile in the core: native pixel data of any length the header can give opens and
// draws frame by frame from the file, and what one frame takes is still bound by the limits.
// Sparse files stand for large ones: their holes are never read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

// A Part 10 file of Frames frames of Rows x Columns 16-bit samples whose pixel data is a hole but
// for the last frame, which holds Last; the value's length is Frames times the frame's.
std::string SparseFrames(const std::string& Name, std::uint16_t Rows, std::uint16_t Columns,
                         std::uint32_t Frames, const std::vector<std::uint8_t>& Last) {
  const std::uint64_t Frame = std::uint64_t{Rows} * Columns * 2;
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0028, 0x0008, "IS",
             std::to_string(Frames) + (std::to_string(Frames).size() % 2 ? " " : ""));
  B.ExplicitUS(0x0028, 0x0010, Rows).ExplicitUS(0x0028, 0x0011, Columns);
  B.ExplicitUS(0x0028, 0x0100, 16).ExplicitUS(0x0028, 0x0101, 16);
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(Frame * Frames));
  const std::string Path = B.WriteFile(Name);
  std::fstream F(Path, std::ios::in | std::ios::out | std::ios::binary);
  F.seekp(static_cast<std::streamoff>(B.Size() + Frame * (Frames - 1)));
  F.write(reinterpret_cast<const char*>(Last.data()), static_cast<std::streamsize>(Last.size()));
  std::filesystem::resize_file(Path, B.Size() + Frame * Frames);
  return Path;
}

}  // namespace

// 1100 frames of 1024 x 1024: 2.3 GB of samples, a length that only its 32 bits hold.
TEST(PixelDataInFile, NativePixelDataBeyondTwoGiBOpensAndDrawsItsLastFrame) {
  std::vector<std::uint8_t> Last(2 * 1024 * 1024);
  for (std::size_t I = 0; I < Last.size(); I += 2) Last[I] = static_cast<std::uint8_t>(I / 2048);
  const std::string Path = SparseFrames("native_beyond_2_gib.dcm", 1024, 1024, 1100, Last);

  TDICOMDecoder Off;
  Off.Open(Path);
  EXPECT_THROW(Off.Decode(), EReadError);  // read into memory, the length is refused

  TDICOMDecoder D;
  D.PixelDataInFile = true;
  D.Open(Path);
  ASSERT_EQ(D.Decode(), dkPart10);
  EXPECT_EQ(D.FrameCount(), 1100);
  EXPECT_EQ(D.ElementToText(D.Elements.back()), "(32736,16)OW2306867200");
  D.Frame = 1099;
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 255);
  ASSERT_EQ(D.DisplayPixels.size(), 1024u * 1024u);
  EXPECT_EQ(D.DisplayPixels[0], 0);
  EXPECT_EQ(D.DisplayPixels[1024 * 1023 + 5], 255);  // each sample is its row's low byte
  EXPECT_EQ(D.PixelValue(5, 600).Values[0], 600 % 256);
  std::filesystem::remove(Path);
}

// ACR-NEMA pixel data runs to the end of the file: left there, it may hold up to 4 GiB - 2.
TEST(PixelDataInFile, ACRNEMAPixelDataBeyondTwoGiBOpens) {
  ByteBuilder B;
  B.Text("ACR-NEMA 1.0").Zeros(52).BigEndian();
  B.ImplicitUS(0x0028, 0x0010, 2).ImplicitUS(0x0028, 0x0011, 2).ImplicitUS(0x0028, 0x0100, 8);
  B.ImplicitHeader(0x7FE0, 0x0010, 4).Bytes({1, 2, 3, 4});
  const std::string Path = B.WriteFile("acr_nema_beyond_2_gib.dcm");
  std::filesystem::resize_file(Path, B.Size() + 0x80000000ull);
  TDICOMDecoder D;
  D.PixelDataInFile = true;
  D.Open(Path);
  ASSERT_EQ(D.Decode(), dkACRNEMA);
  EXPECT_EQ(D.Elements.back().Length, static_cast<std::int32_t>(0x80000004u));
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 4);
  EXPECT_EQ(D.DisplayPixels, (std::vector<std::uint8_t>{63, 127, 191, 255}));
  std::filesystem::remove(Path);
}

// 8192 x 8192 16-bit: the frame's 128 MiB are over a byte limit its matrix of 64 MiB is not.
// Every way of reading the frame is refused before anything is read or allocated for it.
TEST(PixelDataInFile, AFrameOverTheLimitsIsRefusedBeforeItIsRead) {
  const std::string Path = SparseFrames("frame_over_limits.dcm", 8192, 8192, 1, {1, 2});
  TDICOMDecoder D;
  D.PixelDataInFile = true;
  D.Limits.MaxBytes = 100 << 20;
  D.Open(Path);
  ASSERT_EQ(D.Decode(), dkPart10);
  TBitmap Picture;
  EXPECT_THROW(D.DrawToGraphic(Picture, 0, 0), EOutOfMemory);
  EXPECT_THROW(D.FindPixelRange(), EOutOfMemory);
  EXPECT_THROW(D.PixelValue(0, 0), EOutOfMemory);
  EXPECT_TRUE(Picture.Empty());
  std::filesystem::remove(Path);
}

// A picture over the limits ends Decode as it does with the values read, though no matrix is
// built from the file.
TEST(PixelDataInFile, DecodeRefusesAPictureOverTheLimitsAsWithTheValuesRead) {
  const std::string Path = SparseFrames("picture_over_limits.dcm", 2048, 2048, 1, {1, 2});
  for (const bool InFile : {false, true}) {
    TDICOMDecoder D;
    D.PixelDataInFile = InFile;
    D.Limits.MaxPixels = 1 << 20;
    D.Open(Path);
    EXPECT_THROW(D.Decode(), EOutOfMemory) << InFile;
    EXPECT_FALSE(D.DataSetRead());
  }
}
