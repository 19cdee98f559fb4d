// Decoding whole files: the element stream, transfer-syntax switches, sequences and items.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

// Returns the running test's name; the helpers below build each written file's name from it plus
// an optional suffix, so every test, and every case inside one, gets a file of its own.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Writes B to a file, opens a decoder on it and collects every message the decoder shows. Decode
// is left to the test, so fields can be preset first to see whether decoding overwrites them.
struct Decoded {
  explicit Decoded(const ByteBuilder& B, const std::string& Suffix = "") {
    // The hook keeps a pointer to this object, so each Decoded is used where it was built and
    // never copied.
    D.ShowMessage = [this](const std::string& M) { Messages.push_back(M); };
    D.Open(B.WriteFile(TestName() + Suffix + ".dcm"));
  }
  TDICOMFileKind Decode() { return D.Decode(); }
  TDICOMDecoder D;
  std::vector<std::string> Messages;
};

// Copies exactly the two VR characters, which carry no terminator, so they can be compared with
// string literals.
std::string VR(const TDICOMElement& E) { return std::string(E.VR.data(), 2); }
std::vector<std::uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }

// A bare data set starts with one leading element of 132 bytes, so that the kind detection,
// which reads fixed counts, always has its bytes.
ByteBuilder Raw() {
  ByteBuilder B;
  // An 8-byte implicit header plus a 124-byte value gives the 132 bytes.
  B.Implicit(0x0008, 0x0001, std::string(124, ' '));
  return B;
}

// The worked file: a Part 10 meta group naming implicit VR little-endian, then a 2 x 2 8-bit
// image.
ByteBuilder WorkedFile() {
  ByteBuilder B;
  // The preamble and its marker take the first 132 bytes: 212 - 12 - 26 - 30 - 12 = 132.
  B.Preamble();
  // The group length 26 counts the one meta element after it, an 8-byte short header plus an
  // 18-byte value.
  B.ExplicitHeader(0x0002, 0x0000, "UL", 4).U32(26);
  B.Explicit(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2\0", 18));
  // Each implicit US element is an 8-byte header plus a 2-byte value, so the three take 30 bytes.
  B.ImplicitUS(0x0028, 0x0010, 2).ImplicitUS(0x0028, 0x0011, 2).ImplicitUS(0x0028, 0x0100, 8);
  B.ImplicitHeader(0x7FE0, 0x0010, 4).Bytes({0x00, 0x40, 0x80, 0xFF});
  return B;
}

}  // namespace

TEST(Decode, WorkedFileGivesItsRecordsPositionsAndAttributes) {
  ByteBuilder B = WorkedFile();
  // 132 + 12 + 26 + 30 + 12 = 212.
  ASSERT_EQ(B.Size(), 212u);
  Decoded F(B);
  EXPECT_FALSE(F.D.DataSetRead());
  EXPECT_EQ(F.Decode(), dkPart10);
  EXPECT_TRUE(F.D.DataSetRead());
  // The position ends at the file size, so every byte was consumed.
  EXPECT_EQ(F.D.Position, 212);
  EXPECT_EQ(F.D.TransferSyntax, ImplicitVRLittleEndian);
  // Tags are shown in decimal (0x28 = 40, 0x7FE0 = 32736), then VR and length. Only a prefix is
  // compared, because value-bearing lines go on with their value bytes. The pixel data line stops
  // after its length, as the next check shows, and its VR OB is supplied although the file is
  // implicit.
  const char* Lines[] = {"(2,0)UL4",   "(2,16)UI18",  "(40,16)US2",
                         "(40,17)US2", "(40,256)US2", "(32736,16)OB4"};
  ASSERT_EQ(F.D.ElementCount(), 6);
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(F.D.ElementToText(F.D.Elements[I]).rfind(Lines[I], 0), 0u) << Lines[I];
  EXPECT_EQ(F.D.ElementToText(F.D.Elements[5]), "(32736,16)OB4");
  // Rows, Columns and BitsAllocated come from the three US values, read little-endian.
  EXPECT_EQ(F.D.Rows, 2);
  EXPECT_EQ(F.D.Columns, 2);
  EXPECT_EQ(F.D.BitsAllocated, 8);
  EXPECT_EQ(F.D.HighBit, 0);  // BitsStored absent
  EXPECT_EQ(std::vector<std::uint8_t>(F.D.PixelData.begin(), F.D.PixelData.end()),
            (std::vector<std::uint8_t>{0x00, 0x40, 0x80, 0xFF}));
  // The pixel data points into the last record's value bytes.
  EXPECT_EQ(F.D.PixelData.data(), F.D.Elements[5].Value.data());  // a view, not a copy
  TBitmap Picture;
  // With 8 bits allocated, drawing passes the four samples into DisplayPixels unchanged.
  F.D.DrawToGraphic(Picture, 0, 0);
  EXPECT_EQ(F.D.DisplayPixels, (std::vector<std::uint8_t>{0, 64, 128, 255}));
}

