// The parts of a JPEG codestream that every JPEG decoder here shares: the frame header and the
// markers that decide its colour, a walk over the marker segments with their tables, and the
// entropy-coded bit reader with its Huffman decoding. Internal to the codecs library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "codecs/CodecSupport.h"

namespace jpeg {

using codec::Fail;
using codec::TFrameId;

struct TComponent {
  std::uint8_t Id = 0;
  std::uint8_t H = 1, V = 1;  // sampling factors, 1..4
  std::uint8_t Tq = 0;        // quantisation table, 0..3
};

// What the markers before the first scan say about the frame.
struct THeader {
  std::uint8_t Process = 0;  // low nibble of the SOF marker: 0 baseline, 1 extended, 3 lossless
  std::int32_t Precision = 0;
  std::int32_t Width = 0, Height = 0;
  std::vector<TComponent> Components;
  std::uint8_t HMax = 1, VMax = 1;
  bool JFIF = false;
  bool Adobe = false;
  std::uint8_t AdobeTransform = 0;
};

// Reads the markers from SOI up to the first SOS. Throws EPixelDataError for a stream that does
// not start with SOI, a segment longer than the stream, or no usable frame header.
THeader ReadHeader(std::span<const std::uint8_t> Data, TFrameId Frame);

// A Huffman table, checked when it is defined: the code lengths must fit their counts.
struct THuffman {
  bool Defined = false;
  // Fast path: the next 9 bits give (length << 8) | symbol, or 0 for a longer code.
  std::array<std::uint16_t, 512> Fast{};
  std::array<std::int32_t, 18> MaxCode{};  // per length, -1 when none
  std::array<std::int32_t, 17> ValPtr{};
  std::array<std::int32_t, 17> MinCode{};
  std::array<std::uint8_t, 256> Values{};
  // AC tables: the next 9 bits, where they hold a whole code and its value bits (a run and a
  // value of -128..127), give value << 8 | run << 4 | bits used; 0 otherwise.
  std::array<std::int16_t, 512> FastAC{};
};

// One scan's header.
struct TScan {
  struct TEntry {
    std::int32_t Component = 0;  // index into THeader::Components
    std::uint8_t Td = 0, Ta = 0;
  };
  std::vector<TEntry> Entries;
  std::uint8_t Ss = 0, Se = 0, Ah = 0, Al = 0;
};

// Walks the marker segments, keeping the tables they define, and stops at each scan.
class TMarkerWalk {
 public:
  TMarkerWalk(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame);
  // Moves to the next SOS at or after Pos, reading tables on the way. False at EOI or the end of
  // the data (a stream cut short is found by the scans it lacks).
  bool NextScan(std::size_t& Pos, TScan& Scan);

  std::array<THuffman, 4> DC, AC;
  std::array<std::array<std::uint16_t, 64>, 4> Quant{};  // natural order
  std::array<bool, 4> QuantDefined{};
  std::uint32_t RestartInterval = 0;

 private:
  void ReadHuffman(std::span<const std::uint8_t> Segment);
  void ReadQuant(std::span<const std::uint8_t> Segment);
  std::span<const std::uint8_t> FData;
  const THeader& FHeader;
  TFrameId FFrame;
};

// Reads entropy-coded bits from Pos, undoing byte stuffing; stops at any marker and then feeds
// zero bits, counting them, so that a scan that reads past its data is found (Overrun) without
// reading outside the stream.
class TBitReader {
 public:
  TBitReader(std::span<const std::uint8_t> Data, std::size_t Pos) : FData(Data), FPos(Pos) {}

  std::size_t Position() const { return FPos; }
  // True when the scan has used bits that are not in the stream.
  bool Overrun() const { return FFake > FCount; }

  void Fill() {
    // Whole bytes at once while eight lie ahead with no 0xFF among them (no stuffing, no
    // marker): the same bits the loop below would add one byte at a time.
    if (!FAtMarker && FCount <= 56 && FPos + 8 <= FData.size()) {
      std::uint64_t Word = 0;
      for (int I = 0; I < 8; ++I) Word = Word << 8 | FData[FPos + static_cast<std::size_t>(I)];
      if (((~Word - 0x0101010101010101u) & Word & 0x8080808080808080u) == 0) {
        const int Take = (64 - FCount) / 8;
        FBits |= (Word & (~std::uint64_t{0} << (64 - 8 * Take))) >> FCount;
        FPos += static_cast<std::size_t>(Take);
        FCount += 8 * Take;
        return;
      }
    }
    while (FCount <= 56) {
      std::uint64_t Byte = 0;
      if (!FAtMarker && FPos < FData.size()) {
        Byte = FData[FPos];
        if (Byte == 0xFF) {
          if (FPos + 1 < FData.size() && FData[FPos + 1] == 0) {
            FPos += 2;
          } else {
            FAtMarker = true;
            Byte = 0;
            FFake += 8;
          }
        } else {
          ++FPos;
        }
      } else {
        FFake += 8;
      }
      FBits |= Byte << (56 - FCount);
      FCount += 8;
    }
  }

