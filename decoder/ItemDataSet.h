// The data set inside a sequence item: the element list keeps each item whole, as bytes; this
// reads those bytes into elements, nested sequences and their items included, for the readers
// that need what an item holds (character sets, directory records, lookup tables).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "decoder/ElementReader.h"

struct TItemElement;

// One item's data set. Elements point into the bytes parsed, which must outlive it.
struct TItemDataSet {
  std::vector<TItemElement> Elements;
  // False when parsing stopped at content it could not read (a length past the end, a header
  // cut short, nesting too deep): Elements then holds what came before.
  bool Complete = true;

  // The first element with this tag at this level, or nullptr.
  const TItemElement* Find(std::uint16_t Group, std::uint16_t Element) const;
};

struct TItemElement {
  std::uint16_t Group = 0, Element = 0;
  std::array<char, 2> VR{' ', ' '};  // as stored, or from the dictionary in implicit VR
  std::int32_t Length = 0;           // as stored; -1: undefined length
  // Where the value lies in the bytes parsed, and the value: for a sequence, its items with
  // their headers; for encapsulated pixel data, its fragments up to the sequence delimiter.
  std::int64_t Offset = 0;
  std::span<const std::uint8_t> Value;
  // A sequence's items, each read as a data set; empty for every other element.
  std::vector<TItemDataSet> Items;
  // Where each item's value lies in the bytes parsed (its header is the 8 bytes before it).
  std::vector<std::int64_t> ItemOffsets;
  bool IsSequence = false;
};

// Deepest nesting of sequences read: items deeper than this are left unparsed (Complete false).
inline constexpr int MaxItemNesting = 32;

// Reads Bytes, the value of an item (without its delimiter), as a data set written in Style.
// Never reads outside Bytes.
TItemDataSet ParseItemDataSet(std::span<const std::uint8_t> Bytes, TElementStyle Style);
