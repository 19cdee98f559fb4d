// The JPEG codec on its own: real files against their uncompressed twins (lossless) or DCMTK's
// decode (lossy, within a stated tolerance), hand-built lossless streams for every predictor,
// precision, point transform and restart interval, and broken streams that must fail cleanly.
// The frames are taken from the files here, by walking their encapsulated pixel data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "codecs/DICOMCodecs.h"
#include "codecs/JPEGCodec.h"
#include "codecs/JPEGIDCT.h"
#include "decoder/DICOMErrors.h"
#include "decoder/PixelCodec.h"

namespace {

std::string DataPath(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// What a test needs of a part-10 file in explicit VR little endian: the layout and the pixel
// data, native (one value) or encapsulated (one entry per fragment, offset table skipped).
struct TFile {
  TPixelLayout Layout;
  std::vector<std::uint8_t> Native;
  std::vector<std::vector<std::uint8_t>> Fragments;
};

class TWalker {
 public:
  explicit TWalker(const std::string& Name) {
    std::ifstream In(DataPath(Name), std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), {});
  }

  TFile Read() {
    if (Bytes.size() < 132 || std::string(Bytes.begin() + 128, Bytes.begin() + 132) != "DICM")
      throw std::runtime_error("not a part-10 file");
    Pos = 132;
    Elements(Bytes.size(), true);
    File.Layout.Measure();
    return File;
  }

 private:
  std::uint32_t U16(std::size_t At) const {
    Need(At + 2);
    return Bytes[At] | Bytes[At + 1] << 8;
  }
  std::uint32_t U32(std::size_t At) const { return U16(At) | U16(At + 2) << 16; }
  void Need(std::size_t End) const {
    if (End > Bytes.size()) throw std::runtime_error("file cut short");
  }

  // Elements up to End or an item delimiter; TopLevel records the attributes.
  void Elements(std::size_t End, bool TopLevel) {
    while (Pos + 8 <= End) {
      const std::uint32_t Group = U16(Pos), Element = U16(Pos + 2);
      if (Group == 0xFFFE) {  // item delimiter closing an undefined-length item
        Pos += 8;
        return;
      }
      const std::string VR(Bytes.begin() + static_cast<std::ptrdiff_t>(Pos) + 4,
                           Bytes.begin() + static_cast<std::ptrdiff_t>(Pos) + 6);
      std::uint32_t Length;
      if (VR == "OB" || VR == "OW" || VR == "SQ" || VR == "UN" || VR == "UT" || VR == "OF" ||
          VR == "OD" || VR == "OL" || VR == "UC" || VR == "UR" || VR == "OV" || VR == "SV" ||
          VR == "UV") {
        Length = U32(Pos + 8);
        Pos += 12;
      } else {
        Length = U16(Pos + 6);
        Pos += 8;
      }
      if (Length == 0xFFFFFFFF) {
        Undefined(Group == 0x7FE0 && Element == 0x0010 && TopLevel);
        continue;
      }
      Need(Pos + Length);
      if (TopLevel) Attribute(Group, Element, Length);
      Pos += Length;
    }
  }

  // Items up to the sequence delimiter: fragments of pixel data, else items of elements.
  void Undefined(bool PixelData) {
    bool First = true;
    for (;;) {
      const std::uint32_t Tag = U16(Pos + 2), Length = U32(Pos + 4);
      Pos += 8;
      if (Tag == 0xE0DD) return;
      if (PixelData) {
        Need(Pos + Length);
        if (!First)
          File.Fragments.emplace_back(Bytes.begin() + static_cast<std::ptrdiff_t>(Pos),
                                      Bytes.begin() + static_cast<std::ptrdiff_t>(Pos + Length));
        Pos += Length;
      } else {
        Elements(Length == 0xFFFFFFFF ? Bytes.size() : Pos + Length, false);
      }
      First = false;
    }
  }

  void Attribute(std::uint32_t Group, std::uint32_t Element, std::uint32_t Length) {
    TPixelLayout& L = File.Layout;
    const std::string Text(Bytes.begin() + static_cast<std::ptrdiff_t>(Pos),
                           Bytes.begin() + static_cast<std::ptrdiff_t>(Pos + Length));
    const auto Trimmed = Text.substr(0, Text.find_last_not_of(std::string(" \0", 2)) + 1);
    if (Group == 0x7FE0 && Element == 0x0010) File.Native.assign(Text.begin(), Text.end());
    if (Group != 0x0028) return;
    switch (Element) {
      case 0x0002:
        L.SamplesPerPixel = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0004:
        L.PhotometricInterpretation = Trimmed;
        break;
      case 0x0006:
        L.PlanarConfiguration = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0008:
        L.Frames = std::atoi(Trimmed.c_str());
        break;
      case 0x0010:
        L.Rows = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0011:
        L.Columns = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0100:
        L.BitsAllocated = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0101:
        L.BitsStored = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0102:
        L.HighBit = static_cast<std::int32_t>(U16(Pos));
        break;
      case 0x0103:
        L.PixelRepresentation = static_cast<std::int32_t>(U16(Pos));
        break;
      default:
        break;
    }
  }

  std::vector<std::uint8_t> Bytes;
  std::size_t Pos = 0;
  TFile File;
};

TFile ReadFile(const std::string& Name) { return TWalker(Name).Read(); }

TDecodedFrame Decode(std::span<const std::uint8_t> Data, const TPixelLayout& Layout,
                     std::int32_t Index = 0, const TDecoderLimits& Limits = {}) {
  TDecodedFrame Out;
  TJPEGCodec().Decode(TCodecFrame{Data, Index, Layout, Limits}, Out);
  return Out;
}

// The files here hold one fragment per frame.
std::vector<std::uint8_t> FrameOf(const TFile& F, std::size_t Frame) {
  return F.Fragments.at(Frame);
}

std::vector<std::uint8_t> NativeFrame(const TFile& F, std::int32_t Frame) {
  const auto Begin = F.Native.begin() + static_cast<std::ptrdiff_t>(F.Layout.FrameOffset(Frame));
  return {Begin, Begin + static_cast<std::ptrdiff_t>(F.Layout.BytesPerFrame)};
}

// The largest difference between two sample buffers of the same layout.
int MaxDifference(const std::vector<std::uint8_t>& A, const std::vector<std::uint8_t>& B,
                  bool Wide) {
  EXPECT_EQ(A.size(), B.size());
  int Max = 0;
  const std::size_t Step = Wide ? 2 : 1;
  for (std::size_t I = 0; I + Step <= std::min(A.size(), B.size()); I += Step) {
    const int VA = Wide ? A[I] | A[I + 1] << 8 : A[I];
    const int VB = Wide ? B[I] | B[I + 1] << 8 : B[I];
    Max = std::max(Max, std::abs(VA - VB));
  }
  return Max;
}

}  // namespace

