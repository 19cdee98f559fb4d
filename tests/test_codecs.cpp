// With the codecs registered: compressed syntaxes parsed to the end, encapsulated pixel data as
// item records, frames found and decoded when drawn, deflated data sets, and the simple codecs
// (RLE, deflate, encapsulated uncompressed) against their uncompressed twins and broken input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "codecs/DICOMCodecs.h"
#include "codecs/Deflate.h"
#include "codecs/RLE.h"
#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

// Namespace-scope initialisation calls RegisterDICOMCodecs once, before any test runs, so every
// decoder below finds the codecs; the bool only holds the lambda's result.
const bool CodecsRegistered = [] {
  RegisterDICOMCodecs();
  return true;
}();

// These are the transfer syntax UIDs that TEncapsulatedFile writes into the meta group or that
// tests compare with TransferSyntax. Under Uncompressed a fragment holds the frame's bytes as they
// are, so built-file tests can check DecodedFrame against the items directly.
constexpr const char* RLE = "1.2.840.10008.1.2.5";
constexpr const char* Uncompressed = "1.2.840.10008.1.2.1.98";
constexpr const char* DeflateFrame = "1.2.840.10008.1.2.8.1";

// DICOM_TEST_DATA must be defined by the build as the directory holding the sample files.
std::string DataPath(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }
// Files written from a ByteBuilder are named after the running test, so tests do not overwrite
// each other's files.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
using TBytes = std::vector<std::uint8_t>;

// Raw deflate, as the DICOM standard's deflate syntaxes store it.
TBytes Deflate(const TBytes& Data) {
  // Value-initialising the stream leaves zalloc, zfree and opaque null, which makes zlib use its
  // default allocator.
  z_stream Z{};
  // Negative window bits ask zlib for raw deflate, with no zlib header or Adler-32 trailer, at
  // level 9 and memory level 9.
  deflateInit2(&Z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // deflateBound is an upper bound for the whole output, so one deflate call with Z_FINISH must
  // reach Z_STREAM_END. If it does not, the EXPECT records a failure and the short output is still
  // returned.
  TBytes Out(deflateBound(&Z, static_cast<uLong>(Data.size())));
  Z.next_in = const_cast<Bytef*>(Data.data());
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
  // Out was sized to the bound; this trims it to the bytes actually written.
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

// A Part 10 file of Frames Rows x Columns 8-bit grey frames whose pixel data is the given items
// (offset table first), in the syntax Uid; Tail follows the sequence delimiter.
struct TEncapsulatedFile {
  // The defaults describe one 2 x 2 frame of 8-bit grey, 4 bytes, under the Uncompressed syntax.
  std::string Uid = Uncompressed;
  int Rows = 2, Columns = 2, Frames = 1;
  // Items[0] is written as the basic offset table item and may be empty; the rest are fragments,
  // written in order.
  std::vector<TBytes> Items;
  // Both hold raw little-endian bytes (see LE64). They are written only when ExtendedOffsets is
  // non-empty, and then ExtendedLengths is written as well, even if empty.
  TBytes ExtendedOffsets, ExtendedLengths;
  // With Delimiter false the item list is left open, so a caller can append bytes of its own after
  // the last fragment.
  bool Delimiter = true;
  std::string Photometric = "MONOCHROME2 ";

  // Writes the preamble and meta group, then eight image attributes in ascending tag order, then
  // the pixel data element. The record counts the tests expect (2 meta, 8 attributes, pixel data,
  // items, trailer) follow from this layout.
  ByteBuilder Build() const {
    ByteBuilder B;
    B.Preamble().Meta(Uid);
    B.ExplicitUS(0x0028, 0x0002, 1).Explicit(0x0028, 0x0004, "CS", Photometric);
    std::string N = std::to_string(Frames);
    // IS values must have even length, so "1" is written as "1 " while a two-digit count such as
    // "10" stays as it is.
    if (N.size() % 2) N += ' ';
    B.Explicit(0x0028, 0x0008, "IS", N);
    B.ExplicitUS(0x0028, 0x0010, Rows).ExplicitUS(0x0028, 0x0011, Columns);
    // BitsAllocated 8, BitsStored 8, HighBit 7: one byte a sample, using all its bits.
    B.ExplicitUS(0x0028, 0x0100, 8).ExplicitUS(0x0028, 0x0101, 8).ExplicitUS(0x0028, 0x0102, 7);
    if (!ExtendedOffsets.empty()) {
      B.ExplicitHeader(0x7FE0, 0x0001, "OV", static_cast<std::uint32_t>(ExtendedOffsets.size()))
          .Bytes(ExtendedOffsets);
      B.ExplicitHeader(0x7FE0, 0x0002, "OV", static_cast<std::uint32_t>(ExtendedLengths.size()))
          .Bytes(ExtendedLengths);
    }
    // The length 0xFFFFFFFF is the undefined length that marks pixel data as encapsulated; the
    // decoder lists it with Length -1.
    B.ExplicitHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF);
    // Each item header carries the item's exact size, and odd sizes are written unpadded, which
    // the odd-length fragment test relies on.
    for (const TBytes& I : Items) B.Item(static_cast<std::uint32_t>(I.size())).Bytes(I);
    // After the sequence delimiter comes one more element, (FFFC,FFFC) with two zero bytes, so a
    // test can see that parsing went on past the pixel data.
    if (Delimiter) B.SequenceEnd().Explicit(0xFFFC, 0xFFFC, "OB", std::string(2, '\0'));
    return B;
  }
};

// Each value becomes four bytes, lowest first: LE32({12}) gives 12, 0, 0, 0, and LE32({0, 12, 32})
// gives twelve bytes.
TBytes LE32(std::initializer_list<std::uint32_t> Values) {
  TBytes B;
  for (std::uint32_t V : Values)
    for (int K = 0; K < 4; ++K) B.push_back(static_cast<std::uint8_t>(V >> (8 * K)));
  return B;
}
// Works as LE32 does but with eight bytes a value, the element width of the extended offset and
// length tables.
TBytes LE64(std::initializer_list<std::uint64_t> Values) {
  TBytes B;
  for (std::uint64_t V : Values)
    for (int K = 0; K < 8; ++K) B.push_back(static_cast<std::uint8_t>(V >> (8 * K)));
  return B;
}

// Opens a decoder on a file and keeps every message it would show in Notices. Decode is left to
// each test so it can check the result.
struct TOpened {
  explicit TOpened(const std::string& Path) {
    // The handler is set before Open so that notices from opening are caught too. Since it
    // captures this, a TOpened must stay where it was constructed.
    D.ShowMessage = [this](const std::string& M) { Notices.push_back(M); };
    D.Open(Path);
  }
  // Writes the built bytes to a file named after the current test, then opens it through the path
  // constructor.
  explicit TOpened(const ByteBuilder& B) : TOpened(B.WriteFile(TestName() + ".dcm")) {}
  TDICOMDecoder D;
  std::vector<std::string> Notices;
};

// The native frame Index of a decoder's pixel data, in planar order when Planar.
TBytes NativeFrame(const TDICOMDecoder& D, std::int32_t Index, bool Planar) {
  // Frames lie back to back in PixelData, so frame Index starts at Index times the frame size.
  const std::int64_t Size = D.PixelLayout().BytesPerFrame;
  const auto* P = D.PixelData.data() + Index * Size;
  TBytes Frame(P, P + Size);
  // Only 8-bit three-sample frames are reordered; any other frame is returned as stored.
  if (!Planar || D.SamplesPerPixel != 3 || D.BitsAllocated != 8) return Frame;
  TBytes Planes(Frame.size());
  const std::size_t Pixels = Frame.size() / 3;
  for (std::size_t I = 0; I < Pixels; ++I)
    for (std::size_t S = 0; S < 3; ++S) Planes[S * Pixels + I] = Frame[3 * I + S];
  return Planes;
}

}  // namespace

