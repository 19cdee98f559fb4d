// Encapsulated pixel data's item records: where each fragment lies, and that it is no data set.
#include <gtest/gtest.h>

#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"

TEST(ItemOrigins, EncapsulatedPixelItemsBelongToThePixelData) {
  RegisterDICOMCodecs();
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.5");
  B.ExplicitUS(0x0028, 0x0010, 1).ExplicitUS(0x0028, 0x0011, 1).ExplicitUS(0x0028, 0x0100, 8);
  // Undefined length makes the pixel data encapsulated; the first item, of length 0, is the empty
  // offset table.
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).Item(0);
  B.Item(2).Bytes({1, 2});
  // The fragment's two value bytes end the buffer, so its value starts here.
  const std::int64_t Fragment = static_cast<std::int64_t>(B.Size()) - 2;
  B.SequenceEnd();
  TDICOMDecoder D;
  D.Open(B.WriteFile("items.dcm"));
  ASSERT_EQ(D.Decode(), dkPart10);
  const std::vector<int> Items = D.SequenceItems(0x7FE0, 0x0010);
  // The offset table and the one fragment.
  ASSERT_EQ(Items.size(), 2u);
  EXPECT_EQ(D.ElementOrigin(Items[1]).ValueOffset, Fragment);
  // Fragment bytes are not parsed as elements.
  EXPECT_TRUE(D.ItemDataSet(Items[1]).Elements.empty());
}
