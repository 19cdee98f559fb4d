// Which character set is in force for each record of the element list, and where the text
// values of a sequence item lie in its bytes.
#include <gtest/gtest.h>

#include "decoder/CharacterSets.h"
#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// What a span covers, as text, with its set: "VR value @ set".
std::vector<std::string> Described(const std::vector<TDICOMElement>& Elements,
                                   const TElementCharacterSets& Sets, int Index) {
  std::vector<std::string> Out;
  const std::vector<std::uint8_t>& Value = Elements[static_cast<std::size_t>(Index)].Value;
  for (const TTextSpan& S : Sets.TextSpans(Elements, Index)) {
    EXPECT_LE(S.Offset + S.Length, Value.size());
    Out.push_back(std::string(S.VR.data(), 2) + " " +
                  std::string(Value.begin() + static_cast<std::ptrdiff_t>(S.Offset),
                              Value.begin() + static_cast<std::ptrdiff_t>(S.Offset + S.Length)) +
                  " @ " + S.CharacterSet);
  }
  return Out;
}

// A data set in Latin-1 with a sequence of two items: the first declares UTF-8 for itself and
// holds a nested sequence whose first item declares Cyrillic and whose second declares nothing;
// the second declares nothing.
std::string SequenceFile() {
  ByteBuilder Cyrillic, Inherits, First, Second;
  Cyrillic.Explicit(0x0008, 0x0005, "CS", "ISO_IR 144").Explicit(0x0008, 0x0104, "LO", "cyr ");
  Inherits.Explicit(0x0008, 0x0100, "SH", "utf ");
  First.Explicit(0x0008, 0x0005, "CS", "ISO_IR 192");
  First.Explicit(0x0010, 0x0010, "PN", "Wang ");
  First.ExplicitHeader(0x0008, 0x2218, "SQ", 0xFFFFFFFF);
  First.Item(static_cast<std::uint32_t>(Cyrillic.Size())).Bytes(Cyrillic.Data());
  First.Item(0xFFFFFFFF).Bytes(Inherits.Data()).ItemEnd();
  First.SequenceEnd();
  First.ExplicitUS(0x0028, 0x0010, 2);
  Second.Explicit(0x0010, 0x0020, "LO", "ID1 ").Explicit(0x0008, 0x0060, "CS", "CT");
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0008, 0x0005, "CS", "ISO_IR 100");
  B.Explicit(0x0008, 0x0060, "CS", "MR");
  B.ExplicitHeader(0x0040, 0x0275, "SQ", 0xFFFFFFFF);
  B.Item(static_cast<std::uint32_t>(First.Size())).Bytes(First.Data());
  B.Item(static_cast<std::uint32_t>(Second.Size())).Bytes(Second.Data());
  B.SequenceEnd();
  B.Explicit(0x0010, 0x0010, "PN", "Buc^J\xe9r\xf4me ");
  return B.WriteFile(TestName() + ".dcm");
}

}  // namespace

TEST(CharacterSets, EachItemReadsInTheSetInForce) {
  TDICOMDecoder D;
  D.Open(SequenceFile());
  ASSERT_EQ(D.Decode(), dkPart10);
  const TElementCharacterSets Sets(D);
  EXPECT_EQ(Sets.DataSet(), "ISO_IR 100");
  const std::vector<int> Items = D.SequenceItems(0x0040, 0x0275);
  ASSERT_EQ(Items.size(), 2U);
  EXPECT_EQ(Sets.RecordSet(D.Elements, Items[0]), "ISO_IR 192");
  EXPECT_EQ(Sets.RecordSet(D.Elements, Items[1]), "ISO_IR 100");
  EXPECT_EQ(Described(D.Elements, Sets, Items[0]),
            (std::vector<std::string>{"PN Wang  @ ISO_IR 192", "LO cyr  @ ISO_IR 144",
                                      "SH utf  @ ISO_IR 192"}));
  EXPECT_EQ(Described(D.Elements, Sets, Items[1]),
            (std::vector<std::string>{"LO ID1  @ ISO_IR 100"}));

  const int Name = D.FindElement(0x0010, 0x0010);
  EXPECT_EQ(Sets.RecordSet(D.Elements, Name), "ISO_IR 100");
  EXPECT_EQ(Described(D.Elements, Sets, Name),
            (std::vector<std::string>{"PN Buc^J\xe9r\xf4me  @ ISO_IR 100"}));
  EXPECT_TRUE(Sets.TextSpans(D.Elements, D.FindElement(0x0008, 0x0060)).empty());  // CS
  EXPECT_TRUE(Sets.TextSpans(D.Elements, -1).empty());
  EXPECT_TRUE(Sets.TextSpans(D.Elements, D.ElementCount()).empty());
}