  // The next 9 bits, without using them; then Skip(N) uses N <= 9 of them.
  std::uint32_t Peek9() {
    if (FCount < 16) Fill();
    return static_cast<std::uint32_t>(FBits >> 55);
  }
  void Skip(int N) {
    FBits <<= N;
    FCount -= N;
  }

  // Up to 16 bits.
  std::uint32_t Bits(int N) {
    if (N == 0) return 0;
    if (FCount < N) Fill();
    const auto Value = static_cast<std::uint32_t>(FBits >> (64 - N));
    FBits <<= N;
    FCount -= N;
    return Value;
  }

  // The signed value of an N-bit difference (N <= 16).
  std::int32_t Receive(int N) {
    if (N == 0) return 0;
    const auto V = static_cast<std::int32_t>(Bits(N));
    return V < (1 << (N - 1)) ? V - (1 << N) + 1 : V;
  }

  // The next Huffman symbol; -1 for a code the table does not hold.
  std::int32_t Decode(const THuffman& T) {
    if (FCount < 16) Fill();
    const std::uint16_t F = T.Fast[FBits >> 55];
    if (F != 0) {
      const int Length = F >> 8;
      FBits <<= Length;
      FCount -= Length;
      return F & 0xFF;
    }
    const auto Peek = static_cast<std::uint32_t>(FBits >> 48);
    for (int L = 10; L <= 16; ++L) {
      const auto Code = static_cast<std::int32_t>(Peek >> (16 - L));
      if (Code <= T.MaxCode[L]) {
        FBits <<= L;
        FCount -= L;
        return T.Values[static_cast<std::size_t>(T.ValPtr[L] + Code - T.MinCode[L]) & 0xFF];
      }
    }
    return -1;
  }

  // At the end of a restart interval: the next marker must be RSTn with the expected n. Bytes
  // before it that the interval did not use are skipped.
  bool Restart(int Expected);

 private:
  std::span<const std::uint8_t> FData;
  std::size_t FPos;
  std::uint64_t FBits = 0;
  int FCount = 0;
  std::int64_t FFake = 0;
  bool FAtMarker = false;
};

// A scan's restart intervals: counts its MCUs and, when an interval is used up, reads the next
// restart marker (RST0..RST7 in turn) before the next MCU.
class TRestarts {
 public:
  TRestarts(std::uint32_t Interval, TFrameId Frame)
      : FInterval(Interval), FLeft(Interval), FFrame(Frame) {}
  // Before each MCU: true when a restart marker was just read, so predictions start over.
  bool Next(TBitReader& Bits) {
    if (FInterval == 0) return false;
    bool Restarted = false;
    if (FLeft == 0) {
      if (Bits.Overrun()) Fail(FFrame, "the codestream is cut short");
      if (!Bits.Restart(FNext)) Fail(FFrame, "a restart marker is missing");
      FNext = (FNext + 1) & 7;
      FLeft = FInterval;
      Restarted = true;
    }
    --FLeft;
    return Restarted;
  }

 private:
  std::uint32_t FInterval, FLeft;
  int FNext = 0;
  TFrameId FFrame;
};

// Position of the first marker (0xFF followed by neither 0x00 nor 0xFF) at or after Pos, or the
// size of the data.
std::size_t FindMarker(std::span<const std::uint8_t> Data, std::size_t Pos);

// Decoded samples, interleaved, each at most 16 bits.
struct TSamples {
  std::int32_t Width = 0, Height = 0, Components = 0;
  std::vector<std::uint16_t> Values;
  // What the user should be told of a frame that is drawn all the same (its data ended early).
  std::string Notice;
};

// Our own decoders, for what libjpeg-turbo 2.1 in Debian 12 cannot decode. The header has been
// checked against the layout and limits; Samples is sized before they are called.
void DecodeLossless(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                    TSamples& Samples);
void DecodeExtended12(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                      TSamples& Samples);
// The same for a frame of one component, each row of Header.Width samples handed to Row(Y,
// Samples) as soon as it is decoded, top to bottom, instead of into Samples.Values (left
// empty); rows the data did not reach come as zeros. Samples.Notice is set as above.
void DecodeExtended12Rows(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                          TSamples& Samples,
                          const std::function<void(std::int32_t, const std::uint16_t*)>& Row);

// 8-bit sequential DCT through libjpeg-turbo, into Out: Width x Height x components bytes,
// interleaved. YCbCr: the three components are YCbCr and are converted to RGB. Data that end
// early are drawn as far as they go, with Notice set to tell the user.
void DecodeLibJPEG(std::span<const std::uint8_t> Data, const THeader& Header, bool YCbCr,
                   TFrameId Frame, std::int64_t MaxMemory, std::uint8_t* Out, std::string& Notice);

}  // namespace jpeg
