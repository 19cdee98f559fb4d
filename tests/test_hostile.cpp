// Hostile and broken files. Each ends with the core's own error or a complete decode (rendered
// with the automatic and an explicit window, every element listed), with nothing read outside a
// buffer; afterwards the same decoder reads a good file as if it came first. CI runs these under
// AddressSanitizer and UndefinedBehaviorSanitizer. A fuzzer finding is kept as a file in
// tests/data/hostile/ and becomes a row here that reads it (see fuzz/README.md).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

const std::string ReadError = "EReadError: Stream read error";
const std::string OutOfMemory = "EOutOfMemory: Out of memory";
const std::string Complete = "complete";

std::string Notice(const std::string& Uid) {
  return "complete; notice: I can NOT read  Transfersytanx: " + Uid;
}
std::string IntegerError(const std::string& Text) {
  return "EConvertError: '" + Text + "' is not a valid integer value";
}
std::string RealError(const std::string& Text) {
  return "EConvertError: '" + Text + "' is not a valid floating point value";
}

// Every byte value from First to Last, in order.
std::string ByteRun(int First, int Last) {
  std::string S;
  for (int B = First; B <= Last; ++B) S += static_cast<char>(B);
  return S;
}

// Decodes, renders twice and lists every element, as the viewer does; describes how it ended.
std::string Outcome(TDICOMDecoder& D, const std::string& Path) {
  std::string Notices;
  D.ShowMessage = [&Notices](const std::string& M) { Notices += "; notice: " + M; };
  try {
    D.Open(Path);
    if (D.Decode() == dkNotDICOM) return "not DICOM";
    if (Notices.empty()) {
      TBitmap Picture;
      D.DrawToGraphic(Picture, -100, 70000);
      D.DrawToGraphic(Picture, 0, 0);
      EXPECT_EQ(Picture.Width(), std::max(D.Columns, 0));
      EXPECT_EQ(Picture.Height(), std::max(D.Rows, 0));
    }
    for (const TDICOMElement& E : D.Elements) D.ElementToText(E);
  } catch (const EReadError& E) {
    return "EReadError: " + E.Message();
  } catch (const EConvertError& E) {
    return "EConvertError: " + E.Message();
  } catch (const EOverflow& E) {
    return "EOverflow: " + E.Message();
  } catch (const EOutOfMemory& E) {
    return std::string("EOutOfMemory: ") + E.what();
  }
  return Complete + Notices;
}

// Part 10 files in explicit VR little-endian, implicit VR little-endian, and a bare data set.
ByteBuilder Explicit() {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ExplicitVRLittleEndian));
  return B;
}
ByteBuilder Implicit() {
  ByteBuilder B;
  B.Preamble().Meta(std::string(ImplicitVRLittleEndian));
  return B;
}
// A bare data set leads with one 132-byte element, so that the kind detection has its bytes.
ByteBuilder Raw() {
  ByteBuilder B;
  B.Implicit(0x0008, 0x0001, std::string(124, ' '));
  return B;
}
// A meta group whose transfer syntax element holds exactly these bytes, no padding added.
ByteBuilder MetaWithUid(const std::string& Uid) {
  ByteBuilder B;
  B.Preamble()
      .ExplicitHeader(0x0002, 0x0000, "UL", 4)
      .U32(static_cast<std::uint32_t>(8 + Uid.size()));
  B.ExplicitHeader(0x0002, 0x0010, "UI", static_cast<std::uint32_t>(Uid.size())).Text(Uid);
  return B;
}
// An 8-bit picture of Columns x Rows with the given pixel bytes, in explicit VR.
ByteBuilder Picture(std::uint16_t Rows, std::uint16_t Columns, std::uint16_t Bits,
                    const std::vector<std::uint8_t>& Pixels) {
  ByteBuilder B = Explicit();
  B.ExplicitUS(0x0028, 0x0010, Rows).ExplicitUS(0x0028, 0x0011, Columns);
  B.ExplicitUS(0x0028, 0x0100, Bits);
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(Pixels.size())).Bytes(Pixels);
  return B;
}

struct THostileFile {
  std::string Name;
  std::function<std::string(const std::string& Name)> Path;  // writes or finds the file
  std::string Expected;
};