TEST(Decode, SwitchesToBigEndianAfterTheMetaGroup) {
  ByteBuilder B;
  // The meta group is explicit little-endian; the builder then writes the data set big-endian.
  B.Preamble().Meta(std::string(ExplicitVRBigEndian));
  B.BigEndian().ExplicitUS(0x0028, 0x0010, 0x0102).Explicit(0x0010, 0x0010, "PN", "Doe^J ");
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkPart10);
  EXPECT_EQ(F.D.TransferSyntax, ExplicitVRBigEndian);
  // Two meta records, then Rows and the name.
  ASSERT_EQ(F.D.ElementCount(), 4);
  EXPECT_EQ(F.D.Elements[2].Group, 0x0028);
  // The value bytes 01 02 read big-endian give 0x0102.
  EXPECT_EQ(F.D.Rows, 0x0102);
  // The value text keeps its trailing pad space.
  EXPECT_EQ(F.D.PatientName, "Doe^J ");
}

TEST(Decode, UnsupportedTransferSyntaxShowsTheNoticeAndStops) {
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.4.50").ExplicitUS(0x0028, 0x0010, 7);
  Decoded F(B);
  // Rows is preset so that any extraction would show by overwriting it.
  F.D.Rows = 99;
  EXPECT_EQ(F.Decode(), dkPart10);
  ASSERT_EQ(F.Messages.size(), 1u);
  // The text is matched exactly, spacing included.
  EXPECT_EQ(F.Messages[0], "I can NOT read  Transfersytanx: 1.2.840.10008.1.2.4.50");
  EXPECT_EQ(F.D.ElementCount(), 2);  // the meta group only
  EXPECT_EQ(F.D.Rows, 99);           // attributes not extracted
  EXPECT_FALSE(F.D.DataSetRead());
}

// Only the three native DICOM syntaxes are read after the meta group: every other entry of the
// table, and the ACR-NEMA style that only this decoder names, gives the notice.
TEST(Decode, OnlyNativeSyntaxesAreReadAfterTheMetaGroup) {
  // Each table entry gets a file written in that entry's own byte order and VR style, holding only
  // Rows = 7.
  for (const TTransferSyntax& Syntax : TransferSyntaxTable()) {
    const std::string Uid(Syntax.Uid);
    ByteBuilder B;
    B.Preamble().Meta(Uid);
    if (!Syntax.Little) B.BigEndian();
    if (Syntax.Explicit)
      B.ExplicitUS(0x0028, 0x0010, 7);
    else
      B.ImplicitUS(0x0028, 0x0010, 7);
    // The entry's index in the table is the file-name suffix.
    Decoded F(B, std::to_string(&Syntax - TransferSyntaxTable().data()));
    EXPECT_EQ(F.Decode(), dkPart10) << Uid;
    const bool Read = Uid == ImplicitVRLittleEndian || Uid == ExplicitVRLittleEndian ||
                      Uid == ExplicitVRBigEndian;
    if (Read) {
      EXPECT_TRUE(F.Messages.empty()) << Uid;
      EXPECT_EQ(F.D.TransferSyntax, Uid);
      EXPECT_EQ(F.D.Rows, 7) << Uid;
    } else {
      EXPECT_EQ(F.Messages, std::vector<std::string>{"I can NOT read  Transfersytanx: " + Uid});
      // On refusal the syntax stays the one the meta group is read in, and only the two meta
      // records exist.
      EXPECT_EQ(F.D.TransferSyntax, ExplicitVRLittleEndian) << Uid;
      EXPECT_EQ(F.D.ElementCount(), 2) << Uid;
    }
  }
}

