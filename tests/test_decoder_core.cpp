// Opening a file, primitive reads, file kind detection and the element list accessors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

// The running test's name, used for the names of written files.
std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A decoder opened on the bytes of B.
struct Opened {
  // Writes B to a file named after the test and opens it, without decoding.
  explicit Opened(const ByteBuilder& B, const std::string& Suffix = "") {
    D.Open(B.WriteFile(Name() + Suffix + ".dcm"));
  }
  TDICOMDecoder D;
};

// Builds an element record directly. A Length of -2, the default, takes the value's size, so tests
// can also pass -1 for an undefined length.
TDICOMElement Record(std::uint16_t G, std::uint16_t E, const char* VR,
                     std::vector<std::uint8_t> Value, std::int32_t Length = -2) {
  TDICOMElement R;
  R.Group = G;
  R.Element = E;
  R.VR = {VR[0], VR[1]};
  R.Length = Length == -2 ? static_cast<std::int32_t>(Value.size()) : Length;
  R.Value = std::move(Value);
  return R;
}

std::vector<std::uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }

}  // namespace

TEST(Open, MissingFileRaisesOpenErrorWithNameAndReason) {
  TDICOMDecoder D;
  try {
    D.Open("/nonexistent/dir/x.dcm");
    FAIL() << "no error";
  } catch (const EFOpenError& E) {
    // The message carries the quoted path and the system's reason text.
    EXPECT_STREQ(E.what(),
                 "Cannot open file \"/nonexistent/dir/x.dcm\". No such file or directory");
  }
  // A failed Open leaves no stream.
  EXPECT_EQ(D.Stream, nullptr);
}

TEST(Open, DirectoryIsRefused) {
  TDICOMDecoder D;
  // A directory path is refused at Open with EFOpenError.
  EXPECT_THROW(D.Open(std::filesystem::temp_directory_path().string()), EFOpenError);
}

TEST(Open, ResetsStateAndDropsTheFormerElements) {
  Opened O(ByteBuilder().Zeros(200));
  O.D.AddElement(Record(8, 0x20, "DA", Bytes("20240101")));
  O.D.TransferSyntax = ExplicitVRBigEndian;
  O.D.FileKind = dkPart10;
  O.D.Position = 77;
  // PixelData is set from the record's value so that Open has something to clear.
  O.D.PixelData = O.D.Elements[0].Value;
  O.D.Rows = 5;
  O.D.Open(ByteBuilder().Zeros(10).WriteFile(Name() + "2.dcm"));
  EXPECT_EQ(O.D.ElementCount(), 0);
  // Open restores implicit little-endian, the not-DICOM kind and position 0.
  EXPECT_EQ(O.D.TransferSyntax, ImplicitVRLittleEndian);
  EXPECT_EQ(O.D.FileKind, dkNotDICOM);
  EXPECT_EQ(O.D.Position, 0);
  EXPECT_TRUE(O.D.PixelData.empty());
  EXPECT_EQ(O.D.Rows, 5);  // attributes wait for the next extraction
  // The new stream is the 10-byte file.
  EXPECT_EQ(O.D.Stream->Size(), 10);
}

TEST(Predicates, ByteOrderAndVRStyleFollowTheTransferSyntax) {
  struct Case {
    std::string_view Syntax;
    bool Little, Explicit;
  } Cases[] = {{ImplicitVRLittleEndian, true, false},
               {ExplicitVRLittleEndian, true, true},
               {ExplicitVRBigEndian, false, true},
               {ACRNEMAMarker, false, false}};
  // The ACR-NEMA marker reads as big-endian and implicit; the syntax must match the string
  // exactly.
  TDICOMDecoder D;
  for (const Case& C : Cases) {
    D.TransferSyntax = C.Syntax;
    EXPECT_EQ(D.IsLittleEndian(), C.Little) << C.Syntax;
    EXPECT_EQ(D.IsExplicitVR(), C.Explicit) << C.Syntax;
  }
  D.TransferSyntax = std::string(ImplicitVRLittleEndian) + '\0';  // exact length counts
  EXPECT_FALSE(D.IsLittleEndian());
}