// --- Real files against their uncompressed twins ---------------------------------------------

TEST(CodecSamples, RLEDecodesToExactlyTheSamplesOfItsTwin) {
  // Each sample names its native twin and the lookup EncapsulatedFrameMap must report. Without an
  // offset table, the ten-frame file is expected to fall back to one frame a fragment.
  struct Case {
    const char* File;
    const char* Twin;
    TFrameLookup How;
  } Cases[] = {
      {"mr_64_16bit_rle_compressed.dcm", "mr_64_16bit_explicit_le.dcm", TFrameLookup::OffsetTable},
      {"codecs/mr_64_10frames_rle.dcm", "mr_64_10frames_explicit_le.dcm",
       TFrameLookup::OffsetTable},
      {"codecs/mr_64_10frames_rle_no_offset_table.dcm", "mr_64_10frames_explicit_le.dcm",
       TFrameLookup::OnePerFragment},
      {"codecs/us_rgb_8bit_rle.dcm", "us_rgb_8bit_explicit_le.dcm", TFrameLookup::OffsetTable},
      {"codecs/rtdose_32bit_15frames_rle.dcm", "rtdose_32bit_15frames_implicit_le.dcm",
       TFrameLookup::OffsetTable},
      // One frame over 21 fragments, its one offset-table entry at the first.
      {"codecs/ct_128_16bit_rle_fragments.dcm", "ct_128_16bit_explicit_le.dcm",
       TFrameLookup::OffsetTable},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    TOpened F(DataPath(C.File)), Twin(DataPath(C.Twin));
    EXPECT_EQ(F.D.Decode(), dkPart10);
    // Only the twin's frame count, pixel data and drawing are used, so its Decode result goes
    // unchecked.
    Twin.D.Decode();
    EXPECT_TRUE(F.Notices.empty());
    EXPECT_EQ(F.D.TransferSyntax, RLE);
    EXPECT_TRUE(F.D.IsLittleEndian() && F.D.IsExplicitVR());
    // Position at the stream's end shows the parser walked through every item and the delimiter
    // rather than stopping at the encapsulated pixel data.
    EXPECT_EQ(F.D.Position, F.D.Stream->Size());
    // Decode does not decode encapsulated frames, so PixelData stays empty; DecodedFrame decodes
    // the frame selected by Frame when asked.
    EXPECT_TRUE(F.D.PixelData.empty());
    EXPECT_TRUE(F.D.HasEncapsulatedPixelData());
    ASSERT_EQ(F.D.FrameCount(), Twin.D.FrameCount());
    EXPECT_EQ(F.D.EncapsulatedFrameMap().How, C.How);
    for (std::int32_t I = 0; I < F.D.FrameCount(); ++I) {
      SCOPED_TRACE(I);
      F.D.Frame = I;
      const TDecodedFrame& Got = F.D.DecodedFrame();
      // Colour frames come out of RLE planar, so the twin's interleaved frame is reordered by
      // NativeFrame before the byte comparison.
      EXPECT_EQ(Got.Bytes, NativeFrame(Twin.D, I, F.D.SamplesPerPixel == 3));
      EXPECT_EQ(Got.PlanarConfiguration, F.D.SamplesPerPixel == 3 ? 1 : 0);
    }
    // The grey pictures draw as their twin's.
    if (F.D.SamplesPerPixel == 1) {
      TBitmap Picture, TwinPicture;
      // The last frame is drawn, so the comparison also covers finding a frame other than the
      // first.
      F.D.Frame = Twin.D.Frame = F.D.FrameCount() - 1;
      F.D.DrawToGraphic(Picture, 0, 0);
      Twin.D.DrawToGraphic(TwinPicture, 0, 0);
      // Equal MinPixel and MaxPixel after drawing show both decoders saw the same value range
      // before the bitmaps are compared byte for byte.
      EXPECT_EQ(F.D.MinPixel, Twin.D.MinPixel);
      EXPECT_EQ(F.D.MaxPixel, Twin.D.MaxPixel);
      EXPECT_EQ(Picture.Bits(), TwinPicture.Bits());
    }
  }
}