TEST(JPEGCodec, RegistersForTheJPEGSyntaxes) {
  RegisterDICOMCodecs();
  RegisterDICOMCodecs();
  for (const char* Uid : {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                          "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70"})
    EXPECT_NE(FindPixelCodec(Uid), nullptr) << Uid;
}

TEST(JPEGCodec, LosslessDecodesToItsUncompressedTwin) {
  struct Case {
    const char* Compressed;
    const char* Twin;
  } Cases[] = {
      {"mr_64_jpeg_lossless_sv1.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_jpeg_lossless_sv2.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_jpeg_lossless_sv3.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_jpeg_lossless_sv4.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_jpeg_lossless_sv5.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_jpeg_lossless_sv6.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_jpeg_lossless_sv7.dcm", "mr_64_16bit_explicit_le.dcm"},
      {"jpeg/mr_64_10frames_jpeg_lossless_12bit.dcm", "mr_64_10frames_explicit_le.dcm"},
      {"jpeg/ot_512_jpeg_lossless_8bit.dcm", "ot_512_8bit_explicit_le.dcm"},
      {"jpeg/us_rgb_jpeg_lossless.dcm", "us_rgb_8bit_explicit_le.dcm"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Compressed);
    const TFile F = ReadFile(C.Compressed), Twin = ReadFile(C.Twin);
    ASSERT_EQ(F.Fragments.size(), static_cast<std::size_t>(Twin.Layout.Frames));
    for (std::int32_t Frame = 0; Frame < Twin.Layout.Frames; ++Frame) {
      const TDecodedFrame Out =
          Decode(FrameOf(F, static_cast<std::size_t>(Frame)), F.Layout, Frame);
      EXPECT_EQ(Out.Bytes, NativeFrame(Twin, Frame)) << "frame " << Frame;
      EXPECT_EQ(Out.PhotometricInterpretation, "");  // lossless colour stays as stored
    }
  }
}