TEST(Predicates, SamplesAreLittleEndianInLittleEndianSyntaxesAndACRNEMAFiles) {
  struct Case {
    std::string_view Syntax;
    TDICOMFileKind Kind;
    bool Little;
  } Cases[] = {{ImplicitVRLittleEndian, dkRaw, true},  {ExplicitVRLittleEndian, dkPart10, true},
               {ExplicitVRBigEndian, dkPart10, false}, {ACRNEMAMarker, dkRaw, false},
               {ACRNEMAMarker, dkACRNEMA, true},       {ExplicitVRBigEndian, dkACRNEMA, true}};
  // For the ACR-NEMA kind, samples are little-endian whatever the syntax. Other kinds follow the
  // syntax, so the marker in a raw file means big-endian samples.
  TDICOMDecoder D;
  for (const Case& C : Cases) {
    D.TransferSyntax = C.Syntax;
    D.FileKind = C.Kind;
    EXPECT_EQ(D.SamplesLittleEndian(), C.Little) << C.Syntax << " " << int(C.Kind);
  }
}

TEST(PrimitiveReads, WordAndDWordInBothByteOrdersAndStepBack) {
  Opened O(ByteBuilder().Bytes({0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}));
  TDICOMDecoder& D = O.D;
  // Bytes 12 34 read little-endian give 0x3412.
  EXPECT_EQ(D.ReadWord(), 0x3412);
  // StepBack moves back one word: from 2 to 0 here, and from 10 to 6 after the two steps below.
  D.StepBack();
  D.TransferSyntax = ACRNEMAMarker;
  EXPECT_EQ(D.ReadWord(), 0x1234);
  // FF FF FF FF reads as -1, so DWords come back signed.
  EXPECT_EQ(D.ReadDWord(), -1);
  EXPECT_EQ(D.ReadDWord(), 0x01020304);
  EXPECT_EQ(D.Position, 10);
  D.TransferSyntax = ExplicitVRLittleEndian;
  D.StepBack();
  D.StepBack();
  EXPECT_EQ(D.Position, 6);
  EXPECT_EQ(D.ReadDWord(), 0x04030201);
  // Position 10 is the end, so another word read fails.
  EXPECT_THROW(D.ReadWord(), EReadError);
  try {
    D.ReadWord();
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Stream read error");
  }
}

TEST(PrimitiveReads, WithoutAFileRaiseReadError) {
  TDICOMDecoder D;
  // With no stream opened, reads and Decode both raise EReadError.
  EXPECT_THROW(D.ReadWord(), EReadError);
  EXPECT_THROW(D.Decode(), EReadError);
}

