/*
 * Assigns each record of a decoded element list its Specific Character Set and, for sequence
 * items, finds where the text values lie inside the item's stored bytes. The constructor copies
 * the data set's declared set and notes, in list order, every item that is an encapsulated-pixel
 * fragment or whose encoding differs from the data set's; ItemRecord binary-searches those notes.
 * RecordSet and TextSpans reparse an item's bytes with ParseItemDataSet in the noted style.
 * CollectSpans then walks the result recursively, and each nested item's own (0008,0005) replaces
 * the set it inherits.
 */
#include "decoder/CharacterSets.h"

#include <algorithm>
#include <span>

#include "decoder/DICOMDecoder.h"
#include "decoder/ItemDataSet.h"

namespace {

bool IsItem(const TDICOMElement& E) { return E.Group == 0xFFFE && E.Element == 0xE000; }

// The bytes ElementToText shows of a record.
std::span<const std::uint8_t> ShownValue(const TDICOMElement& E) {
  return {E.Value.data(), ShownValueSize(E)};
}

// An item's own (0008,0005) when it holds one, otherwise the set around it.
std::string ItemSet(const TItemDataSet& Item, const std::string& Around) {
  if (const TItemElement* Own = Item.Find(0x0008, 0x0005))
    return std::string(Own->Value.begin(), Own->Value.end());
  return Around;
}

void CollectSpans(const TItemDataSet& Set, const std::string& InForce,
                  std::vector<TTextSpan>& Out) {
  for (const TItemElement& E : Set.Elements) {
    if (E.IsSequence) {
      // Each item passes its own set, or the set it inherits, down to its children only, so a
      // sibling's declaration never leaks across.
      for (const TItemDataSet& Item : E.Items) CollectSpans(Item, ItemSet(Item, InForce), Out);
    } else if (IsCharacterSetVR(E.VR) && !E.Value.empty()) {
      TTextSpan Span;
      Span.Offset = static_cast<std::size_t>(E.Offset);
      Span.Length = E.Value.size();
      Span.VR = E.VR;
      Span.CharacterSet = InForce;
      Out.push_back(std::move(Span));
    }
  }
}

}  // namespace

bool IsCharacterSetVR(const std::array<char, 2>& VR) {
  static constexpr std::array<std::array<char, 2>, 7> TextVRs{
      {{'S', 'H'}, {'L', 'O'}, {'U', 'C'}, {'S', 'T'}, {'L', 'T'}, {'U', 'T'}, {'P', 'N'}}};
  return std::find(TextVRs.begin(), TextVRs.end(), VR) != TextVRs.end();
}

std::size_t ShownValueSize(const TDICOMElement& Record) {
  // Lengths of 0 or below show nothing; otherwise the result is the shorter of Length and the
  // stored bytes, so Length 10 over 12 stored bytes shows 10.
  if (Record.Length <= 0 || (Record.Group == 0x7FE0 && Record.Element == 0x0010)) return 0;
  return std::min(Record.Value.size(), static_cast<std::size_t>(Record.Length));
}

TElementCharacterSets::TElementCharacterSets(const TDICOMDecoder& Decoder)
    : FStyle(Decoder.DataSetStyle()) {
  const int Declared = Decoder.FindElement(0x0008, 0x0005);
  if (Declared >= 0) {
    const std::span<const std::uint8_t> Value =
        ShownValue(Decoder.Elements[static_cast<std::size_t>(Declared)]);
    FDataSet.assign(Value.begin(), Value.end());
  }
  const int Count = Decoder.ElementCount();
  for (int I = 0; I < Count; ++I) {
    if (!IsItem(Decoder.Elements[static_cast<std::size_t>(I)])) continue;
    const TElementOrigin& O = Decoder.ElementOrigin(I);
    const bool Fragment = O.SequenceGroup == 0x7FE0 && O.SequenceElement == 0x0010;
    // A negative ValueOffset takes the data set's style rather than the style recorded in the
    // origin.
    const TElementStyle Style = O.ValueOffset < 0 ? FStyle : O.Style;
    // Items read in the data set's own style are left out, so FItems stays small and, being filled
    // in increasing I, stays sorted for ItemRecord's binary search.
    if (Fragment || Style.Little != FStyle.Little || Style.Explicit != FStyle.Explicit)
      FItems.push_back({I, Style, Fragment});
  }
}

const TElementCharacterSets::TItemRecord* TElementCharacterSets::ItemRecord(int Index) const {
  const auto It = std::lower_bound(FItems.begin(), FItems.end(), Index,
                                   [](const TItemRecord& R, int I) { return R.Index < I; });
  // lower_bound gives the first entry not below Index, which counts as a hit only when its Index
  // matches exactly.
  return It != FItems.end() && It->Index == Index ? &*It : nullptr;
}

std::string TElementCharacterSets::RecordSet(const std::vector<TDICOMElement>& Elements,
                                             int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Elements.size()) return FDataSet;
  const TDICOMElement& E = Elements[static_cast<std::size_t>(Index)];
  if (!IsItem(E)) return FDataSet;
  const TItemRecord* Record = ItemRecord(Index);
  if (Record && Record->Fragment) return FDataSet;
  // Unlike ShownValueSize, a zero or negative length here parses every stored byte.
  const std::size_t Size =
      E.Length > 0 ? std::min(E.Value.size(), std::size_t(E.Length)) : E.Value.size();
  return ItemSet(ParseItemDataSet({E.Value.data(), Size}, Record ? Record->Style : FStyle),
                 FDataSet);
}

std::vector<TTextSpan> TElementCharacterSets::TextSpans(const std::vector<TDICOMElement>& Elements,
                                                        int Index) const {
  std::vector<TTextSpan> Spans;
  if (Index < 0 || static_cast<std::size_t>(Index) >= Elements.size()) return Spans;
  const TDICOMElement& E = Elements[static_cast<std::size_t>(Index)];
  const std::span<const std::uint8_t> Shown = ShownValue(E);
  // Empty shown bytes cover the pixel data and zero or negative lengths, so such records never
  // yield spans.
  if (Shown.empty()) return Spans;
  if (IsItem(E)) {
    const TItemRecord* Record = ItemRecord(Index);
    if (Record && Record->Fragment) return Spans;
    const TItemDataSet Item = ParseItemDataSet(Shown, Record ? Record->Style : FStyle);
    CollectSpans(Item, ItemSet(Item, FDataSet), Spans);
  } else if (IsCharacterSetVR(E.VR)) {
    TTextSpan Span;
    Span.Length = Shown.size();
    Span.VR = E.VR;
    Span.CharacterSet = FDataSet;
    Spans.push_back(std::move(Span));
  }
  return Spans;
}
