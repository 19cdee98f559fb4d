// The data dictionary table and LookupVR.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dictionary/DICOMDictionary.h"

namespace {

using TVR = std::array<char, 2>;
// Two blanks: what the lookups give for a tag not in the table.
constexpr TVR NoVR{' ', ' '};

std::string VRText(TVR VR) { return std::string(VR.begin(), VR.end()); }

// Formats a tag as "(GGGG,EEEE)" in upper-case hex: group 0x0010, element 0x0010 gives
// "(0010,0010)". Eleven characters plus the terminator fill the 12-byte buffer.
std::string TagText(std::uint16_t Group, std::uint16_t Element) {
  char Text[12];
  constexpr char Hex[] = "0123456789ABCDEF";
  Text[0] = '(';
  for (int I = 0; I < 4; ++I) {
    // Shifts of 12, 8, 4 and 0 pick each nibble from the highest down.
    Text[1 + I] = Hex[(Group >> (12 - 4 * I)) & 0xF];
    Text[6 + I] = Hex[(Element >> (12 - 4 * I)) & 0xF];
  }
  Text[5] = ',';
  Text[10] = ')';
  Text[11] = '\0';
  return Text;
}

// The lookup as the table defines it: the first entry in table order.
TVR LinearLookupVR(std::uint16_t Group, std::uint16_t Element) {
  // Scans in table order and returns on the first match, so an earlier entry for a tag wins over
  // any later one.
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable)
    if (Entry.Group == Group && Entry.Element == Element) return Entry.VR;
  return NoVR;
}

// The same first-match answer for every element of one group, from one walk.
std::vector<TVR> LinearLookupVRForGroup(std::uint16_t Group) {
  // Both vectors cover all 65536 element numbers. Seen keeps a later entry for the same element
  // from overwriting the first.
  std::vector<TVR> VRs(0x10000, NoVR);
  std::vector<bool> Seen(0x10000, false);
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable)
    if (Entry.Group == Group && !Seen[Entry.Element]) {
      Seen[Entry.Element] = true;
      VRs[Entry.Element] = Entry.VR;
    }
  return VRs;
}

// Groups 7FE0, FFFC, 5000 and 6000 follow group 4008, in that order.
int GroupRank(std::uint16_t Group) {
  switch (Group) {
    case 0x7FE0:
      return 1;
    case 0xFFFC:
      return 2;
    case 0x5000:
      return 3;
    case 0x6000:
      return 4;
    default:
      // Every other group ranks 0 and so sorts before the four trailing groups.
      return 0;
  }
}

std::set<std::uint16_t> TableGroups() {
  std::set<std::uint16_t> Groups;
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable) Groups.insert(Entry.Group);
  return Groups;
}

struct TTagName {
  std::uint16_t Group, Element;
  std::string_view Name;
};

// Names that keep the table's own spelling rather than the standard's, then a
// few that follow the rule (blanks removed, case and punctuation kept).
// A hex escape ends its literal so that the next letter is not read as a digit.
// clang-format off
const TTagName QuotedNames[] = {
    {0x0010, 0x0010, "Patient Name"},
    {0x0008, 0x0092, "ReferringPhysicians Address"},
    {0x0010, 0x0030, "Patient's BirthDate"},
    {0x0010, 0x0032, "Patient's BirthTime"},
    {0x0010, 0x0040, "Patient's Sex"},
    {0x0010, 0x0050, "Patient's InsurancePlanCodeSequence"},
    {0x0010, 0x1005, "Patient's BirthName"},
    {0x0010, 0x1010, "Patient's Age"},
    {0x0010, 0x1020, "Patient's Size"},
    {0x0010, 0x1030, "Patient's Weight"},
    {0x0010, 0x1040, "Patient's Address"},
    {0x0010, 0x1060, "Patient's Mother'sBirthName"},
    {0x0010, 0x21F0, "Patient'sReligiousPreference"},
    {0x0018, 0x101B, "HardcopyDeviceManfuacturer'sModelName"},
    {0x0038, 0x0400, "Patient'sInstitutionResidence"},
    {0x0040, 0x0006, "ScheduledPerformingPhysician'sName"},
    {0x0008, 0x0090, "ReferringPhysician\x92" "sName"},
    {0x0008, 0x0094, "ReferringPhysician\x92" "sTelephoneNumbers"},
    {0x0008, 0x1050, "PerformingPhysician\x92" "sName"},
    {0x0008, 0x1070, "Operators\x92" "Name"},
    {0x0008, 0x1090, "Manufacturer\x92" "sModelName"},
    {0x0010, 0x2154, "Patient\x92" "sTelephoneNumbers"},
    {0x0018, 0x1018, "SecondaryCaptureDeviceManufacturer\x92" "sModelName"},
    {0x0040, 0x2009, "OrderEnterer\x92" "sLocation"},
    {0x7FE0, 0x0010, "PixelDataOW"},
    {0x5000, 0x3000, "CurveDataOW"},
    {0x0028, 0x3006, "LUTDataUSor"},
    {0x0000, 0x0120, "MessageIDBein(GrespondedTo"},
    {0x0028, 0x0002, "SamplesperPixel"},
    {0x0028, 0x0008, "NumberofFrames"},
    {0x0008, 0x2229, "AnatomicStructure,SpaceorRegionSequence"},
    {0x0004, 0x1130, "File-setID"},
    {0x0018, 0x0010, "Contrast/BolusAgent"},
    {0x0020, 0x0032, "ImagePosition(Patient)"},
    {0x0028, 0x1055, "WindowCenter&WidthExplanation"},
    {0x0018, 0x0060, "KVP"},
    {0x0004, 0x1200, "OffsetoftheFirstDirectoryRecordoftheRootDirectoryEntity"},
};
// clang-format on

