// Text of a DICOM file in UTF-8: the character sets a Specific Character Set (0008,0005) value
// declares, code extensions included, over ICU's converters. The decoder core keeps every byte
// as read and says which set is in force where (decoder/CharacterSets.h); this turns the bytes
// into characters for the window, dicomtool and programs that embed the decoder.
//
// What is read:
// - every defined term: the single-byte sets ISO_IR 100, 101, 109, 110, 144, 127, 126, 138, 148,
//   203, 13 and 166; the same as ISO 2022 IR terms with code extensions, with ISO 2022 IR 6,
//   87 and 159 (Japanese), 149 (Korean) and 58 (Chinese GB2312); ISO_IR 192 (UTF-8), GB18030
//   and GBK. Spellings real writers use are read as the term they mean: any case, "-", "_" or
//   blanks as separators, or none ("ISO-IR 100", "ISO_IR100", "iso_ir 100").
// - several values: the first (empty: the default repertoire) is in force at the start of each
//   value and wherever the designations go back to it; escape sequences switch G0 and G1
//   within a value. The designations go back at the value separator "\", at CR, LF, FF and TAB,
//   and for a person name (PN) at its delimiters "^" and "=" as well.
//
// Bytes not valid in the set in force become U+FFFD, one per bad sequence (an unknown, cut
// short or misplaced escape sequence is one bad sequence), and the rest of the text stays. A
// value that declares nothing (absent, empty, ISO_IR 6) or a term this does not know is read as
// the program has always shown text: each byte as its Windows-1252 character.
//
// Thread-safe: each thread converts with converters of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/CharacterSets.h"

class TDICOMDecoder;
struct TDICOMElement;

class TCharacterSet {
 public:
  // The default repertoire.
  TCharacterSet() = default;
  // The set a Specific Character Set (0008,0005) value declares, as stored (values separated by
  // "\", blanks and zero bytes around each ignored).
  explicit TCharacterSet(std::string_view Declared);

  // True when text is converted from the declared sets; false for the default repertoire and
  // for a value with a term not known here, whose text reads byte for byte as Windows-1252.
  bool Converts() const { return FKnown && !FDefault; }
  // The value named a term not known here.
  bool Unknown() const { return !FKnown; }
  // Escape sequences are read (a term of the ISO 2022 kind, or several values).
  bool CodeExtensions() const { return FExtensions; }

  // One value of VR (the whole element value, several values and their separators included)
  // in UTF-8. Reads nothing outside Value.
  std::string ToUtf8(std::string_view Value, std::array<char, 2> VR = {'L', 'O'}) const;
  void AppendUtf8(std::string& Out, std::string_view Value, std::array<char, 2> VR) const;

  // The sets a value designates, as this reads them (public for the tests and fuzzer).
  enum class TG0 : std::uint8_t { ASCII, Romaji, JISX0208, JISX0212 };
  enum class TG1 : std::uint8_t {
    None,
    Latin1,
    Latin2,
    Latin3,
    Latin4,
    Cyrillic,
    Arabic,
    Greek,
    Hebrew,
    Latin5,
    Latin9,
    Thai,
    Katakana,
    KSX1001,
    GB2312,
  };
  enum class TWhole : std::uint8_t { None, UTF8, GB18030, GBK };

 private:
  bool FKnown = true;
  bool FDefault = true;
  bool FExtensions = false;
  TWhole FWhole = TWhole::None;  // a set without code extensions for the whole value
  TG0 FG0 = TG0::ASCII;          // the designations value 1 makes
  TG1 FG1 = TG1::None;
};

// Bytes as the program shows text of no declared set: each byte as its Windows-1252 character
// (the five bytes Windows-1252 leaves undefined as U+FFFD), in UTF-8.
std::string Windows1252ToUtf8(std::string_view Bytes);
void AppendWindows1252(std::string& Out, std::string_view Bytes);

// An element line (TDICOMDecoder::ElementToText) in UTF-8: the text values in Spans (offsets
// counted from ValueStart, the line's first value byte) converted from the set in force for
// each, every other byte as its Windows-1252 character. Spans reaching past the line are cut.
std::string LineToUtf8(std::string_view Line, std::size_t ValueStart,
                       std::span<const TTextSpan> Spans);

// The display line of record Index of Elements in UTF-8: ElementToText's line with its text
// values converted (Sets made from the decoder that read Elements).
std::string ElementLineToUtf8(const TDICOMDecoder& Decoder,
                              const std::vector<TDICOMElement>& Elements,
                              const TElementCharacterSets& Sets, int Index);

// One value of a file in UTF-8: Value of VR, in the set the Specific Character Set value
// SpecificCharacterSet declares (the data set's, TElementCharacterSets::DataSet(), for its
// top-level elements).
std::string DICOMTextToUtf8(std::string_view Value, std::string_view SpecificCharacterSet,
                            std::array<char, 2> VR = {'L', 'O'});