THostileFile Built(const std::string& Name, const ByteBuilder& B, const std::string& Expected) {
  return {Name, [B](const std::string& N) { return B.WriteFile(N + ".dcm"); }, Expected};
}

// Each file is read both ways: with its values in memory, and with the pixel data left in the
// file (PixelDataInFile), which must end alike.
class HostileFileTest : public testing::TestWithParam<std::tuple<THostileFile, bool>> {};

std::string NameOf(const testing::TestParamInfo<std::tuple<THostileFile, bool>>& Info) {
  return std::get<0>(Info.param).Name + (std::get<1>(Info.param) ? "_PixelDataInFile" : "");
}

}  // namespace

TEST_P(HostileFileTest, EndsWithItsOwnErrorOrACompleteDecode) {
  const auto& [File, InFile] = GetParam();
  TDICOMDecoder D;
  D.PixelDataInFile = InFile;
  EXPECT_EQ(Outcome(D, File.Path(File.Name)), File.Expected);

  // The next file on the same decoder reads as if it came first.
  ByteBuilder Good = Picture(1, 2, 8, {0x10, 0xF0});
  EXPECT_EQ(Outcome(D, Good.WriteFile(File.Name + "_next.dcm")), Complete);
  EXPECT_EQ(D.ElementCount(), 6);
  EXPECT_EQ(D.DisplayPixels, (std::vector<std::uint8_t>{0, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, HostileFileTest,
    testing::Combine(
        testing::Values(
            Built("ValuePastTheEnd", Raw().ImplicitHeader(0x0010, 0x0010, 0x7FFFFFF0).Text("Doe"),
                  ReadError),
            Built("LongFormValuePastTheEnd",
                  Explicit().ExplicitHeader(0x0009, 0x0010, "OB", 0x7FFFFFFF).Zeros(8), ReadError),
            // Pixel data claiming more than the file holds: read or left in the file, a read error.
            Built("PixelDataPastTheEnd",
                  Explicit().ExplicitHeader(0x7FE0, 0x0010, "OW", 0x7FFFFFF0).Zeros(8), ReadError),
            Built("PixelDataClaimingThreeGiB",
                  Explicit().ExplicitHeader(0x7FE0, 0x0010, "OB", 0xC0000000).Zeros(8), ReadError),
            Built("ShortFormValuePastTheEnd",
                  Explicit().ExplicitHeader(0x0010, 0x0010, "PN", 0xFFFF).Text("Do"), ReadError),
            Built("ItemPastTheEnd",
                  Implicit().ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(0x7FFFFFF0).Zeros(8),
                  ReadError),
            Built("ValueInsideAnItemPastTheEnd",
                  Implicit()
                      .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                      .Item(0xFFFFFFFF)
                      .ImplicitHeader(0x0008, 0x1150, 0x7FFFFFF0)
                      .Zeros(16),
                  ReadError),
            Built("ValueLengthNegative", Raw().ImplicitHeader(0x0010, 0x0010, 0x80000000).Zeros(8),
                  ReadError),
            Built("ValueLengthMinusTwo", Raw().ImplicitHeader(0x0010, 0x0010, 0xFFFFFFFE).Zeros(8),
                  ReadError),
            Built("ItemLengthNegative",
                  Implicit().ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(0xFFFFFFFE).Zeros(8),
                  ReadError),
            Built("ValueInsideAnItemLengthNegative",
                  Implicit()
                      .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                      .Item(0xFFFFFFFF)
                      .ImplicitHeader(0x0008, 0x1150, 0xFFFFFFF0)
                      .Zeros(16),
                  ReadError),
            // A negative sequence length counts up to 2^31: its items run to the end of the file.
            Built("SequenceLengthNegative",
                  Explicit().ExplicitHeader(0x0008, 0x1140, "SQ", 0x80000000).Item(2).Text("ab"),
                  ReadError),
            Built("SequenceShorterThanItsItem",
                  Explicit()
                      .ExplicitHeader(0x0008, 0x1140, "SQ", 4)
                      .Item(4)
                      .Text("abcd")
                      .ExplicitUS(0x0028, 0x0010, 1),
                  ReadError),
            Built("HeaderCutInItsReservedBytes",
                  Explicit().Tag(0x7FE0, 0x0010).Text("OB").Bytes({0}), ReadError),
            Built("FileEndsAfterTheSwitchedGroup", Implicit().U16(0x0008), ReadError),
            // ACR-NEMA pixel data runs to the end of the file: here nothing is left.
            Built("ACRNEMAPixelDataAtTheVeryEnd",
                  ByteBuilder()
                      .Text("ACR-NEMA 1.0")
                      .Zeros(52)
                      .BigEndian()
                      .ImplicitUS(0x0028, 0x0010, 2)
                      .ImplicitUS(0x0028, 0x0011, 2)
                      .ImplicitHeader(0x7FE0, 0x0010, 0x7FFFFFFF),
                  Complete)),
        testing::Bool()),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    UndefinedLengths, HostileFileTest,
    testing::Combine(
        testing::Values(
            Built("OnAnOBValue",
                  Explicit().ExplicitHeader(0x0009, 0x0010, "OB", 0xFFFFFFFF).Zeros(16), ReadError),
            Built("OnImplicitPixelData",
                  Implicit().ImplicitHeader(0x7FE0, 0x0010, 0xFFFFFFFF).Item(0).SequenceEnd(),
                  ReadError),
            Built("OnExplicitPixelData",
                  Explicit().ExplicitHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).Item(0).SequenceEnd(),
                  ReadError),
            // Inside an item, UN of undefined length is walked as implicit little-endian items even
            // for the pixel data tag (an icon's encapsulated fragments are such items).
            Built("UNPixelDataInsideAnItemIsWalkedAsItems",
                  Explicit()
                      .ExplicitHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF)
                      .Item(0xFFFFFFFF)
                      .ExplicitHeader(0x7FE0, 0x0010, "UN", 0xFFFFFFFF)
                      .Item(0)
                      .SequenceEnd()
                      .ItemEnd()
                      .SequenceEnd(),
                  Complete),
            Built("OnDelimitersWhereTheirLengthIsIgnored",
                  Implicit()
                      .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                      .Item(0xFFFFFFFF)
                      .Tag(0xFFFE, 0xE0DD)
                      .U32(0xFFFFFFFF)
                      .Tag(0xFFFE, 0xE00D)
                      .U32(0xFFFFFFFF)
                      .Tag(0xFFFE, 0xE0DD)
                      .U32(0xFFFFFFFF),
                  Complete),
            Built("ItemNeverClosed",
                  Implicit()
                      .ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF)
                      .Item(0xFFFFFFFF)
                      .Implicit(0x0008, 0x1150, "1.2"),
                  ReadError),
            Built("SequenceNeverClosed",
                  Implicit().ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(2).Text("ab"),
                  ReadError),
            Built(
                "DeepNestingNeverClosed",
                [] {
                  ByteBuilder B = Implicit();
                  B.ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(0xFFFFFFFF);
                  for (int I = 0; I < 50000; ++I)
                    B.ImplicitHeader(0x0009, 0x1001, 0xFFFFFFFF).Item(0xFFFFFFFF);
                  return B;
                }(),
                ReadError),
            Built(
                "DeepNestingOfExplicitSequences",
                [] {
                  ByteBuilder B = Explicit();
                  B.ExplicitHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF);
                  for (int I = 0; I < 50000; ++I)
                    B.ExplicitHeader(0x0040, 0xA730, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF);
                  for (int I = 0; I <= 50000; ++I) B.ItemEnd().SequenceEnd();
                  return B;
                }(),
                Complete),
            Built(
                "DeepNestingInsideUN",
                [] {
                  ByteBuilder B = Explicit();
                  B.ExplicitHeader(0x0009, 0x1010, "UN", 0xFFFFFFFF).Item(0xFFFFFFFF);
                  for (int I = 0; I < 50000; ++I)
                    B.ImplicitHeader(0x0009, 0x1011, 0xFFFFFFFF).Item(0xFFFFFFFF);
                  for (int I = 0; I <= 50000; ++I) B.ItemEnd().SequenceEnd();
                  return B;
                }(),
                Complete)),
        testing::Bool()),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    PictureSizes, HostileFileTest,
    testing::Combine(
        testing::Values(
            Built("NoRowsNoColumns", Picture(0, 0, 8, {1, 2, 3}), Complete),
            Built("OneByOneWithoutPixels", Picture(1, 1, 16, {}), Complete),
            Built("HalfASample", Picture(1, 1, 16, {7}), Complete),
            Built("MaximalRowsOneColumn", Picture(65535, 1, 16, {1, 2, 3}), Complete),
            Built("OneRowMaximalColumns", Picture(1, 65535, 8, {1, 2, 3}), Complete),
            Built("MaximalRowsAndColumns", Picture(65535, 65535, 16, {1, 2, 3, 4}), OutOfMemory),
            Built("JustOverTheLimit", Picture(16385, 16384, 8, {1}), OutOfMemory),
            Built("NoBitsAllocated", Picture(2, 2, 0, {1, 2, 3, 4}), Complete),
            Built("OneBitAllocated", Picture(2, 2, 1, {1, 2, 3, 4}), Complete),
            Built("MaximalBitsAllocated", Picture(2, 2, 65535, {1, 2, 3, 4, 5}),
                  Complete + "; notice: The picture cannot be shown: 255 bits allocated "
                             "is not supported"),
            Built("ThirtyTwoBitsAllocated", Picture(2, 2, 32, {1, 2, 3, 4, 5}), Complete),
            Built("SizesOfOneByte",
                  Explicit()
                      .ExplicitHeader(0x0028, 0x0010, "US", 1)
                      .Bytes({3})
                      .ExplicitHeader(0x0028, 0x0011, "US", 1)
                      .Bytes({2})
                      .ExplicitHeader(0x7FE0, 0x0010, "OB", 2)
                      .Bytes({1, 2}),
                  Complete)),
        testing::Bool()),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    TransferSyntaxUids, HostileFileTest,
    testing::Combine(
        testing::Values(
            Built("Empty", MetaWithUid("").ExplicitUS(0x0028, 0x0010, 1), Complete),
            Built("OverLong",
                  MetaWithUid(std::string(ImplicitVRLittleEndian) + std::string(200, '9'))
                      .ExplicitUS(0x0028, 0x0010, 1),
                  Notice(std::string(ImplicitVRLittleEndian) + std::string(46, '9'))),
            Built("Unterminated",
                  MetaWithUid(std::string(ExplicitVRBigEndian))
                      .BigEndian()
                      .ExplicitUS(0x0028, 0x0010, 1),
                  Complete),
            Built("BytesAfterAZero",
                  MetaWithUid(std::string(ImplicitVRLittleEndian) + std::string("\0\xFF\xFF", 3))
                      .ImplicitUS(0x0028, 0x0010, 1),
                  Complete),
            Built("EveryByteValue", MetaWithUid(ByteRun(1, 255)).ExplicitUS(0x0028, 0x0010, 1),
                  Notice(ByteRun(1, 63))),
            Built("LengthPastTheEnd",
                  Explicit().ExplicitHeader(0x0002, 0x0010, "UI", 40).Text("1.2.840"), ReadError)),
        testing::Bool()),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileFileTest,
    testing::Combine(
        testing::Values(
            Built("NameOfEveryByteValue",
                  Explicit().Explicit(0x0010, 0x0010, "PN", ByteRun(0, 255)), Complete),
            Built("IntegerOfEveryByteValue",
                  Explicit().Explicit(0x0020, 0x0013, "IS", ByteRun(1, 255) + '\0'),
                  IntegerError(ByteRun(1, '\\' - 1))),
            Built("RealOfEveryByteValue",
                  Explicit().Explicit(0x0018, 0x0050, "DS", ByteRun(1, 255) + '\0'),
                  RealError(ByteRun(1, '\\' - 1))),
            Built("RealBeyondTheSingleRange", Explicit().Explicit(0x0018, 0x0050, "DS", "1e39"),
                  "EOverflow: Floating point overflow"),
            Built("WindowBeyondEveryRange", Explicit().Explicit(0x0028, 0x1050, "DS", "1e400"),
                  IntegerError("1e400"))),
        testing::Bool()),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Preambles, HostileFileTest,
    testing::Combine(testing::Values(Built("AllBytesFF",
                                           ByteBuilder()
                                               .Bytes(std::vector<std::uint8_t>(128, 0xFF))
                                               .Text("DICM")
                                               .Meta(std::string(ImplicitVRLittleEndian))
                                               .ImplicitUS(0x0028, 0x0010, 1),
                                           Complete),
                                     Built("TagsAndDICMInside",
                                           ByteBuilder()
                                               .Text("DICM")
                                               .Tag(0xFFFE, 0xE000)
                                               .U32(0xFFFFFFFF)
                                               .Tag(0x7FE0, 0x0010)
                                               .U32(0x7FFFFFFF)
                                               .Zeros(108)
                                               .Text("DICM")
                                               .Meta(std::string(ImplicitVRLittleEndian)),
                                           Complete),
                                     // The ACR-NEMA mark wins over "DICM": the rest is then read as
                                     // an ACR-NEMA data set.
                                     Built("ACRNEMAMarkInside",
                                           ByteBuilder()
                                               .Zeros(10)
                                               .Text("ACR-NEMA 1.0")
                                               .Zeros(106)
                                               .Text("DICM")
                                               .Meta(std::string(ImplicitVRLittleEndian)),
                                           ReadError),
                                     Built("NothingAfterDICM", ByteBuilder().Preamble(), Complete)),
                     testing::Bool()),
    NameOf);

