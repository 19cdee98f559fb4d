/*
 * Turns encapsulated pixel data into frame ranges over its fragments. The span-based MapFrames
 * records each fragment's size and a lambda that copies its edge bytes, then hands off to the
 * size-based MapFrames. That one tries the Basic Offset Table, the Extended Offset Table, one
 * frame per fragment, one frame over all fragments, then codestream markers, and keeps the first
 * way that succeeds. TFragmentStarts turns sizes into the offsets the tables point at, and
 * FromStarts checks every way's list of first fragments by the same rule.
 */
#include "decoder/EncapsulatedFrames.h"

#include <algorithm>

#include "decoder/ByteOrder.h"

namespace {

// Each half is cast to uint32_t before widening, so a high bit set in the low word cannot
// sign-extend into the upper 32 bits.
std::uint64_t QWord(const std::uint8_t* B) {
  return std::uint64_t{static_cast<std::uint32_t>(DWord(B, true))} |
         std::uint64_t{static_cast<std::uint32_t>(DWord(B + 4, true))} << 32;
}

// Offsets count from the first fragment's item header: each fragment takes 8 header bytes and its
// value. Returns the fragment starting at Offset, or Fragments.size() when none does.
class TFragmentStarts {
 public:
  explicit TFragmentStarts(const TFragmentSizes& Data) {
    std::uint64_t At = 0;
    for (const std::uint64_t Size : Data.Sizes) {
      FStarts.push_back(At);
      // Example: sizes 100 and 50 give starts 0 and 108.
      At += 8 + Size;
    }
  }
  std::size_t Find(std::uint64_t Offset) const {
    // Starts strictly increase, since each step adds at least 8, so lower_bound finds either the
    // exact start or none. An offset falling inside a fragment yields size().
    const auto I = std::lower_bound(FStarts.begin(), FStarts.end(), Offset);
    return I != FStarts.end() && *I == Offset ? static_cast<std::size_t>(I - FStarts.begin())
                                              : FStarts.size();
  }

 private:
  std::vector<std::uint64_t> FStarts;
};

// Frames begin at strictly increasing fragment starts, the first at the first fragment.
bool FromStarts(const std::vector<std::size_t>& Starts, std::size_t Fragments,
                std::vector<TFrameFragments>& Frames) {
  if (Starts.empty() || Starts[0] != 0) return false;
  for (std::size_t I = 0; I < Starts.size(); ++I) {
    const std::size_t End = I + 1 < Starts.size() ? Starts[I + 1] : Fragments;
    // End <= Starts[I] rejects repeated or falling starts: {0, 2, 2} fails at the second frame.
    if (Starts[I] >= Fragments || End <= Starts[I]) return false;
    Frames.push_back({Starts[I], End - Starts[I], -1});
  }
  return true;
}

bool ByOffsetTable(const TFragmentSizes& Data, const TFragmentStarts& Starts,
                   std::vector<TFrameFragments>& Frames) {
  const auto& T = Data.OffsetTable;
  // An empty or ragged table is not an error; it just lets the next way be tried.
  if (T.empty() || T.size() % 4 != 0) return false;
  std::vector<std::size_t> First;
  for (std::size_t I = 0; I < T.size(); I += 4) {
    // Basic table entries are always read little-endian, whatever the data set's byte order.
    const std::size_t F = Starts.Find(static_cast<std::uint32_t>(DWord(T.data() + I, true)));
    if (F == Data.Sizes.size()) return false;
    First.push_back(F);
  }
  return FromStarts(First, Data.Sizes.size(), Frames);
}

// The extended table gives each frame's offset and length; the frame may still cover several
// fragments, cut to its length.
bool ByExtendedTable(const TFragmentSizes& Data, const TFragmentStarts& Starts,
                     std::vector<TFrameFragments>& Frames) {
  const auto& O = Data.ExtendedOffsets;
  const auto& L = Data.ExtendedLengths;
  // Both tables hold 8 bytes per frame, so their byte sizes must match.
  if (O.empty() || O.size() % 8 != 0 || O.size() != L.size()) return false;
  std::vector<std::size_t> First;
  std::vector<std::uint64_t> Lengths;
  for (std::size_t I = 0; I < O.size(); I += 8) {
    const std::size_t F = Starts.Find(QWord(O.data() + I));
    if (F == Data.Sizes.size()) return false;
    First.push_back(F);
    Lengths.push_back(QWord(L.data() + I));
  }
  if (!FromStarts(First, Data.Sizes.size(), Frames)) return false;
  for (std::size_t I = 0; I < Frames.size(); ++I) {
    TFrameFragments& F = Frames[I];
    std::uint64_t Have = 0;
    // Example: a frame over fragments of 40 and 60 bytes may declare at most 100 bytes.
    for (std::size_t K = F.First; K < F.First + F.Count; ++K) Have += Data.Sizes[K];
    if (Lengths[I] > Have) return false;
    F.Length = static_cast<std::int64_t>(Lengths[I]);
  }
  return true;
}

// Head: a fragment's first min(8, size) bytes.
bool StartsCodestream(std::span<const std::uint8_t> Head, TCodestreamMarkers Markers) {
  // Data not opening with FF can still match, but only as a JP2 signature box under JPEG2000
  // markers.
  if (Head.size() < 2 || Head[0] != 0xFF) {
    // A JP2 file: its signature box, 12 bytes.
    static constexpr std::uint8_t JP2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
    return Markers == TCodestreamMarkers::JPEG2000 && Head.size() >= 8 &&
           std::equal(std::begin(JP2), std::end(JP2), Head.begin());
  }
  // The second byte picks the start marker: D8 for JPEG, 4F for JPEG 2000.
  return Head[1] == (Markers == TCodestreamMarkers::JPEG ? 0xD8 : 0x4F);
}

// The end marker, maybe followed by a few padding bytes (zeros, as encoders write them). Tail: a
// fragment's last min(6, size) bytes, all this looks at.
bool EndsCodestream(std::span<const std::uint8_t> Tail) {
  std::size_t End = Tail.size();
  // Up to four trailing zeros are dropped. For the tail FF D9 00 00, End falls from 4 to 2, and
  // then FF D9 matches.
  for (int Pad = 0; Pad < 4 && End > 0 && Tail[End - 1] == 0; ++Pad) --End;
  return End >= 2 && Tail[End - 2] == 0xFF && Tail[End - 1] == 0xD9;
}

bool ByMarkers(const TFragmentSizes& Data, TCodestreamMarkers Markers,
               std::vector<TFrameFragments>& Frames) {
  // The edge callback is required here, because markers are the only way that reads fragment
  // bytes.
  if (Markers == TCodestreamMarkers::None || Data.Sizes.empty() || !Data.Edges) return false;
  const auto Head = [](const TFragmentEdges& E) {
    return std::span<const std::uint8_t>(E.Head).first(std::min<std::uint64_t>(E.Size, 8));
  };
  const auto Tail = [](const TFragmentEdges& E) {
    return std::span<const std::uint8_t>(E.Tail).first(std::min<std::uint64_t>(E.Size, 6));
  };
  // Fragment 0 always opens a frame. A later fragment opens one only when its predecessor ends a
  // codestream and it starts one; otherwise it joins the current frame.
  std::vector<std::size_t> First{0};
  TFragmentEdges Before = Data.Edges(0);
  for (std::size_t I = 1; I < Data.Sizes.size(); ++I) {
    TFragmentEdges This = Data.Edges(I);
    if (EndsCodestream(Tail(Before)) && StartsCodestream(Head(This), Markers)) First.push_back(I);
    Before = This;
  }
  return FromStarts(First, Data.Sizes.size(), Frames);
}

}  // namespace

