// Real files: each sample decodes as expected, and its top-level element list matches what
// DCMTK's dcmdump saw (captured once in tests/data/dcmdump).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "decoder/DICOMDecoder.h"

namespace {

// Joins DICOM_TEST_DATA, a directory macro this code expects at build time, to a relative name
// with one slash between them, so the macro must not end in a slash.
std::string DataPath(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// One record parsed from a dump line: the tag, the two-letter VR as printed, and the length, with
// -1 standing for an undefined length.
struct TExpected {
  std::uint16_t Group, Element;
  std::string VR;
  std::int32_t Length;
};

// The records our list should hold, from dcmdump's text: top-level elements, the items of
// top-level sequences, and the sequence delimiters present in the file. Sequence headers are
// not records of ours; nested elements live inside their item's value.
std::vector<TExpected> FromDcmdump(const std::string& Name) {
  // If the dump file can't be opened, getline fails at once and the list comes back empty, which
  // the test stops on with ASSERT_FALSE.
  std::ifstream In(DataPath("dcmdump/" + Name + ".txt"));
  std::vector<TExpected> List;
  std::string Line;
  while (std::getline(In, Line)) {
    // The column of the first '(' is the nesting depth in the dump's layout: 0 for top-level tags,
    // 2 for items of a top-level sequence, more for deeper ones. A line with anything but spaces
    // before that '(' is not a tag line.
    std::size_t Indent = Line.find('(');
    if (Indent == std::string::npos || Line.find_first_not_of(' ') != Indent) continue;
    if (Line.find("for re-encod") != std::string::npos) continue;  // not in the file
    TExpected E;
    // The tag text sits at fixed offsets from the parenthesis, as in "(gggg,eeee) VR": group at
    // +1, element at +6, each read as four hex digits, and the VR at +12.
    E.Group = static_cast<std::uint16_t>(std::stoul(Line.substr(Indent + 1, 4), nullptr, 16));
    E.Element = static_cast<std::uint16_t>(std::stoul(Line.substr(Indent + 6, 4), nullptr, 16));
    E.VR = Line.substr(Indent + 12, 2);
    // The length is the text after the last '#' with its leading spaces dropped; std::stoi reads
    // only the leading digits, so whatever follows the number does not matter.
    std::string Length = Line.substr(Line.rfind('#') + 1);
    Length = Length.substr(Length.find_first_not_of(' '));
    // A length beginning "u/l" is undefined and becomes -1, the value the decoder's records are
    // compared against directly.
    E.Length = Length.rfind("u/l", 0) == 0 ? -1 : std::stoi(Length);
    bool Item = E.Group == 0xFFFE;
    // A top-level sequence header gets no record of ours, so it is dropped before the keep rule
    // below.
    if (Indent == 0 && E.VR == "SQ") continue;
    // Kept: top-level elements that are not items, top-level sequence delimiters (FFFE,E0DD), and
    // items (FFFE,E000) at depth 2. Item delimiters and anything deeper are left out.
    if ((Indent == 0 && (!Item || E.Element == 0xE0DD)) ||
        (Indent == 2 && Item && E.Element == 0xE000))
      List.push_back(E);
  }
  return List;
}

}  // namespace

// Each sample must yield exactly as many records as its dump, in the same order, with matching
// tags and lengths, and VRs where the file spells them out.
TEST(Samples, TopLevelElementsMatchDcmdump) {
  struct Case {
    const char* Name;
    bool ExplicitVR;
  } Cases[] = {{"cr_440_mono1_dataset_only_implicit_le", false},
               {"ct_128_16bit_explicit_le", true},
               {"mr_384_siemens_private_implicit_le", false},
               {"mr_64_10frames_explicit_le", true},
               {"mr_64_16bit_explicit_be", true},
               {"mr_64_16bit_explicit_le", true},
               {"mr_64_16bit_implicit_le", false},
               {"ot_512_8bit_explicit_le", true},
               {"private_sequence_undefined_length_implicit_le", false},
               {"rtdose_32bit_15frames_implicit_le", false},
               {"rtplan_sequences_implicit_le", false},
               {"sr_empty_numeric_values_explicit_le", true},
               {"us_rgb_8bit_explicit_le", true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TExpected> Expected = FromDcmdump(C.Name);
    // An empty list would make the comparison below pass without checking anything, so the case
    // stops here.
    ASSERT_FALSE(Expected.empty());
    TDICOMDecoder D;
    D.Open(DataPath(std::string(C.Name) + ".dcm"));
    D.Decode();
    // Decoding must consume the stream to its last byte; a misread length anywhere would leave the
    // position short of the end or past it.
    EXPECT_EQ(D.Position, D.Stream->Size());
    ASSERT_EQ(D.ElementCount(), static_cast<int>(Expected.size()));
    for (std::size_t I = 0; I < Expected.size(); ++I) {
      const TDICOMElement& Got = D.Elements[I];
      const TExpected& E = Expected[I];
      SCOPED_TRACE(I);
      EXPECT_EQ(Got.Group, E.Group);
      EXPECT_EQ(Got.Element, E.Element);
      EXPECT_EQ(Got.Length, E.Length);
      // An undefined-length record (-1) has no declared size to check its value bytes against.
      if (Got.Length >= 0) {
        EXPECT_EQ(Got.Value.size(), static_cast<std::size_t>(Got.Length));
      }
      // Our meta group is always explicit VR; implicit data sets take VRs from our dictionary.
      bool Explicit = C.ExplicitVR || Got.Group == 0x0002;
      // Group FFFE records (items and delimiters) carry no VR in either style, so their VR field
      // is not compared.
      if (Explicit && Got.Group != 0xFFFE) {
        EXPECT_EQ(std::string(Got.VR.data(), 2), E.VR);
      }
    }
  }
}

// Files without an image (the last three rows) expect 0 rows, columns and bits, and after
// rendering the reversed pair MinPixel 6500, MaxPixel -6500.
TEST(Samples, DecodeToTheirKindsAttributesAndPixelRanges) {
  struct Case {
    const char* Name;
    TDICOMFileKind Kind;
    std::int32_t Rows, Columns;
    int BitsAllocated;
    double WindowCenter, WindowWidth;
    std::int32_t MinPixel, MaxPixel;  // after rendering with the automatic window
  } Cases[] = {
      {"ct_128_16bit_explicit_le", dkPart10, 128, 128, 16, 0, 0, 128, 2191},
      {"mr_64_16bit_explicit_le", dkPart10, 64, 64, 16, 600, 1600, 127, 2145},
      {"mr_64_16bit_implicit_le", dkPart10, 64, 64, 16, 600, 1600, 127, 2145},
      {"mr_64_16bit_explicit_be", dkPart10, 64, 64, 16, 600, 1600, 127, 2145},
      {"cr_440_mono1_dataset_only_implicit_le", dkRaw, 440, 440, 16, 550, 1024, 0, 979},
      {"ot_512_8bit_explicit_le", dkPart10, 512, 512, 8, 0, 0, 0, 255},
      {"mr_64_10frames_explicit_le", dkPart10, 64, 64, 16, 0, 0, 0, 425},
      {"mr_384_siemens_private_implicit_le", dkPart10, 384, 384, 16, 763, 1639, 0, 2362},
      {"us_rgb_8bit_explicit_le", dkPart10, 120, 256, 8, 0, 0, 16, 248},  // every sample
      {"rtplan_sequences_implicit_le", dkPart10, 0, 0, 0, 0, 0, 6500, -6500},
      {"private_sequence_undefined_length_implicit_le", dkPart10, 0, 0, 0, 0, 0, 6500, -6500},
      {"sr_empty_numeric_values_explicit_le", dkPart10, 0, 0, 0, 0, 0, 6500, -6500},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDICOMDecoder D;
    // Any message the decoder shows fails the case, so each of these samples must decode without a
    // notice.
    D.ShowMessage = [](const std::string& M) { ADD_FAILURE() << M; };
    D.Open(DataPath(std::string(C.Name) + ".dcm"));
    // Decode returns the detected kind: dkRaw for the data-set-only CR sample, dkPart10 for every
    // other row.
    EXPECT_EQ(D.Decode(), C.Kind);
    EXPECT_EQ(D.Rows, C.Rows);
    EXPECT_EQ(D.Columns, C.Columns);
    EXPECT_EQ(D.BitsAllocated, C.BitsAllocated);
    // Doubles are compared with EXPECT_EQ, so the decoded window must equal the listed value
    // exactly; rows with 0 and 0 expect both to stay 0.
    EXPECT_EQ(D.WindowCenter, C.WindowCenter);
    EXPECT_EQ(D.WindowWidth, C.WindowWidth);
    TBitmap Picture;
    D.DrawToGraphic(Picture, 0, 0);
    EXPECT_EQ(D.MinPixel, C.MinPixel);
    EXPECT_EQ(D.MaxPixel, C.MaxPixel);
    // The picture takes the image's size, width from Columns and height from Rows; for the files
    // without an image both are 0.
    EXPECT_EQ(Picture.Width(), C.Columns);
    EXPECT_EQ(Picture.Height(), C.Rows);
  }
}

// A compressed file is decoded only as far as its meta group: Decode still returns dkPart10, shows
// exactly one notice naming the UID, and records no data-set element and no pixel data.
TEST(Samples, CompressedFilesStopWithTheNoticeAfterTheMetaGroup) {
  struct Case {
    const char* Name;
    const char* Uid;
  } Cases[] = {{"mr_64_16bit_rle_compressed", "1.2.840.10008.1.2.5"},
               {"nm_jpeg2000_compressed", "1.2.840.10008.1.2.4.91"}};
  for (const Case& C : Cases) {
    TDICOMDecoder D;
    std::vector<std::string> Shown;
    // Messages are collected here rather than failing the case, so the count and the exact text
    // can be checked.
    D.ShowMessage = [&](const std::string& M) { Shown.push_back(M); };
    D.Open(DataPath(std::string(C.Name) + ".dcm"));
    EXPECT_EQ(D.Decode(), dkPart10);
    ASSERT_EQ(Shown.size(), 1u);
    // The notice is matched byte for byte, spacing included, so any change to its wording breaks
    // this test.
    EXPECT_EQ(Shown[0], std::string("I can NOT read  Transfersytanx: ") + C.Uid);
    ASSERT_GT(D.ElementCount(), 0);
    // With only group 0002 recorded, decoding stopped right after the meta group.
    for (const TDICOMElement& E : D.Elements) EXPECT_EQ(E.Group, 0x0002);
    EXPECT_TRUE(D.PixelData.empty());
  }
}

// Explicit-VR data sets without meta group read in the byte order the kind detection chose:
// both were written by DCMTK from the little-endian MR, and hold its elements after the meta
// group (the same bytes, for the little-endian one) and its samples.
TEST(Samples, ExplicitDataSetsWithoutMetaReadLikeTheirTwin) {
  // The Part 10 little-endian MR is the reference: both data-set-only files must reproduce its
  // non-meta records and its rendered picture.
  TDICOMDecoder Twin;
  Twin.Open(DataPath("mr_64_16bit_explicit_le.dcm"));
  EXPECT_EQ(Twin.Decode(), dkPart10);
  TBitmap TwinPicture;
  Twin.DrawToGraphic(TwinPicture, 0, 0);
  std::vector<const TDICOMElement*> TwinRecords;
  // These pointers stay valid because Twin is not decoded again after this loop.
  for (const TDICOMElement& E : Twin.Elements)
    if (E.Group != 0x0002) TwinRecords.push_back(&E);
  struct Case {
    const char* Name;
    std::string_view Syntax;
  } Cases[] = {{"mr_64_16bit_explicit_le_dataset_only", ExplicitVRLittleEndian},
               {"mr_64_16bit_explicit_be_dataset_only", ExplicitVRBigEndian}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDICOMDecoder D;
    D.Open(DataPath(std::string(C.Name) + ".dcm"));
    EXPECT_EQ(D.Decode(), dkRaw);
    // With no meta group to name a syntax, TransferSyntax must be the explicit one in the byte
    // order the kind detection picked.
    EXPECT_EQ(D.TransferSyntax, C.Syntax);
    EXPECT_EQ(D.Position, D.Stream->Size());
    ASSERT_EQ(D.ElementCount(), std::ssize(TwinRecords));
    for (std::size_t I = 0; I < TwinRecords.size(); ++I) {
      const TDICOMElement &Got = D.Elements[I], &Want = *TwinRecords[I];
      // std::tie compares tag, VR and length in one step; on a mismatch the tuple printout shows
      // all four.
      EXPECT_EQ(std::tie(Got.Group, Got.Element, Got.VR, Got.Length),
                std::tie(Want.Group, Want.Element, Want.VR, Want.Length));
      // Only the little-endian file holds the twin's exact value bytes; the big-endian one differs
      // in byte order, so its values are checked only through the picture below.
      if (C.Syntax == ExplicitVRLittleEndian) {
        EXPECT_EQ(Got.Value, Want.Value);
      }
    }
    TBitmap Picture;
    D.DrawToGraphic(Picture, 0, 0);
    // Equal extremes and picture bits show that the big-endian pixel samples were read to the same
    // values.
    EXPECT_EQ(D.MinPixel, Twin.MinPixel);
    EXPECT_EQ(D.MaxPixel, Twin.MaxPixel);
    EXPECT_EQ(Picture.Bits(), TwinPicture.Bits());
  }
}
