// Text in declared character sets to UTF-8 (charset/DICOMCharset.h): escape sequences are a
// parser of their own. The first byte chooses the declared set (low four bits: one of the table
// below, or 15: the set's value taken from the input up to its first zero byte) and the VR (bit
// 4: PN, bit 5: LT); the rest is the value. The same bytes are then read as a sequence item's
// data set in that set. Invariants: the result is valid UTF-8 without surrogates, no more
// characters than bytes, the same when converted again, and the bytes as Windows-1252 where
// the set converts nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "charset/DICOMCharset.h"
#include "decoder/DICOMDecoder.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "fuzz_charset: broken invariant: %s\n", What);
  std::abort();
}

constexpr const char* Declared[15] = {
    "",
    "ISO_IR 100",
    "ISO_IR 13",
    "ISO_IR 192",
    "GB18030",
    "GBK",
    "ISO_IR 166",
    "\\ISO 2022 IR 87",
    "ISO 2022 IR 13\\ISO 2022 IR 87",
    "\\ISO 2022 IR 87\\ISO 2022 IR 159",
    "\\ISO 2022 IR 149",
    "\\ISO 2022 IR 58",
    "ISO 2022 IR 100\\ISO 2022 IR 144\\ISO 2022 IR 126",
    "ISO 2022 IR 6\\ISO 2022 IR 127\\ISO 2022 IR 138",
    "ISO_IR 999",
};

// Valid UTF-8, no surrogates; returns the number of characters.
std::size_t CheckUtf8(std::string_view Text) {
  std::size_t Characters = 0;
  for (std::size_t I = 0; I < Text.size(); ++Characters) {
    const auto B = static_cast<std::uint8_t>(Text[I]);
    std::size_t Length = B < 0x80 ? 1 : B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC2 ? 2 : 0;
    Check(Length != 0 && B < 0xF5, "UTF-8 lead byte");
    Check(I + Length <= Text.size(), "UTF-8 sequence whole");
    char32_t C = Length == 1 ? B : B & (0x7F >> Length);
    for (std::size_t K = 1; K < Length; ++K) {
      const auto T = static_cast<std::uint8_t>(Text[I + K]);
      Check((T & 0xC0) == 0x80, "UTF-8 trail byte");
      C = (C << 6) | (T & 0x3F);
    }
    Check(Length == 1 || C >= (Length == 2   ? 0x80U
                               : Length == 3 ? 0x800U
                                             : 0x10000U),
          "UTF-8 shortest form");
    Check(C < 0xD800 || (C > 0xDFFF && C <= 0x10FFFF), "a character, no surrogate");
    I += Length;
  }
  return Characters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::uint8_t Choice = Data[0];
  std::string_view Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string Set;
  if ((Choice & 15) == 15) {
    const std::size_t End = Rest.find('\0');
    Set = std::string(Rest.substr(0, End));
    Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
  } else {
    Set = Declared[Choice & 15];
  }
  const std::array<char, 2> VR = Choice & 16   ? std::array<char, 2>{'P', 'N'}
                                 : Choice & 32 ? std::array<char, 2>{'L', 'T'}
                                               : std::array<char, 2>{'L', 'O'};

  const TCharacterSet Characters(Set);
  const std::string Text = Characters.ToUtf8(Rest, VR);
  Check(CheckUtf8(Text) <= Rest.size(), "no more characters than bytes");
  Check(Characters.ToUtf8(Rest, VR) == Text, "the same again");
  if (!Characters.Converts()) Check(Text == Windows1252ToUtf8(Rest), "unconverted as before");

  // The bytes as an item of a sequence in a data set declaring Set.
  TDICOMDecoder D;
  D.TransferSyntax = Choice & 64 ? ImplicitVRLittleEndian : ExplicitVRLittleEndian;
  TDICOMElement Declaration;
  Declaration.Group = 0x0008;
  Declaration.Element = 0x0005;
  Declaration.VR = {'C', 'S'};
  Declaration.Value.assign(Set.begin(), Set.end());
  Declaration.Length = static_cast<std::int32_t>(Declaration.Value.size());
  D.AddElement(std::move(Declaration));
  TDICOMElement Item;
  Item.Group = 0xFFFE;
  Item.Element = 0xE000;
  Item.Value.assign(Rest.begin(), Rest.end());
  Item.Length = static_cast<std::int32_t>(Item.Value.size());
  D.AddElement(std::move(Item));
  const TElementCharacterSets Sets(D);
  std::size_t End = 0;
  for (const TTextSpan& S : Sets.TextSpans(D.Elements, 1)) {
    Check(S.Offset >= End && S.Offset + S.Length <= Rest.size(), "spans in order, in the value");
    End = S.Offset + S.Length;
  }
  CheckUtf8(ElementLineToUtf8(D, D.Elements, Sets, 1));
  return 0;
}