TEST(JPEGCodec, PointTransformKeepsTheHighBits) {
  const TFile F = ReadFile("jpeg/mr_64_jpeg_lossless_pt3.dcm");
  std::vector<std::uint8_t> Expected = ReadFile("mr_64_16bit_explicit_le.dcm").Native;
  for (std::size_t I = 0; I < Expected.size(); I += 2) Expected[I] &= 0xF8;
  EXPECT_EQ(Decode(FrameOf(F, 0), F.Layout).Bytes, Expected);
}

// Lossy files against DCMTK's decode (tests/data/reference, made by make_jpeg_fixtures.sh).
// Measured: the 8-bit files (libjpeg-turbo against DCMTK's own IJG code) are identical; the
// 12-bit ones (our exact inverse DCT against IJG's integer one) differ by at most 1. The
// tolerance of 1 leaves room for another libjpeg-turbo's rounding.
TEST(JPEGCodec, LossyDecodesWithinOneOfDCMTK) {
  struct Case {
    const char* Compressed;
    const char* Reference;
    int Tolerance;
    const char* Photometric;  // what the codec reports
  } Cases[] = {
      {"ct_jpeg_extended_12bit.dcm", "reference/ct_jpeg_extended_12bit.dcm", 1, ""},
      {"jpeg/mr_64_10frames_jpeg_extended_12bit.dcm",
       "reference/mr_64_10frames_jpeg_extended_12bit.dcm", 1, ""},
      {"jpeg/ot_512_jpeg_baseline.dcm", "reference/ot_512_jpeg_baseline.dcm", 1, ""},
      // JFIF marker, YBR_FULL photometric: YCbCr, converted.
      {"sc_rgb_jpeg_baseline.dcm", "reference/sc_rgb_jpeg_baseline.dcm", 1, "RGB"},
      // No marker, ids 0, 1, 2, RGB photometric: the components as stored.
      {"jpeg/sc_rgb_jpeg_ids_012.dcm", "reference/sc_rgb_jpeg_ids_012.dcm", 1, "RGB"},
      // Adobe transform 0: as stored, whatever the ids.
      {"jpeg/sc_rgb_jpeg_ids_012_adobe0.dcm", "reference/sc_rgb_jpeg_ids_012_adobe0.dcm", 1, "RGB"},
      {"jpeg/sc_rgb_jpeg_ids_rgb_adobe0.dcm", "reference/sc_rgb_jpeg_ids_rgb_adobe0.dcm", 1, "RGB"},
      // JFIF and ids 1, 2, 3 with subsampled chroma (4:1:1 and 4:2:2): YCbCr, converted.
      {"jpeg/sc_ybr_full_jpeg_jfif_411.dcm", "reference/sc_ybr_full_jpeg_jfif_411.dcm", 1, "RGB"},
      {"jpeg/sc_ybr_full_422_jpeg_jfif_422.dcm", "reference/sc_ybr_full_422_jpeg_jfif_422.dcm", 1,
       "RGB"},
      // 12 bits, its scan header saying Se = 0 (an old encoder's): read as sequential.
      {"pydicom/nm_jpeg_extended_12bit_se0.dcm", "reference/nm_jpeg_extended_12bit_se0.dcm", 1, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Compressed);
    const TFile F = ReadFile(C.Compressed), Reference = ReadFile(C.Reference);
    ASSERT_EQ(F.Fragments.size(), static_cast<std::size_t>(F.Layout.Frames));
    int Worst = 0;
    for (std::int32_t Frame = 0; Frame < F.Layout.Frames; ++Frame) {
      const TDecodedFrame Out =
          Decode(FrameOf(F, static_cast<std::size_t>(Frame)), F.Layout, Frame);
      EXPECT_EQ(Out.PhotometricInterpretation, C.Photometric);
      EXPECT_EQ(Out.PlanarConfiguration, 0);
      Worst = std::max(Worst, MaxDifference(Out.Bytes, NativeFrame(Reference, Frame),
                                            F.Layout.BitsAllocated > 8));
    }
    EXPECT_LE(Worst, C.Tolerance);
    std::printf("[          ] %s: at most %d from DCMTK\n", C.Compressed, Worst);
  }
}

