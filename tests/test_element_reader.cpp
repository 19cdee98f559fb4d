// The element-header reader: every header form in both byte orders, and what an element of
// undefined length is.
#include <gtest/gtest.h>

#include "decoder/DICOMErrors.h"
#include "decoder/ElementReader.h"
#include "tests/ByteBuilder.h"

namespace {

enum TForm { ElementForm, ItemForm, ItemContentForm };

// Any form other than ElementForm and ItemForm goes to ReadItemContentHeader, so ItemContentForm
// is the default branch.
TElementHeader ReadIn(TForm Form, TByteSource& S, TElementStyle Style) {
  switch (Form) {
    case ElementForm:
      return ReadElementHeader(S, Style);
    case ItemForm:
      return ReadItemHeader(S, Style);
    default:
      return ReadItemContentHeader(S, Style);
  }
}

// The first field is the byte order (true for little-endian) and the second is whether the VR is
// explicit; the builders in each case use the matching order.
constexpr TElementStyle ExplicitLittle{true, true}, ExplicitBig{false, true},
    ImplicitLittle{true, false}, ImplicitBig{false, false};

// Length -1 is how the reader reports 0xFFFFFFFF. Size is the header's byte count: 8 for implicit,
// item and short explicit headers, and 12 for explicit long-VR ones (tag 4, VR 2, reserved 2,
// length 4). A VR of two spaces means the reader found none, in item forms or for a tag missing
// from the dictionary.
struct THeaderCase {
  const char* Name;
  TElementStyle Style;
  TForm Form;
  ByteBuilder Bytes;  // the header, then two bytes of what follows
  std::uint16_t Group, Element;
  const char* VR;
  std::int32_t Length;
  std::int32_t Size;
};

ByteBuilder Little() { return ByteBuilder().LittleEndian(); }
ByteBuilder Big() { return ByteBuilder().BigEndian(); }

}  // namespace

TEST(ElementReader, ReadsEachHeaderFormInBothByteOrders) {
  // The two rows that misread show where the bytes go. In ItemInElementForm, Item(0x00040000)
  // writes the length as 00 00 04 00, so the VR reads as two zero bytes and the 16-bit length as
  // 4. In OtherGroupInItemForm, 'L' 'O' 02 00 read as one 32-bit little-endian length gives
  // 0x00024F4C.
  const THeaderCase Cases[] = {
      {"ExplicitShortLE", ExplicitLittle, ElementForm,
       Little().ExplicitHeader(0x0028, 0x0010, "US", 2), 0x0028, 0x0010, "US", 2, 8},
      {"ExplicitShortBE", ExplicitBig, ElementForm, Big().ExplicitHeader(0x0028, 0x0010, "US", 2),
       0x0028, 0x0010, "US", 2, 8},
      {"ExplicitShortMaximal", ExplicitBig, ElementForm,
       Big().ExplicitHeader(0x0010, 0x0010, "PN", 0xFFFF), 0x0010, 0x0010, "PN", 0xFFFF, 8},
      {"UnknownVRIsShort", ExplicitLittle, ElementForm,
       Little().ExplicitHeader(0x0009, 0x0010, "XX", 0x1234), 0x0009, 0x0010, "XX", 0x1234, 8},
      {"ExplicitLongLE", ExplicitLittle, ElementForm,
       Little().ExplicitHeader(0x7FE0, 0x0010, "OW", 0x00012345), 0x7FE0, 0x0010, "OW", 0x00012345,
       12},
      {"ExplicitLongBE", ExplicitBig, ElementForm,
       Big().ExplicitHeader(0x7FE0, 0x0010, "OB", 0x00012345), 0x7FE0, 0x0010, "OB", 0x00012345,
       12},
      {"ExplicitLongUndefined", ExplicitBig, ElementForm,
       Big().ExplicitHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF), 0x0008, 0x1140, "SQ", -1, 12},
      {"ImplicitLE", ImplicitLittle, ElementForm, Little().ImplicitHeader(0x0028, 0x0010, 2),
       0x0028, 0x0010, "US", 2, 8},
      {"ImplicitBE", ImplicitBig, ElementForm, Big().ImplicitHeader(0x0008, 0x0080, 0x01020304),
       0x0008, 0x0080, "LO", 0x01020304, 8},
      {"ImplicitUnknownTag", ImplicitLittle, ElementForm,
       Little().ImplicitHeader(0x0009, 0x1001, 0xFFFFFFFF), 0x0009, 0x1001, "  ", -1, 8},
      // The top-level pass reads group FFFE as any other element: its length bytes as a VR.
      {"ItemInElementForm", ExplicitLittle, ElementForm, Little().Item(0x00040000), 0xFFFE, 0xE000,
       "\0\0", 4, 8},
      {"ItemLE", ExplicitLittle, ItemForm, Little().Item(0xFFFFFFFF), 0xFFFE, 0xE000, "  ", -1, 8},
      {"ItemBE", ImplicitBig, ItemForm, Big().Item(16), 0xFFFE, 0xE000, "  ", 16, 8},
      // In a sequence every header is an item header, whatever its group.
      {"OtherGroupInItemForm", ExplicitLittle, ItemForm,
       Little().Explicit(0x0008, 0x0080, "LO", "ab"), 0x0008, 0x0080, "  ", 0x0002'4F4C, 8},
      {"ItemDelimiterInContent", ExplicitBig, ItemContentForm, Big().ItemEnd(), 0xFFFE, 0xE00D,
       "  ", 0, 8},
      {"SequenceDelimiterInContent", ExplicitLittle, ItemContentForm, Little().SequenceEnd(),
       0xFFFE, 0xE0DD, "  ", 0, 8},
      {"ElementInContent", ExplicitBig, ItemContentForm,
       Big().ExplicitHeader(0x0040, 0xA730, "SQ", 20), 0x0040, 0xA730, "SQ", 20, 12},
      {"ImplicitElementInContent", ImplicitLittle, ItemContentForm,
       Little().ImplicitHeader(0x0028, 0x0011, 2), 0x0028, 0x0011, "US", 2, 8},
  };
  // Each header is followed by two 0x5A bytes, so a reader that takes too many bytes ends past
  // Size and fails the position check.
  for (const THeaderCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ByteBuilder Bytes = C.Bytes;
    Bytes.Bytes({0x5A, 0x5A});
    TMemorySource S(std::span(Bytes.Data()));
    const TElementHeader H = ReadIn(C.Form, S, C.Style);
    EXPECT_EQ(H.Group, C.Group);
    EXPECT_EQ(H.Element, C.Element);
    // Only two chars are compared, so a VR holding zero bytes still compares in full.
    EXPECT_EQ(std::string(H.VR.data(), 2), std::string(C.VR, 2));
    EXPECT_EQ(H.Length, C.Length);
    EXPECT_EQ(H.Size, C.Size);
    EXPECT_EQ(S.Position(), C.Size);  // the header and nothing after it
  }
}

