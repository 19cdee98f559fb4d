// The data dictionary: the VR of a tag, for files that do not store it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct TDICOMDictionaryEntry {
  std::uint16_t Group;
  std::uint16_t Element;
  std::array<char, 2> VR;
  std::string_view Name;  // the attribute's name; nothing reads it
};

inline constexpr std::size_t DICOMDictionaryCount = 1221;
extern const std::array<TDICOMDictionaryEntry, DICOMDictionaryCount> DICOMDictionaryTable;

// The VR of the entry with this tag, or two blanks when the table has none.
std::array<char, 2> LookupVR(std::uint16_t Group, std::uint16_t Element);