// When the syntax named in the meta group is the one the meta group is already read in, decoding
// goes on with no message.
TEST(Decode, MetaGroupNamingItsOwnSyntaxNeedsNoSwitch) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian)).ExplicitUS(0x0028, 0x0011, 3);
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkPart10);
  EXPECT_EQ(F.D.Columns, 3);
  EXPECT_TRUE(F.Messages.empty());
}

TEST(Decode, ExplicitLongAndShortLengthForms) {
  // UT and OF take the 4-byte length form, as every current toolkit writes them; LO the short.
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.Explicit(0x0008, 0x0080, "LO", "Inst");
  B.Explicit(0x0018, 0x1030, "UT", "Protocol text");
  // OF uses a 12-byte long header (tag 4, VR 2, reserved 2, length 4), then two 4-byte values.
  B.ExplicitHeader(0x0042, 0x0011, "OF", 8).U32(1).U32(2);
  B.Explicit(0x0008, 0x0119, "UC", "ab");
  B.Explicit(0x0008, 0x0120, "UR", "http");
  B.ExplicitHeader(0x0009, 0x1001, "UN", 4).U32(0);
  B.ExplicitHeader(0x0072, 0x0075, "OD", 8).U32(0).U32(0);
  B.Explicit(0x0010, 0x0020, "XX", "id");  // unknown VR: short form
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkPart10);
  struct Expect {
    const char* VR;
    std::int32_t Length;
  } Expected[] = {{"LO", 4}, {"UT", 13}, {"OF", 8}, {"UC", 2},
                  {"UR", 4}, {"UN", 4},  {"OD", 8}, {"XX", 2}};
  // 2 meta records plus the 8 elements; Elements[I + 2] skips the meta group.
  ASSERT_EQ(F.D.ElementCount(), 10);
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(VR(F.D.Elements[I + 2]), Expected[I].VR);
    EXPECT_EQ(F.D.Elements[I + 2].Length, Expected[I].Length);
  }
  // PatientID is still extracted from the element whose VR is unknown.
  EXPECT_EQ(F.D.PatientID, "id");
  // HasLongLength is static and is checked here on VRs that are not in the file.
  EXPECT_TRUE(TDICOMDecoder::HasLongLength({'S', 'V'}));
  EXPECT_FALSE(TDICOMDecoder::HasLongLength({'U', 'S'}));
}

TEST(Decode, ImplicitVRTakesVRsFromTheDictionary) {
  ByteBuilder B = Raw();
  B.Implicit(0x0008, 0x0080, "Inst").Implicit(0x0009, 0x0010, "PRIV").ImplicitUS(0x0028, 0x0010, 5);
  Decoded F(B);
  // The file opens with a group-8 element and has no marker, so it is raw.
  EXPECT_EQ(F.Decode(), dkRaw);
  ASSERT_EQ(F.D.ElementCount(), 4);
  // An implicit file carries no VR; LO for (8,0x80) comes from the dictionary.
  EXPECT_EQ(VR(F.D.Elements[1]), "LO");
  // The private tag (9,0x10) has no dictionary entry, so its VR is two spaces, and the text line
  // shows them between the tag and the length.
  EXPECT_EQ(VR(F.D.Elements[2]), "  ");
  EXPECT_EQ(F.D.ElementToText(F.D.Elements[2]), "(9,16)  4PRIV");
  EXPECT_EQ(F.D.Rows, 5);
}

TEST(Decode, ACRNEMAPixelDataRunsToTheEndOfTheFile) {
  ByteBuilder B;
  // 12 text bytes plus 52 zeros make 64 bytes with the marker inside them; big-endian implicit
  // elements follow.
  B.Text("ACR-NEMA 1.0").Zeros(52).BigEndian();
  B.ImplicitUS(0x0028, 0x0010, 1).ImplicitUS(0x0028, 0x0011, 2).ImplicitUS(0x0028, 0x0100, 16);
  // The header says 2 bytes but 4 follow; the pixel record takes all 4, up to the end of the file.
  B.ImplicitHeader(0x7FE0, 0x0010, 2).Bytes({0x00, 0x01, 0x00, 0x02});
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkACRNEMA);
  EXPECT_EQ(F.D.TransferSyntax, ACRNEMAMarker);
  const TDICOMElement& Pixels = F.D.Elements.back();
  EXPECT_EQ(Pixels.Length, 4);
  EXPECT_EQ(Pixels.Value.size(), 4u);
  // Rows and Columns are read big-endian.
  EXPECT_EQ(F.D.Rows, 1);
  EXPECT_EQ(F.D.Columns, 2);
}