TEST(DICOMDictionary, Holds1221EntriesWithTheExpectedVRCounts) {
  // The counts sum to 1221, the same total the size check expects.
  const std::map<std::string, int> Expected = {
      {"DS", 228}, {"SQ", 156}, {"CS", 150}, {"IS", 138}, {"LO", 125}, {"US", 108},
      {"SH", 67},  {"UL", 54},  {"TM", 39},  {"DA", 34},  {"UI", 27},  {"ST", 24},
      {"PN", 20},  {"LT", 11},  {"AE", 9},   {"OW", 8},   {"FD", 7},   {"OB", 5},
      {"AT", 3},   {"SS", 3},   {"FL", 2},   {"SL", 2},   {"AS", 1}};
  std::map<std::string, int> Counts;
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable) ++Counts[VRText(Entry.VR)];
  EXPECT_EQ(DICOMDictionaryTable.size(), 1221u);
  EXPECT_EQ(Counts, Expected);
}

TEST(DICOMDictionary, IsOrderedByTagWithTrailingGroupsLast) {
  EXPECT_EQ(DICOMDictionaryTable.front().Group, 0x0000);
  EXPECT_EQ(DICOMDictionaryTable.front().Element, 0x0000);
  for (std::size_t I = 1; I < DICOMDictionaryTable.size(); ++I) {
    const TDICOMDictionaryEntry& A = DICOMDictionaryTable[I - 1];
    const TDICOMDictionaryEntry& B = DICOMDictionaryTable[I];
    // Strictly increasing (rank, group, element) rules out repeated tags. Group 5000 still comes
    // after FFFC, because its rank of 3 outweighs its smaller number.
    EXPECT_LT(std::make_tuple(GroupRank(A.Group), A.Group, A.Element),
              std::make_tuple(GroupRank(B.Group), B.Group, B.Element))
        << TagText(A.Group, A.Element) << " before " << TagText(B.Group, B.Element);
    // Groups of rank 0 end at 4008.
    if (GroupRank(A.Group) == 0) {
      EXPECT_LE(A.Group, 0x4008);
    }
  }
  // The four trailing groups hold 2 + 1 + 26 + 18 = 47 entries.
  const std::map<std::uint16_t, int> TrailingCounts = {
      {0x7FE0, 2}, {0xFFFC, 1}, {0x5000, 26}, {0x6000, 18}};
  for (const auto& [Group, Count] : TrailingCounts) {
    int Found = 0;
    for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable) Found += Entry.Group == Group;
    EXPECT_EQ(Found, Count) << TagText(Group, 0);
  }
}

TEST(DICOMDictionary, Has35EvenGroups) {
  const std::set<std::uint16_t> Groups = TableGroups();
  EXPECT_EQ(Groups.size(), 35u);
  for (std::uint16_t Group : Groups) EXPECT_EQ(Group % 2, 0) << TagText(Group, 0);
}

TEST(DICOMDictionary, ElementZeroIsTheGroupLength) {
  // The ten groups that have no element 0000.
  const std::set<std::uint16_t> WithoutLength = {0x2050, 0x2120, 0x2130, 0x3002, 0x3004,
                                                 0x3006, 0x300A, 0x300C, 0x300E, 0xFFFC};
  std::set<std::uint16_t> WithLength;
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable) {
    if (Entry.Element != 0x0000) continue;
    WithLength.insert(Entry.Group);
    EXPECT_EQ(VRText(Entry.VR), "UL") << TagText(Entry.Group, 0);
    EXPECT_EQ(Entry.Name, "GroupLength") << TagText(Entry.Group, 0);
  }
  // 25 groups with a length entry plus the 10 without it make the 35 groups.
  EXPECT_EQ(WithLength.size(), 25u);
  for (std::uint16_t Group : TableGroups())
    EXPECT_NE(WithLength.count(Group), WithoutLength.count(Group)) << TagText(Group, 0);
}