// The viewer keeps the shown list while the decoder reads the next file.
TEST(CharacterSets, HoldForTheListWhereverItMoves) {
  TDICOMDecoder D;
  D.Open(SequenceFile());
  ASSERT_EQ(D.Decode(), dkPart10);
  const TElementCharacterSets Sets(D);
  const std::vector<TDICOMElement> Kept = std::move(D.Elements);
  D.Open(std::string(DICOM_TEST_DATA) + "/mr_64_16bit_implicit_le.dcm");
  ASSERT_EQ(D.Decode(), dkPart10);
  int Item = 0;
  while (Kept[static_cast<std::size_t>(Item)].Group != 0xFFFE) ++Item;
  EXPECT_EQ(Described(Kept, Sets, Item).size(), 3U);
  EXPECT_EQ(Sets.RecordSet(Kept, Item), "ISO_IR 192");
}

// Implicit VR items take the VR of their elements from the dictionary, and the items of an
// undefined-length UN are implicit VR little-endian whatever the file's style.
TEST(CharacterSets, ImplicitItemsAndItemsOfUnknownVR) {
  ByteBuilder Item;
  Item.Implicit(0x0008, 0x0005, "ISO_IR 126").Implicit(0x0010, 0x0010, "\xc4\xe9 ");
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2");
  B.Implicit(0x0008, 0x0060, "MR");
  B.ImplicitHeader(0x0008, 0x1115, 0xFFFFFFFF);
  B.Item(static_cast<std::uint32_t>(Item.Size())).Bytes(Item.Data()).SequenceEnd();
  ByteBuilder E;
  E.Preamble().Meta("1.2.840.10008.1.2.1");
  E.Explicit(0x0008, 0x0060, "CS", "MR");
  E.ExplicitHeader(0x0009, 0x1010, "UN", 0xFFFFFFFF);
  E.Item(static_cast<std::uint32_t>(Item.Size())).Bytes(Item.Data()).SequenceEnd();
  for (const ByteBuilder* File : {&B, &E}) {
    TDICOMDecoder D;
    D.Open(File->WriteFile(TestName() + (File == &B ? "_implicit" : "_un") + ".dcm"));
    ASSERT_EQ(D.Decode(), dkPart10);
    const TElementCharacterSets Sets(D);
    int Index = 0;
    while (D.Elements[static_cast<std::size_t>(Index)].Group != 0xFFFE) ++Index;
    EXPECT_EQ(Described(D.Elements, Sets, Index),
              (std::vector<std::string>{"PN \xc4\xe9  @ ISO_IR 126"}));
  }
}

// A broken item gives the text values found before the break, nothing read outside it. (A
// record a program added is read in the decoder's style, here implicit VR little-endian.)
TEST(CharacterSets, BrokenItemsGiveWhatCameBefore) {
  TDICOMDecoder D;
  D.TransferSyntax = ImplicitVRLittleEndian;
  TDICOMElement Item;
  Item.Group = 0xFFFE;
  Item.Element = 0xE000;
  ByteBuilder Bytes;
  Bytes.Implicit(0x0010, 0x0010, "AB").ImplicitHeader(0x0010, 0x0020, 200).Text("x");
  Item.Value = Bytes.Data();
  Item.Length = static_cast<std::int32_t>(Item.Value.size());
  D.AddElement(Item);
  const TElementCharacterSets Sets(D);
  EXPECT_EQ(Described(D.Elements, Sets, 0), (std::vector<std::string>{"PN AB @ "}));
}