TEST(Decode, TruncatedFilesRaiseReadErrorAndKeepWhatWasRead) {
  // Kept counts Raw's leading element plus any whole element before the break. Rows stays 77
  // because a failed decode extracts no attributes. 0x80000000 is negative as a signed 32-bit
  // length. 0x7FFFFFF0 is positive but far past the end of the file. Undefined length on top-level
  // pixel data is refused as well.
  struct Case {
    const char* Name;
    ByteBuilder File;
    int Kept;
  } Cases[] = {
      {"ValuePastEnd",
       Raw().Implicit(0x0008, 0x0080, "Inst").ImplicitHeader(0x0010, 0x0010, 9).Text("abc"), 2},
      {"HalfHeader", Raw().Implicit(0x0008, 0x0080, "Inst").Bytes({0x10, 0x00, 0x10}), 2},
      {"NegativeLength",
       Raw().Implicit(0x0008, 0x0080, "Inst").ImplicitHeader(0x0010, 0x0010, 0x80000000).Zeros(8),
       2},
      {"UndefinedPixelData", Raw().ImplicitHeader(0x7FE0, 0x0010, 0xFFFFFFFF).Zeros(16), 1},
      {"HugeLength", Raw().ImplicitHeader(0x0008, 0x0080, 0x7FFFFFF0).Zeros(16), 1},
  };
  for (Case& C : Cases) {
    Decoded F(C.File, C.Name);
    F.D.Rows = 77;
    EXPECT_THROW(F.Decode(), EReadError) << C.Name;
    EXPECT_EQ(F.D.ElementCount(), C.Kept) << C.Name;
    EXPECT_EQ(F.D.Rows, 77) << C.Name;
  }
}

TEST(Decode, AHeaderCutByTheEndCountsItsWholeFieldsInPosition) {
  // After the 172-byte meta group and one 12-byte element, headers cut after N bytes.
  auto Cut = [](const ByteBuilder& Header, std::size_t N) {
    ByteBuilder B;
    B.Preamble().Meta(std::string(ExplicitVRLittleEndian)).Explicit(0x0008, 0x0080, "LO", "Inst");
    // Appends only the first N bytes of the header.
    return B.Bytes(std::vector<std::uint8_t>(Header.Data().begin(), Header.Data().begin() + N));
  };
  // OB takes the 12-byte long header; PN takes the 8-byte short one.
  const ByteBuilder Long = ByteBuilder().ExplicitHeader(0x0010, 0x0010, "OB", 4);
  const ByteBuilder Short = ByteBuilder().ExplicitHeader(0x0010, 0x0010, "PN", 4);
  // Position counts whole fields only. The meta group (172) plus the LO element (12) reach 184. A
  // short cut after 1 byte stays at 184 because no group is complete. A cut after 3 gives 186
  // (group), and after 6 gives 190 (group, element, VR). A long cut after 7 also stays at 190
  // because the reserved pair is incomplete, and a cut after 10 gives 192 with it.
  const struct {
    ByteBuilder File;
    std::int64_t Position;
  } Cases[] = {
      {Cut(Short, 1), 184}, {Cut(Short, 3), 186}, {Cut(Short, 6), 190},
      {Cut(Long, 7), 190},  {Cut(Long, 10), 192},
  };
  int I = 0;
  for (const auto& C : Cases) {
    Decoded F(C.File, std::to_string(I++));
    EXPECT_THROW(F.Decode(), EReadError);
    EXPECT_EQ(F.D.Position, C.Position) << I;
    // The cut header adds no record: 2 meta records plus LO.
    EXPECT_EQ(F.D.ElementCount(), 3) << I;
  }
}