TEST(DICOMDictionary, LookupVRAnswersKnownTags) {
  struct TCase {
    std::uint16_t Group, Element;
    std::string_view VR;
  };
  // The cases include tags the table lacks, which must give blanks. Groups 6002 and 5010 give
  // blanks although 6000 and 5000 have entries, so lookups do not fold neighbouring groups onto
  // them.
  const TCase Cases[] = {
      {0x0010, 0x0010, "PN"}, {0x0028, 0x0010, "US"}, {0x0002, 0x0010, "UI"},
      {0x0008, 0x0000, "UL"}, {0x7FE0, 0x0010, "OB"}, {0x6000, 0x3000, "OW"},
      {0x5000, 0x3000, "OB"}, {0x0028, 0x3006, "SS"}, {0x0028, 0x0106, "US"},
      {0x0028, 0x0107, "US"}, {0x0028, 0x0108, "US"}, {0x0028, 0x0109, "US"},
      {0x0028, 0x0110, "US"}, {0x0028, 0x0111, "US"}, {0x0028, 0x0120, "US"},
      {0x0028, 0x1101, "US"}, {0x0028, 0x1102, "US"}, {0x0028, 0x1103, "US"},
      {0x0028, 0x3002, "US"}, {0x6002, 0x3000, "  "}, {0x5010, 0x3000, "  "},
      {0xFFFC, 0xFFFC, "OB"}, {0xFFFE, 0xE000, "  "}, {0xFFFE, 0xE00D, "  "},
      {0xFFFE, 0xE0DD, "  "}, {0x0009, 0x0010, "  "}, {0x4008, 0x0000, "UL"},
      {0x3002, 0x0000, "  "}, {0x0000, 0x0000, "UL"}, {0x0000, 0x0120, "US"},
      {0x0008, 0x1140, "SQ"}, {0xFFFF, 0xFFFF, "  "},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(VRText(LookupVR(Case.Group, Case.Element)), Case.VR)
        << TagText(Case.Group, Case.Element);
}

TEST(DICOMDictionary, LookupVRMatchesALinearScanOfTheTable) {
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable)
    EXPECT_EQ(LookupVR(Entry.Group, Entry.Element), LinearLookupVR(Entry.Group, Entry.Element))
        << TagText(Entry.Group, Entry.Element);

  std::set<std::uint16_t> Groups = TableGroups();
  // Adds groups absent from the table, some of them next to the trailing groups, so whole groups
  // of misses are compared too.
  Groups.insert(
      {0x0001, 0x0009, 0x0006, 0x3002, 0x5002, 0x501E, 0x6002, 0x601E, 0x7FE1, 0xFFFE, 0xFFFF});
  for (std::uint16_t Group : Groups) {
    const std::vector<TVR> Expected = LinearLookupVRForGroup(Group);
    int Mismatches = 0;
    for (std::uint32_t Element = 0; Element <= 0xFFFF; ++Element) {
      const std::uint16_t E = static_cast<std::uint16_t>(Element);
      // Every mismatch is counted, but only the first five in each group are reported.
      if (LookupVR(Group, E) != Expected[E] && ++Mismatches <= 5)
        ADD_FAILURE() << TagText(Group, E) << " gives '" << VRText(LookupVR(Group, E))
                      << "', the table '" << VRText(Expected[E]) << "'";
    }
    EXPECT_EQ(Mismatches, 0) << "group " << TagText(Group, 0);
  }
}

TEST(DICOMDictionary, GivesTheExpectedNames) {
  for (const TTagName& Case : QuotedNames) {
    int Found = 0;
    for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable)
      if (Entry.Group == Case.Group && Entry.Element == Case.Element) {
        ++Found;
        EXPECT_EQ(Entry.Name, Case.Name) << TagText(Case.Group, Case.Element);
      }
    // Each quoted tag must occur exactly once in the table.
    EXPECT_EQ(Found, 1) << TagText(Case.Group, Case.Element);
  }
}

TEST(DICOMDictionary, NamesAreCompactAndOfBoundedLength) {
  std::size_t Shortest = 255, Longest = 0;
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable) {
    const std::string Tag = TagText(Entry.Group, Entry.Element);
    Shortest = std::min(Shortest, Entry.Name.size());
    Longest = std::max(Longest, Entry.Name.size());
    EXPECT_GE(Entry.Name.size(), 3u) << Tag;
    EXPECT_LE(Entry.Name.size(), 55u) << Tag;
    // Names with no blank pass; a name with a blank must be one of the quoted names.
    if (Entry.Name.find(' ') == std::string_view::npos) continue;
    // Only the quoted names keep a blank.
    bool Quoted = false;
    for (const TTagName& Case : QuotedNames)
      Quoted |= Case.Group == Entry.Group && Case.Element == Entry.Element;
    EXPECT_TRUE(Quoted) << Tag << " " << Entry.Name;
  }
  // Both bounds are met exactly. The 55-character name is the one listed for (0004,1200), and
  // "KVP" has 3 characters.
  EXPECT_EQ(Shortest, 3u);
  EXPECT_EQ(Longest, 55u);
}

}  // namespace
