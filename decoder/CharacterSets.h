// Which character set each text of an element list is written in: the Specific Character Set
// (0008,0005) in force for every record, and where the text values lie inside a sequence item's
// bytes, which the list keeps whole. Turning those bytes into characters is left to a library
// made for it (charset/DICOMCharset.h); every byte, field and ElementToText line stays as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/ElementReader.h"

class TDICOMDecoder;
struct TDICOMElement;

// The value representations whose values are text in the declared character set: SH, LO, UC,
// ST, LT, UT and PN. Every other VR holds the default repertoire (ASCII) only.
bool IsCharacterSetVR(const std::array<char, 2>& VR);

// How many of a record's value bytes end its ElementToText line (none for the pixel data and
// for a length of 0 or undefined).
std::size_t ShownValueSize(const TDICOMElement& Record);

// One text value inside a record's value, and the character set in force for it.
struct TTextSpan {
  std::size_t Offset = 0;  // its first byte, counted from the start of the record's value
  std::size_t Length = 0;
  std::array<char, 2> VR{' ', ' '};
  // The Specific Character Set (0008,0005) in force, as stored: the data set's, or that of the
  // innermost item around the value that holds one. Empty: the default repertoire.
  std::string CharacterSet;
};

// The character sets of one element list, taken once after Decode. It keeps what it needs
// apart from the decoder, so a list moved elsewhere (the viewer keeps the shown list while the
// decoder reads the next file) is still read right.
class TElementCharacterSets {
 public:
  // Nothing declared; items read as explicit VR little-endian data sets.
  TElementCharacterSets() = default;
  // The sets of the decoder's list as Decode made it.
  explicit TElementCharacterSets(const TDICOMDecoder& Decoder);

  // The data set's Specific Character Set: the value of its first (0008,0005), as stored;
  // empty when there is none.
  const std::string& DataSet() const { return FDataSet; }

  // The set in force for record Index of Elements (the list this was made from, wherever it has
  // moved): for an item of a sequence its own (0008,0005) when it holds one, otherwise the data
  // set's, which every other record uses.
  std::string RecordSet(const std::vector<TDICOMElement>& Elements, int Index) const;

  // The text values among the bytes ElementToText shows of record Index, in order: a text
  // element's whole value; for an item, every text value of its data set (nested items
  // included), each with the set in force for it (an item with its own (0008,0005) replaces the
  // set for itself and the items inside it). Empty for other records and for encapsulated pixel
  // data's fragments. Never reads outside the record's value.
  std::vector<TTextSpan> TextSpans(const std::vector<TDICOMElement>& Elements, int Index) const;

 private:
  // How an item record's bytes are read when not as a data set in FStyle.
  struct TItemRecord {
    int Index = 0;
    TElementStyle Style;
    bool Fragment = false;  // encapsulated pixel data: not a data set at all
  };
  const TItemRecord* ItemRecord(int Index) const;

  std::string FDataSet;
  TElementStyle FStyle{true, true};
  std::vector<TItemRecord> FItems;  // by Index, only the items read otherwise
};
