// Transfer syntaxes this decoder knows, and its file kinds.
#pragma once

#include <cstdint>
#include <string_view>

// Little-endian, VR taken from the dictionary.
inline constexpr std::string_view ImplicitVRLittleEndian = "1.2.840.10008.1.2";
// Pseudo transfer syntax for ACR-NEMA style files: big-endian, VR taken from the dictionary.
inline constexpr std::string_view ACRNEMAMarker = "ONLY FOR ACR-NEMA10";
// Little-endian, VR stored in the file.
inline constexpr std::string_view ExplicitVRLittleEndian = "1.2.840.10008.1.2.1";
// Big-endian, VR stored in the file.
inline constexpr std::string_view ExplicitVRBigEndian = "1.2.840.10008.1.2.2";

enum TDICOMFileKind : std::uint8_t { dkPart10 = 0, dkRaw = 1, dkACRNEMA = 2, dkNotDICOM = 3 };