// A header cut short anywhere, even in the second half of a long length, must raise EReadError
// rather than return a partial header.
TEST(ElementReader, CutHeadersAreReadErrors) {
  const ByteBuilder Cut[] = {
      Little().Tag(0x0028, 0x0010).Text("US"),                // no length
      Little().Tag(0x7FE0, 0x0010).Text("OB").U16(0).U16(4),  // long length half there
  };
  for (const ByteBuilder& B : Cut) {
    TMemorySource S(std::span(B.Data()));
    EXPECT_THROW(ReadElementHeader(S, ExplicitLittle), EReadError);
  }
  const ByteBuilder Item = Little().Item(0);
  // Seven of the eight item header bytes leave the length one byte short.
  TMemorySource Seven(std::span(Item.Data()).first(7));
  EXPECT_THROW(ReadItemHeader(Seven, ExplicitLittle), EReadError);
}

// The match is exact and case-sensitive, so "ob" is rejected, as are near misses such as "OX" and
// "UA" and the blank VR.
TEST(ElementReader, LongLengthVRsAreTheStandardsList) {
  for (const char* VR :
       {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
    EXPECT_TRUE(HasLongLengthVR({VR[0], VR[1]})) << VR;
  for (const char* VR : {"US", "UL", "SS", "SL", "LO", "OX", "UA", "  ", "ob", "AE", "DS", "PN"})
    EXPECT_FALSE(HasLongLengthVR({VR[0], VR[1]})) << VR;
}

// Implicit VR gives Sequence for every tag but 7FE0,0010. Explicit UN gives
// ImplicitLittleSequence, except that on the pixel data tag it gives PixelData. The pixel data tag
// with OB, OW or UN gives PixelData, but with SQ it gives Sequence. Any other explicit VR is a
// ReadError.
TEST(ElementReader, UndefinedLengthRule) {
  using enum TUndefinedLength;
  struct Case {
    std::uint16_t Group, Element;
    const char* VR;
    bool Explicit;
    TUndefinedLength Kind;
  } Cases[] = {
      {0x0008, 0x1140, "SQ", true, Sequence},
      {0x0008, 0x1140, "SQ", false, Sequence},  // VR from the dictionary
      {0x0009, 0x1001, "  ", false, Sequence},  // implicit: any undefined length but the pixels
      {0x0008, 0x0080, "LO", false, Sequence},
      {0x0009, 0x1001, "UN", true, ImplicitLittleSequence},
      {0x7FE0, 0x0010, "OB", true, PixelData},
      {0x7FE0, 0x0010, "OW", false, PixelData},
      {0x7FE0, 0x0010, "UN", true, PixelData},
      {0x7FE0, 0x0010, "SQ", true, Sequence},
      {0x0009, 0x0010, "OB", true, ReadError},
      {0x0008, 0x0080, "LO", true, ReadError},
  };
  for (const Case& C : Cases) {
    TElementHeader H;
    H.Group = C.Group;
    H.Element = C.Element;
    H.VR = {C.VR[0], C.VR[1]};
    // Only the tag, VR and the undefined length are set; the rule reads nothing else of the
    // header.
    H.Length = -1;
    // The byte order is little-endian in every row, so only the tag, VR and explicitness vary.
    EXPECT_EQ(UndefinedLengthKind(H, {true, C.Explicit}), C.Kind)
        << C.Group << "," << C.Element << " " << C.VR << " explicit " << C.Explicit;
  }
}
