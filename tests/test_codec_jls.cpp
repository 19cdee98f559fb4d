// The JPEG-LS, JPEG 2000 and HTJ2K codecs on real codestreams: lossless ones give exactly the
// samples of their uncompressed twin, lossy ones stay near GDCM's decode, and broken or
// mismatched codestreams end in EPixelDataError naming the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "decoder/DICOMErrors.h"
#include "decoder/PixelCodec.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

const char* const JLS = "1.2.840.10008.1.2.4.80";
const char* const JLSNear = "1.2.840.10008.1.2.4.81";
const char* const J2KLossless = "1.2.840.10008.1.2.4.90";
const char* const J2K = "1.2.840.10008.1.2.4.91";
const char* const HTJ2K = "1.2.840.10008.1.2.4.201";
const char* const HTJ2KLossy = "1.2.840.10008.1.2.4.203";

std::string DataPath(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

TBytes ReadFile(const std::string& Name) {
  std::ifstream In(DataPath(Name), std::ios::binary);
  EXPECT_TRUE(In) << Name;
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::uint32_t Get32(const TBytes& D, std::size_t At) {
  return D[At] | D[At + 1] << 8 | D[At + 2] << 16 | std::uint32_t{D[At + 3]} << 24;
}

// The one frame of an explicit-VR little-endian file's encapsulated pixel data: its fragments
// after the offset table, joined. Items are walked by their lengths.
TBytes EncapsulatedFrame(const std::string& Name) {
  const TBytes File = ReadFile(Name);
  std::uint8_t Header[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  auto Found = std::find_end(File.begin(), File.end(), std::begin(Header), std::end(Header));
  if (Found == File.end()) {
    Header[5] = 'W';
    Found = std::find_end(File.begin(), File.end(), std::begin(Header), std::end(Header));
  }
  if (Found == File.end()) {
    ADD_FAILURE() << Name << ": no encapsulated pixel data";
    return {};
  }
  std::size_t At = static_cast<std::size_t>(Found - File.begin()) + sizeof Header;
  TBytes Frame;
  for (bool Table = true; At + 8 <= File.size(); Table = false) {
    const std::uint32_t Tag = Get32(File, At), Length = Get32(File, At + 4);
    At += 8;
    if (Tag == 0xE0DDFFFE) return Frame;
    if (Tag != 0xE000FFFE || Length > File.size() - At) break;
    if (!Table) Frame.insert(Frame.end(), File.begin() + At, File.begin() + At + Length);
    At += Length;
  }
  ADD_FAILURE() << Name << ": malformed encapsulated pixel data";
  return {};
}

// The native samples of an uncompressed file, as the core reads them.
TBytes NativeSamples(const std::string& Name) {
  TDICOMDecoder D;
  D.Open(DataPath(Name));
  D.Decode();
  return TBytes(D.PixelData.begin(), D.PixelData.end());
}

TPixelLayout Layout(std::int32_t Columns, std::int32_t Rows, std::int32_t Samples,
                    std::int32_t Allocated, std::int32_t Stored, std::int32_t Signed,
                    const char* Photometric) {
  TPixelLayout L;
  L.Columns = Columns;
  L.Rows = Rows;
  L.SamplesPerPixel = Samples;
  L.BitsAllocated = Allocated;
  L.BitsStored = Stored;
  L.HighBit = Stored - 1;
  L.PixelRepresentation = Signed;
  L.PhotometricInterpretation = Photometric;
  L.Measure();
  return L;
}

TDecodedFrame DecodeWith(const char* Uid, const TBytes& Data, const TPixelLayout& L,
                         const TDecoderLimits& Limits = {}, std::int32_t Index = 0) {
  RegisterDICOMCodecs();
  const auto Codec = FindPixelCodec(Uid);
  if (!Codec) throw std::logic_error(std::string("no codec for ") + Uid);
  TDecodedFrame Out;
  Codec->Decode(TCodecFrame{Data, Index, L, Limits}, Out);
  return Out;
}

// The largest difference between two equally long sample arrays of Width bytes each.
int MaxDifference(const TBytes& A, const TBytes& B, int Width) {
  int Max = 0;
  for (std::size_t I = 0; I + Width <= A.size(); I += Width) {
    const int X = Width == 1 ? A[I] : A[I] | A[I + 1] << 8,
              Y = Width == 1 ? B[I] : B[I] | B[I + 1] << 8;
    Max = std::max(Max, std::abs(X - Y));
  }
  return Max;
}

const TPixelLayout MR64 = Layout(64, 64, 1, 16, 16, 1, "MONOCHROME2");
const TPixelLayout CT128 = Layout(128, 128, 1, 16, 16, 1, "MONOCHROME2");
const TPixelLayout OT512 = Layout(512, 512, 1, 8, 8, 0, "MONOCHROME2");
const TPixelLayout USRGB = Layout(256, 120, 3, 8, 8, 0, "RGB");
const TPixelLayout USRCT = Layout(256, 120, 3, 8, 8, 0, "YBR_RCT");
const TPixelLayout SEG1 = Layout(512, 512, 1, 1, 1, 0, "MONOCHROME2");

}  // namespace

TEST(CodecJLS, LosslessFramesMatchTheirUncompressedTwin) {
  struct Case {
    const char* File;
    const char* Uid;
    const TPixelLayout& L;
    const char* Twin;
    const char* Photometric;  // what the codec says the samples became
  } Cases[] = {
      {"mr_64_jpeg_ls_lossless.dcm", JLS, MR64, "mr_64_16bit_explicit_le.dcm", ""},
      {"codec/ot_512_jpeg_ls_lossless.dcm", JLS, OT512, "ot_512_8bit_explicit_le.dcm", ""},
      {"codec/us_rgb_jpeg_ls_line.dcm", JLS, USRGB, "us_rgb_8bit_explicit_le.dcm", ""},
      {"codec/us_rgb_jpeg_ls_sample.dcm", JLS, USRGB, "us_rgb_8bit_explicit_le.dcm", ""},
      {"codec/us_rgb_jpeg_ls_none.dcm", JLS, USRGB, "us_rgb_8bit_explicit_le.dcm", ""},
      {"ct_128_jpeg2000_lossless.dcm", J2KLossless, CT128, "ct_128_16bit_explicit_le.dcm", ""},
      {"codec/ot_512_jpeg2000_lossless.dcm", J2KLossless, OT512, "ot_512_8bit_explicit_le.dcm", ""},
      {"codec/ot_512_jp2_lossless.dcm", J2KLossless, OT512, "ot_512_8bit_explicit_le.dcm", ""},
      {"codec/us_rgb_jpeg2000_rct.dcm", J2KLossless, USRGB, "us_rgb_8bit_explicit_le.dcm", "RGB"},
      {"codec/us_rgb_jpeg2000_rct.dcm", J2KLossless, USRCT, "us_rgb_8bit_explicit_le.dcm", "RGB"},
      {"ct_128_htj2k_lossless.dcm", HTJ2K, CT128, "ct_128_16bit_explicit_le.dcm", ""},
      {"codec/us_rgb_htj2k_lossless.dcm", HTJ2K, USRGB, "us_rgb_8bit_explicit_le.dcm", "RGB"},
      // One bit allocated: the codestream's 1-bit samples packed as native data packs them.
      {"codec/seg_1bit_jpeg2000.dcm", J2KLossless, SEG1, "seg_1bit_explicit_le.dcm", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    const TDecodedFrame Out = DecodeWith(C.Uid, EncapsulatedFrame(C.File), C.L);
    EXPECT_TRUE(Out.Bytes == NativeSamples(C.Twin));
    EXPECT_EQ(Out.PhotometricInterpretation, C.Photometric);
    EXPECT_EQ(Out.PlanarConfiguration, 0);
  }
}

TEST(CodecJLS, NearLosslessStaysWithinNear) {
  const TBytes Out =
      DecodeWith(JLSNear, EncapsulatedFrame("ot_512_jpeg_ls_near_lossless.dcm"), OT512).Bytes;
  const TBytes Twin = NativeSamples("ot_512_8bit_explicit_le.dcm");
  ASSERT_EQ(Out.size(), Twin.size());
  EXPECT_LE(MaxDifference(Out, Twin, 1), 2);
  EXPECT_FALSE(Out == Twin);
}

// Decoded once by GDCM (tests/data/codec/make-fixtures.sh).
TEST(CodecJLS, LossyJPEG2000MatchesGDCM) {
  struct Case {
    const char* File;
    TPixelLayout L;
    const char* Reference;
    int Tolerance;
  } Cases[] = {
      {"nm_jpeg2000_compressed.dcm", Layout(256, 1024, 1, 16, 16, 0, "MONOCHROME2"),
       "reference/nm_jpeg2000_compressed.raw", 0},
      {"codec/ot_512_jpeg2000_lossy.dcm", OT512, "reference/ot_512_jpeg2000_lossy.raw", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    const TBytes Out = DecodeWith(J2K, EncapsulatedFrame(C.File), C.L).Bytes;
    const TBytes Reference = ReadFile(C.Reference);
    ASSERT_EQ(Out.size(), Reference.size());
    EXPECT_LE(MaxDifference(Out, Reference, C.L.BitsAllocated / 8), C.Tolerance);
  }
}

// Lossy ringing above the stored range is clamped to it; a lossless syntax keeps the bit
// patterns for the picture rules to cut.
TEST(CodecJLS, LossyUnsignedSamplesAreClampedToTheStoredRange) {
  const TBytes Data = EncapsulatedFrame("codec/ot_512_jpeg2000_lossy.dcm");
  const TPixelLayout Stored7 = Layout(512, 512, 1, 8, 7, 0, "MONOCHROME2");
  const TBytes Lossy = DecodeWith(J2K, Data, Stored7).Bytes;
  const TBytes Kept = DecodeWith(J2KLossless, Data, Stored7).Bytes;
  EXPECT_EQ(*std::max_element(Lossy.begin(), Lossy.end()), 127);
  EXPECT_GT(*std::max_element(Kept.begin(), Kept.end()), 127);
  for (std::size_t I = 0; I < Kept.size(); ++I)
    ASSERT_EQ(Lossy[I], std::min<std::uint8_t>(Kept[I], 127));
}

// A common encoder writes a 0x00 byte before the end marker, which CharLS 2.4.1 refuses alone.
TEST(CodecJLS, ZeroByteBeforeTheEndMarkerIsDecoded) {
  TBytes Data = EncapsulatedFrame("mr_64_jpeg_ls_lossless.dcm");
  while (Data.back() != 0xD9) Data.pop_back();
  Data.insert(Data.end() - 2, 0x00);
  Data.push_back(0x00);  // and the fragment's padding
  EXPECT_TRUE(DecodeWith(JLS, Data, MR64).Bytes == NativeSamples("mr_64_16bit_explicit_le.dcm"));
}

// The fragment's padding after HTJ2K's end marker is not part of the codestream.
TEST(CodecJLS, HTJ2KPaddingAfterTheEndMarkerIsIgnored) {
  TBytes Data = EncapsulatedFrame("ct_128_htj2k_lossless.dcm");
  Data.insert(Data.end(), {0x00, 0x00});
  EXPECT_TRUE(DecodeWith(HTJ2K, Data, CT128).Bytes ==
              NativeSamples("ct_128_16bit_explicit_le.dcm"));
}

TEST(CodecJLS, BrokenOrMismatchedFramesFailNamingTheFrame) {
  const TBytes JLSData = EncapsulatedFrame("mr_64_jpeg_ls_lossless.dcm");
  const TBytes J2KData = EncapsulatedFrame("ct_128_jpeg2000_lossless.dcm");
  const TBytes HTData = EncapsulatedFrame("ct_128_htj2k_lossless.dcm");
  const TBytes RGBData = EncapsulatedFrame("codec/us_rgb_jpeg2000_rct.dcm");
  const auto Half = [](const TBytes& D) { return TBytes(D.begin(), D.begin() + D.size() / 2); };
  const auto WithEnd = [](TBytes D) {
    D.push_back(0xFF);
    D.push_back(0xD9);
    return D;
  };
  // The byte At bytes after the main header's COD marker set to Value.
  const auto WithCoding = [](TBytes D, std::size_t At, std::uint8_t Value) {
    for (std::size_t I = 0; I + 1 < D.size(); ++I)
      if (D[I] == 0xFF && D[I + 1] == 0x52) {
        D.at(I + At) = Value;
        break;
      }
    return D;
  };
  struct Case {
    const char* Uid;
    TBytes Data;
    TPixelLayout L;
    const char* Message;
  } Cases[] = {
      {JLS, Half(JLSData), MR64,
       "Cannot decode frame 3 of 1: the codestream is truncated: it does not end with an "
       "end-of-image marker"},
      {JLS,
       [&] {
         TBytes D = Half(JLSData);
         D.push_back(0xFF);
         D.push_back(0xD9);
         return D;
       }(),
       MR64, "Cannot decode frame 3 of 1: Invalid JPEG-LS stream"},
      {JLS, JLSData, Layout(64, 63, 1, 16, 16, 1, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream is 64x64, the data set says 64x63"},
      {JLS, JLSData, Layout(64, 64, 3, 16, 16, 1, "RGB"),
       "Cannot decode frame 3 of 1: the codestream has 1 components, the data set says 3"},
      {JLS, JLSData, Layout(64, 64, 1, 8, 8, 1, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream has 16-bit samples, the data set allocates 8"},
      {JLS, J2KData, MR64, "Cannot decode frame 3 of 1: "},
      {J2KLossless, Half(J2KData), CT128, "Cannot decode frame 3 of 1: "},
      {J2KLossless, TBytes(J2KData.begin(), J2KData.begin() + 30), CT128,
       "Cannot decode frame 3 of 1: the codestream ends in its header"},
      {J2KLossless, J2KData, Layout(127, 128, 1, 16, 16, 1, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream is 128x128, the data set says 127x128"},
      {J2KLossless, J2KData, Layout(128, 128, 1, 8, 8, 1, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream has 16-bit samples, the data set allocates 8"},
      {J2KLossless, RGBData, Layout(256, 120, 1, 8, 8, 0, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream has 3 components, the data set says 1"},
      {J2KLossless, JLSData, CT128,
       "Cannot decode frame 3 of 1: the data are neither a JPEG 2000 codestream nor JP2"},
      {HTJ2K, Half(HTData), CT128,
       "Cannot decode frame 3 of 1: the codestream is cut short or its tile-parts are malformed"},
      {HTJ2K, WithEnd(Half(HTData)), CT128,
       "Cannot decode frame 3 of 1: the codestream is cut short or its tile-parts are malformed"},
      {HTJ2K, TBytes(HTData.begin(), HTData.end() - 2), CT128,
       "Cannot decode frame 3 of 1: the codestream is cut short or its tile-parts are malformed"},
      {HTJ2K, HTData, Layout(128, 128, 1, 8, 8, 1, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream has 16-bit samples, the data set allocates 8"},
      // Coding parameters that would make OpenJPH allocate far beyond the picture.
      {HTJ2K, WithCoding(HTData, 9, 20), CT128,
       "Cannot decode frame 3 of 1: the codestream has 20 decomposition levels for a 128x128 "
       "picture"},
      {HTJ2K, WithCoding(HTData, 10, 8), CT128,
       "Cannot decode frame 3 of 1: the codestream's code-block size is malformed"},
      {HTJ2K, WithCoding(HTData, 11, 0), CT128,
       "Cannot decode frame 3 of 1: code-blocks of 64x4 samples are not supported"},
      // A code-block on which OpenJPH's decoder stops the process (an assertion): the frame
      // is decoded in a process of its own, and only that process ends.
      {HTJ2K, ReadFile("codec/htj2k_code_block_stops_decoder.j2c"),
       Layout(1048, 20, 1, 8, 8, 0, "MONOCHROME2"),
       "Cannot decode frame 3 of 1: the codestream is malformed: the decoder stopped on it"},
      // A progression order OpenJPH would assert on.
      {HTJ2K, WithCoding(HTData, 5, 7), CT128,
       "Cannot decode frame 3 of 1: the codestream's progression order 7 is not defined"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Message);
    try {
      DecodeWith(C.Uid, C.Data, C.L, {}, 2);
      ADD_FAILURE() << "decoded";
    } catch (const EPixelDataError& E) {
      EXPECT_EQ(std::string(E.what()).rfind(C.Message, 0), 0u) << E.what();
    }
  }
}

TEST(CodecJLS, FramesOverTheLimitsAreRefusedBeforeDecoding) {
  TDecoderLimits Small;
  Small.MaxPixels = 4096;
  EXPECT_THROW(DecodeWith(JLS, EncapsulatedFrame("ot_512_jpeg_ls_near_lossless.dcm"), OT512, Small),
               EOutOfMemory);
  EXPECT_THROW(DecodeWith(J2KLossless, EncapsulatedFrame("codec/ot_512_jpeg2000_lossless.dcm"),
                          OT512, Small),
               EOutOfMemory);
}

// Lossy HTJ2K colour against an independent decoder, OpenJPEG's (tests/data/codec/
// make-fixtures.sh): ringing below black is clamped, not wrapped to white.
TEST(CodecJLS, LossyHTJ2KColourMatchesOpenJPEG) {
  const TBytes Out =
      DecodeWith(HTJ2KLossy, EncapsulatedFrame("codec/us_rgb_htj2k_lossy.dcm"), USRGB).Bytes;
  const TBytes Reference = ReadFile("reference/us_rgb_htj2k_lossy_openjpeg.raw");
  ASSERT_EQ(Out.size(), Reference.size());
  std::int64_t Sum = 0, Off = 0;
  for (std::size_t I = 0; I < Out.size(); ++I) {
    Sum += Out[I] - Reference[I];
    Off += Out[I] != Reference[I];
  }
  EXPECT_LE(MaxDifference(Out, Reference, 1), 1);
  EXPECT_LE(Off, std::ssize(Out) / 100);  // OpenJPEG rounds a few samples the other way
  EXPECT_LE(std::abs(Sum), Off);
}

// A JPEG-LS codestream padded after its end marker (to an even length, with 0x00 or 0xFF) is
// whole.
TEST(CodecJLS, PaddingAfterTheEndMarkerIsNoPartOfTheCodestream) {
  TBytes Clean = EncapsulatedFrame("mr_64_jpeg_ls_lossless.dcm");
  while (Clean.back() != 0xD9) Clean.pop_back();
  const TBytes Twin = NativeSamples("mr_64_16bit_explicit_le.dcm");
  for (const TBytes& Padding :
       {TBytes{0xFF}, TBytes{0x00}, TBytes{0xFF, 0xFF, 0xFF}, TBytes{0xFF, 0x00}}) {
    TBytes Data = Clean;
    Data.insert(Data.end(), Padding.begin(), Padding.end());
    EXPECT_TRUE(DecodeWith(JLS, Data, MR64).Bytes == Twin) << Padding.size();
  }
}

// JPEG 2000 whose data set says YBR_RCT (and a JP2 header around the codestream): the colour
// transform undone by decoding gives RGB, which the decoder draws as GDCM decodes it.
TEST(CodecJLS, YbrRctJPEG2000IsDrawnAsItsRGB) {
  RegisterDICOMCodecs();
  TDICOMDecoder D;
  std::vector<std::string> Notices;
  D.ShowMessage = [&](const std::string& M) { Notices.push_back(M); };
  D.Open(DataPath("pydicom/sc_jpeg2000_ybr_rct_jp2.dcm"));
  D.Decode();
  EXPECT_EQ(D.PixelLayout().PhotometricInterpretation, "YBR_RCT");
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 0);
  EXPECT_TRUE(Notices.empty());
  EXPECT_TRUE(Picture.Bits() == ReadFile("reference/sc_jpeg2000_ybr_rct_jp2.raw"));
}
