#include "decoder/Palette.h"

#include <cmath>

#include "decoder/ByteOrder.h"

namespace {

// Expands segmented palette words into Out, at most Limit entries. Depth bounds indirect
// segments that point at other indirect segments, Budget the segments visited in all, so that
// segments that copy each other cannot make the work grow beyond a few passes over the data.
bool Expand(const std::vector<std::uint16_t>& W, std::size_t At, std::int64_t Segments,
            std::size_t Limit, std::vector<std::uint16_t>& Out, int Depth, std::int64_t& Budget) {
  if (Depth > 8) return false;
  for (std::int64_t S = 0; S != Segments && At + 1 < W.size() && Out.size() < Limit; ++S) {
    if (--Budget < 0) return false;
    const std::uint16_t Kind = W[At], Length = W[At + 1];
    At += 2;
    if (Kind == 0) {  // discrete: Length values
      if (Length > W.size() - At) return false;
      for (std::size_t I = 0; I < Length && Out.size() < Limit; ++I) Out.push_back(W[At + I]);
      At += Length;
    } else if (Kind == 1) {  // linear: from the last value to the next word, Length steps
      if (Out.empty() || At >= W.size()) return false;
      const double Y0 = Out.back(), Y1 = W[At++];
      for (std::size_t I = 1; I <= Length && Out.size() < Limit; ++I)
        Out.push_back(static_cast<std::uint16_t>(std::lround(Y0 + (Y1 - Y0) * double(I) / Length)));
    } else if (Kind == 2) {  // indirect: Length segments from a byte offset, low word first
      if (Out.empty() || At + 1 >= W.size()) return false;
      const std::uint32_t Offset = W[At] | std::uint32_t{W[At + 1]} << 16;
      At += 2;
      if (Offset / 2 >= W.size() || !Expand(W, Offset / 2, Length, Limit, Out, Depth + 1, Budget))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool BuildPaletteChannel(const TPaletteValues& V, bool Little, bool SignedFirst,
                         TPaletteChannel& Channel, std::string& Problem) {
  Channel = {};
  if (!V.Descriptor || V.Descriptor->size() < 6) {
    Problem = "its descriptor is missing";
    return false;
  }
  const std::uint8_t* D = V.Descriptor->data();
  const std::size_t Count = Word(D, Little) == 0 ? 65536 : Word(D, Little);
  const std::uint16_t First = Word(D + 2, Little);
  Channel.FirstMapped = SignedFirst ? std::int32_t{static_cast<std::int16_t>(First)} : First;
  const std::uint16_t Bits = Word(D + 4, Little);
  if (Bits != 8 && Bits != 16) {
    Problem = "its entries have " + std::to_string(Bits) + " bits";
    return false;
  }
  std::vector<std::uint16_t> Words;
  if (V.Data && !V.Data->empty()) {
    const std::vector<std::uint8_t>& T = *V.Data;
    if (Bits == 8 && T.size() < 2 * Count) {  // one byte an entry
      if (T.size() < Count) {
        Problem = "its data is shorter than its descriptor says";
        return false;
      }
      Channel.Entries.assign(T.begin(), T.begin() + static_cast<std::ptrdiff_t>(Count));
      return true;
    }
    if (T.size() < 2 * Count) {
      Problem = "its data is shorter than its descriptor says";
      return false;
    }
    Words.resize(Count);
    for (std::size_t I = 0; I < Count; ++I) Words[I] = Word(T.data() + 2 * I, Little);
  } else if (V.Segmented && V.Segmented->size() >= 2) {
    std::vector<std::uint16_t> Segments(V.Segmented->size() / 2);
    for (std::size_t I = 0; I < Segments.size(); ++I)
      Segments[I] = Word(V.Segmented->data() + 2 * I, Little);
    Words.reserve(Count);
    std::int64_t Budget = 4 * (std::int64_t{65536} + std::ssize(Segments));
    if (!Expand(Segments, 0, -1, Count, Words, 0, Budget) || Words.size() < Count) {
      Problem = "its segmented data is malformed";
      return false;
    }
  } else {
    Problem = "its data is missing";
    return false;
  }
  Channel.Entries.resize(Count);
  if (Bits == 16) {
    for (std::size_t I = 0; I < Count; ++I)
      Channel.Entries[I] = static_cast<std::uint8_t>(Words[I] >> 8);
    return true;
  }
  // 8-bit entries one per word: in the low bytes, unless a word has bits above its low byte,
  // which tells that the writer put the entries in the high bytes.
  bool High = false;
  for (std::uint16_t W : Words) High = High || W > 0xFF;
  for (std::size_t I = 0; I < Count; ++I)
    Channel.Entries[I] = static_cast<std::uint8_t>(High ? Words[I] >> 8 : Words[I] & 0xFF);
  return true;
}