TEST(Decode, FileEndingExactlyAfterAnElementExtracts) {
  // Reaching the end exactly after an element is a normal finish, and attributes are extracted.
  Decoded F(Raw().ImplicitUS(0x0028, 0x0010, 4));
  EXPECT_EQ(F.Decode(), dkRaw);
  EXPECT_EQ(F.D.Rows, 4);
}

TEST(Decode, SecondFileAfterAFirstRewritesTheFields) {
  ByteBuilder First = Raw();
  First.Implicit(0x0028, 0x1053, "2.5 ")
      .Implicit(0x0010, 0x0010, "A^B ")
      .ImplicitUS(0x0028, 0x0010, 3);
  ByteBuilder Second = Raw();
  Second.Implicit(0x0008, 0x0020, "20240101").ImplicitUS(0x0028, 0x0011, 6);
  Decoded F(First);
  F.Decode();
  EXPECT_EQ(F.D.RescaleSlope, 2.5f);
  // Opening a second file on the same decoder drops the first file's records.
  F.D.Open(Second.WriteFile(TestName() + "2.dcm"));
  EXPECT_EQ(F.D.ElementCount(), 0);
  F.D.Decode();
  // Raw's leading element plus the two.
  EXPECT_EQ(F.D.ElementCount(), 3);
  // Attributes missing from the second file go back to their defaults (slope 1, empty name, zero
  // rows) instead of keeping the first file's values.
  EXPECT_EQ(F.D.RescaleSlope, 1.0f);
  EXPECT_EQ(F.D.PatientName, "");
  EXPECT_EQ(F.D.Rows, 0);
  EXPECT_EQ(F.D.Columns, 6);
  EXPECT_EQ(F.D.StudyDate, "20240101");
}

// --- Sequences ------------------------------------------------------------------------------

TEST(Sequences, DefinedAndUndefinedLengthsInExplicitVR) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  // An empty sequence adds nothing.
  B.ExplicitHeader(0x0008, 0x1140, "SQ", 0);  // empty: no records
  // Defined length 24 = item header 8 + UI element (8 + 8).
  B.ExplicitHeader(0x0008, 0x1110, "SQ", 24).Item(16).Explicit(0x0008, 0x1150, "UI", "1.2.3.4.");
  // Undefined-length sequence, ended by the sequence delimiter, which is stored as a record of its
  // own.
  B.ExplicitHeader(0x0008, 0x1115, "SQ", 0xFFFFFFFF).Item(10).Text("0123456789").SequenceEnd();
  B.ExplicitUS(0x0028, 0x0010, 9);
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkPart10);
  // 2 meta records, one item for each non-empty sequence, the delimiter, and Rows.
  ASSERT_EQ(F.D.ElementCount(), 6);
  const TDICOMElement* E = &F.D.Elements[2];
  EXPECT_EQ(E[0].Group, 0xFFFE);
  EXPECT_EQ(E[0].Element, 0xE000);
  EXPECT_EQ(VR(E[0]), "  ");
  EXPECT_EQ(E[0].Length, 16);
  // The item's value holds its whole content unparsed; the UI element inside it adds no record.
  EXPECT_EQ(E[0].Value.size(), 16u);
  EXPECT_EQ(E[1].Length, 10);
  EXPECT_EQ(E[1].Value, Bytes("0123456789"));
  EXPECT_EQ(E[2].Element, 0xE0DD);
  EXPECT_EQ(E[2].Length, 0);
  EXPECT_TRUE(E[2].Value.empty());
  EXPECT_EQ(F.D.Rows, 9);
  EXPECT_EQ(F.D.FindElement(0x0008, 0x1110), -1);  // the sequence itself is not stored
}

TEST(Sequences, UndefinedLengthSequenceOfTwoItemsAddsThreeRecords) {
  ByteBuilder B = Raw();
  B.ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(2).Text("ab").Item(0).SequenceEnd();
  B.ImplicitUS(0x0028, 0x0010, 1);
  Decoded F(B);
  F.Decode();
  // Raw's element, two items, the delimiter and Rows; the empty item still gets a record.
  ASSERT_EQ(F.D.ElementCount(), 5);
  EXPECT_EQ(F.D.Elements[3].Element, 0xE0DD);
  EXPECT_EQ(F.D.Rows, 1);
}