// Decoding stays one pass over the input, whatever its shape: these complete without a timing
// assertion (measured by hand: the time grows in proportion to the count).
constexpr int ManyElements = 1500000;

TEST(HostileScale, MillionsOfTinyElementsDecodeInOnePass) {
  ByteBuilder B = Raw();
  for (int I = 0; I < ManyElements; ++I) B.ImplicitHeader(0x0009, 0x1000, 0);
  B.ImplicitUS(0x0028, 0x0010, 3);
  TDICOMDecoder D;
  D.Open(B.WriteFile("many_tiny_elements.dcm"));
  EXPECT_EQ(D.Decode(), dkRaw);
  EXPECT_EQ(D.ElementCount(), ManyElements + 2);
  EXPECT_EQ(D.Rows, 3);
}

TEST(HostileScale, LongDelimiterRunsDecodeInOnePass) {
  ByteBuilder B = Implicit();
  // Stray sequence delimiters inside an item are passed over, ...
  B.ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF).Item(0xFFFFFFFF);
  for (int I = 0; I < ManyElements / 2; ++I) B.SequenceEnd();
  B.ItemEnd();
  // ... and item delimiters and empty items in a sequence are records of their own.
  for (int I = 0; I < ManyElements / 4; ++I) B.ItemEnd().Item(0);
  B.SequenceEnd().ImplicitUS(0x0028, 0x0010, 3);
  TDICOMDecoder D;
  D.Open(B.WriteFile("long_delimiter_runs.dcm"));
  EXPECT_EQ(D.Decode(), dkPart10);
  EXPECT_EQ(D.ElementCount(), 2 + 1 + ManyElements / 2 + 1 + 1);
  EXPECT_EQ(D.Elements[2].Value.size(), static_cast<std::size_t>(ManyElements / 2) * 8);
  EXPECT_EQ(D.Rows, 3);
}

// ACR-NEMA pixel data takes the rest of the file as its length, which a 32-bit length cannot
// hold beyond 2 GiB. The file is sparse: nothing of it is read or allocated.
TEST(HostileScale, ACRNEMAPixelDataBeyondTheLengthRangeIsAReadError) {
  ByteBuilder B;
  B.Text("ACR-NEMA 1.0").Zeros(52).BigEndian();
  B.ImplicitUS(0x0028, 0x0010, 2).ImplicitUS(0x0028, 0x0011, 2).ImplicitHeader(0x7FE0, 0x0010, 4);
  const std::string Path = B.WriteFile("acr_nema_beyond_2_gib.dcm");
  std::filesystem::resize_file(Path, B.Size() + 0x80000000ull);
  TDICOMDecoder D;
  D.Open(Path);
  EXPECT_THROW(D.Decode(), EReadError);
  EXPECT_EQ(D.ElementCount(), 2);
  std::filesystem::remove(Path);
}
