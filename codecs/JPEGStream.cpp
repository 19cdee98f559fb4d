/*
 * Parses the marker structure of a JPEG codestream, failing the frame on anything malformed.
 * ReadHeader walks segments from SOI up to the first SOS, taking the frame header and the JFIF and
 * Adobe markers. TMarkerWalk::NextScan then goes on from a given position, keeping each Huffman,
 * quantisation and restart-interval segment, and stops after every scan header so the caller can
 * decode the entropy data that follows. Both walks share ReadSegment, which finds the next marker
 * with FindMarker and bounds its segment against the data; TBitReader::Restart uses FindMarker to
 * step to the next RSTn.
 */
#include "codecs/JPEGStream.h"

#include <algorithm>

namespace jpeg {

namespace {

std::uint16_t Word(std::span<const std::uint8_t> D, std::size_t Pos) {
  return static_cast<std::uint16_t>(codec::BE16(D, Pos));
}

// SOF0 to SOF15, without DHT (0xC4), JPG (0xC8) and DAC (0xCC), which share that range.
bool IsFrameMarker(std::uint8_t M) {
  return M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
}

// TEM, RST0 to RST7, SOI and EOI stand alone, with no length field after them.
bool HasNoLength(std::uint8_t M) { return M == 0x01 || (M >= 0xD0 && M <= 0xD9); }

// The marker at Pos (0xFF, fill bytes 0xFF, code): its code and the position after it; the
// segment after a marker with a length is checked to lie inside the data.
struct TSegment {
  std::uint8_t Marker = 0;
  std::span<const std::uint8_t> Body;  // without the length field
  std::size_t Next = 0;
};

// False only when no marker remains after Pos; bytes before the marker (entropy data, padding) are
// passed over.
bool ReadSegment(std::span<const std::uint8_t> D, std::size_t Pos, TFrameId Frame, TSegment& S) {
  Pos = FindMarker(D, Pos);
  if (Pos + 1 >= D.size()) return false;
  S.Marker = D[Pos + 1];
  Pos += 2;
  if (HasNoLength(S.Marker)) {
    S.Body = {};
    S.Next = Pos;
    return true;
  }
  if (Pos + 2 > D.size()) Fail(Frame, "the codestream ends inside a marker segment");
  const std::size_t Length = Word(D, Pos);
  // The length counts its own two bytes, so 2 means an empty body; Pos + 2 <= size is known here,
  // so the subtraction cannot wrap.
  if (Length < 2 || Length > D.size() - Pos)
    Fail(Frame, "a marker segment is longer than the codestream");
  S.Body = D.subspan(Pos + 2, Length - 2);
  S.Next = Pos + Length;
  return true;
}

void ReadFrameHeader(std::span<const std::uint8_t> B, std::uint8_t Marker, TFrameId Frame,
                     THeader& H) {
  if (B.size() < 6) Fail(Frame, "the frame header is too short");
  // For example SOF3 (0xC3) gives Process 3, the lossless process.
  H.Process = Marker & 0x0F;
  H.Precision = B[0];
  H.Height = Word(B, 1);
  H.Width = Word(B, 3);
  // A height of 0 would be given later by a DNL marker, which DICOM's encoders do not write.
  if (H.Width == 0 || H.Height == 0) Fail(Frame, "the frame header gives a size of zero");
  const std::size_t Count = B[5];
  if (Count < 1 || Count > 4) Fail(Frame, "the frame has " + std::to_string(Count) + " components");
  // Six fixed bytes (precision, height, width, count), then three per component: id, H and V
  // nibbles, table.
  if (B.size() < 6 + 3 * Count) Fail(Frame, "the frame header is too short");
  for (std::size_t I = 0; I < Count; ++I) {
    TComponent C;
    C.Id = B[6 + 3 * I];
    C.H = B[7 + 3 * I] >> 4;
    C.V = B[7 + 3 * I] & 0x0F;
    C.Tq = B[8 + 3 * I];
    if (C.H < 1 || C.H > 4 || C.V < 1 || C.V > 4 || C.Tq > 3)
      Fail(Frame, "the frame header has a bad component");
    H.HMax = std::max(H.HMax, C.H);
    H.VMax = std::max(H.VMax, C.V);
    H.Components.push_back(C);
  }
}

}  // namespace

std::size_t FindMarker(std::span<const std::uint8_t> Data, std::size_t Pos) {
  for (; Pos + 1 < Data.size(); ++Pos)
    if (Data[Pos] == 0xFF && Data[Pos + 1] != 0 && Data[Pos + 1] != 0xFF) return Pos;
  return Data.size();
}

THeader ReadHeader(std::span<const std::uint8_t> Data, TFrameId Frame) {
  if (Data.size() < 2 || Data[0] != 0xFF || Data[1] != 0xD8)
    Fail(Frame, "the data is not a JPEG codestream (no start-of-image marker)");
  THeader H;
  bool HaveFrame = false;
  TSegment S;
  for (std::size_t Pos = 2; ReadSegment(Data, Pos, Frame, S); Pos = S.Next) {
    const auto B = S.Body;
    if (IsFrameMarker(S.Marker)) {
      if (HaveFrame) Fail(Frame, "the codestream has two frame headers");
      ReadFrameHeader(B, S.Marker, Frame, H);
      HaveFrame = true;
    } else if (S.Marker == 0xE0 && B.size() >= 5 && std::equal(B.begin(), B.begin() + 5, "JFIF")) {
      H.JFIF = true;
    } else if (S.Marker == 0xEE && B.size() >= 12 &&
               std::equal(B.begin(), B.begin() + 5, "Adobe")) {
      H.Adobe = true;
      H.AdobeTransform = B[11];
    } else if (S.Marker == 0xDA) {
      if (!HaveFrame) Fail(Frame, "a scan comes before the frame header");
      // SOS is not consumed; the scan is found again by TMarkerWalk from position 2.
      return H;
    } else if (S.Marker == 0xD9) {
      break;
    }
  }
  Fail(Frame, "the codestream ends before its first scan");
}

TMarkerWalk::TMarkerWalk(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame)
    : FData(Data), FHeader(Header), FFrame(Frame) {}

bool TMarkerWalk::NextScan(std::size_t& Pos, TScan& Scan) {
  TSegment S;
  // Pos advances with each segment, so on a false return it rests where the walk stopped.
  for (; ReadSegment(FData, Pos, FFrame, S); Pos = S.Next) {
    const auto B = S.Body;
    switch (S.Marker) {
      case 0xC4:
        ReadHuffman(B);
        break;
      case 0xDB:
        ReadQuant(B);
        break;
      case 0xDD:
        if (B.size() < 2) Fail(FFrame, "the restart interval segment is too short");
        RestartInterval = Word(B, 0);
        break;
      case 0xD9:
        return false;
      case 0xDA: {
        if (B.empty()) Fail(FFrame, "the scan header is too short");
        const std::size_t Count = B[0];
        // One count byte, two bytes per component (selector, Td and Ta nibbles), then Ss, Se and
        // one Ah and Al byte: 4 + 2 x count.
        if (Count < 1 || Count > 4 || B.size() < 4 + 2 * Count)
          Fail(FFrame, "the scan header is malformed");
        Scan.Entries.clear();
        for (std::size_t I = 0; I < Count; ++I) {
          TScan::TEntry E;
          E.Component = -1;
          // If two frame components share an id, the later one is taken.
          for (std::size_t C = 0; C < FHeader.Components.size(); ++C)
            if (FHeader.Components[C].Id == B[1 + 2 * I])
              E.Component = static_cast<std::int32_t>(C);
          E.Td = B[2 + 2 * I] >> 4;
          E.Ta = B[2 + 2 * I] & 0x0F;
          if (E.Component < 0 || E.Td > 3 || E.Ta > 3)
            Fail(FFrame, "the scan header names a component or table that does not exist");
          for (const auto& Other : Scan.Entries)
            if (Other.Component == E.Component) Fail(FFrame, "the scan names a component twice");
          Scan.Entries.push_back(E);
        }
        Scan.Ss = B[1 + 2 * Count];
        Scan.Se = B[2 + 2 * Count];
        Scan.Ah = B[3 + 2 * Count] >> 4;
        Scan.Al = B[3 + 2 * Count] & 0x0F;
        // Pos now points at the first byte of the scan's entropy-coded data.
        Pos = S.Next;
        return true;
      }
      default:
        break;  // other segments and stray restart markers carry nothing we need
    }
  }
  return false;
}

void TMarkerWalk::ReadHuffman(std::span<const std::uint8_t> B) {
  std::size_t Pos = 0;
  // One DHT segment may hold several tables, one after another.
  while (Pos < B.size()) {
    if (B.size() - Pos < 17) Fail(FFrame, "a Huffman table is cut short");
    const int Class = B[Pos] >> 4, Id = B[Pos] & 0x0F;
    if (Class > 1 || Id > 3) Fail(FFrame, "a Huffman table has a bad class or number");
    std::array<int, 17> Counts{};
    std::size_t Total = 0;
    for (int L = 1; L <= 16; ++L) Total += Counts[L] = B[Pos + L];
    Pos += 17;
    // Values holds 256 symbols, which bounds Total.
    if (Total > 256 || Total > B.size() - Pos) Fail(FFrame, "a Huffman table is cut short");
    THuffman T;
    T.Defined = true;
    std::copy_n(B.begin() + static_cast<std::ptrdiff_t>(Pos), Total, T.Values.begin());
    Pos += Total;
    // Canonical codes: each length continues from the last code of the one before, doubled; a
    // length whose codes do not fit its bits makes an invalid table.
    std::int32_t Code = 0, K = 0;
    for (int L = 1; L <= 16; ++L) {
      T.ValPtr[L] = K;
      T.MinCode[L] = Code;
      if (Code + Counts[L] > (1 << L))
        Fail(FFrame, "a Huffman table has more codes than its lengths allow");
      for (int I = 0; I < Counts[L]; ++I, ++Code, ++K) {
        // A code of L <= 9 bits fills every 9-bit entry that begins with it, 2^(9 - L) of them
        // (code 01 of length 2 fills 128..255); L is at least 1, so no filled entry is 0.
        if (L <= 9) {
          const int Shift = 9 - L;
          for (int F = 0; F < (1 << Shift); ++F)
            T.Fast[static_cast<std::size_t>((Code << Shift) | F)] =
                static_cast<std::uint16_t>(L << 8 | T.Values[static_cast<std::size_t>(K)]);
        }
      }
      T.MaxCode[L] = Counts[L] ? Code - 1 : -1;
      Code <<= 1;
    }
    if (Class == 1) {
      // Each 9-bit prefix starting with a short code whose value bits follow within the 9.
      for (std::size_t P = 0; P < 512; ++P) {
        const std::uint16_t F = T.Fast[P];
        if (F == 0) continue;
        const int Length = F >> 8, RS = F & 0xFF, Run = RS >> 4, Size = RS & 15;
        // Size 0 (end of block or a run of 16 zeros) and values spilling past the 9 bits stay on
        // the slow path.
        if (Size == 0 || Length + Size > 9) continue;
        const int V = static_cast<int>(P >> (9 - Length - Size)) & ((1 << Size) - 1);
        // The same sign rule as TBitReader::Receive: with Size 2, V = 1 gives -2 and V = 2 gives
        // 2.
        const int Value = V < (1 << (Size - 1)) ? V - (1 << Size) + 1 : V;
        if (Value < -128 || Value > 127) continue;
        // Length + Size <= 9 fits the low four bits and Run the next four; a value in -128..127
        // keeps the product within 16 bits.
        T.FastAC[P] = static_cast<std::int16_t>(Value * 256 + Run * 16 + Length + Size);
      }
    }
    (Class == 0 ? DC : AC)[static_cast<std::size_t>(Id)] = T;
  }
}

void TMarkerWalk::ReadQuant(std::span<const std::uint8_t> B) {
  static constexpr std::array<std::uint8_t, 64> ZigZag = {
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
      41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
      30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  std::size_t Pos = 0;
  while (Pos < B.size()) {
    // The high nibble chooses 8-bit (0) or 16-bit (1) entries.
    const int Wide = B[Pos] >> 4, Id = B[Pos] & 0x0F;
    ++Pos;
    if (Wide > 1 || Id > 3) Fail(FFrame, "a quantisation table has a bad precision or number");
    if (B.size() - Pos < (Wide ? 128u : 64u)) Fail(FFrame, "a quantisation table is cut short");
    auto& Q = Quant[static_cast<std::size_t>(Id)];
    for (std::size_t I = 0; I < 64; ++I, Pos += 1 + Wide)
      Q[ZigZag[I]] = Wide ? Word(B, Pos) : B[Pos];
    // A later table with the same number replaces the earlier one.
    QuantDefined[static_cast<std::size_t>(Id)] = true;
  }
}

bool TBitReader::Restart(int Expected) {
  // When the bit reader has stopped at a marker, FPos still points at it, so the search finds that
  // marker at once.
  const std::size_t At = FindMarker(FData, FPos);
  if (At + 1 >= FData.size() || FData[At + 1] != 0xD0 + Expected) return false;
  FPos = At + 2;
  // The buffered bits and fake-bit count start over, so Overrun judges the new interval alone.
  FBits = 0;
  FCount = 0;
  FFake = 0;
  FAtMarker = false;
  return true;
}

}  // namespace jpeg