TEST(CodecSamples, EncapsulatedPixelDataIsListedAsTheElementThenItsItems) {
  TOpened F(DataPath("mr_64_16bit_rle_compressed.dcm"));
  F.D.Decode();
  const int P = F.D.FindElement(0x7FE0, 0x0010);
  ASSERT_GE(P, 0);
  // The offset table and one fragment, then the element after the delimiter.
  ASSERT_EQ(F.D.ElementCount(), P + 4);
  EXPECT_EQ(F.D.Elements[P + 3].Group, 0xFFFC);
  const TDICOMElement& Pixels = F.D.Elements[P];
  EXPECT_EQ(Pixels.Length, -1);
  EXPECT_TRUE(Pixels.Value.empty());
  // The text shows group and element in decimal and the undefined length as unsigned: 0x7FE0 is
  // 32736, 0x0010 is 16 and 0xFFFFFFFF is 4294967295.
  EXPECT_EQ(F.D.ElementToText(Pixels), "(32736,16)OB4294967295");
  const TDICOMElement& Fragment = F.D.Elements[P + 2];
  // An item reads as tag (FFFE,E000) in decimal, a blank VR of two spaces, length 4, then its
  // value: the offset table's one entry, four zero bytes. The explicit length of 20 keeps those
  // zero bytes in the expected string.
  EXPECT_EQ(F.D.ElementToText(F.D.Elements[P + 1]), std::string("(65534,57344)  4\0\0\0\0", 20));
  EXPECT_EQ(std::string(Fragment.VR.data(), 2), "  ");
  // The fragment's bytes are kept in Value, exactly as many as its Length.
  EXPECT_EQ(Fragment.Value.size(), static_cast<std::size_t>(Fragment.Length));
  ASSERT_EQ(F.D.PixelMatrix.size(), 64u);
  EXPECT_EQ(F.D.PixelMatrix[0], TBytes(64, 0));
}

TEST(CodecSamples, DeflatedDataSetReadsAsItsInflatedTwin) {
  TOpened F(DataPath("ct_deflated_explicit_le.dcm")),
      Twin(DataPath("codecs/ct_deflated_as_explicit_le.dcm"));
  EXPECT_EQ(F.D.Decode(), dkPart10);
  Twin.D.Decode();
  EXPECT_TRUE(F.Notices.empty());
  EXPECT_EQ(F.D.TransferSyntax, "1.2.840.10008.1.2.1.99");
  // Position counts the inflated bytes after the meta group: as many as the twin holds there.
  const auto DataSetBytes = [](const TDICOMDecoder& D) {
    // Element 0 is the meta group length; only its two low bytes are read, little-endian.
    const TBytes& GroupLength = D.Elements.at(0).Value;
    // 132 is the 128-byte preamble plus the four magic bytes, and 12 is the group-length element
    // itself. The data set therefore starts at 144 plus the group length: with a group length of
    // 200, at byte 344.
    return D.Position - (132 + 12 + GroupLength[0] + (GroupLength[1] << 8));
  };
  // Equal counts show Position advances by inflated bytes for the deflated file, not by the bytes
  // read from disk.
  EXPECT_EQ(DataSetBytes(F.D), DataSetBytes(Twin.D));
  std::vector<std::string> Lines, TwinLines;
  // The meta group is left out of the comparison, since the two files' transfer syntaxes differ.
  for (const TDICOMElement& E : F.D.Elements)
    if (E.Group != 0x0002) Lines.push_back(F.D.ElementToText(E));
  for (const TDICOMElement& E : Twin.D.Elements)
    if (E.Group != 0x0002) TwinLines.push_back(Twin.D.ElementToText(E));
  EXPECT_EQ(Lines, TwinLines);
  EXPECT_TRUE(std::equal(F.D.PixelData.begin(), F.D.PixelData.end(), Twin.D.PixelData.begin(),
                         Twin.D.PixelData.end()));
  TBitmap Picture;
  F.D.DrawToGraphic(Picture, 0, 0);
  EXPECT_EQ(Picture.Width(), 512);
  EXPECT_EQ(Picture.Height(), 512);
}