TEST(Sequences, UndefinedLengthItemIsWalkedToItsDelimiter) {
  // An item of undefined length holding a defined-length element, a nested sequence of
  // undefined length with an undefined-length item, and a defined-length nested sequence.
  ByteBuilder Content;
  Content.Explicit(0x0008, 0x1150, "UI", "1.2 ");
  Content.ExplicitHeader(0x0040, 0xA730, "SQ", 0xFFFFFFFF)
      .Item(0xFFFFFFFF)
      .Explicit(0x0040, 0xA040, "CS", "TEXT")
      .ItemEnd()
      .SequenceEnd();
  Content.ExplicitHeader(0x0040, 0xA731, "SQ", 12).Item(4).Text("wxyz");
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.ExplicitHeader(0x0040, 0xA730, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF).Bytes(Content.Data());
  B.ItemEnd().Item(2).Text("zz").SequenceEnd();
  B.ExplicitUS(0x0028, 0x0010, 3);
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkPart10);
  // Ending at the file size shows that the walk consumed every nested delimiter.
  EXPECT_EQ(F.D.Position, static_cast<std::int64_t>(B.Size()));
  // 2 meta records, the first item, the "zz" item, the delimiter and Rows; the nested sequences
  // stay inside the first item's value.
  ASSERT_EQ(F.D.ElementCount(), 6);
  const TDICOMElement& Item = F.D.Elements[2];
  // An undefined item length is stored as -1.
  EXPECT_EQ(Item.Length, -1);
  EXPECT_EQ(Item.Value, Content.Data());  // the data set, without the delimiter
  EXPECT_EQ(F.D.Elements[3].Value, Bytes("zz"));
  EXPECT_EQ(F.D.Elements[4].Element, 0xE0DD);
  EXPECT_EQ(F.D.Rows, 3);
}

TEST(Sequences, CountingModeAddsUpUndefinedItemsToo) {
  ByteBuilder B = Raw();
  // Defined-length sequence: item header 8 + element 16 + item delimiter 8 = 32 bytes.
  B.ImplicitHeader(0x0008, 0x1140, 32)
      .Item(0xFFFFFFFF)
      .Implicit(0x0008, 0x1150, "12345678")
      .ItemEnd();
  B.ImplicitUS(0x0028, 0x0010, 2);
  Decoded F(B);
  F.Decode();
  // Raw's element, the item and Rows. The item delimiter is consumed while the 32 bytes are
  // counted, but gets no record.
  ASSERT_EQ(F.D.ElementCount(), 3);
  // The item's value is the 16-byte element, without its delimiter.
  EXPECT_EQ(F.D.Elements[1].Value.size(), 16u);
  EXPECT_EQ(F.D.Rows, 2);
}

TEST(Sequences, PrivateUndefinedLengthElementInImplicitVRIsASequence) {
  ByteBuilder B = Raw();
  // The private tag has no dictionary VR; its undefined length makes it read as a sequence.
  B.ImplicitHeader(0x0009, 0x1001, 0xFFFFFFFF)
      .Item(0xFFFFFFFF)
      .ImplicitHeader(0x0009, 0x1002, 0xFFFFFFFF)
      .Item(4)
      .Text("abcd")
      .SequenceEnd()
      .ItemEnd()
      .SequenceEnd();
  B.ImplicitUS(0x0028, 0x0011, 8);
  Decoded F(B);
  F.Decode();
  // Raw's element, the outer item, its sequence delimiter and Columns.
  ASSERT_EQ(F.D.ElementCount(), 4);
  EXPECT_EQ(F.D.Elements[1].Length, -1);
  // Nested sequence header 8 + inner item (8 + 4) + inner sequence delimiter 8 = 28; the outer
  // item's own delimiter is left out.
  EXPECT_EQ(F.D.Elements[1].Value.size(), 8u + 12u + 8u);
  EXPECT_EQ(F.D.Columns, 8);
}

