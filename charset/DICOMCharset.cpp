#include "charset/DICOMCharset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>

#include "decoder/DICOMDecoder.h"

namespace {

using TG0 = TCharacterSet::TG0;
using TG1 = TCharacterSet::TG1;
using TWhole = TCharacterSet::TWhole;

constexpr char32_t Replacement = 0xFFFD;
constexpr std::uint8_t Escape = 0x1B;

void AppendCodePoint(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// Windows-1252 at 0x80..0x9F; 0 marks the five bytes it leaves undefined.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

char32_t Windows1252(std::uint8_t B) {
  if (B < 0x80 || B >= 0xA0) return B;
  return Cp1252High[B - 0x80] ? Cp1252High[B - 0x80] : Replacement;
}

// --- ICU converters -----------------------------------------------------------------------

// One U+FFFD for each sequence a converter finds illegal, unassigned or irregular (ICU's own
// substitution writes U+001A for single bytes of some sets).
void WriteReplacement(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
                      UConverterCallbackReason Reason, UErrorCode* Error) {
  if (Reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  static const UChar Sub = 0xFFFD;
  *Error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(Args, &Sub, 1, 0, Error);
}

struct TConverterClose {
  void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverter = std::unique_ptr<UConverter, TConverterClose>;

TConverter OpenConverter(const char* Name) {
  UErrorCode Error = U_ZERO_ERROR;
  TConverter C(ucnv_open(Name, &Error));
  if (U_FAILURE(Error) || !C) return nullptr;
  ucnv_setToUCallBack(C.get(), WriteReplacement, nullptr, nullptr, nullptr, &Error);
  return C;
}

enum class TMultiByte : std::uint8_t { EUCJP, EUCKR, EUCCN, UTF8, GB18030, GBK, Count };

constexpr const char* MultiByteNames[] = {"EUC-JP", "EUC-KR", "GB2312", "UTF-8", "GB18030", "GBK"};

// Each thread's own converters, opened when first used: a converter keeps state while it
// converts, so none is shared between threads.
UConverter* Converter(TMultiByte Set) {
  thread_local std::array<TConverter, static_cast<std::size_t>(TMultiByte::Count)> Open;
  TConverter& C = Open[static_cast<std::size_t>(Set)];
  if (!C) C = OpenConverter(MultiByteNames[static_cast<std::size_t>(Set)]);
  return C.get();
}

// Bytes converted as a whole with C (the end of the bytes ends any sequence begun), in UTF-16.
std::u16string ToUtf16(UConverter* C, std::string_view Bytes) {
  std::u16string Out;
  if (!C) {  // ICU without this converter: each byte a bad sequence
    Out.assign(Bytes.size(), char16_t(Replacement));
    return Out;
  }
  ucnv_resetToUnicode(C);
  const char* Source = Bytes.data();
  const char* const End = Bytes.data() + Bytes.size();
  std::array<UChar, 256> Buffer;
  for (;;) {
    UChar* Target = Buffer.data();
    UErrorCode Error = U_ZERO_ERROR;
    ucnv_toUnicode(C, &Target, Buffer.data() + Buffer.size(), &Source, End, nullptr, true, &Error);
    Out.append(Buffer.data(), Target);
    if (Error == U_BUFFER_OVERFLOW_ERROR) continue;
    // Other failures cannot happen with the callback above; never loop on one.
    if (U_FAILURE(Error)) Out.append(static_cast<std::size_t>(End - Source), char16_t(Replacement));
    return Out;
  }
}

void AppendUtf16(std::string& Out, std::u16string_view Text) {
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t U = Text[I];
    if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF) {
      AppendCodePoint(Out, 0x10000 + ((char32_t(U) - 0xD800) << 10) + (Text[I + 1] - 0xDC00));
      ++I;
    } else if (U >= 0xD800 && U <= 0xDFFF) {
      AppendCodePoint(Out, Replacement);  // half a pair
    } else {
      AppendCodePoint(Out, U);
    }
  }
}

void AppendConverted(std::string& Out, UConverter* C, std::string_view Bytes) {
  AppendUtf16(Out, ToUtf16(C, Bytes));
}

// --- Single-byte sets -----------------------------------------------------------------------

// The characters of bytes 0x80..0xFF in each single-byte set, read once from ICU's tables.
// C1 controls (0x80..0x9F) are not text: U+FFFD, but in Latin-1, where writers put
// Windows-1252's characters there and the program has always shown them so.
using TUpperHalf = std::array<char32_t, 128>;

struct TSingleByteSets {
  std::array<TUpperHalf, static_cast<std::size_t>(TG1::Katakana) + 1> Upper{};

  TSingleByteSets() {
    static constexpr std::pair<TG1, const char*> Names[] = {
        {TG1::Latin1, "ISO-8859-1"},
        {TG1::Latin2, "ISO-8859-2"},
        {TG1::Latin3, "ISO-8859-3"},
        {TG1::Latin4, "ISO-8859-4"},
        {TG1::Cyrillic, "ISO-8859-5"},
        {TG1::Arabic, "ISO-8859-6"},
        {TG1::Greek, "ISO-8859-7"},
        {TG1::Hebrew, "ISO-8859-8"},
        {TG1::Latin5, "ISO-8859-9"},
        {TG1::Latin9, "ISO-8859-15"},
        {TG1::Thai, "ISO-8859-11"},
        // JIS X 0201's katakana half: Shift_JIS's single bytes 0xA1..0xDF.
        {TG1::Katakana, "Shift_JIS"},
    };
    for (TUpperHalf& Half : Upper) Half.fill(Replacement);
    for (const auto& [Set, Name] : Names) {
      TConverter C = OpenConverter(Name);
      TUpperHalf& Half = Upper[static_cast<std::size_t>(Set)];
      const int First = Set == TG1::Katakana ? 0xA1 : 0xA0;
      const int Last = Set == TG1::Katakana ? 0xDF : 0xFF;
      for (int B = First; B <= Last && C; ++B) {
        const char Byte = static_cast<char>(B);
        const std::u16string One = ToUtf16(C.get(), std::string_view(&Byte, 1));
        const char32_t Ch = One.size() == 1 ? One[0] : Replacement;
        Half[static_cast<std::size_t>(B - 0x80)] = Ch;
      }
    }
    for (int B = 0x80; B < 0xA0; ++B)
      Upper[static_cast<std::size_t>(TG1::Latin1)][static_cast<std::size_t>(B - 0x80)] =
          Windows1252(static_cast<std::uint8_t>(B));
  }
};

const TUpperHalf& UpperHalf(TG1 Set) {
  static const TSingleByteSets Sets;
  return Sets.Upper[static_cast<std::size_t>(Set)];
}

// --- Terms ----------------------------------------------------------------------------------

struct TTerm {
  const char* Key;  // upper case, without separators
  bool Extensions;  // an ISO 2022 term
  TG0 G0;
  TG1 G1;
  TWhole Whole = TWhole::None;
  bool Default = false;  // the default repertoire
};

constexpr TTerm Terms[] = {
    {"ISOIR6", false, TG0::ASCII, TG1::None, TWhole::None, true},
    {"ISO2022IR6", true, TG0::ASCII, TG1::None, TWhole::None, true},
    {"ISOIR100", false, TG0::ASCII, TG1::Latin1},
    {"ISO2022IR100", true, TG0::ASCII, TG1::Latin1},
    {"ISOIR101", false, TG0::ASCII, TG1::Latin2},
    {"ISO2022IR101", true, TG0::ASCII, TG1::Latin2},
    {"ISOIR109", false, TG0::ASCII, TG1::Latin3},
    {"ISO2022IR109", true, TG0::ASCII, TG1::Latin3},
    {"ISOIR110", false, TG0::ASCII, TG1::Latin4},
    {"ISO2022IR110", true, TG0::ASCII, TG1::Latin4},
    {"ISOIR144", false, TG0::ASCII, TG1::Cyrillic},
    {"ISO2022IR144", true, TG0::ASCII, TG1::Cyrillic},
    {"ISOIR127", false, TG0::ASCII, TG1::Arabic},
    {"ISO2022IR127", true, TG0::ASCII, TG1::Arabic},
    {"ISOIR126", false, TG0::ASCII, TG1::Greek},
    {"ISO2022IR126", true, TG0::ASCII, TG1::Greek},
    {"ISOIR138", false, TG0::ASCII, TG1::Hebrew},
    {"ISO2022IR138", true, TG0::ASCII, TG1::Hebrew},
    {"ISOIR148", false, TG0::ASCII, TG1::Latin5},
    {"ISO2022IR148", true, TG0::ASCII, TG1::Latin5},
    {"ISOIR203", false, TG0::ASCII, TG1::Latin9},
    {"ISO2022IR203", true, TG0::ASCII, TG1::Latin9},
    {"ISOIR13", false, TG0::Romaji, TG1::Katakana},
    {"ISO2022IR13", true, TG0::Romaji, TG1::Katakana},
    {"ISOIR166", false, TG0::ASCII, TG1::Thai},
    {"ISO2022IR166", true, TG0::ASCII, TG1::Thai},
    // The multi-byte sets exist only with code extensions, however spelt. As value 1, JIS X
    // 0208 and 0212 leave G0 to ASCII (they are reached by escape sequences); the Korean and
    // Chinese sets stand in G1 from the start.
    {"ISO2022IR87", true, TG0::ASCII, TG1::None},
    {"ISOIR87", true, TG0::ASCII, TG1::None},
    {"ISO2022IR159", true, TG0::ASCII, TG1::None},
    {"ISOIR159", true, TG0::ASCII, TG1::None},
    {"ISO2022IR149", true, TG0::ASCII, TG1::KSX1001},
    {"ISOIR149", true, TG0::ASCII, TG1::KSX1001},
    {"ISO2022IR58", true, TG0::ASCII, TG1::GB2312},
    {"ISOIR58", true, TG0::ASCII, TG1::GB2312},
    {"ISO202258", true, TG0::ASCII, TG1::GB2312},
    // Without code extensions, for the whole value.
    {"ISOIR192", false, TG0::ASCII, TG1::None, TWhole::UTF8},
    {"GB18030", false, TG0::ASCII, TG1::None, TWhole::GB18030},
    {"GBK", false, TG0::ASCII, TG1::None, TWhole::GBK},
    {"ISO2022GBK", false, TG0::ASCII, TG1::None, TWhole::GBK},
};

const TTerm* FindTerm(std::string_view Value) {
  std::string Key;
  for (char C : Value) {
    if (C == ' ' || C == '_' || C == '-') continue;
    Key += C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
  }
  for (const TTerm& T : Terms)
    if (Key == T.Key) return &T;
  return nullptr;
}

std::string_view Trimmed(std::string_view V) {
  while (!V.empty() && (V.front() == ' ' || V.front() == '\0')) V.remove_prefix(1);
  while (!V.empty() && (V.back() == ' ' || V.back() == '\0')) V.remove_suffix(1);
  return V;
}

// --- Code extensions ------------------------------------------------------------------------

// Applies the designation of an escape sequence (the bytes after ESC); false when it is not
// one of the sets read here.
bool Designate(std::string_view Sequence, TG0& G0, TG1& G1) {
  struct TDesignation {
    std::string_view Sequence;
    bool IsG0;
    TG0 G0;
    TG1 G1;
  };
  static constexpr TDesignation Designations[] = {
      {"(B", true, TG0::ASCII, TG1::None},
      {"(J", true, TG0::Romaji, TG1::None},
      {"$B", true, TG0::JISX0208, TG1::None},
      // JIS C 6226-1978, which JIS X 0208 took over; older Japanese writers designate it.
      {"$@", true, TG0::JISX0208, TG1::None},
      {"$(D", true, TG0::JISX0212, TG1::None},
      {")I", false, TG0::ASCII, TG1::Katakana},
      {"-A", false, TG0::ASCII, TG1::Latin1},
      {"-B", false, TG0::ASCII, TG1::Latin2},
      {"-C", false, TG0::ASCII, TG1::Latin3},
      {"-D", false, TG0::ASCII, TG1::Latin4},
      {"-L", false, TG0::ASCII, TG1::Cyrillic},
      {"-G", false, TG0::ASCII, TG1::Arabic},
      {"-F", false, TG0::ASCII, TG1::Greek},
      {"-H", false, TG0::ASCII, TG1::Hebrew},
      {"-M", false, TG0::ASCII, TG1::Latin5},
      {"-b", false, TG0::ASCII, TG1::Latin9},
      {"-T", false, TG0::ASCII, TG1::Thai},
      {"$)C", false, TG0::ASCII, TG1::KSX1001},
      {"$)A", false, TG0::ASCII, TG1::GB2312},
  };
  for (const TDesignation& D : Designations)
    if (D.Sequence == Sequence) {
      if (D.IsG0)
        G0 = D.G0;
      else
        G1 = D.G1;
      return true;
    }
  return false;
}

// A run of JIS X 0208 or 0212 characters in G0 (bytes 0x21..0x7E, two for each), through
// ICU's EUC-JP: 0208's pairs with both high bits set, 0212's the same after 0x8F.
void AppendJIS(std::string& Out, TG0 G0, std::string_view Run) {
  std::string EUC;
  EUC.reserve(Run.size() * 3 / 2 + 1);
  std::size_t I = 0;
  for (; I + 1 < Run.size(); I += 2) {
    if (G0 == TG0::JISX0212) EUC += static_cast<char>(0x8F);
    EUC += static_cast<char>(Run[I] | 0x80);
    EUC += static_cast<char>(Run[I + 1] | 0x80);
  }
  AppendConverted(Out, Converter(TMultiByte::EUCJP), EUC);
  if (I < Run.size()) AppendCodePoint(Out, Replacement);  // half a character
}

bool IsAscii(std::string_view V) {
  return std::all_of(V.begin(), V.end(), [](char C) {
    return static_cast<unsigned char>(C) < 0x80 && C != static_cast<char>(Escape);
  });
}

}  // namespace

TCharacterSet::TCharacterSet(std::string_view Declared) {
  std::vector<std::string_view> Values;
  for (;;) {
    const std::size_t Split = Declared.find('\\');
    Values.push_back(Trimmed(Declared.substr(0, Split)));
    if (Split == std::string_view::npos) break;
    Declared.remove_prefix(Split + 1);
  }
  std::vector<const TTerm*> Found;
  for (std::size_t I = 0; I < Values.size(); ++I) {
    if (Values[I].empty()) {
      if (I == 0) Found.push_back(&Terms[0]);  // value 1 empty: the default repertoire
      continue;
    }
    const TTerm* T = FindTerm(Values[I]);
    if (!T) {
      FKnown = false;
      return;
    }
    Found.push_back(T);
  }
  const TTerm& First = *Found.front();
  FDefault = std::all_of(Found.begin(), Found.end(), [](const TTerm* T) { return T->Default; });
  if (First.Whole != TWhole::None) {  // allows no code extensions: further values are ignored
    FWhole = First.Whole;
    FDefault = false;
    return;
  }
  FExtensions = Values.size() > 1 || std::any_of(Found.begin(), Found.end(),
                                                 [](const TTerm* T) { return T->Extensions; });
  FG0 = First.G0;
  FG1 = First.G1;
}

std::string TCharacterSet::ToUtf8(std::string_view Value, std::array<char, 2> VR) const {
  std::string Out;
  Out.reserve(Value.size() + Value.size() / 2);
  AppendUtf8(Out, Value, VR);
  return Out;
}

void TCharacterSet::AppendUtf8(std::string& Out, std::string_view V, std::array<char, 2> VR) const {
  if (!Converts()) return AppendWindows1252(Out, V);
  if (IsAscii(V)) return static_cast<void>(Out.append(V));
  if (FWhole != TWhole::None) {
    const TMultiByte Set = FWhole == TWhole::UTF8      ? TMultiByte::UTF8
                           : FWhole == TWhole::GB18030 ? TMultiByte::GB18030
                                                       : TMultiByte::GBK;
    return AppendConverted(Out, Converter(Set), V);
  }
  const auto Byte = [&V](std::size_t I) { return static_cast<std::uint8_t>(V[I]); };
  if (!FExtensions) {
    const TUpperHalf& Upper = UpperHalf(FG1);
    for (std::size_t I = 0; I < V.size(); ++I)
      AppendCodePoint(Out, Byte(I) < 0x80 ? Byte(I) : Upper[Byte(I) - 0x80]);
    return;
  }
  const bool PersonName = VR == std::array<char, 2>{'P', 'N'};
  TG0 G0 = FG0;
  TG1 G1 = FG1;
  const std::size_t N = V.size();
  std::size_t I = 0;
  while (I < N) {
    const std::uint8_t B = Byte(I);
    if (B == Escape) {
      // ESC, intermediate bytes 0x20..0x2F, a final byte 0x30..0x7E.
      std::size_t J = I + 1;
      while (J < N && Byte(J) >= 0x20 && Byte(J) <= 0x2F) ++J;
      if (J < N && Byte(J) >= 0x30 && Byte(J) <= 0x7E) {
        if (!Designate(V.substr(I + 1, J - I), G0, G1)) AppendCodePoint(Out, Replacement);
        I = J + 1;
      } else {  // cut short by the end of the value or by a byte that cannot be in it
        AppendCodePoint(Out, Replacement);
        I = J;
      }
      continue;
    }
    if (B < 0x20 || B == 0x7F) {
      Out += static_cast<char>(B);
      if (B == '\r' || B == '\n' || B == '\f' || B == '\t') {
        G0 = FG0;
        G1 = FG1;
      }
      ++I;
      continue;
    }
    if (B < 0x80) {
      if ((G0 == TG0::JISX0208 || G0 == TG0::JISX0212) && B != ' ') {
        // Two bytes a character: a "^" or "\" here is half of one, no delimiter.
        std::size_t J = I;
        while (J < N && Byte(J) > 0x20 && Byte(J) < 0x7F) ++J;
        AppendJIS(Out, G0, V.substr(I, J - I));
        I = J;
        continue;
      }
      // JIS X 0201's romaji half differs from ASCII at 0x5C (yen) and 0x7E (overline) only, and
      // 0x5C is the value separator in every set: both read as ASCII, as other toolkits do.
      if (B == '\\' || (PersonName && (B == '^' || B == '='))) {
        G0 = FG0;
        G1 = FG1;
      }
      Out += static_cast<char>(B);
      ++I;
      continue;
    }
    if (G1 == TG1::KSX1001 || G1 == TG1::GB2312) {
      if (B < 0xA1 || B == 0xFF) {
        AppendCodePoint(Out, Replacement);
        ++I;
        continue;
      }
      std::size_t J = I;
      while (J < N && Byte(J) >= 0xA1 && Byte(J) != 0xFF) ++J;
      AppendConverted(Out, Converter(G1 == TG1::KSX1001 ? TMultiByte::EUCKR : TMultiByte::EUCCN),
                      V.substr(I, J - I));
      I = J;
      continue;
    }
    AppendCodePoint(Out, G1 == TG1::None ? Replacement : UpperHalf(G1)[B - 0x80]);
    ++I;
  }
}

void AppendWindows1252(std::string& Out, std::string_view Bytes) {
  for (char C : Bytes) AppendCodePoint(Out, Windows1252(static_cast<std::uint8_t>(C)));
}

std::string Windows1252ToUtf8(std::string_view Bytes) {
  std::string Out;
  Out.reserve(Bytes.size() + Bytes.size() / 4);
  AppendWindows1252(Out, Bytes);
  return Out;
}

std::string LineToUtf8(std::string_view Line, std::size_t ValueStart,
                       std::span<const TTextSpan> Spans) {
  std::string Out;
  Out.reserve(Line.size() + Line.size() / 2);
  std::size_t Done = 0;
  for (const TTextSpan& S : Spans) {
    if (ValueStart > Line.size() || S.Offset > Line.size() - ValueStart) break;
    const std::size_t Begin = ValueStart + S.Offset;
    if (Begin < Done) continue;  // spans come in order and never overlap
    const std::size_t Length = std::min(S.Length, Line.size() - Begin);
    AppendWindows1252(Out, Line.substr(Done, Begin - Done));
    TCharacterSet(S.CharacterSet).AppendUtf8(Out, Line.substr(Begin, Length), S.VR);
    Done = Begin + Length;
  }
  AppendWindows1252(Out, Line.substr(Done));
  return Out;
}

std::string ElementLineToUtf8(const TDICOMDecoder& Decoder,
                              const std::vector<TDICOMElement>& Elements,
                              const TElementCharacterSets& Sets, int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Elements.size()) return {};
  const TDICOMElement& E = Elements[static_cast<std::size_t>(Index)];
  const std::string Line = Decoder.ElementToText(E);
  const std::vector<TTextSpan> Spans = Sets.TextSpans(Elements, Index);
  return LineToUtf8(Line, Line.size() - ShownValueSize(E), Spans);
}

std::string DICOMTextToUtf8(std::string_view Value, std::string_view SpecificCharacterSet,
                            std::array<char, 2> VR) {
  return TCharacterSet(SpecificCharacterSet).ToUtf8(Value, VR);
}
