// What sequence items hold: each record's origin, a top-level sequence's items, and an item's
// data set read from its bytes, nested sequences included, never outside the bytes.
#include <gtest/gtest.h>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

namespace {

// Each test writes its file under its own name, so tests never share or overwrite a file.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A missing element shows as "(none)" in a failed expectation instead of dereferencing null.
std::string Text(const TItemElement* E) {
  return E ? std::string(E->Value.begin(), E->Value.end()) : "(none)";
}

// A patient item holding its own character set and a nested sequence of one item.
ByteBuilder PatientItem() {
  // The nested item holds one explicit element. It is wrapped below in a sequence of undefined
  // length, which ends only at its delimiter.
  ByteBuilder Nested;
  Nested.Explicit(0x0008, 0x0100, "SH", "T-D1100 ");
  ByteBuilder B;
  B.Explicit(0x0008, 0x0005, "CS", "ISO_IR 192");
  B.Explicit(0x0010, 0x0010, "PN", "Wang^XiaoDong ");
  B.ExplicitHeader(0x0008, 0x2218, "SQ", 0xFFFFFFFF);
  // The item's length is the nested bytes' size, so the item's value is exactly those bytes.
  B.Item(static_cast<std::uint32_t>(Nested.Size())).Bytes(Nested.Data());
  B.SequenceEnd();
  return B;
}

}  // namespace

TEST(ItemDataSet, RecordsKnowTheirOffsetsAndSequences) {
  ByteBuilder Item = PatientItem();
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0008, 0x0060, "CS", "CT");
  // The value "CT" is the last two bytes written, so its offset is the size minus 2.
  const std::size_t ModalityValue = B.Size() - 2;
  // (0040,0275) of undefined length: one item of defined length, one of undefined length.
  B.ExplicitHeader(0x0040, 0x0275, "SQ", 0xFFFFFFFF);
  B.Item(static_cast<std::uint32_t>(Item.Size())).Bytes(Item.Data());
  // The item's value follows its 8-byte header, so it starts the item's content size before the
  // end.
  const std::size_t FirstItemValue = B.Size() - Item.Size();
  B.Item(0xFFFFFFFF).Explicit(0x0010, 0x0020, "LO", "ID1 ").ItemEnd();
  B.SequenceEnd();
  // (0028,3010) of defined length: one item.
  B.ExplicitHeader(0x0028, 0x3010, "SQ", 18).Item(10).Explicit(0x0028, 0x3003, "LO", "AB");
  TDICOMDecoder D;
  D.Open(B.WriteFile(TestName() + ".dcm"));
  ASSERT_EQ(D.Decode(), dkPart10);

  const int Modality = D.FindElement(0x0008, 0x0060);
  EXPECT_EQ(D.ElementOrigin(Modality).ValueOffset, static_cast<std::int64_t>(ModalityValue));
  EXPECT_EQ(D.ElementOrigin(Modality).SequenceGroup, 0);
  const std::vector<int> Items = D.SequenceItems(0x0040, 0x0275);
  ASSERT_EQ(Items.size(), 2u);  // the delimiter record is listed, but is no item
  EXPECT_EQ(D.ElementOrigin(Items[0]).ValueOffset, static_cast<std::int64_t>(FirstItemValue));
  EXPECT_EQ(D.SequenceItems(0x0028, 0x3010).size(), 1u);
  // A sequence that is not in the file gives an empty list, not an error.
  EXPECT_TRUE(D.SequenceItems(0x0008, 0x1140).empty());

  const TItemDataSet First = D.ItemDataSet(Items[0]);
  EXPECT_TRUE(First.Complete);
  EXPECT_EQ(Text(First.Find(0x0008, 0x0005)), "ISO_IR 192");
  EXPECT_EQ(Text(First.Find(0x0010, 0x0010)), "Wang^XiaoDong ");
  const TItemElement* Nested = First.Find(0x0008, 0x2218);
  ASSERT_NE(Nested, nullptr);
  ASSERT_TRUE(Nested->IsSequence);
  ASSERT_EQ(Nested->Items.size(), 1u);
  EXPECT_EQ(Text(Nested->Items[0].Find(0x0008, 0x0100)), "T-D1100 ");
  EXPECT_EQ(Text(D.ItemDataSet(Items[1]).Find(0x0010, 0x0020)), "ID1 ");
  // Any record but an item has no data set.
  EXPECT_TRUE(D.ItemDataSet(Modality).Elements.empty());
  // An index of -1 names no record, so it too yields an empty set.
  EXPECT_TRUE(D.ItemDataSet(-1).Elements.empty());
}