TEST(Sequences, UndefinedLengthUNIsImplicitLittleEndianEvenInABigEndianFile) {
  ByteBuilder Item;
  // The item content is written little-endian implicit, while the file around it is big-endian.
  Item.LittleEndian().Implicit(0x0009, 0x1002, "abcd");
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRBigEndian)).BigEndian();
  // From the UN header's value on, the item, its content and both delimiters are little-endian.
  B.ExplicitHeader(0x0009, 0x1001, "UN", 0xFFFFFFFF).LittleEndian();
  B.Item(0xFFFFFFFF).Bytes(Item.Data()).ItemEnd().SequenceEnd();
  // Back to big-endian for the Rows element after the sequence.
  B.BigEndian().ExplicitUS(0x0028, 0x0010, 0x0102);
  Decoded F(B);
  EXPECT_EQ(F.Decode(), dkPart10);
  // 2 meta records, the item, the delimiter and Rows.
  ASSERT_EQ(F.D.ElementCount(), 5);
  EXPECT_EQ(F.D.Elements[2].Value, Item.Data());
  EXPECT_EQ(F.D.TransferSyntax, ExplicitVRBigEndian);
  EXPECT_EQ(F.D.Rows, 0x0102);
}

TEST(Sequences, BrokenItemsRaiseReadErrorAndAddNothingForThem) {
  // The cases are a walk that reaches the end with no item delimiter, an item longer than the
  // file, undefined-length pixel data or an overlong value inside an item, and a sequence of
  // length 10 that is shorter than its 12-byte item (8 + 4).
  struct Case {
    const char* Name;
    ByteBuilder File;
  } Cases[] = {
      {"WalkReachesEnd", Raw()
                             .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                             .Item(0xFFFFFFFF)
                             .Implicit(0x0008, 0x1150, "12")},
      {"ItemPastEnd", Raw().ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(100).Text("12")},
      {"NestedPixelDataUndefined", Raw()
                                       .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                                       .Item(0xFFFFFFFF)
                                       .ImplicitHeader(0x7FE0, 0x0010, 0xFFFFFFFF)
                                       .ItemEnd()
                                       .SequenceEnd()},
      {"NestedValuePastEnd", Raw()
                                 .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                                 .Item(0xFFFFFFFF)
                                 .ImplicitHeader(0x0008, 0x1150, 1000)
                                 .ItemEnd()
                                 .SequenceEnd()},
      {"CountingOverrun",
       Raw().ImplicitHeader(0x0008, 0x1140, 10).Item(4).Text("abcd").ImplicitUS(0x0028, 0x0010, 1)},
  };
  for (Case& C : Cases) {
    Decoded F(C.File, C.Name);
    EXPECT_THROW(F.Decode(), EReadError) << C.Name;
    // No record has length -1, so no undefined-length item record was added for a walk that
    // failed.
    for (const TDICOMElement& E : F.D.Elements) EXPECT_NE(E.Length, -1) << C.Name;
  }
}

TEST(Sequences, ExplicitUndefinedLengthOtherThanSQOrUNInsideAnItemIsAReadError) {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  B.ExplicitHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF);
  B.ExplicitHeader(0x0008, 0x1150, "OB", 0xFFFFFFFF).ItemEnd().SequenceEnd();
  Decoded F(B);
  EXPECT_THROW(F.Decode(), EReadError);
  // Only the meta group's records remain.
  EXPECT_EQ(F.D.ElementCount(), 2);
}

TEST(Sequences, DeepNestingNeedsNoCallStack) {
  // 200,000 nested undefined-length sequences and items in one top-level item.
  const int Depth = 200000;
  ByteBuilder B = Raw();
  B.ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(0xFFFFFFFF);
  // Each level is a private undefined-length element holding an undefined-length item.
  for (int I = 0; I < Depth; ++I) B.ImplicitHeader(0x0009, 0x1001, 0xFFFFFFFF).Item(0xFFFFFFFF);
  for (int I = 0; I < Depth; ++I) B.ItemEnd().SequenceEnd();
  B.ItemEnd().SequenceEnd().ImplicitUS(0x0028, 0x0010, 6);
  Decoded F(B);
  F.Decode();
  // Raw's element, the top-level item, its delimiter and Rows.
  ASSERT_EQ(F.D.ElementCount(), 4);
  // Each level adds 32 bytes to the top-level item's value: element header 8 + item header 8 +
  // item delimiter 8 + sequence delimiter 8.
  EXPECT_EQ(F.D.Elements[1].Value.size(), static_cast<std::size_t>(Depth) * 32);
  EXPECT_EQ(F.D.Rows, 6);
}
