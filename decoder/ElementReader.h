// Element headers in every form, and what an element of undefined length holds: the one reader
// behind the top-level pass, the sequences and the walk over items of undefined length.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/ByteOrder.h"
#include "decoder/ByteSource.h"
#include "decoder/TransferSyntax.h"
#include "dictionary/DICOMDictionary.h"

// How headers are written: byte order and VR style.
struct TElementStyle {
  bool Little = true;
  bool Explicit = false;
};

// Undefined-length UN content is always read so, whatever the file's own style.
inline constexpr TElementStyle ImplicitLittleStyle{true, false};

inline constexpr TElementStyle StyleOf(const TTransferSyntax& Syntax) {
  return {Syntax.Little, Syntax.Explicit};
}

struct TElementHeader {
  std::uint16_t Group = 0, Element = 0;
  std::array<char, 2> VR{' ', ' '};  // two blanks: none stored and none in the dictionary
  std::int32_t Length = 0;           // -1: undefined length
  std::int32_t Size = 0;             // bytes the header took: 8 or 12
};

// Explicit VRs whose header has two reserved bytes and a 4-byte length.
inline bool HasLongLengthVR(const std::array<char, 2>& VR) {
  switch (VR[0]) {
    case 'O':
      return VR[1] == 'B' || VR[1] == 'D' || VR[1] == 'F' || VR[1] == 'L' || VR[1] == 'V' ||
             VR[1] == 'W';
    case 'S':
      return VR[1] == 'Q' || VR[1] == 'V';
    case 'U':
      return VR[1] == 'C' || VR[1] == 'N' || VR[1] == 'R' || VR[1] == 'T' || VR[1] == 'V';
    default:
      return false;
  }
}

// The rest of an element header whose first eight bytes are in B.
inline TElementHeader FinishElementHeader(TByteSource& S, TElementStyle Style,
                                          std::uint8_t (&B)[12]) {
  TElementHeader H;
  H.Group = Word(B, Style.Little);
  H.Element = Word(B + 2, Style.Little);
  H.Size = 8;
  if (!Style.Explicit) {
    H.VR = LookupVR(H.Group, H.Element);
    H.Length = DWord(B + 4, Style.Little);
  } else {
    H.VR = {static_cast<char>(B[4]), static_cast<char>(B[5])};
    if (HasLongLengthVR(H.VR)) {
      S.ReadBuffer(B + 8, 4);
      H.Length = DWord(B + 8, Style.Little);
      H.Size = 12;
    } else {
      H.Length = Word(B + 6, Style.Little);
    }
  }
  return H;
}

// The element form, whatever the group: tag, then VR and a 2- or 4-byte length (explicit VR)
// or a 4-byte length with the VR from the dictionary (implicit VR).
inline TElementHeader ReadElementHeader(TByteSource& S, TElementStyle Style) {
  std::uint8_t B[12];
  S.ReadBuffer(B, 8);
  return FinishElementHeader(S, Style, B);
}

// Items and delimiters (group FFFE) carry no VR, only a 4-byte length, in every style.
inline TElementHeader ItemHeaderOf(const std::uint8_t* B, TElementStyle Style) {
  TElementHeader H;
  H.Group = Word(B, Style.Little);
  H.Element = Word(B + 2, Style.Little);
  H.Length = DWord(B + 4, Style.Little);
  H.Size = 8;
  return H;
}

// The item form: what a sequence holds is read so, whatever its group.
inline TElementHeader ReadItemHeader(TByteSource& S, TElementStyle Style) {
  std::uint8_t B[8];
  S.ReadBuffer(B, 8);
  return ItemHeaderOf(B, Style);
}

// Inside an item: group FFFE in the item form, any other group in the element form.
inline TElementHeader ReadItemContentHeader(TByteSource& S, TElementStyle Style) {
  std::uint8_t B[12];
  S.ReadBuffer(B, 8);
  if (Word(B, Style.Little) == 0xFFFE) return ItemHeaderOf(B, Style);
  return FinishElementHeader(S, Style, B);
}

// What an element of undefined length (not an item or delimiter) holds.
enum class TUndefinedLength : std::uint8_t {
  Sequence,                // items in the current style
  ImplicitLittleSequence,  // items in implicit VR little-endian (explicit UN)
  PixelData,               // encapsulated pixel data
  ReadError,               // nothing this decoder can delimit
};

// By value: a header kept in registers by its reader stays there.
TUndefinedLength UndefinedLengthKind(TElementHeader Header, TElementStyle Style);