// --- Encapsulated pixel data in built files ---------------------------------------------------

TEST(Encapsulated, ParsingGoesOnAfterTheDelimiter) {
  TEncapsulatedFile File;
  File.Items = {{}, {1, 2, 3, 4}};
  TOpened F(File.Build());
  F.D.Decode();
  ASSERT_EQ(F.D.ElementCount(), 14);  // meta 2, attributes 8, pixel data and 2 items... and
  EXPECT_EQ(F.D.Elements[10].Length, -1);
  // The empty offset table is kept as an item of length 0, not skipped.
  EXPECT_EQ(F.D.Elements[11].Length, 0);
  EXPECT_EQ(F.D.Elements[12].Value, (TBytes{1, 2, 3, 4}));
  EXPECT_EQ(F.D.Elements[13].Group, 0xFFFC);  // ... the element after the delimiter
  EXPECT_EQ(F.D.Position, F.D.Stream->Size());
  // Under the Uncompressed syntax the one fragment is the 4-byte 2 x 2 frame, returned unchanged.
  EXPECT_EQ(F.D.DecodedFrame().Bytes, (TBytes{1, 2, 3, 4}));
}

TEST(Encapsulated, BrokenItemsAreReadErrorsAndKeepTheRecordsBefore) {
  // The five tails are: an item of undefined length, an item claiming 100 bytes with 4 left, no
  // delimiter at all, 3 bytes of an item header, and an element tag where an item belongs.
  struct Case {
    const char* Name;
    ByteBuilder Tail;  // after the offset table and one good fragment
    int Records;       // kept: meta 2, attributes 8, pixel data, offset table, fragment
  } Cases[] = {
      {"UndefinedLengthItem", ByteBuilder().Item(0xFFFFFFFF).Bytes({1, 2, 3, 4}).SequenceEnd(), 13},
      {"ItemLongerThanTheRest", ByteBuilder().Item(100).Bytes({1, 2, 3, 4}), 13},
      {"EndBeforeTheDelimiter", ByteBuilder(), 13},
      {"HeaderCutShort", ByteBuilder().Bytes({0xFE, 0xFF, 0x00}), 13},
      {"NotAnItem", ByteBuilder().Tag(0x0008, 0x0010).U32(0).SequenceEnd(), 13},
  };
  // Every case builds the same good start with the list left open and appends its Tail. It then
  // expects the read to fail, the 13 good records to be kept and Position to stay inside the
  // stream.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEncapsulatedFile File;
    File.Items = {{}, {1, 2, 3, 4}};
    File.Delimiter = false;
    ByteBuilder B = File.Build();
    B.Bytes(C.Tail.Data());
    TOpened F(B.WriteFile(std::string(C.Name) + ".dcm"));
    try {
      F.D.Decode();
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      // The message is the generic read error, the same for each of these breakages.
      EXPECT_STREQ(E.what(), "Stream read error");
    }
    EXPECT_EQ(F.D.ElementCount(), C.Records);
    EXPECT_LE(F.D.Position, F.D.Stream->Size());
  }
}

// Only an encapsulated syntax lets undefined-length pixel data be read as items; under this native
// syntax the same bytes fail to read.
TEST(Encapsulated, UnderANativeSyntaxItStaysAReadError) {
  TEncapsulatedFile File;
  File.Uid = "1.2.840.10008.1.2.1";
  File.Items = {{}, {1, 2, 3, 4}};
  TOpened F(File.Build());
  EXPECT_THROW(F.D.Decode(), EReadError);
}

TEST(Encapsulated, SyntaxesWithoutACodecKeepTheNotice) {
  // The first UID has no registered codec, the second is the RLE UID with a trailing space, and
  // the third extends the first by one component. None of them may be taken for a syntax that has
  // a codec.
  for (const std::string Uid :
       {"1.2.840.10008.1.2.4.100", "1.2.840.10008.1.2.5 ", "1.2.840.10008.1.2.4.100.1"}) {
    SCOPED_TRACE(Uid);
    TEncapsulatedFile File;
    File.Uid = Uid;
    File.Items = {{}, {1, 2, 3, 4}};
    // The three UIDs are 23, 20 and 25 characters long, so naming files by length gives each case
    // its own file.
    TOpened F(File.Build().WriteFile(std::to_string(Uid.size()) + ".dcm"));
    EXPECT_EQ(F.D.Decode(), dkPart10);
    EXPECT_EQ(F.Notices, std::vector<std::string>{"I can NOT read  Transfersytanx: " + Uid});
    // Only the two meta records are listed: reading stops after the meta group when the syntax has
    // no codec.
    EXPECT_EQ(F.D.ElementCount(), 2);
  }
}