TEST(ItemDataSet, ImplicitItemsTakeTheirVRFromTheDictionary) {
  ByteBuilder B;
  B.Implicit(0x0010, 0x0010, "Doe^John").ImplicitHeader(0x0008, 0x1140, 0xFFFFFFFF);
  B.Item(0xFFFFFFFF).Implicit(0x0008, 0x0104, "text").ItemEnd().SequenceEnd();
  // The elements are written without VRs, so the VRs must come from the dictionary: PN for
  // (0010,0010) and LO for (0008,0104).
  const TItemDataSet Set = ParseItemDataSet(B.Data(), {true, false});
  ASSERT_TRUE(Set.Complete);
  ASSERT_EQ(Set.Elements.size(), 2u);
  EXPECT_EQ(std::string(Set.Elements[0].VR.data(), 2), "PN");
  ASSERT_EQ(Set.Elements[1].Items.size(), 1u);
  const TItemElement* Value = Set.Elements[1].Items[0].Find(0x0008, 0x0104);
  ASSERT_NE(Value, nullptr);
  EXPECT_EQ(std::string(Value->VR.data(), 2), "LO");
  EXPECT_EQ(Text(Value), "text");
}

TEST(ItemDataSet, BrokenContentEndsTheParseWithWhatCameBefore) {
  auto Good = [] {
    ByteBuilder B;
    B.Explicit(0x0010, 0x0010, "PN", "Doe ");
    return B;
  };
  struct TCase {
    const char* Name;
    ByteBuilder Bytes;
  };
  std::vector<TCase> Cases;
  // A length of 200 runs past the few bytes that follow.
  Cases.push_back({"length past the end", Good().ExplicitHeader(0x0010, 0x0020, "LO", 200)});
  // Three bytes are fewer than a tag.
  Cases.push_back({"header cut short", Good().Bytes({0x10, 0x00, 0x20})});
  // OB takes the long header form, 2 reserved bytes then a 4-byte length; only the reserved bytes
  // are given.
  Cases.push_back({"long header cut short", Good().Tag(0x0042, 0x0011).Text("OB").U16(0)});
  // An item tag stands at the top level, where only elements belong.
  Cases.push_back({"item where an element belongs", Good().Item(0)});
  Cases.push_back({"sequence longer than the item",
                   Good().ExplicitHeader(0x0008, 0x1140, "SQ", 0x7FFFFFF0).Item(0)});
  Cases.push_back({"undefined item without delimiter",
                   Good().ExplicitHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF)});
  // The sequence is 8 bytes long but holds a non-item tag.
  Cases.push_back({"element in a sequence",
                   Good().ExplicitHeader(0x0008, 0x1140, "SQ", 8).Tag(0x0010, 0x0010).U32(0)});
  Cases.push_back(
      {"undefined non-sequence", Good().ExplicitHeader(0x0018, 0x0015, "UT", 0xFFFFFFFF)});
  for (const TCase& C : Cases) {
    // Every case begins with Good's element, so the parse must keep that element while reporting
    // Complete as false.
    const TItemDataSet Set = ParseItemDataSet(C.Bytes.Data(), {true, true});
    EXPECT_FALSE(Set.Complete) << C.Name;
    ASSERT_FALSE(Set.Elements.empty()) << C.Name;
    EXPECT_EQ(Text(&Set.Elements[0]), "Doe ") << C.Name;
  }
}

TEST(ItemDataSet, NestingDeeperThanTheLimitIsLeftUnread) {
  const auto Nest = [](int Depth) {
    ByteBuilder B;
    for (int I = 0; I < Depth; ++I)
      B.ExplicitHeader(0x0040, 0xA730, "SQ", 0xFFFFFFFF).Item(0xFFFFFFFF);
    B.Explicit(0x0040, 0xA160, "UT", "deep");
    for (int I = 0; I < Depth; ++I) B.ItemEnd().SequenceEnd();
    return B;
  };
  // Exactly MaxItemNesting levels parse completely, while one level more stops the parse.
  EXPECT_TRUE(ParseItemDataSet(Nest(MaxItemNesting).Data(), {true, true}).Complete);
  EXPECT_FALSE(ParseItemDataSet(Nest(MaxItemNesting + 1).Data(), {true, true}).Complete);
  // Far deeper than any stack would allow if each level recursed without a bound.
  EXPECT_FALSE(ParseItemDataSet(Nest(100000).Data(), {true, true}).Complete);
}