TEST(FileStream, ReadsAcrossItsBufferAndStraightIntoLargeValues) {
  std::vector<std::uint8_t> Data(200000);
  for (std::size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<std::uint8_t>(I * 7 + I / 251);
  TFileStream S(ByteBuilder().Bytes(Data).WriteFile(Name() + ".bin"));
  ASSERT_EQ(S.Size(), 200000);
  std::vector<std::uint8_t> Got(200000);
  S.ReadBuffer(Got.data(), 3);
  S.ReadBuffer(Got.data() + 3, 70000);       // crosses the buffer's end
  // 3 + 70000 + 129990 + 7 = 200000, the whole file.
  S.ReadBuffer(Got.data() + 70003, 129990);  // large: read directly
  S.ReadBuffer(Got.data() + 199993, 7);
  EXPECT_EQ(Got, Data);
  // At the end, one more byte fails.
  EXPECT_THROW(S.ReadBuffer(Got.data(), 1), EReadError);
  // After a seek, one read straddles offsets 65535 and 65536.
  S.Seek(65535);
  std::uint8_t Two[2];
  S.ReadBuffer(Two, 2);
  EXPECT_EQ(Two[0], Data[65535]);
  EXPECT_EQ(Two[1], Data[65536]);
  // Seeking beyond the file size raises.
  EXPECT_THROW(S.Seek(200001), EReadError);
  S.Seek(199999);
  // Only one byte is left at 199999.
  EXPECT_THROW(S.ReadBuffer(Two, 2), EReadError);
  EXPECT_EQ(S.Position(), 199999);  // a short read reads nothing
}

// Header-sized reads one after another, as when parsing many small elements: every byte arrives
// in order through fills of every size, and a seek back into any earlier part reads it again.
TEST(FileStream, SmallReadsThroughEveryFillThenSeeksBack) {
  std::vector<std::uint8_t> Data(300001);
  for (std::size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<std::uint8_t>(I * 13 + I / 509);
  TFileStream S(ByteBuilder().Bytes(Data).WriteFile(Name() + ".bin"));
  std::vector<std::uint8_t> Got(Data.size());
  std::int64_t At = 0;
  // Step runs 1, 2, up to 97, then back to 1 (97 % 97 + 1 = 1); the last read is cut to what
  // remains.
  for (std::int64_t Step = 1; At < S.Size(); Step = Step % 97 + 1) {
    const std::int64_t N = std::min(Step, S.Size() - At);
    S.ReadBuffer(Got.data() + At, N);
    At += N;
  }
  EXPECT_EQ(Got, Data);
  // The seek targets lie before and after earlier reads; even at 299990, 11 bytes remain, so all 3
  // are read.
  for (const std::int64_t Back : {299990, 8191, 0, 131071, 24575}) {
    S.Seek(Back);
    std::uint8_t Three[3] = {};
    const std::int64_t N = std::min<std::int64_t>(3, S.Size() - Back);
    S.ReadBuffer(Three, N);
    for (std::int64_t K = 0; K < N; ++K) EXPECT_EQ(Three[K], Data[Back + K]) << Back;
  }
}

// --- File kinds --------------------------------------------------------------------------

TEST(DetectFileKind, EachKindAndTheDetectorOrder) {
  struct Case {
    const char* Name;
    ByteBuilder File;
    TDICOMFileKind Kind;
    std::string_view Syntax;
  };
  // Each case file is padded to 200 bytes, enough for both the 64-byte and 132-byte reads;
  // ACRNEMAShort64 is exactly 64.
  auto Padded = [](ByteBuilder B) { return B.Zeros(200 - B.Size()); };
  // The first two bytes act as a group number: 8 in either order, 2 low byte first and 4 high byte
  // first make a raw file, little-endian when the low byte comes first, otherwise the ACR-NEMA
  // marker. Group 0x10 is not DICOM unless upper-case "DICM" sits at offset 128, which selects
  // explicit little-endian. "ACR-NEMA" text within the first 64 bytes wins even over DICM, and
  // text that ends at byte 65 is missed.
  Case Cases[] = {
      {"LittleRaw", Padded(ByteBuilder().Bytes({0x08, 0x00})), dkRaw, ImplicitVRLittleEndian},
      {"BigRaw", Padded(ByteBuilder().Bytes({0x00, 0x08})), dkRaw, ACRNEMAMarker},
      {"Group2Raw", Padded(ByteBuilder().Bytes({0x02, 0x00})), dkRaw, ImplicitVRLittleEndian},
      {"Group4Big", Padded(ByteBuilder().Bytes({0x00, 0x04})), dkRaw, ACRNEMAMarker},
      {"NotDICOM", Padded(ByteBuilder().Bytes({0x10, 0x00})), dkNotDICOM, ACRNEMAMarker},
      {"Part10", Padded(ByteBuilder().Bytes({0x10, 0x00}).Zeros(126).Text("DICM")), dkPart10,
       ExplicitVRLittleEndian},
      {"LowerCaseDicm", Padded(ByteBuilder().Bytes({0x10, 0x00}).Zeros(126).Text("dicm")),
       dkNotDICOM, ACRNEMAMarker},
      {"ACRNEMAInPreamble",
       Padded(ByteBuilder().Zeros(10).Text("ACR-NEMA 1.0").Zeros(106).Text("DICM")), dkACRNEMA,
       ACRNEMAMarker},
      {"ACRNEMAAtEndOfFirst64", Padded(ByteBuilder().Zeros(52).Text("ACR-NEMA 1.0")), dkACRNEMA,
       ACRNEMAMarker},
      {"ACRNEMAPast64", Padded(ByteBuilder().Bytes({0x10, 0x00}).Zeros(51).Text("ACR-NEMA 1.0")),
       dkNotDICOM, ACRNEMAMarker},
      {"ACRNEMAShort64", ByteBuilder().Text("ACR-NEMA 1.0").Zeros(52), dkACRNEMA, ACRNEMAMarker},
  };
  for (Case& C : Cases) {
    Opened O(C.File, C.Name);
    // Position is preset to 99; detection still leaves the stream at 0.
    O.D.Position = 99;
    EXPECT_EQ(O.D.DetectFileKind(), C.Kind) << C.Name;
    EXPECT_EQ(O.D.FileKind, C.Kind) << C.Name;
    EXPECT_EQ(O.D.TransferSyntax, C.Syntax) << C.Name;
    EXPECT_EQ(O.D.Stream->Position(), 0) << C.Name;
  }
}

TEST(DetectFileKind, ShortFilesRaiseReadErrorInsteadOfBeingClassified) {
  struct Case {
    const char* Name;
    ByteBuilder File;
  } Cases[] = {{"Empty", ByteBuilder()},
               {"63Bytes", ByteBuilder().Bytes({0x08, 0x00}).Zeros(61)},
               {"100Bytes", ByteBuilder().Bytes({0x08, 0x00}).Zeros(98)},
               {"131Bytes", ByteBuilder().Zeros(128).Text("DIC")}};
  // 64 bytes are needed for the ACR-NEMA check and 132 otherwise, so 100 bytes fail even though
  // they begin like a raw file; Decode raises the same error.
  for (Case& C : Cases) {
    Opened O(C.File, C.Name);
    EXPECT_THROW(O.D.DetectFileKind(), EReadError) << C.Name;
    EXPECT_THROW(O.D.Decode(), EReadError) << C.Name;
  }
}

// --- Element list and accessors ---------------------------------------------------------

TEST(ElementList, EmptyListDefaults) {
  TDICOMDecoder D;
  EXPECT_EQ(D.ElementCount(), 0);
  EXPECT_EQ(D.FindElement(0x0010, 0x0010), -1);
  EXPECT_EQ(D.GetElementValue(0x0010, 0x0010), nullptr);
  // Missing tags give "0" from the numeric text accessors and "" from the whole value text.
  EXPECT_EQ(D.GetUSText(0x0028, 0x0010), "0");
  EXPECT_EQ(D.GetValueText(0x0010, 0x0010), "");
  EXPECT_EQ(D.GetFirstValueText(0x0010, 0x0010), "0");
}

TEST(ElementList, LookupsFindTheFirstOfRepeatedTags) {
  TDICOMDecoder D;
  D.AddElement(Record(0x0008, 0x0020, "DA", Bytes("A")));
  D.AddElement(Record(0x0010, 0x0010, "PN", Bytes("first")));
  D.AddElement(Record(0x0010, 0x0010, "PN", Bytes("second")));
  EXPECT_EQ(D.ElementCount(), 3);
  // Index 1 is the first of the two equal tags.
  EXPECT_EQ(D.FindElement(0x0010, 0x0010), 1);
  EXPECT_EQ(D.FindElement(0x0010, 0x0008), -1);  // group and element both must match
  EXPECT_EQ(D.GetValueText(0x0010, 0x0010), "first");
}

TEST(ElementList, GetUSTextReadsTwoBytesInTheCurrentByteOrder) {
  struct Case {
    std::vector<std::uint8_t> Value;
    std::string_view Syntax;
    const char* Text;
  } Cases[] = {{{0x00, 0x02}, ImplicitVRLittleEndian, "512"},
               {{0x00, 0x02}, ExplicitVRBigEndian, "2"},
               {{0x00, 0x02}, ACRNEMAMarker, "2"},
               {{0xFF, 0xFF, 0x01}, ExplicitVRLittleEndian, "65535"},
               {{0x9C, 0xFF}, ExplicitVRLittleEndian, "65436"},
               {{0x07}, ExplicitVRLittleEndian, "7"},  // missing bytes read as 0
               {{0x07}, ExplicitVRBigEndian, "1792"},
               {{}, ExplicitVRLittleEndian, "0"}};
  // Only the first two bytes count, and missing bytes read as 0. So 07 read big-endian is 0x0700 =
  // 1792, FF FF 01 gives 65535, and 9C FF little-endian gives the unsigned 65436.
  for (const Case& C : Cases) {
    TDICOMDecoder D;
    D.TransferSyntax = C.Syntax;
    D.AddElement(Record(0x0028, 0x0010, "US", C.Value));
    EXPECT_EQ(D.GetUSText(0x0028, 0x0010), C.Text) << C.Syntax;
  }
}

TEST(ElementList, FirstValueRules) {
  struct Case {
    std::string Value, Whole, First;
  } Cases[] = {
      {"0.5\\0.5", "0.5\\0.5", "0.5"},
      {"120 ", "120 ", "120"},
      {"1 2 ", "1 2 ", "1 2 "},
      {" 12 ", " 12 ", " 12 "},
      {"12  ", "12  ", "12  "},
      {"\\5", "\\5", ""},
      {"", "", ""},
      {" ", " ", ""},
      {std::string("AB\0 ", 4), std::string("AB\0 ", 4), std::string("AB\0", 3)},
      {"40 \\80", "40 \\80", "40"},
  };
  // The first value ends at the first backslash. A single trailing space is dropped only when it
  // is the first space in the value: "120 " gives "120", but "1 2 ", " 12 " and "12  " come back
  // whole.
  for (const Case& C : Cases) {
    TDICOMDecoder D;
    D.AddElement(Record(0x0028, 0x1050, "DS", Bytes(C.Value)));
    EXPECT_EQ(D.GetValueText(0x0028, 0x1050), C.Whole) << C.Value;
    EXPECT_EQ(D.GetFirstValueText(0x0028, 0x1050), C.First) << C.Value;
  }
  EXPECT_EQ(TDICOMDecoder::SplitValue("a\\b\\c", 0), "a");
  // Index 1 gives everything after the first backslash, not only the second value; with no
  // backslash, the whole string comes back.
  EXPECT_EQ(TDICOMDecoder::SplitValue("a\\b\\c", 1), "b\\c");
  EXPECT_EQ(TDICOMDecoder::SplitValue("abc", 1), "abc");
}

TEST(ElementList, ShortTextStopsAtZeroByteAnd63Characters) {
  // The text stops at the first zero byte, keeps at most 63 characters, and is empty for an empty
  // value.
  EXPECT_EQ(TDICOMDecoder::ValueAsShortText(
                Record(2, 0x10, "UI", Bytes(std::string("1.2.840.10008.1.2.1\0", 20)))),
            "1.2.840.10008.1.2.1");
  std::string Long(70, '7');
  EXPECT_EQ(TDICOMDecoder::ValueAsShortText(Record(2, 0x10, "UI", Bytes(Long))),
            Long.substr(0, 63));
  EXPECT_EQ(TDICOMDecoder::ValueAsShortText(Record(2, 0x10, "UI", {})), "");
}

TEST(ElementToText, DisplayLineBytes) {
  struct Case {
    TDICOMElement Element;
    std::string Line;
  } Cases[] = {
      {Record(0x0028, 0x0010, "US", {0x00, 0x02}), std::string("(40,16)US2\0\2", 12)},
      {Record(0x7FE0, 0x0010, "OW", std::vector<std::uint8_t>(16)), "(32736,16)OW16"},
      {Record(0xFFFE, 0xE000, "  ", {1, 2}, -1), "(65534,57344)  4294967295"},
      {Record(0x0010, 0x0010, "PN", {}), "(16,16)PN0"},
      {Record(0x0008, 0x0080, "LO", Bytes(std::string("A\0\xE9 ", 4))),
       std::string("(8,128)LO4A\0\xE9 ", 14)},
  };
  // Each line gives decimal tag numbers, the VR, the length and then the raw value bytes, zero
  // bytes included. The pixel data line and the -1 item show no value bytes, and -1 prints as
  // 4294967295.
  TDICOMDecoder D;
  for (const Case& C : Cases) EXPECT_EQ(D.ElementToText(C.Element), C.Line);
}