TEST(Encapsulated, FramesAreFoundThroughEachLookup) {
  const TBytes A{1, 2, 3, 4}, B{5, 6, 7, 8}, C{9, 10, 11, 12};
  // In every case the three frames are A, B and C; only the placing of fragments differs. In the
  // basic table, A with its header spans 12 bytes and {5, 6} and {7, 8} 10 each, so C starts at
  // 32. Extended offsets count headers too (0, 12, 24), while lengths count fragment bytes alone.
  // In the broken table, 13 is no fragment's start.
  struct Case {
    const char* Name;
    TEncapsulatedFile File;
    TFrameLookup How;
  } Cases[] = {
      // The second frame over two fragments of 2 bytes each (12 bytes a fragment with its header).
      {"OffsetTable",
       {Uncompressed, 2, 2, 3, {LE32({0, 12, 32}), A, {5, 6}, {7, 8}, C}, {}, {}, true},
       TFrameLookup::OffsetTable},
      {"ExtendedOffsetTable",
       {Uncompressed, 2, 2, 3, {{}, A, B, C}, LE64({0, 12, 24}), LE64({4, 4, 4}), true},
       TFrameLookup::ExtendedOffsetTable},
      {"OnePerFragment",
       {Uncompressed, 2, 2, 3, {{}, A, B, C}, {}, {}, true},
       TFrameLookup::OnePerFragment},
      // A table whose entries miss the fragment starts is passed over.
      {"BrokenTableThenOnePerFragment",
       {Uncompressed, 2, 2, 3, {LE32({0, 13, 24}), A, B, C}, {}, {}, true},
       TFrameLookup::OnePerFragment},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TOpened F(K.File.Build().WriteFile(std::string(K.Name) + ".dcm"));
    F.D.Decode();
    EXPECT_EQ(F.D.FrameCount(), 3);
    EXPECT_EQ(F.D.EncapsulatedFrameMap().How, K.How);
    const TBytes* Want[] = {&A, &B, &C};
    for (int I = 0; I < 3; ++I) {
      F.D.Frame = I;
      TBitmap Picture;
      // Each frame is drawn before its decoded bytes are checked, and each picture is 2 pixels
      // wide.
      F.D.DrawToGraphic(Picture, 1, 12);
      EXPECT_EQ(F.D.DecodedFrame().Bytes, *Want[I]) << I;
      EXPECT_EQ(Picture.Width(), 2);
    }
  }
}

TEST(Encapsulated, OneFrameOverSeveralFragmentsOfOddLength) {
  TEncapsulatedFile File;
  File.Rows = 1;
  File.Columns = 5;
  // Nothing records where the one frame ends, so all fragments are joined (1, 2, 3, 4, 5, 0) and
  // cut to the frame's 5 bytes, dropping the pad.
  File.Items = {{}, {1, 2, 3}, {4, 5, 0}};  // an odd fragment, then one with a pad byte
  TOpened F(File.Build());
  F.D.Decode();
  EXPECT_EQ(F.D.EncapsulatedFrameMap().How, TFrameLookup::AllFragments);
  EXPECT_EQ(F.D.DecodedFrame().Bytes, (TBytes{1, 2, 3, 4, 5}));
}