namespace {

// A small lossless encoder for streams the files above do not cover: one Huffman table gives
// every difference size its 5-bit code, and restart markers follow every Interval samples.
struct TLosslessParams {
  int Precision, Predictor, Pt, Components;
  unsigned Interval;
};

class TBitWriter {
 public:
  std::vector<std::uint8_t> Bytes;
  void Put(std::uint32_t Value, int Count) {
    for (int I = Count - 1; I >= 0; --I) {
      FByte = static_cast<std::uint8_t>(FByte << 1 | (Value >> I & 1));
      if (++FCount == 8) Emit();
    }
  }
  void Flush() {  // pad with one bits
    while (FCount != 0) Put(1, 1);
  }

 private:
  void Emit() {
    Bytes.push_back(FByte);
    if (FByte == 0xFF) Bytes.push_back(0);
    FByte = 0;
    FCount = 0;
  }
  std::uint8_t FByte = 0;
  int FCount = 0;
};

std::vector<std::uint8_t> EncodeLossless(const TLosslessParams& P, int Width, int Height,
                                         const std::vector<std::uint16_t>& Samples) {
  const int N = P.Components;
  auto Byte = [](int V) { return static_cast<std::uint8_t>(V); };
  std::vector<std::uint8_t> Out = {
      0xFF, 0xD8,         0xFF, 0xC3,        0,      Byte(8 + 3 * N), Byte(P.Precision),
      0,    Byte(Height), 0,    Byte(Width), Byte(N)};
  for (int C = 0; C < N; ++C) Out.insert(Out.end(), {Byte(C + 1), 0x11, 0});
  Out.insert(Out.end(), {0xFF, 0xC4, 0, 36, 0x00, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (int S = 0; S <= 16; ++S) Out.push_back(Byte(S));
  if (P.Interval) Out.insert(Out.end(), {0xFF, 0xDD, 0, 4, 0, Byte(static_cast<int>(P.Interval))});
  Out.insert(Out.end(), {0xFF, 0xDA, 0, Byte(6 + 2 * N), Byte(N)});
  for (int C = 0; C < N; ++C) Out.insert(Out.end(), {Byte(C + 1), 0x00});
  Out.insert(Out.end(), {Byte(P.Predictor), 0, Byte(P.Pt)});

  TBitWriter Bits;
  auto V = [&](int X, int Y, int C) {
    return Samples[static_cast<std::size_t>((Y * Width + X) * N + C)] >> P.Pt;
  };
  unsigned Count = 0;
  int IntervalRow = 0, Restarts = 0;
  bool First = true;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      if (P.Interval && Count == P.Interval) {
        Bits.Flush();
        Bits.Bytes.insert(Bits.Bytes.end(), {0xFF, Byte(0xD0 + (Restarts++ & 7))});
        Count = 0;
        First = true;
        IntervalRow = Y;
      }
      ++Count;
      for (int C = 0; C < N; ++C) {
        int Pred;
        if (First) {
          Pred = 1 << (P.Precision - P.Pt - 1);
        } else if (Y == IntervalRow) {
          Pred = V(X - 1, Y, C);
        } else if (X == 0) {
          Pred = V(X, Y - 1, C);
        } else {
          const int Ra = V(X - 1, Y, C), Rb = V(X, Y - 1, C), Rc = V(X - 1, Y - 1, C);
          const int All[8] = {0,
                              Ra,
                              Rb,
                              Rc,
                              Ra + Rb - Rc,
                              Ra + ((Rb - Rc) >> 1),
                              Rb + ((Ra - Rc) >> 1),
                              (Ra + Rb) >> 1};
          Pred = All[P.Predictor];
        }
        const int Diff = ((V(X, Y, C) - Pred + 32768) & 0xFFFF) - 32768;
        int Size = 0;
        while (Size < 16 && (1 << Size) <= std::abs(Diff)) ++Size;
        Bits.Put(static_cast<std::uint32_t>(Size), 5);
        if (Size < 16)
          Bits.Put(static_cast<std::uint32_t>(Diff < 0 ? Diff + (1 << Size) - 1 : Diff), Size);
      }
      First = false;
    }
  Bits.Flush();
  Out.insert(Out.end(), Bits.Bytes.begin(), Bits.Bytes.end());
  Out.insert(Out.end(), {0xFF, 0xD9});
  return Out;
}

TPixelLayout Layout(int Width, int Height, int Components, int BitsAllocated, int BitsStored) {
  TPixelLayout L;
  L.Columns = Width;
  L.Rows = Height;
  L.SamplesPerPixel = Components;
  L.BitsAllocated = BitsAllocated;
  L.BitsStored = BitsStored;
  L.HighBit = BitsStored - 1;
  L.PhotometricInterpretation = Components == 3 ? "RGB" : "MONOCHROME2";
  L.Measure();
  return L;
}

}  // namespace

// Every predictor at the smallest, common and largest precisions, with and without a point
// transform, restart intervals inside and at the end of rows, grey and colour.
TEST(JPEGCodec, LosslessStreamsOfEveryKindRoundTrip) {
  const int Width = 16, Height = 9;
  std::mt19937 Random(13);
  for (int Precision : {2, 8, 12, 16})
    for (int Predictor = 1; Predictor <= 7; ++Predictor)
      for (int Pt : {0, 1})
        for (unsigned Interval : {0u, 7u, 16u})
          for (int Components : {1, 3}) {
            const TLosslessParams P{Precision, Predictor, Pt, Components, Interval};
            SCOPED_TRACE(testing::Message()
                         << "P " << Precision << " predictor " << Predictor << " Pt " << Pt
                         << " interval " << Interval << " components " << Components);
            std::vector<std::uint16_t> Samples(
                static_cast<std::size_t>(Width * Height * Components));
            for (auto& S : Samples)
              S = static_cast<std::uint16_t>(Random() & ((1u << Precision) - 1) &
                                             ~((1u << Pt) - 1));
            const int Allocated = Precision <= 8 ? 8 : 16;
            const TDecodedFrame Out =
                Decode(EncodeLossless(P, Width, Height, Samples),
                       Layout(Width, Height, Components, Allocated, Precision));
            std::vector<std::uint8_t> Expected;
            for (std::uint16_t S : Samples) {
              Expected.push_back(static_cast<std::uint8_t>(S));
              if (Allocated == 16) Expected.push_back(static_cast<std::uint8_t>(S >> 8));
            }
            ASSERT_EQ(Out.Bytes, Expected);
          }
}

namespace {

// The first frame of three real streams, one per decoder.
struct TStream {
  const char* Name;
  std::vector<std::uint8_t> Data;
  TPixelLayout Layout;
};

std::vector<TStream> Streams() {
  std::vector<TStream> List;
  for (const char* Name :
       {"mr_64_jpeg_lossless_sv1.dcm", "ct_jpeg_extended_12bit.dcm", "sc_rgb_jpeg_baseline.dcm"}) {
    const TFile F = ReadFile(Name);
    List.push_back({Name, FrameOf(F, 0), F.Layout});
  }
  return List;
}

std::string ErrorOf(const std::vector<std::uint8_t>& Data, const TPixelLayout& L) {
  try {
    Decode(Data, L, 4);
  } catch (const EPixelDataError& E) {
    return E.Message();
  }
  return "no error";
}

}  // namespace

TEST(JPEGCodec, BrokenStreamsFailWithAMessageNamingTheFrame) {
  for (const TStream& S : Streams()) {
    SCOPED_TRACE(S.Name);
    auto Cut = S.Data;
    Cut.resize(Cut.size() / 2);
    auto Wider = S.Layout, Taller = S.Layout, Colour = S.Layout, Narrow = S.Layout;
    ++Wider.Columns;
    --Taller.Rows;
    Colour.SamplesPerPixel = S.Layout.SamplesPerPixel == 3 ? 1 : 3;
    Narrow.BitsAllocated = 4;
    // A Huffman table whose 1-bit codes outnumber what one bit can hold (or, as the counts no
    // longer add up, one cut short).
    auto BadTable = S.Data;
    const std::uint8_t Marker[] = {0xFF, 0xC4};
    const auto DHT = std::search(BadTable.begin(), BadTable.end(), Marker, Marker + 2);
    ASSERT_NE(DHT, BadTable.end());
    DHT[5] = 3;
    const std::vector<std::uint8_t> NotJPEG(S.Data.begin() + 2, S.Data.end());
    // A frame header that gives a width of zero (found by fuzz_jpeg_lossless).
    auto ZeroWidth = S.Data;
    for (std::size_t I = 2; I + 9 < ZeroWidth.size(); ++I)
      if (ZeroWidth[I] == 0xFF && ZeroWidth[I + 1] >= 0xC0 && ZeroWidth[I + 1] <= 0xC3) {
        ZeroWidth[I + 7] = ZeroWidth[I + 8] = 0;
        break;
      }
    struct Case {
      const std::vector<std::uint8_t>& Data;
      const TPixelLayout& Layout;
      const char* Says;
    } Cases[] = {
        {S.Data, Wider, "the data set says"},   {S.Data, Taller, "the data set says"},
        {S.Data, Colour, "samples per pixel"},  {S.Data, Narrow, "allocated"},
        {BadTable, S.Layout, "Huffman"},        {NotJPEG, S.Layout, "not a JPEG codestream"},
        {ZeroWidth, S.Layout, "a size of zero"}};
    for (const Case& C : Cases) {
      const std::string Message = ErrorOf(C.Data, C.Layout);
      EXPECT_EQ(Message.rfind("Cannot decode frame 5 of 1: ", 0), 0u) << Message;
      EXPECT_NE(Message.find(C.Says), std::string::npos) << Message;
    }
    // Cut in half: the lossless decoder fails; the DCT ones draw what the data hold and say so.
    if (std::string(S.Name).find("lossless") != std::string::npos) {
      EXPECT_EQ(ErrorOf(Cut, S.Layout).rfind("Cannot decode frame 5 of 1: ", 0), 0u);
    } else {
      const TDecodedFrame Out = Decode(Cut, S.Layout, 4);
      EXPECT_EQ(Out.Notice,
                "Frame 5 of 1: the JPEG data end early; only the part they hold is "
                "drawn");
      EXPECT_EQ(std::ssize(Out.Bytes), S.Layout.BytesPerFrame);
    }
  }
}

TEST(JPEGCodec, RefusesFramesOverTheLimitsBeforeDecoding) {
  for (const TStream& S : Streams()) {
    TDecoderLimits Small;
    Small.MaxPixels = S.Layout.PixelsPerFrame - 1;
    EXPECT_THROW(Decode(S.Data, S.Layout, 0, Small), EOutOfMemory) << S.Name;
  }
}

// Damaged streams either decode or fail with the codec's error, never otherwise.
TEST(JPEGCodec, DamagedStreamsDecodeOrFailCleanly) {
  std::mt19937 Random(7);
  for (const TStream& S : Streams())
    for (int Round = 0; Round < 100; ++Round) {
      auto Data = S.Data;
      for (int Hits = 1 + Round % 4; Hits > 0; --Hits)
        Data[Random() % Data.size()] = static_cast<std::uint8_t>(Random());
      try {
        Decode(Data, S.Layout);
      } catch (const EPixelDataError&) {
      }
    }
}

// Found by fuzz_jpeg_lossless: 17 codes of 4 bits, one more than 4 bits hold, once wrote past
// the table's fast lookup.
TEST(JPEGCodec, RefusesAnOverfullHuffmanTable) {
  const TLosslessParams P{8, 1, 0, 1, 0};
  auto Stream = EncodeLossless(P, 4, 4, std::vector<std::uint16_t>(16, 7));
  const std::uint8_t Marker[] = {0xFF, 0xC4};
  const auto DHT = std::search(Stream.begin(), Stream.end(), Marker, Marker + 2);
  ASSERT_EQ(DHT[9], 17);  // the count of 5-bit codes
  DHT[8] = 17;
  DHT[9] = 0;
  EXPECT_EQ(ErrorOf(Stream, Layout(4, 4, 1, 8, 8)),
            "Cannot decode frame 5 of 1: a Huffman table has more codes than its lengths allow");
}

namespace {

// Data with each scan header's spectral end (Se) set to Se.
std::vector<std::uint8_t> WithSpectralEnd(std::vector<std::uint8_t> Data, std::uint8_t Se) {
  for (std::size_t I = 0; I + 4 < Data.size(); ++I)
    if (Data[I] == 0xFF && Data[I + 1] == 0xDA) Data.at(I + 4 + 2 * Data[I + 4] + 2) = Se;
  return Data;
}

// Data with Extra inserted before its end-of-image marker and the fill bytes before it.
std::vector<std::uint8_t> BeforeEnd(std::vector<std::uint8_t> Data,
                                    std::initializer_list<std::uint8_t> Extra) {
  while (Data.size() > 2 && !(Data[Data.size() - 2] == 0xFF && Data.back() == 0xD9))
    Data.pop_back();
  auto At = Data.end() - 2;
  while (At[-1] == 0xFF) --At;  // fill bytes belong to the marker
  Data.insert(At, Extra);
  return Data;
}

std::vector<std::uint8_t> Then(std::vector<std::uint8_t> Data,
                               std::initializer_list<std::uint8_t> Extra) {
  Data.insert(Data.end(), Extra);
  return Data;
}

}  // namespace

// What loses no data decodes exactly as the stream without it: a sequential scan whose header
// says Se = 0 (libjpeg warns and reads it whole), bytes out of place before the end marker, and
// padding (0x00 or 0xFF) after it. Each decoder: lossless, 12-bit DCT, libjpeg-turbo.
TEST(JPEGCodec, HarmlessOdditiesDecodeAsTheCleanStream) {
  for (const TStream& S : Streams()) {
    SCOPED_TRACE(S.Name);
    const bool DCT = std::string(S.Name).find("lossless") == std::string::npos;
    const TDecodedFrame Clean = Decode(S.Data, S.Layout);
    std::vector<std::vector<std::uint8_t>> Variants = {Then(S.Data, {0xFF}), Then(S.Data, {0x00}),
                                                       Then(S.Data, {0xFF, 0xFF, 0x00}),
                                                       BeforeEnd(S.Data, {0x12, 0x34, 0x56})};
    if (DCT) Variants.push_back(WithSpectralEnd(S.Data, 0));
    for (std::size_t K = 0; K < Variants.size(); ++K) {
      SCOPED_TRACE(K);
      const auto& V = Variants[K];
      TDecodedFrame Out;
      try {
        Out = Decode(V, S.Layout);
      } catch (const EPixelDataError& E) {
        ADD_FAILURE() << E.what();
        continue;
      }
      EXPECT_EQ(Out.Bytes, Clean.Bytes);
      EXPECT_EQ(Out.Notice, "");
    }
  }
}

namespace {

// The exact forward DCT of an 8 x 8 block of level-shifted samples, rounded.
std::array<std::int32_t, 64> ForwardDCT(const std::array<int, 64>& Block) {
  const double Pi = std::acos(-1.0);
  std::array<std::int32_t, 64> F{};
  for (int V = 0; V < 8; ++V)
    for (int U = 0; U < 8; ++U) {
      double Sum = 0;
      for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X)
          Sum += Block[static_cast<std::size_t>(Y * 8 + X)] * std::cos((2 * X + 1) * U * Pi / 16) *
                 std::cos((2 * Y + 1) * V * Pi / 16);
      const double CU = U == 0 ? std::sqrt(0.5) : 1.0, CV = V == 0 ? std::sqrt(0.5) : 1.0;
      F[static_cast<std::size_t>(V * 8 + U)] =
          static_cast<std::int32_t>(std::lround(CU * CV / 4 * Sum));
    }
  return F;
}

// The largest difference between the fast and the exact inverse DCT of F, quantised by Q (each
// coefficient rounded to a multiple of its step, as an encoder leaves it).
int IDCTGap(const std::array<std::int32_t, 64>& F, int Q, int Precision) {
  std::array<std::int32_t, 64> G{};
  for (std::size_t K = 0; K < 64; ++K)
    G[K] = static_cast<std::int32_t>(std::lround(static_cast<double>(F[K]) / Q)) * Q;
  std::uint16_t Fast[64], Exact[64];
  jpeg::InverseDCTFast(G.data(), Precision, Fast, 8);
  jpeg::InverseDCTExact(G.data(), Precision, Exact, 8);
  int Gap = 0;
  for (int K = 0; K < 64; ++K) Gap = std::max(Gap, std::abs(Fast[K] - Exact[K]));
  return Gap;
}

}  // namespace

