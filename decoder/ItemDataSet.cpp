#include "decoder/ItemDataSet.h"

#include "decoder/ByteOrder.h"

namespace {

constexpr std::array<char, 2> SQ{'S', 'Q'};

// A forward reader over the item's bytes: every read is checked against End first, and the
// first content that cannot be read ends the whole parse (Ok false), as positions after it
// cannot be trusted.
class TItemReader {
 public:
  explicit TItemReader(std::span<const std::uint8_t> Bytes) : FBytes(Bytes) {}

  bool Ok = true;

  // Elements from Pos up to End; with UntilDelimiter, up to the item delimiter, which is
  // consumed. Returns the position after what was read.
  std::int64_t DataSet(std::int64_t Pos, std::int64_t End, TElementStyle Style, int Depth,
                       bool UntilDelimiter, TItemDataSet& Out) {
    while (Ok && Pos < End) {
      if (End - Pos < 8) return Fail();
      const std::uint8_t* B = FBytes.data() + Pos;
      TItemElement E;
      E.Group = Word(B, Style.Little);
      E.Element = Word(B + 2, Style.Little);
      if (E.Group == 0xFFFE) {
        Pos += 8;
        if (E.Element == 0xE00D) {
          if (UntilDelimiter) return Pos;
          continue;  // out of place: passed over, as the element reader does
        }
        if (E.Element == 0xE0DD) continue;
        return Fail();  // an item where an element belongs
      }
      std::int64_t HeaderSize = 8;
      if (!Style.Explicit) {
        E.VR = LookupVR(E.Group, E.Element);
        E.Length = DWord(B + 4, Style.Little);
      } else {
        E.VR = {static_cast<char>(B[4]), static_cast<char>(B[5])};
        if (HasLongLengthVR(E.VR)) {
          if (End - Pos < 12) return Fail();
          E.Length = DWord(B + 8, Style.Little);
          HeaderSize = 12;
        } else {
          E.Length = Word(B + 6, Style.Little);
        }
      }
      Pos += HeaderSize;
      E.Offset = Pos;
      const bool Undefined = E.Length == -1;
      TElementHeader Header;
      Header.Group = E.Group;
      Header.Element = E.Element;
      Header.VR = E.VR;
      Header.Length = E.Length;
      const TUndefinedLength Kind =
          Undefined ? UndefinedLengthKind(Header, Style) : TUndefinedLength::ReadError;
      if (E.VR == SQ || Kind == TUndefinedLength::Sequence ||
          Kind == TUndefinedLength::ImplicitLittleSequence) {
        const TElementStyle ItemStyle =
            Kind == TUndefinedLength::ImplicitLittleSequence ? ImplicitLittleStyle : Style;
        if (!Undefined && static_cast<std::uint32_t>(E.Length) > End - Pos) return Fail();
        const std::int64_t SequenceEnd = Undefined ? End : Pos + E.Length;
        if (Depth >= MaxItemNesting) return Fail();
        Pos = Sequence(Pos, SequenceEnd, Undefined, ItemStyle, Depth + 1, E);
      } else if (Undefined) {
        if (Kind != TUndefinedLength::PixelData) return Fail();
        Pos = Fragments(Pos, End, Style, E);
      } else {
        if (static_cast<std::uint32_t>(E.Length) > End - Pos) return Fail();
        E.Value = FBytes.subspan(static_cast<std::size_t>(Pos), static_cast<std::size_t>(E.Length));
        Pos += E.Length;
      }
      if (!Ok) break;
      Out.Elements.push_back(std::move(E));
    }
    // An item of undefined length ends at its delimiter, never at the end of the bytes.
    if (UntilDelimiter) return Fail();
    return Pos;
  }

 private:
  std::int64_t Fail() {
    Ok = false;
    return static_cast<std::int64_t>(FBytes.size());
  }

  // A sequence's items from Pos up to End (defined length) or up to its delimiter.
  std::int64_t Sequence(std::int64_t Pos, std::int64_t End, bool Undefined, TElementStyle Style,
                        int Depth, TItemElement& E) {
    E.IsSequence = true;
    const std::int64_t Start = Pos;
    std::int64_t ContentEnd = End;
    while (Ok) {
      if (!Undefined && Pos == End) break;
      if (End - Pos < 8) return Fail();
      const std::uint8_t* B = FBytes.data() + Pos;
      const std::uint16_t Group = Word(B, Style.Little);
      const std::uint16_t Element = Word(B + 2, Style.Little);
      const std::int32_t Length = DWord(B + 4, Style.Little);
      if (Group != 0xFFFE) return Fail();
      if (Element == 0xE0DD) {
        ContentEnd = Pos;
        Pos += 8;
        if (Undefined) break;
        continue;
      }
      if (Element != 0xE000) return Fail();
      Pos += 8;
      TItemDataSet Item;
      E.ItemOffsets.push_back(Pos);
      if (Length == -1) {
        Pos = DataSet(Pos, End, Style, Depth, true, Item);
      } else {
        if (static_cast<std::uint32_t>(Length) > End - Pos) return Fail();
        DataSet(Pos, Pos + Length, Style, Depth, false, Item);
        Pos += Length;
      }
      if (!Ok) return Pos;
      E.Items.push_back(std::move(Item));
    }
    if (!Undefined) ContentEnd = End;
    E.Value = FBytes.subspan(static_cast<std::size_t>(Start),
                             static_cast<std::size_t>(ContentEnd - Start));
    return Pos;
  }

  // Encapsulated pixel data (an icon's): items of defined length up to the sequence delimiter,
  // kept as they are.
  std::int64_t Fragments(std::int64_t Pos, std::int64_t End, TElementStyle Style, TItemElement& E) {
    const std::int64_t Start = Pos;
    for (;;) {
      if (End - Pos < 8) return Fail();
      const std::uint8_t* B = FBytes.data() + Pos;
      const std::uint16_t Group = Word(B, Style.Little);
      const std::uint16_t Element = Word(B + 2, Style.Little);
      const std::int32_t Length = DWord(B + 4, Style.Little);
      if (Group != 0xFFFE || Length == -1) return Fail();
      if (Element == 0xE0DD) {
        E.Value =
            FBytes.subspan(static_cast<std::size_t>(Start), static_cast<std::size_t>(Pos - Start));
        return Pos + 8;
      }
      Pos += 8;
      if (static_cast<std::uint32_t>(Length) > End - Pos) return Fail();
      Pos += Length;
    }
  }

  std::span<const std::uint8_t> FBytes;
};

}  // namespace

const TItemElement* TItemDataSet::Find(std::uint16_t Group, std::uint16_t Element) const {
  for (const TItemElement& E : Elements)
    if (E.Group == Group && E.Element == Element) return &E;
  return nullptr;
}

TItemDataSet ParseItemDataSet(std::span<const std::uint8_t> Bytes, TElementStyle Style) {
  TItemDataSet Out;
  TItemReader Reader(Bytes);
  Reader.DataSet(0, static_cast<std::int64_t>(Bytes.size()), Style, 0, false, Out);
  Out.Complete = Reader.Ok;
  return Out;
}