TFrameMap MapFrames(const TEncapsulatedData& Data, std::int32_t Frames,
                    TCodestreamMarkers Markers) {
  TFragmentSizes Sizes{Data.OffsetTable, Data.ExtendedOffsets, Data.ExtendedLengths, {}, {}};
  Sizes.Sizes.reserve(Data.Fragments.size());
  for (const auto& F : Data.Fragments) Sizes.Sizes.push_back(F.size());
  // The lambda refers to Data, so it is used only within the call below.
  Sizes.Edges = [&Data](std::size_t I) {
    const std::span<const std::uint8_t> F = Data.Fragments[I];
    TFragmentEdges E;
    E.Size = F.size();
    const std::size_t Head = std::min<std::size_t>(F.size(), E.Head.size());
    const std::size_t Tail = std::min<std::size_t>(F.size(), E.Tail.size());
    std::copy_n(F.begin(), Head, E.Head.begin());
    // The last Tail bytes of the fragment land at the start of E.Tail.
    std::copy_n(F.end() - static_cast<std::ptrdiff_t>(Tail), Tail, E.Tail.begin());
    return E;
  };
  return MapFrames(Sizes, Frames, Markers);
}

TFrameMap MapFrames(const TFragmentSizes& Data, std::int32_t Frames, TCodestreamMarkers Markers) {
  TFrameMap Map;
  // A declared count of zero or less is taken as one.
  const std::size_t Wanted = static_cast<std::size_t>(std::max(Frames, 1));
  const std::size_t Count = Data.Sizes.size();
  if (Count == 0) return Map;
  const TFragmentStarts Starts(Data);
  auto Try = [&](TFrameLookup How, auto&& Lookup) {
    std::vector<TFrameFragments> Found;
    if (!Lookup(Found)) return false;
    Map.How = How;
    Map.Frames = std::move(Found);
    return true;
  };
  // Try moves frames into Map only on success, so a rejected table leaves Map empty for the next
  // way.
  if (Try(TFrameLookup::OffsetTable, [&](auto& F) { return ByOffsetTable(Data, Starts, F); }) ||
      Try(TFrameLookup::ExtendedOffsetTable,
          [&](auto& F) { return ByExtendedTable(Data, Starts, F); }))
    return Map;
  if (Count == Wanted) {
    Map.How = TFrameLookup::OnePerFragment;
    for (std::size_t I = 0; I < Count; ++I) Map.Frames.push_back({I, 1, -1});
    return Map;
  }
  if (Wanted == 1) {
    Map.How = TFrameLookup::AllFragments;
    Map.Frames.push_back({0, Count, -1});
    return Map;
  }
  // If the markers fail too, Map is returned with How None and no frames.
  Try(TFrameLookup::Markers, [&](auto& F) { return ByMarkers(Data, Markers, F); });
  return Map;
}
