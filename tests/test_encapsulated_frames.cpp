// Where frames lie among fragments, without any codec: the offset tables, one frame per
// fragment, and the codestreams' own start and end markers.
#include <gtest/gtest.h>

#include "decoder/EncapsulatedFrames.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

TFrameMap Map(const std::vector<TBytes>& Fragments, std::int32_t Frames, TCodestreamMarkers Markers,
              const TBytes& Table = {}) {
  TEncapsulatedData Data;
  Data.OffsetTable = Table;
  for (const TBytes& F : Fragments) Data.Fragments.emplace_back(F);
  return MapFrames(Data, Frames, Markers);
}

std::vector<std::pair<std::size_t, std::size_t>> Runs(const TFrameMap& M) {
  std::vector<std::pair<std::size_t, std::size_t>> R;
  for (const TFrameFragments& F : M.Frames) R.emplace_back(F.First, F.Count);
  return R;
}

using TRuns = std::vector<std::pair<std::size_t, std::size_t>>;

}  // namespace

TEST(EncapsulatedFrames, MarkersSplitWhereACodestreamEndsAndTheNextStarts) {
  const TBytes Start{0xFF, 0xD8, 1}, Middle{0xFF, 0xD9, 0xFF, 0xD8}, End{2, 0xFF, 0xD9},
      PaddedEnd{2, 0xFF, 0xD9, 0}, J2KStart{0xFF, 0x4F, 0xFF, 0x51},
      JP2Start{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10};
  struct Case {
    const char* Name;
    std::vector<TBytes> Fragments;
    TCodestreamMarkers Markers;
    TRuns Frames;
  } Cases[] = {
      // The first frame over two fragments, its end marker followed by a pad byte.
      {"JPEG", {Start, PaddedEnd, Start, End}, TCodestreamMarkers::JPEG, {{0, 2}, {2, 2}}},
      // An end and a start marker inside one fragment do not split it.
      {"MarkersInside",
       {Start, Middle, End, Start, End},
       TCodestreamMarkers::JPEG,
       {{0, 3}, {3, 2}}},
      {"JPEG2000", {J2KStart, End, JP2Start, End}, TCodestreamMarkers::JPEG2000, {{0, 2}, {2, 2}}},
      {"JPEG2000IsNotJPEG", {J2KStart, End, Start, End}, TCodestreamMarkers::JPEG2000, {{0, 4}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TFrameMap M = Map(C.Fragments, 2, C.Markers);
    EXPECT_EQ(M.How, TFrameLookup::Markers);
    EXPECT_EQ(Runs(M), C.Frames);
  }
  // Without markers to go by, nothing places two frames in three fragments.
  EXPECT_EQ(Map({Start, End, Start}, 2, TCodestreamMarkers::None).How, TFrameLookup::None);
}

TEST(EncapsulatedFrames, TablesComeFirstAndFragmentCountsAfter) {
  const TBytes A(4, 1), B(6, 2);
  const TBytes Table{0, 0, 0, 0, 12, 0, 0, 0};  // fragments at 0 and 8 + 4
  struct Case {
    const char* Name;
    std::vector<TBytes> Fragments;
    std::int32_t Frames;
    TBytes Table;
    TFrameLookup How;
    TRuns Frames_;
  } Cases[] = {
      {"OffsetTable", {A, B, B}, 2, Table, TFrameLookup::OffsetTable, {{0, 1}, {1, 2}}},
      {"TableOffTheStarts",
       {A, B},
       2,
       {0, 0, 0, 0, 13, 0, 0, 0},
       TFrameLookup::OnePerFragment,
       {{0, 1}, {1, 1}}},
      {"TableOutOfOrder",
       {A, B},
       2,
       {12, 0, 0, 0, 0, 0, 0, 0},
       TFrameLookup::OnePerFragment,
       {{0, 1}, {1, 1}}},
      {"OneFrameOverAll", {A, B, B}, 1, {}, TFrameLookup::AllFragments, {{0, 3}}},
      {"NoFragments", {}, 1, {}, TFrameLookup::None, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TFrameMap M = Map(C.Fragments, C.Frames, TCodestreamMarkers::JPEG, C.Table);
    EXPECT_EQ(M.How, C.How);
    EXPECT_EQ(Runs(M), C.Frames_);
  }
}

TEST(EncapsulatedFrames, ExtendedTableCutsEachFrameToItsLength) {
  TEncapsulatedData Data;
  const TBytes A(5, 1), B(4, 2), Offsets{0, 0, 0, 0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0},
      Lengths{4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
      TooLong{4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  Data.Fragments = {A, B};
  Data.ExtendedOffsets = Offsets;
  Data.ExtendedLengths = Lengths;
  TFrameMap M = MapFrames(Data, 2, TCodestreamMarkers::None);
  EXPECT_EQ(M.How, TFrameLookup::ExtendedOffsetTable);
  ASSERT_EQ(M.Frames.size(), 2u);
  EXPECT_EQ(M.Frames[0].Length, 4);
  // A length past the frame's fragments: the table is passed over.
  Data.ExtendedLengths = TooLong;
  EXPECT_EQ(MapFrames(Data, 2, TCodestreamMarkers::None).How, TFrameLookup::OnePerFragment);
}
