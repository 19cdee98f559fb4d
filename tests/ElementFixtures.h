// Element records built in a test, for decoders filled through AddElement rather than a file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "decoder/DICOMDecoder.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Text(const std::string& S) { return {S.begin(), S.end()}; }

// Two-byte numbers in the given order.
inline Bytes Words(std::initializer_list<int> Values, bool Little = true) {
  Bytes B;
  for (int V : Values) {
    const auto Lo = static_cast<std::uint8_t>(V & 0xFF), Hi = static_cast<std::uint8_t>(V >> 8);
    B.push_back(Little ? Lo : Hi);
    B.push_back(Little ? Hi : Lo);
  }
  return B;
}

// Four-byte numbers, little-endian.
inline Bytes Dwords(std::initializer_list<std::uint32_t> Values) {
  Bytes B;
  for (std::uint32_t V : Values)
    for (int K = 0; K < 4; ++K) B.push_back(static_cast<std::uint8_t>(V >> (8 * K)));
  return B;
}

inline TDICOMElement Element(std::uint16_t Group, std::uint16_t Number, Bytes Value,
                             const char* VR = "US") {
  TDICOMElement E;
  E.Group = Group;
  E.Element = Number;
  E.VR = {VR[0], VR[1]};
  E.Length = static_cast<std::int32_t>(Value.size());
  E.Value = std::move(Value);
  return E;
}

}  // namespace fixtures