TEST(Encapsulated, AFailingFrameIsNamedAndLeavesThePictureAsItWas) {
  TEncapsulatedFile File;
  File.Frames = 3;
  // The second fragment holds 2 bytes where each 2 x 2 frame needs 4.
  File.Items = {{}, {1, 2, 3, 4}, {5, 6}, {7, 8, 9, 10}};
  TOpened F(File.Build());
  EXPECT_EQ(F.D.Decode(), dkPart10);  // decodes no frame
  TBitmap Picture;
  // The first frame is drawn so the picture and DisplayPixels hold something the failed draw must
  // leave alone.
  F.D.DrawToGraphic(Picture, 0, 0);
  const TBytes Bits = Picture.Bits(), Display = F.D.DisplayPixels;
  F.D.Frame = 1;
  try {
    F.D.DrawToGraphic(Picture, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const EPixelDataError& E) {
    // Frame numbers in messages count from 1, so Frame = 1 is reported as frame 2 of 3.
    EXPECT_EQ(E.Message(),
              "Cannot decode frame 2 of 3: the fragment holds 2 bytes of a frame of 4");
  }
  EXPECT_EQ(Picture.Bits(), Bits);
  EXPECT_EQ(F.D.DisplayPixels, Display);
  F.D.Frame = 2;
  F.D.DrawToGraphic(Picture, 0, 0);
  // The third frame's values 7 to 10 spread over 0 to 255 in equal steps of 85.
  EXPECT_EQ(F.D.DisplayPixels, (TBytes{0, 85, 170, 255}));
}

// As for native pixel data: no picture, the user told why, the elements listed.
TEST(Encapsulated, AFormatRenderingDoesNotKnowGetsTheNoticeAndNoPicture) {
  TEncapsulatedFile File;
  // Rendering does not know this photometric interpretation for one sample a pixel.
  File.Photometric = "MONOCHROME4 ";
  File.Items = {{}, {1, 2, 3, 4}};
  TOpened F(File.Build());
  EXPECT_EQ(F.D.Decode(), dkPart10);
  // The notice shows the value without its padding space.
  EXPECT_EQ(F.Notices, std::vector<std::string>{"The picture cannot be shown: the photometric "
                                                "interpretation \"MONOCHROME4\" with one sample "
                                                "per pixel is not supported"});
  TBitmap Picture;
  F.D.DrawToGraphic(Picture, 0, 0);
  EXPECT_TRUE(Picture.Empty());
  EXPECT_TRUE(F.D.DisplayPixels.empty());
  // All 14 records are still listed; only the picture is withheld.
  EXPECT_EQ(F.D.ElementCount(), 14);
}

// A JPEG frame whose data end early is drawn as far as they go, and the user is told; a frame
// that decodes whole tells nothing.
TEST(Encapsulated, AFrameWhoseDataEndEarlyIsDrawnAndTheUserTold) {
  // The sample file only supplies one whole JPEG frame, which is rebuilt below as a 512 x 512 file
  // of one fragment.
  TOpened Real(DataPath("jpeg/ot_512_jpeg_baseline.dcm"));
  Real.D.Decode();
  const int Pixels = Real.D.FindElement(0x7FE0, 0x0010);
  ASSERT_GE(Pixels, 0);
  // Pixels + 2 is the first fragment, after the pixel data element and its offset table item; the
  // whole frame is taken from that one fragment.
  const TBytes& Whole = Real.D.Elements[static_cast<std::size_t>(Pixels) + 2].Value;
  for (const bool Cut : {false, true}) {
    TEncapsulatedFile File;
    File.Uid = "1.2.840.10008.1.2.4.50";
    File.Rows = File.Columns = 512;
    // The cut case keeps the first half of the frame's bytes.
    File.Items = {{}, Cut ? TBytes(Whole.begin(), Whole.begin() + Whole.size() / 2) : Whole};
    TOpened F(File.Build());
    F.D.Decode();
    TBitmap Picture;
    F.D.DrawToGraphic(Picture, 0, 0);
    // Even the cut frame draws at full width.
    EXPECT_EQ(Picture.Width(), 512);
    EXPECT_EQ(F.Notices, Cut ? std::vector<std::string>{"Frame 1 of 1: the JPEG data end early; "
                                                        "only the part they hold is drawn"}
                             : std::vector<std::string>{});
  }
}

TEST(Encapsulated, FramesTheFragmentsCannotPlaceAreErrors) {
  TEncapsulatedFile File;
  File.Frames = 3;
  // With two fragments, no offset table and three frames, no lookup can place the frames, so How
  // is None and drawing fails.
  File.Items = {{}, {1, 2, 3, 4}, {5, 6, 7, 8}};
  TOpened F(File.Build());
  F.D.Decode();
  EXPECT_EQ(F.D.EncapsulatedFrameMap().How, TFrameLookup::None);
  TBitmap Picture;
  try {
    F.D.DrawToGraphic(Picture, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const EPixelDataError& E) {
    EXPECT_EQ(E.Message(),
              "Cannot decode frame 1 of 3: the pixel data's fragments do not say where it lies");
  }
  // A frame past the last is refused, as in native pixel data.
  F.D.Frame = 3;
  // Frames run from 0 to 2, so 3 is past the last and is refused with EFrameError rather than
  // EPixelDataError.
  EXPECT_THROW(F.D.DrawToGraphic(Picture, 0, 0), EFrameError);
}

// --- Deflate ------------------------------------------------------------------------------------

TEST(Deflate, InflatesWholeAndIgnoresBytesAfterTheLastBlock) {
  // A run of one value deflates to a few bytes. The limit passed below equals the inflated size,
  // so output of exactly the limit is accepted.
  const TBytes Data(100000, 7);
  TBytes Stream = Deflate(Data);
  Stream.insert(Stream.end(), {1, 2, 3, 4, 5, 6, 7, 8});  // real files carry such bytes
  // The second argument is the output limit; the trailing eight bytes are not read as another
  // block.
  EXPECT_EQ(InflateRaw(Stream, 100000), Data);
}

TEST(Deflate, RefusesBombsDamageAndStreamsCutShort) {
  // 1 MiB of zeros deflates to under 2000 bytes; inflated against a 65536-byte limit, it must be
  // refused.
  const TBytes Zeros(1 << 20, 0);
  const TBytes Bomb = Deflate(Zeros);
  ASSERT_LT(Bomb.size(), 2000u);
  TBytes Cut = Deflate(TBytes(5000, 1));
  // Half the stream leaves it without its final block.
  Cut.resize(Cut.size() / 2);
  TBytes Damaged = Deflate(TBytes(5000, 1));
  // In raw deflate the first byte's low bit marks the last block and the next two bits give the
  // type; 0xFF sets both, giving type 3.
  Damaged[0] = 0xFF;  // a block type that does not exist
  struct Case {
    const char* Name;
    TBytes Stream;
    std::string Message;
  } Cases[] = {
      {"Bomb", Bomb, "Deflated data inflates to more than 65536 bytes, the limit: refused"},
      {"Cut", Cut, "Deflated data ends before its last block"},
      {"Damaged", Damaged, "Deflated data is damaged (invalid block type)"},
  };
  for (const Case& C : Cases) {
    try {
      // Every case uses the 65536-byte limit, which only the bomb's output exceeds.
      InflateRaw(C.Stream, 65536);
      ADD_FAILURE() << C.Name;
    } catch (const EPixelDataError& E) {
      EXPECT_EQ(E.Message(), C.Message) << C.Name;
    }
  }
}

TEST(Deflate, FramesInflateOneByOneAndABombFrameIsRefused) {
  TEncapsulatedFile File;
  File.Uid = DeflateFrame;
  File.Frames = 2;
  // The first frame inflates to its 4 bytes; the second to 65536, far past what a 4-byte frame
  // allows.
  File.Items = {{}, Deflate({10, 20, 30, 40}), Deflate(TBytes(1 << 16, 1))};
  TOpened F(File.Build());
  EXPECT_EQ(F.D.Decode(), dkPart10);
  // Decode succeeded without inflating the bomb frame, and frame 0 inflates on its own.
  EXPECT_EQ(F.D.DecodedFrame().Bytes, (TBytes{10, 20, 30, 40}));
  F.D.Frame = 1;
  try {
    F.D.DecodedFrame();
    ADD_FAILURE() << "no error";
  } catch (const EPixelDataError& E) {
    // The refusal is prefixed with the frame, 2 of 2, ahead of the inflate message.
    EXPECT_EQ(E.Message(),
              "Cannot decode frame 2 of 2: Deflated data inflates to more than 5 bytes, the limit: "
              "refused");
  }
}

// --- RLE ----------------------------------------------------------------------------------------

namespace {

// Decodes Data as one RLE frame of the layout given.
TDecodedFrame DecodeRLE(const TBytes& Data, int Rows, int Columns, int Bits, int Samples) {
  // Only the fields set here differ from a default layout; Measure is called after them and before
  // the codec reads the layout.
  TPixelLayout L;
  L.Rows = Rows;
  L.Columns = Columns;
  L.BitsAllocated = L.BitsStored = Bits;
  L.SamplesPerPixel = Samples;
  L.Measure();
  const TDecoderLimits Limits;
  TDecodedFrame Out;
  // The codec writes its result into Out, including the planar configuration the tests check.
  TRLECodec().Decode({Data, 0, L, Limits}, Out);
  return Out;
}

// An RLE frame: the header with the segments' offsets, then the segments.
TBytes RLEFrame(const std::vector<TBytes>& Segments, std::uint32_t Count = 0) {
  // A non-zero Count is written in place of the real segment count; the default 0 writes the real
  // count.
  TBytes Header = LE32({Count ? Count : static_cast<std::uint32_t>(Segments.size())});
  // The header is 64 bytes, the count plus 15 offset slots of 4 bytes. The first segment therefore
  // starts at 64 and each next one where the previous ends.
  std::uint32_t At = 64;
  for (const TBytes& S : Segments) {
    const TBytes Offset = LE32({At});
    Header.insert(Header.end(), Offset.begin(), Offset.end());
    At += static_cast<std::uint32_t>(S.size());
  }
  // Unused offset slots are zero. With two segments of 3 bytes the offsets are 64 and 67 and the
  // frame is 70 bytes.
  Header.resize(64, 0);
  for (const TBytes& S : Segments) Header.insert(Header.end(), S.begin(), S.end());
  return Header;
}

}  // namespace

// In each segment a control byte n from 0 to 127 copies the next n + 1 bytes, and 0xFF (-1)
// repeats the next byte twice. Red's high segment gives 0x12 and 0x34 and its low segment 0x56
// twice, so its pixels are 0x1256 and 0x3456.
TEST(RLE, SixteenBitColourComesOutPlanarMostSignificantByteFirst) {
  // Two pixels; segment pairs (high, low) for red, green and blue; literal and replicate runs.
  const TBytes Frame = RLEFrame(
      {{1, 0x12, 0x34}, {0xFF, 0x56}, {1, 0, 1}, {0xFF, 2}, {0xFF, 0xAB}, {1, 0xCD, 0xEF}});
  const TDecodedFrame Out = DecodeRLE(Frame, 1, 2, 16, 3);
  EXPECT_EQ(Out.PlanarConfiguration, 1);
  // Each plane comes out low byte first: red 56 12 56 34, then green 0x0002 and 0x0102, then blue
  // 0xABCD and 0xABEF.
  EXPECT_EQ(Out.Bytes, (TBytes{0x56, 0x12, 0x56, 0x34, 2, 0, 2, 1, 0xCD, 0xAB, 0xEF, 0xAB}));
}

// One bit allocated: a segment of the frame's packed bits, or of a byte a pixel; either way the
// frame comes out packed as native data (first pixel in the lowest bit).
TEST(RLE, OneBitComesOutPackedWhicheverWayTheSegmentHoldsIt) {
  // Ten pixels: 1 0 1 1 0 0 0 1, then 1 1.
  const TBytes Packed = {0b10001101, 0b11};
  // A literal of 2 bytes is exactly 10 pixels packed into ceil(10 / 8) = 2 bytes, so it is taken
  // as packed bits.
  EXPECT_EQ(DecodeRLE(RLEFrame({{1, 0b10001101, 0b11}}), 2, 5, 1, 1).Bytes, Packed);
  // A literal of 10 bytes holds one byte a pixel, 0 or 1, and is packed on the way out.
  EXPECT_EQ(DecodeRLE(RLEFrame({{9, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1}}), 2, 5, 1, 1).Bytes, Packed);
  // Bytes of 255 count as set pixels just as 1 does.
  EXPECT_EQ(DecodeRLE(RLEFrame({{9, 255, 0, 255, 255, 0, 0, 0, 255, 255, 255}}), 2, 5, 1, 1).Bytes,
            Packed);
  try {
    // One byte is neither the 2 packed bytes nor the 10 unpacked ones, so the segment is refused.
    DecodeRLE(RLEFrame({{0, 1}}), 2, 5, 1, 1);
    ADD_FAILURE() << "decoded";
  } catch (const EPixelDataError& E) {
    EXPECT_EQ(E.Message(),
              "Cannot decode frame 1 of 1: RLE segment 1 decodes to 1 bytes, 2 (packed bits) or 10 "
              "expected");
  }
}

// Real RLE of 32-bit RGB (pydicom's test file), its second frame as DCMTK draws it: the top 8
// of the stored bits.
TEST(RLE, ThirtyTwoBitColourIsDrawnAsDCMTKDrawsIt) {
  TOpened F(DataPath("pydicom/sc_rgb_rle_32bit_2frames.dcm"));
  F.D.Decode();
  // Frame counts from 0, so this is the second frame.
  F.D.Frame = 1;
  TBitmap Picture;
  F.D.DrawToGraphic(Picture, 0, 0);
  EXPECT_TRUE(F.Notices.empty());
  std::ifstream In(DataPath("reference/sc_rgb_rle_32bit_2frames_f2.ppm"), std::ios::binary);
  std::string Magic;
  int Width = 0, Height = 0, Max = 0;
  // The PPM header gives magic, width, height and maximum sample value as text.
  In >> Magic >> Width >> Height >> Max;
  // One whitespace byte separates the header from the binary samples.
  In.get();
  // There are three bytes a pixel, and Picture.Bits must equal the rows exactly as read.
  TBytes Want(static_cast<std::size_t>(3 * Width * Height));
  In.read(reinterpret_cast<char*>(Want.data()), static_cast<std::streamsize>(Want.size()));
  ASSERT_TRUE(In);
  EXPECT_EQ(Picture.Width(), Width);
  EXPECT_TRUE(Picture.Bits() == Want);
}

TEST(RLE, SegmentsThatDecodeLongAreCutAndOddOffsetsAreFine) {
  // A first segment of odd length (so the second starts at an odd offset), then one that runs
  // past the frame (cut), after a no-op run (-128).
  const TBytes Frame = RLEFrame({{2, 1, 2, 3, 0}, {0x80, 0xFD, 9, 0x80}});
  const TDecodedFrame Out = DecodeRLE(Frame, 1, 3, 16, 1);
  // Output is low byte first: 9 then 1 for the first pixel, 0x0109.
  EXPECT_EQ(Out.Bytes, (TBytes{9, 1, 9, 2, 9, 3}));
}

TEST(RLE, BrokenFramesNameWhatIsWrong) {
  // A 1 x 2 16-bit grey frame needs 2 segments of 2 bytes each. {0, 7} decodes to one byte, and
  // {1, 7} asks for two literal bytes but holds one, so it too counts as one. A 63-byte frame
  // lacks the 64-byte header.
  struct Case {
    const char* Name;
    TBytes Frame;
    std::string Message;
  } Cases[] = {
      {"SegmentCount", RLEFrame({{1, 5, 6}}),
       "the RLE header lists 1 segments where the data set needs 2"},
      {"ShortSegment", RLEFrame({{1, 5, 6}, {0, 7}}),
       "RLE segment 2 decodes to 1 bytes, 2 expected"},
      {"LiteralPastTheEnd", RLEFrame({{1, 5, 6}, {1, 7}}),
       "RLE segment 2 decodes to 1 bytes, 2 expected"},
      {"OffsetPastTheEnd",
       [] {
         // Two segments of 3 bytes make a 70-byte frame.
         TBytes F = RLEFrame({{1, 5, 6}, {1, 7, 8}});
         // Bytes 8 to 11 hold the second segment's offset; setting its low byte to 200 puts the
         // start past the frame.
         F[8] = 200;
         return F;
       }(),
       "RLE segment 2 starts at 200, outside the frame's 70 bytes or before the segment ahead"},
      {"HeaderCutShort", TBytes(63, 0), "the RLE header is cut short"},
  };
  for (const Case& C : Cases) {
    try {
      DecodeRLE(C.Frame, 1, 2, 16, 1);
      ADD_FAILURE() << C.Name;
    } catch (const EPixelDataError& E) {
      // Every message is prefixed with the frame, 1 of 1.
      EXPECT_EQ(E.Message(), "Cannot decode frame 1 of 1: " + C.Message) << C.Name;
    }
  }
}