// The fast integer inverse DCT against the exact one: random blocks of samples over the whole
// 12-bit and 8-bit ranges and over small ranges (the IEEE 1180 kind), each quantised coarsely
// and finely, and the blocks of a real 12-bit picture; never more than 1 apart.
TEST(JPEGCodec, FastInverseDCTStaysWithinOneOfTheExact) {
  std::mt19937 Random(1180);
  int Worst = 0;
  for (int Precision : {12, 8})
    for (int Range : {1 << Precision, 512, 10}) {
      std::uniform_int_distribution<int> Sample(-Range / 2, Range / 2 - 1);
      for (int Round = 0; Round < 4000; ++Round) {
        std::array<int, 64> Block;
        for (int& V : Block) V = Sample(Random);
        const auto F = ForwardDCT(Block);
        for (int Q : {1, 3, 16, 60}) Worst = std::max(Worst, IDCTGap(F, Q, Precision));
      }
    }
  const TFile Real = ReadFile("reference/ct_jpeg_extended_12bit.dcm");
  const std::vector<std::uint8_t> Samples = NativeFrame(Real, 0);
  for (std::int32_t Y = 0; Y + 8 <= Real.Layout.Rows; Y += 8)
    for (std::int32_t X = 0; X + 8 <= Real.Layout.Columns; X += 8) {
      std::array<int, 64> Block;
      for (int K = 0; K < 64; ++K) {
        const std::size_t At =
            2 * (static_cast<std::size_t>(Y + K / 8) * Real.Layout.Columns + X + K % 8);
        Block[static_cast<std::size_t>(K)] = (Samples[At] | Samples[At + 1] << 8) - 2048;
      }
      const auto F = ForwardDCT(Block);
      for (int Q : {1, 8}) Worst = std::max(Worst, IDCTGap(F, Q, 12));
    }
  EXPECT_LE(Worst, 1);
}
