// The conversion of a file's text to UTF-8 (charset/DICOMCharset.h): the DICOM standard's own
// examples (PS3.5 Annexes H to K), single-byte sets, code extensions, bad input, and the
// character-set files pydicom ships, decoded as pydicom decodes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset/DICOMCharset.h"
#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "tests/ElementFixtures.h"

namespace {

struct TTextCase {
  const char* Name;
  const char* Declared;  // the (0008,0005) value
  const char* VR;
  std::string Bytes;
  std::string Expected;  // UTF-8
};

std::array<char, 2> VROf(const char* VR) { return {VR[0], VR[1]}; }

void PrintTo(const TTextCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Examples : public testing::TestWithParam<TTextCase> {};

// Each expected text was checked against pydicom 2.3.1's decoding of the same bytes (Debian's
// python3-pydicom; its decoding keeps the GB2312 designation ESC $ ) A in the text, which was
// taken out before comparing; ISO_IR 203 it does not know).
const TTextCase Standard[] = {
    // PS3.5 Annex H: Japanese.
    {"AnnexH_IR87", "\\ISO 2022 IR 87", "PN",
     "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B",
     "Yamada^Tarou=山田^太郎=やまだ^たろう"},
    {"AnnexH_IR13_IR87", "ISO 2022 IR 13\\ISO 2022 IR 87", "PN",
     "\xd4\xcf\xc0\xde^\xc0\xdb\xb3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J=\x1b$B$d$^$@\x1b(J^\x1b$B$?$"
     "m$&\x1b(J",
     "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
    {"JapaneseIR159", "\\ISO 2022 IR 87\\ISO 2022 IR 159", "PN",
     "Kyo^Taro=\x1b$(D1B\x1b(B^\x1b$BB@O:\x1b(B", "Kyo^Taro=俠^太郎"},
    // Annex I: Korean.
    {"AnnexI_PN", "\\ISO 2022 IR 149", "PN",
     "Hong^Gildong=\x1b$)C\xfb\xf3^\x1b$)C\xd1\xce\xd4\xd7=\x1b$)C\xc8\xab^\x1b$)C\xb1\xe6\xb5\xbf",
     "Hong^Gildong=洪^吉洞=홍^길동"},
    {"AnnexI_LT", "\\ISO 2022 IR 149", "LT",
     "The 1st line includes\x1b$)C\xc7\xd1\xb1\xdb.\r\nThe 2nd line "
     "includes\x1b$)C\xc7\xd1\xb1\xdb, too.\r\nThe 3rd line.",
     "The 1st line includes한글.\r\nThe 2nd line includes한글, too.\r\nThe 3rd line."},
    // Annex J: Chinese in UTF-8 and GB18030 (with a character of four bytes), and GBK.
    {"AnnexJ_UTF8", "ISO_IR 192", "PN",
     "Wang^XiaoDong=\xe7\x8e\x8b^\xe5\xb0\x8f\xe6\x9d\xb1=", "Wang^XiaoDong=王^小東="},
    {"AnnexJ_GB18030", "GB18030", "PN",
     "Wang^XiaoDong=\xcd\xf5^\xd0\xa1\xb6\xab=", "Wang^XiaoDong=王^小东="},
    {"AnnexJ_GB18030_LT", "GB18030", "LT",
     "The first line includes\xd6\xd0\xce\xc4.\r\nThe second line includes\xd6\xd0\xce\xc4, "
     "too.\r\nThe third line.",
     "The first line includes中文.\r\nThe second line includes中文, too.\r\nThe third line."},
    {"GB18030FourBytes", "GB18030", "LO",
     "\x95"
     "2\x82"
     "6",
     "𠀀"},
    {"GBK", "GBK", "LO",
     "\xe9"
     "F",
     "镕"},
    // Annex K: Chinese GB2312 with code extensions.
    {"AnnexK_PN", "\\ISO 2022 IR 58", "PN",
     "Zhang^XiaoDong=\x1b$)A\xd5\xc5^\x1b$)A\xd0\xa1\xb6\xab=", "Zhang^XiaoDong=张^小东="},
    {"AnnexK_LT", "\\ISO 2022 IR 58", "LT",
     "1.\x1b$)A\xb5\xda\xd2\xbb\xd0\xd0\xce\xc4\xd7\xd6\xa1\xa3\r\n2.\x1b$)"
     "A\xb5\xda\xb6\xfe\xd0\xd0\xce\xc4\xd7\xd6\xa1\xa3\r\n3.\x1b$)"
     "A\xb5\xda\xc8\xfd\xd0\xd0\xce\xc4\xd7\xd6\xa1\xa3\r\n",
     "1.第一行文字。\r\n2.第二行文字。\r\n3.第三行文字。\r\n"},
    // Single-byte sets, without and with code extensions.
    {"Latin1", "ISO_IR 100", "PN", "Buc^J\xe9r\xf4me", "Buc^Jérôme"},
    {"Latin2", "ISO_IR 101", "LO",
     "\xa3\xf3"
     "d\xbc",
     "Łódź"},
    {"Latin3", "ISO_IR 109", "LO", "\xa6\xf8", "Ĥĝ"},
    {"Latin4", "ISO_IR 110", "LO", "\xa6\xb6", "Ļļ"},
    {"Cyrillic", "ISO_IR 144", "PN",
     "\xbb\xee\xda"
     "ce\xdc\xd1yp\xd3",
     "Люкceмбypг"},
    {"Arabic", "ISO_IR 127", "PN", "\xe2\xc8\xc7\xe6\xea^\xe4\xe6\xd2\xc7\xd1", "قباني^لنزار"},
    {"Greek", "ISO_IR 126", "PN", "\xc4\xe9\xef\xed\xf5\xf3\xe9\xef\xf2", "Διονυσιος"},
    {"Hebrew", "ISO_IR 138", "PN", "\xf9\xf8\xe5\xef^\xe3\xe1\xe5\xf8\xe4", "שרון^דבורה"},
    {"Latin5", "ISO_IR 148", "LO", "\xdd\xfe", "İş"},
    {"Latin9", "ISO_IR 203", "LO", "\xa4\xa6", "€Š"},
    {"Thai", "ISO_IR 166", "LO", "\xca\xc7\xd1\xca\xb4\xd5", "สวัสดี"},
    {"Katakana", "ISO_IR 13", "LO", "\xd4\xcf\xc0\xde", "ﾔﾏﾀﾞ"},
    {"Latin1ThenCyrillic", "ISO 2022 IR 100\\ISO 2022 IR 144", "PN",
     "Buc^J\xe9r\xf4me=\x1b-L\xbb\xee\xda", "Buc^Jérôme=Люк"},
    {"GreekByEscape", "ISO 2022 IR 6\\ISO 2022 IR 126", "LO", "A\x1b-F\xc4\xe9", "AΔι"},
};

TEST_P(Examples, ConvertToTheirText) {
  const TTextCase& C = GetParam();
  EXPECT_EQ(DICOMTextToUtf8(C.Bytes, C.Declared, VROf(C.VR)), C.Expected);
}
INSTANTIATE_TEST_SUITE_P(Standard, Examples, testing::ValuesIn(Standard),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Bad input: U+FFFD for each bad sequence, the rest as it is.
const TTextCase BadInput[] = {
    {"KoreanLeadByteWithoutTrail", "\\ISO 2022 IR 149", "LO",
     "A\x1b$)C\xc7\xd1\xc7"
     "B",
     "A한\uFFFDB"},
    {"KoreanPairCutByTheEnd", "\\ISO 2022 IR 149", "LO", "\x1b$)C\xc7\xd1\xc7", "한\uFFFD"},
    {"HalfAJapaneseCharacter", "\\ISO 2022 IR 87", "PN", "\x1b$B;3E\x1b(B^A", "山\uFFFD^A"},
    {"UnassignedJISPair", "\\ISO 2022 IR 87", "LO", "\x1b$B\x29\x21\x1b(B", "\uFFFD"},
    {"InvalidUTF8", "ISO_IR 192", "LO", "a\xc3(b\xe2\x82", "a\uFFFD(b\uFFFD"},
    {"InvalidGB18030", "GB18030", "LO", "\xcd\xf5\x81\x30x", "王\uFFFD0x"},
    {"TruncatedEscape", "\\ISO 2022 IR 87", "PN", "Abc\x1b$", "Abc\uFFFD"},
    {"EscapeCutByAControl", "\\ISO 2022 IR 87", "LT", "A\x1b$\rB", "A\uFFFD\rB"},
    {"UnknownEscape", "\\ISO 2022 IR 87", "LO", "A\x1b$)ZB", "A\uFFFDB"},
    {"EscapeAtEndOfValue", "\\ISO 2022 IR 87", "PN", "Yamada\x1b(B", "Yamada"},
    {"HighByteWithoutG1", "\\ISO 2022 IR 87", "LO",
     "a\xe9"
     "b",
     "a\uFFFDb"},
    {"ControlCodeOfTheUpperHalf", "ISO_IR 144", "LO", "\x85\xbb", "\uFFFDЛ"},
    {"UndefinedInTheSet", "ISO_IR 127", "LO", "\xa1\xc7", "\uFFFDا"},
    // Latin-1 files carry Windows-1252's characters at 0x80..0x9F, shown so as always.
    {"Latin1WithWindows1252Punctuation", "ISO_IR 100", "LO", "\x80\x92\x81", "€’\uFFFD"},
    {"UnknownTermReadsAsBefore", "ISO_IR 999", "LO", "J\xe9r\xf4me\x80", "Jérôme€"},
    {"UnknownSecondTermReadsAsBefore", "\\ISO 2022 IR 999", "LO", "\x1b$B;3\x1b(B",
     "\x1b$B;3\x1b(B"},
};
INSTANTIATE_TEST_SUITE_P(BadInput, Examples, testing::ValuesIn(BadInput),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Where the designations go back to the value's first set.
const TTextCase Delimiters[] = {
    {"CaretEndsAPersonNameComponent", "\\ISO 2022 IR 144", "PN", "\x1b-L\xbb^\xbb", "Л^\uFFFD"},
    {"EqualsEndsAPersonNameGroup", "\\ISO 2022 IR 144", "PN", "\x1b-L\xbb=\xbb", "Л=\uFFFD"},
    {"CaretIsTextElsewhere", "\\ISO 2022 IR 144", "LO", "\x1b-L\xbb^\xbb", "Л^Л"},
    {"BackslashEndsAValue", "\\ISO 2022 IR 144", "LO", "\x1b-L\xbb\\\xbb", "Л\\\uFFFD"},
    {"LineEnds", "\\ISO 2022 IR 144", "LT", "\x1b-L\xbb\r\n\xbb", "Л\r\n\uFFFD"},
    {"Tab", "\\ISO 2022 IR 144", "ST", "\x1b-L\xbb\t\xbb", "Л\t\uFFFD"},
    {"FormFeed", "\\ISO 2022 IR 144", "UT", "\x1b-L\xbb\f\xbb", "Л\f\uFFFD"},
    // Value 1's sets come back, not the default repertoire.
    {"BackToValueOne", "ISO 2022 IR 100\\ISO 2022 IR 87", "PN", "\x1b$B;3\x1b(B\x1b-F\xe9=\xe9",
     "山ι=é"},
    // Inside a two-byte set "^" (0x5E) is half of a character: や is 0x24 0x64, ま 0x24 0x5E.
    {"CaretInsideAJISCharacter", "\\ISO 2022 IR 87", "PN", "\x1b$B$d$^\x1b(B", "やま"},
    // Without code extensions an escape is only a control code.
    {"NoExtensionsNoEscapes", "ISO_IR 100", "LO", "\x1b-L\xbb", "\x1b-L»"},
};
INSTANTIATE_TEST_SUITE_P(Delimiters, Examples, testing::ValuesIn(Delimiters),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CharacterSetTerms, MisspellingsReadAsTheTermTheyMean) {
  for (const char* Declared : {"ISO_IR 100", "ISO-IR 100", "ISO_IR100", "iso_ir 100", "ISO IR 100",
                               " ISO_IR 100 ", "ISO 2022 IR 100", "iso-2022-ir-100"}) {
    SCOPED_TRACE(Declared);
    const TCharacterSet Set(Declared);
    EXPECT_TRUE(Set.Converts());
    EXPECT_EQ(Set.ToUtf8("J\xe9r\xf4me"), "Jérôme");
  }
  EXPECT_EQ(DICOMTextToUtf8("\xe7\x8e\x8b", "iso_ir 192"), "王");
  EXPECT_EQ(DICOMTextToUtf8("\xcd\xf5", "gb18030"), "王");
}

TEST(CharacterSetTerms, DeclaringNothingShowsTheBytesAsBefore) {
  const std::string Bytes = "J\xe9r\xf4me\x80\x8d";
  for (const char* Declared : {"", " ", "ISO_IR 6", "ISO 2022 IR 6", "\\"}) {
    SCOPED_TRACE(Declared);
    const TCharacterSet Set(Declared);
    EXPECT_FALSE(Set.Converts());
    EXPECT_FALSE(Set.Unknown());
    EXPECT_EQ(Set.ToUtf8(Bytes), "Jérôme€\uFFFD");
  }
  EXPECT_TRUE(TCharacterSet("ISO_IR 999").Unknown());
  EXPECT_EQ(Windows1252ToUtf8(Bytes), "Jérôme€\uFFFD");
}

TEST(CharacterSetTerms, CodeExtensionsFollowTheDeclaration) {
  EXPECT_FALSE(TCharacterSet("ISO_IR 100").CodeExtensions());
  EXPECT_TRUE(TCharacterSet("ISO 2022 IR 100").CodeExtensions());
  EXPECT_TRUE(TCharacterSet("ISO_IR 100\\ISO 2022 IR 87").CodeExtensions());
  EXPECT_TRUE(TCharacterSet("\\ISO 2022 IR 149").CodeExtensions());
  // A set for the whole value takes no extensions: further values are passed over.
  const TCharacterSet Utf8("ISO_IR 192\\ISO 2022 IR 87");
  EXPECT_FALSE(Utf8.CodeExtensions());
  EXPECT_EQ(Utf8.ToUtf8("\xe7\x8e\x8b\x1b$B;3"), "王\x1b$B;3");
}

// Every byte of a line outside its text values, and every line of a file that declares
// nothing, reads as Windows-1252.
TEST(ElementLines, ConvertOnlyTheTextValues) {
  using namespace fixtures;
  TDICOMDecoder D;
  D.AddElement(Element(0x0008, 0x0005, Text("ISO_IR 144"), "CS"));
  D.AddElement(Element(0x0010, 0x0010, Text("\xbb\xee\xda"), "PN"));
  D.AddElement(Element(0x0019, 0x1010, Text("\xbb\xee\xda"), "OB"));
  const TElementCharacterSets Sets(D);
  EXPECT_EQ(ElementLineToUtf8(D, D.Elements, Sets, 1), "(16,16)PN3Люк");
  EXPECT_EQ(ElementLineToUtf8(D, D.Elements, Sets, 2), "(25,4112)OB3»îÚ");
  EXPECT_EQ(ElementLineToUtf8(D, D.Elements, Sets, 3), "");

  TDICOMDecoder Plain;
  Plain.AddElement(Element(0x0010, 0x0010, Text("\xbb\xee\xda\x80"), "PN"));
  EXPECT_EQ(ElementLineToUtf8(Plain, Plain.Elements, TElementCharacterSets(Plain), 0),
            "(16,16)PN4»îÚ€");
}

// pydicom's character-set files: each text value that is not ASCII, as pydicom decodes it (the
// whole value, padding included).
struct TFileText {
  const char* File;
  std::uint16_t Group, Element;
  const char* Expected;
};

const TFileText FileTexts[] = {
    {"chrArab.dcm", 0x0010, 0x0010, "قباني^لنزار "},
    {"chrFren.dcm", 0x0010, 0x0010, "Buc^Jérôme"},
    {"chrFrenMulti.dcm", 0x0010, 0x0010, "Buc^Jérôme"},
    {"chrFrenMulti.dcm", 0x0010, 0x1001, "Buc^Jérôme\\Buc^Jérôme "},
    {"chrGerm.dcm", 0x0010, 0x0010, "Äneas^Rüdiger "},
    {"chrGreek.dcm", 0x0010, 0x0010, "Διονυσιος "},
    {"chrH31.dcm", 0x0010, 0x0010, "Yamada^Tarou=山田^太郎=やまだ^たろう"},
    {"chrH32.dcm", 0x0010, 0x0010, "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
    {"chrHbrw.dcm", 0x0010, 0x0010, "שרון^דבורה"},
    {"chrI2.dcm", 0x0010, 0x0010, "Hong^Gildong=洪^吉洞=홍^길동"},
    {"chrJapMulti.dcm", 0x0010, 0x0010, "やまだ^たろう "},
    {"chrJapMulti.dcm", 0x0010, 0x1001, "やまだ^たろう\\やまだ^たろう "},
    {"chrJapMulti.dcm", 0x0010, 0x21B0, "たろう"},
    {"chrJapMultiExplicitIR6.dcm", 0x0010, 0x0010, "やまだ^たろう "},
    {"chrJapMultiExplicitIR6.dcm", 0x0010, 0x1001, "やまだ^たろう\\やまだ^たろう "},
    {"chrJapMultiExplicitIR6.dcm", 0x0010, 0x21B0, "たろう"},
    {"chrKoreanMulti.dcm", 0x0008, 0x1070, "김희중 "},
    {"chrKoreanMulti.dcm", 0x0010, 0x0010, "김희중 "},
    {"chrKoreanMulti.dcm", 0x0010, 0x1001, "김희중\\김희중 "},
    {"chrKoreanMulti.dcm", 0x0010, 0x21B0, "김희중 "},
    {"chrRuss.dcm", 0x0010, 0x0010, "Люкceмбypг"},
    {"chrX1.dcm", 0x0010, 0x0010, "Wang^XiaoDong=王^小東= "},
    {"chrX2.dcm", 0x0010, 0x0010, "Wang^XiaoDong=王^小东="},
};

TDICOMDecoder Decoded(const std::string& File) {
  TDICOMDecoder D;
  D.Open(std::string(DICOM_TEST_DATA) + "/charset/" + File);
  EXPECT_NE(D.Decode(), dkNotDICOM);
  return D;
}

TEST(CharsetFiles, TextAsPydicomDecodesIt) {
  for (const TFileText& T : FileTexts) {
    SCOPED_TRACE(std::string(T.File) + " " + std::to_string(T.Group) + "," +
                 std::to_string(T.Element));
    const TDICOMDecoder D = Decoded(T.File);
    const TElementCharacterSets Sets(D);
    const int Index = D.FindElement(T.Group, T.Element);
    ASSERT_GE(Index, 0);
    const TDICOMElement& E = D.Elements[static_cast<std::size_t>(Index)];
    const std::string Line = ElementLineToUtf8(D, D.Elements, Sets, Index);
    std::string Expected = D.ElementToText(E);  // the line's head, then the value converted
    Expected.resize(Expected.size() - static_cast<std::size_t>(E.Length));
    Expected += T.Expected;
    EXPECT_EQ(Line, Expected);
  }
}

TEST(CharsetFiles, PatientNameAttributeConverts) {
  const TDICOMDecoder D = Decoded("chrH32.dcm");
  EXPECT_EQ(DICOMTextToUtf8(D.PatientName, TElementCharacterSets(D).DataSet(), {'P', 'N'}),
            "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう");
}

// The item of a sequence in a UTF-8 data set declares Japanese for itself; in the other file
// the data set declares it and the item takes it over.
TEST(CharsetFiles, ItemsReadInTheSetInForce) {
  for (const char* File : {"chrSQEncoding.dcm", "chrSQEncoding1.dcm"}) {
    SCOPED_TRACE(File);
    const TDICOMDecoder D = Decoded(File);
    const TElementCharacterSets Sets(D);
    const std::vector<int> Items = D.SequenceItems(0x0032, 0x1064);
    ASSERT_EQ(Items.size(), 1U);
    EXPECT_EQ(Sets.RecordSet(D.Elements, Items[0]), "ISO 2022 IR 13\\ISO 2022 IR 87 ");
    const std::string Line = ElementLineToUtf8(D, D.Elements, Sets, Items[0]);
    EXPECT_NE(Line.find("CodeValue "), std::string::npos) << Line;
    EXPECT_NE(Line.find("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"), std::string::npos) << Line;
    // The (0010,0010) at the top level keeps the data set's set.
    EXPECT_EQ(ElementLineToUtf8(D, D.Elements, Sets, D.FindElement(0x0032, 0x1032)),
              "(50,4146)PN14Doctor^Who^^MD");
  }
}

// Encapsulated pixel data's fragments are no data sets: their bytes stay as they are.
TEST(CharsetFiles, FragmentsHoldNoText) {
  RegisterDICOMCodecs();
  TDICOMDecoder D;
  D.Open(std::string(DICOM_TEST_DATA) + "/mr_64_16bit_rle_compressed.dcm");
  ASSERT_EQ(D.Decode(), dkPart10);
  const TElementCharacterSets Sets(D);
  const std::vector<int> Fragments = D.SequenceItems(0x7FE0, 0x0010);
  ASSERT_FALSE(Fragments.empty());
  for (int I : Fragments) {
    EXPECT_TRUE(Sets.TextSpans(D.Elements, I).empty());
    EXPECT_EQ(ElementLineToUtf8(D, D.Elements, Sets, I),
              Windows1252ToUtf8(D.ElementToText(D.Elements[static_cast<std::size_t>(I)])));
  }
}

}  // namespace
