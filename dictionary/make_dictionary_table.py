#!/usr/bin/python3
"""Writes DICOMDictionary.cpp, the data dictionary table and LookupVR.

Run from anywhere with Debian's Python (it needs pydicom 2.3.1 for the names):
    /usr/bin/python3 dictionary/make_dictionary_table.py

The tags and VRs below are the table's content. The names come from the DICOM
standard's data dictionary as pydicom ships it, blanks removed and case kept;
the names in NAME_OVERRIDES keep the table's own spelling. The output is
committed; nothing runs this at build time.
"""

import collections
import os
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from pydicom._dicom_dict import DicomDictionary, RepeatersDictionary  # noqa: E402

# One line per group: group (entry count): VR elements...; VR elements...
GROUPS = """\
0000 (24): AE 0600 1030; AT 0901 1005; LO 0902; UI 0002 0003 1000 1001; UL 0000; US 0100 0110 0120 0700 0800 0900 0903 1002 1008 1020 1021 1022 1023 1031
0002 (10): AE 0016; OB 0001 0102; SH 0013; UI 0002 0003 0010 0012 0100; UL 0000
0004 (19): CS 1130 1141 1142 1430 1500; SQ 1220; UI 1432 1510 1511 1512; UL 0000 1200 1202 1400 1420 1504 1600; US 1212 1410
0008 (87): AE 0054; CS 0005 0008 0052 0060 0061 0064; DA 0012 0020 0021 0022 0023 0024 0025; DS 2130; IS 1160 2122 2124 2128 2129 212A 2142 2143 2144; LO 0070 0080 0104 1030 103E 1040 1080 1090 2132; PN 0090 1048 1050 1060 1070; SH 0050 0094 0100 0102 1010 2120; SQ 0082 1032 1084 1100 1110 1111 1115 1120 1125 1130 1140 1145 1198 1199 2112 2218 2220 2228 2229 2230 2240 2242 2244 2246; ST 0081 0092 2111; TM 0013 0030 0031 0032 0033 0034 0035; UI 0014 0016 0018 0058 1150 1155 1195; UL 0000; US 1197
0010 (32): AS 1010; CS 0040 21A0; DA 0030 21D0; DS 1020 1030; LO 0020 0021 1000 1040 1080 1081 1090 2000 2110 2150 2152 21F0; LT 21B0 4000; PN 0010 1001 1005 1060; SH 2154 2160 2180; SQ 0050; TM 0032; UL 0000; US 21C0
0018 (248): CS 0015 0020 0021 0022 0023 0025 0037 0038 0039 0071 0073 1048 1080 1134 1140 1147 1155 115A 1166 1181 1301 1312 1315 1402 1403 1450 1500 1600 1700 5100 5101 6031; DA 1012 1200; DS 0028 0050 0060 0072 0080 0081 0082 0083 0084 0087 0088 0090 0093 0094 0095 1041 1044 1046 1047 1049 1050 1060 1063 1065 1066 1071 1074 1075 1076 1077 1100 1110 1111 1114 1120 1121 1130 1131 1135 1136 1137 1138 1141 1142 1143 1144 1145 1154 115E 1162 1164 1183 1184 1190 1300 1314 1316 1318 1460 1470 1480 1510 1511 1520 1521 1530 1531 5012 5022 5024 5026 5027 5028 5029 5210 5212 6000; FD 6028 602A 602C 602E 6034 6036 6054; FL 605A; IS 0040 0070 0074 0075 0086 0089 0091 1045 1062 1081 1082 1083 1084 1086 1088 1090 1094 1149 1150 1151 1152 1153 1170 1182 1242 1243 1302 1405 1602 1604 1606 1608 1610 1612 1620 1702 1704 1706 1708 1710 1712 1720 5050; LO 0010 0031 0034 1000 1004 1010 1011 1016 1017 1018 1019 101A 101B 1020 1023 1030 1040 1061 1064 1070 1085 1161 1261 1400 1401 5010 5020 5021; SH 0024 0085 1022 1160 1180 1210 1250 1251 1260 5000; SL 6020 6022; SQ 0012 0014 0026 0029 002A 0036 6011; TM 0027 0035 1014 1042 1043 1072 1073 1201; UL 0000 6016 6018 601A 601C 601E 6030 6032 6038 603A 603C 603E 6040 6042 6046 6048 604A 6050 6052 6056 6058; US 1244 1310 1404 6012 6014 6024 6026 6044 604C 604E
0020 (31): CS 0020 0060; DS 0032 0037 0110 1041; IS 0011 0012 0013 0022 0024 0026 0100 0105 1000 1002 1004 1070 1200 1202 1204 1206 1208 1209; LO 1040; LT 4000; SH 0010; UI 000D 000E 0052; UL 0000
0028 (65): AT 0009; CS 0004 0051 1040 1090 2110 6101; DS 0030 0031 0032 1050 1051 1052 1053; FL 6114; IS 0008 0034; LO 1054 1055 3003 3004 6022; OW 1201 1202 1203 1221 1222 1223; SQ 3000 3010 5000 6100; SS 3006 6120; ST 6190; UI 1199; UL 0000; US 0002 0006 0010 0011 0012 0014 0100 0101 0102 0103 0106 0107 0108 0109 0110 0111 0120 1101 1102 1103 3002 6010 6020 6030 6040 6102 6110 6112
0032 (26): AE 1021; CS 000A 000C 1055; DA 0032 0034 1000 1010 1040 1050; LO 0012 1020 1030 1033 1060 1070; LT 4000; PN 1032; SQ 1064; TM 0033 0035 1001 1011 1041 1051; UL 0000
0038 (22): CS 0008; DA 001A 001C 0020 0030; LO 0010 0011 0016 001E 0040 0050 0300 0400 0500; LT 4000; SQ 0004 0044; TM 001B 001D 0021 0032; UL 0000
0040 (68): AE 0001 0241; CS 0020 0252 0253; DA 0002 0004 0244 0250 2004; DS 0294 0306; LO 0007 0012 0254 0255 1002 1004 1005 1008 2001 3001; LT 0400 1400 2400; PN 0006 1010 2008; SH 0009 0010 0011 0242 0243 1001 1003 1006 1007 1009 2006 2007 2009 2010; SQ 0008 0100 0220 0260 0270 0275 0293 0295 0296 0320 0321 0324 0330 0340; ST 0280 0310; TM 0003 0005 0245 0251 2005; UL 0000; US 0300 0301 0302 0303
0050 (9): CS 0004 0017; DS 0014 0016 0018 0019; LO 0020; SQ 0010; UL 0000
0054 (78): CS 0202 1000 1001 1002 1004 1100 1102 1220 1400 1401; DS 0014 0015 0073 0200 1200 1203 1210 1300 1320 1321 1322 1323 1324; IS 0017 0036 0038 0210 1201 1202 1310 1311; LO 1101 1103 1104 1105; SH 0018 0400; SQ 0012 0013 0016 0022 0032 0052 0062 0063 0072 0220 0222 0300 0302 0304 0306 0410 0412 0414; UL 0000; US 0010 0011 0020 0021 0030 0031 0033 0050 0051 0053 0060 0061 0070 0071 0080 0081 0090 0100 0101 0211 0308 1330
0088 (8): LO 0904 0910 0912; SH 0130; SQ 0200; ST 0906; UI 0140; UL 0000
2000 (15): CS 0020 0030 0040 0062 0063 0065 0067 0069 006A; IS 0010 0060; LO 0050; SQ 0500 0510; UL 0000
2010 (18): CS 0030 0040 0050 0060 0080 0100 0110 0140; SQ 0500 0510 0520; ST 0010 0150; UL 0000; US 0120 0130 015E 0160
2020 (8): CS 0020; DS 0030; SQ 0110 0111 0130 0140; UL 0000; US 0010
2030 (3): LO 0020; UL 0000; US 0010
2040 (8): CS 0060 0070 0080 0090 0100; SQ 0010; UL 0000; US 0011
2050 (3): CS 0020; SQ 0010 0500
2100 (11): AE 0070 0140; CS 0020 0030; DA 0040; IS 0170; SH 0010 0160; SQ 0500; TM 0050; UL 0000
2110 (5): CS 0010 0020; LO 0030; SH 0099; UL 0000
2120 (3): CS 000A; SQ 0032 0046
2130 (9): SQ 0010 0015 0030 0040 0050 0060 0080 00A0 00C0
3002 (17): CS 000A 000C; DS 000E 0010 0011 0012 0022 0024 0026 0028 0032; IS 0029; LO 0003; SH 0002 0020; SQ 0030; ST 0004
3004 (22): CS 0001 0002 0004 000A 0054 0062; DS 0008 000C 000E 0012 0040 0042 0052 0058 0070 0072 0074; IS 0056; LO 0006; SQ 0010 0050 0060
3006 (44): CS 0033 0036 0042 00A4 00B2 00C4; DA 0008; DS 002C 0044 0045 0050 00B4 00C6; IS 0022 002A 0046 0082 0084; LO 0004 0026 0038 00C8; PN 00A6; SH 0002 0085; SQ 0010 0012 0014 0016 0020 0030 0039 0040 0080 0086 00A0 00B0 00C0; ST 0006 0028 0088; TM 0009; UI 0024 00C2
300A (224): CS 000A 000C 0014 0020 0055 00B3 00B8 00C4 00C6 00CE 00D3 00F8 00FA 0109 0118 011F 0121 0123 0126 0192 01A2 01B0 01B6 0200 0202 0214 0232 0264 0288 0292; DA 0006 022C; DS 0018 001A 0021 0022 0023 0025 0026 0027 0028 002A 002B 002C 002D 0044 0046 004A 004C 004E 0051 0052 0053 0082 0084 0086 00A2 00A4 00B4 00BA 00BE 00D6 00D8 00DA 00E2 00E6 00E9 00EA 00EB 00EC 00F2 00F6 0100 0102 0106 010C 010E 0114 0115 011C 011E 0120 0122 0124 0125 0128 0129 012A 012C 012E 0130 0134 01BC 01D2 01D4 01D6 0218 021A 0222 0224 0228 022A 0250 026A 026C 0284 0286 028C 0296 029C 029E 02A0 02A4 02B8 02BA 02C8 02D2 02D4 02D6; IS 0012 0042 0071 0078 0079 007A 0080 00A0 00BC 00C0 00C8 00D0 00D2 00D5 00E0 00E4 00E7 00E8 00ED 00F0 00FC 0104 0110 0112 0182 0212 0234 0240 0262 0282 028A 0290 02A2 02B2; LO 0003 0009 000B 0016 00C2 00CC 00FE 010A 0184 0216 0226 0236 0238 0244 0266 0294 0298 02B4; LT 007B; SH 0002 0043 00B2 00D4 00E1 00E5 00F5 0108 0194 0198 01A4 01A8 01B8 0242 0263 0291 02B3; SQ 0010 0040 0048 0070 00B0 00B6 00CA 00D1 00E3 00F4 0107 0111 0116 011A 0180 0190 01A0 01B4 0206 0210 0230 0260 0280 02B0 02D0; ST 0004 000E 00C3 0196 01A6 01B2 01BA 01D0; TM 0007 022E
300C (25): DS 0008 0009; IS 0006 0007 000C 000E 0022 0051 006A 00A0 00C0 00D0 00E0 00F0; SQ 0002 0004 000A 0020 0040 0042 0050 0055 0060 0080 00B0
300E (4): CS 0002; DA 0004; PN 0008; TM 0005
4008 (28): CS 0210 0212; DA 0100 0108 0112; LO 0042 0103 011A 0202; LT 0115; PN 0102 010A 010C 0114 0119; SH 0040 0200; SQ 0050 0111 0117 0118; ST 010B 0300 4000; TM 0101 0109 0113; UL 0000
5000 (26): CS 0020; LO 0022 2500; LT 200E; OB 3000; OW 200C; SH 0030 0040 0106; SQ 2600; UL 0000 2006 2008 200A; US 0005 0010 0103 0104 0105 0110 0112 0114 2000 2002 2004 2610
6000 (18): CS 0040; DS 1302 1303; IS 0015 1301; LO 0022 0045 1500; OW 3000; SS 0050; UL 0000; US 0010 0011 0012 0051 0052 0100 0102
7FE0 (2): OB 0010; UL 0000
FFFC (1): OB FFFC
"""

ENTRY_COUNT = 1221
GROUP_COUNT = 35

VR_COUNTS = {
    "DS": 228, "SQ": 156, "CS": 150, "IS": 138, "LO": 125, "US": 108, "SH": 67,
    "UL": 54, "TM": 39, "DA": 34, "UI": 27, "ST": 24, "PN": 20, "LT": 11,
    "AE": 9, "OW": 8, "FD": 7, "OB": 5, "AT": 3, "SS": 3, "FL": 2, "SL": 2,
    "AS": 1,
}

# Groups whose element 0000 (the group length) has no entry.
GROUPS_WITHOUT_LENGTH = {
    0x2050, 0x2120, 0x2130, 0x3002, 0x3004, 0x3006, 0x300A, 0x300C, 0x300E, 0xFFFC,
}

# Attributes that the DICOM standard allows more than one VR; the table holds one.
FIXED_VRS = {
    (0x7FE0, 0x0010): "OB", (0x5000, 0x3000): "OB", (0x0028, 0x3006): "SS",
    (0x0028, 0x0106): "US", (0x0028, 0x0107): "US", (0x0028, 0x0108): "US",
    (0x0028, 0x0109): "US", (0x0028, 0x0110): "US", (0x0028, 0x0111): "US",
    (0x0028, 0x0120): "US", (0x0028, 0x1101): "US", (0x0028, 0x1102): "US",
    (0x0028, 0x1103): "US", (0x0028, 0x3002): "US",
}

# Groups placed after group 4008, in this order.
TRAILING_GROUPS = [0x7FE0, 0xFFFC, 0x5000, 0x6000]

GROUP_LENGTH_NAME = b"GroupLength"

# Names the table spells its own way; 0x92 is the Windows-1252 right single
# quotation mark.
NAME_OVERRIDES = {
    (0x0010, 0x0010): b"Patient Name",
    (0x0008, 0x0092): b"ReferringPhysicians Address",
    (0x0010, 0x0030): b"Patient's BirthDate",
    (0x0010, 0x0032): b"Patient's BirthTime",
    (0x0010, 0x0040): b"Patient's Sex",
    (0x0010, 0x0050): b"Patient's InsurancePlanCodeSequence",
    (0x0010, 0x1005): b"Patient's BirthName",
    (0x0010, 0x1010): b"Patient's Age",
    (0x0010, 0x1020): b"Patient's Size",
    (0x0010, 0x1030): b"Patient's Weight",
    (0x0010, 0x1040): b"Patient's Address",
    (0x0010, 0x1060): b"Patient's Mother'sBirthName",
    (0x0010, 0x21F0): b"Patient'sReligiousPreference",
    (0x0018, 0x101B): b"HardcopyDeviceManfuacturer'sModelName",
    (0x0038, 0x0400): b"Patient'sInstitutionResidence",
    (0x0040, 0x0006): b"ScheduledPerformingPhysician'sName",
    (0x0008, 0x0090): b"ReferringPhysician\x92sName",
    (0x0008, 0x0094): b"ReferringPhysician\x92sTelephoneNumbers",
    (0x0008, 0x1050): b"PerformingPhysician\x92sName",
    (0x0008, 0x1070): b"Operators\x92Name",
    (0x0008, 0x1090): b"Manufacturer\x92sModelName",
    (0x0010, 0x2154): b"Patient\x92sTelephoneNumbers",
    (0x0018, 0x1018): b"SecondaryCaptureDeviceManufacturer\x92sModelName",
    (0x0040, 0x2009): b"OrderEnterer\x92sLocation",
    (0x7FE0, 0x0010): b"PixelDataOW",
    (0x5000, 0x3000): b"CurveDataOW",
    (0x0028, 0x3006): b"LUTDataUSor",
    (0x0000, 0x0120): b"MessageIDBein(GrespondedTo",
    # The point a beam's or an applicator setup's dose is given at, in this table's own words.
    (0x300A, 0x0082): b"BeamDosePoint",
    (0x300A, 0x00A2): b"BrachyApplicationSetupDosePoint",
}

# Tags the standard's dictionary does not have under these numbers. The three
# print queue entries of group 2120 carry their element numbers written in
# decimal (10, 50, 70); they are named after (2120,0010), (2120,0050) and
# (2120,0070), whose VRs they share.
NAMES_NOT_IN_PYDICOM = {
    (0x2120, 0x000A): b"QueueStatus",
    (0x2120, 0x0032): b"PrintJobDescriptionSequence",
    (0x2120, 0x0046): b"ReferencedPrintJobSequence",
}

MIN_NAME_LENGTH = 3
MAX_NAME_LENGTH = 55


def parse_groups(text):
    """Returns {group: [(element, vr), ...]} in ascending element order."""
    groups = {}
    for line in text.splitlines():
        head, body = line.split(": ", 1)
        group_text, count_text = head.split(" ")
        group = int(group_text, 16)
        count = int(count_text.strip("()"))
        assert group not in groups, f"group {group:04X} listed twice"
        entries = []
        codes = []
        for part in body.split("; "):
            vr, *elements = part.split(" ")
            assert len(vr) == 2 and vr.isalpha() and vr.isupper(), vr
            assert elements, f"{group:04X} {vr} lists no element"
            values = [int(e, 16) for e in elements]
            assert values == sorted(values), f"{group:04X} {vr} not ascending"
            codes.append(vr)
            entries += [(element, vr) for element in values]
        assert codes == sorted(codes), f"{group:04X} VRs not in alphabetical order"
        assert len(entries) == count, f"{group:04X} has {len(entries)}, expected {count}"
        entries.sort()
        elements = [e for e, _ in entries]
        assert len(set(elements)) == len(elements), f"{group:04X} repeats an element"
        groups[group] = entries
    return groups


def table_order(groups):
    leading = sorted(g for g in groups if g not in TRAILING_GROUPS)
    assert leading[-1] == 0x4008, f"last leading group is {leading[-1]:04X}"
    assert all(g in groups for g in TRAILING_GROUPS)
    return [(g, e, vr) for g in leading + TRAILING_GROUPS for e, vr in groups[g]]


def check_table(groups, table):
    assert len(table) == ENTRY_COUNT, len(table)
    assert len(groups) == GROUP_COUNT, len(groups)
    assert all(g % 2 == 0 for g in groups), "private group in the table"
    assert len({(g, e) for g, e, _ in table}) == ENTRY_COUNT, "duplicate tag"
    counts = collections.Counter(vr for _, _, vr in table)
    assert dict(counts) == VR_COUNTS, counts
    for g, e, vr in table:
        if e == 0:
            assert vr == "UL", f"({g:04X},0000) is {vr}"
    with_length = {g for g, e, _ in table if e == 0}
    assert with_length == set(groups) - GROUPS_WITHOUT_LENGTH
    vrs = {(g, e): vr for g, e, vr in table}
    for tag, vr in FIXED_VRS.items():
        assert vrs[tag] == vr, f"{tag} is {vrs[tag]}"
    repeating = {g for g in groups if 0x5000 <= g <= 0x60FF}
    assert repeating == {0x5000, 0x6000}, repeating


def standard_name(group, element):
    entry = DicomDictionary.get(group << 16 | element)
    if entry is None:
        key = f"{group:04X}{element:04X}"
        entry = RepeatersDictionary.get(key[:2] + "xx" + key[4:])
    if entry is None:
        return None
    return entry[2].replace(" ", "").encode("ascii")


def attach_names(table):
    named = []
    for g, e, vr in table:
        tag = (g, e)
        if tag in NAME_OVERRIDES:
            name = NAME_OVERRIDES[tag]
        elif e == 0:
            name = GROUP_LENGTH_NAME
        elif tag in NAMES_NOT_IN_PYDICOM:
            name = NAMES_NOT_IN_PYDICOM[tag]
        else:
            name = standard_name(g, e)
            assert name is not None, f"({g:04X},{e:04X}) has no name"
            assert b"'" not in name, f"({g:04X},{e:04X}) {name} needs a spelling"
        assert MIN_NAME_LENGTH <= len(name) <= MAX_NAME_LENGTH, name
        named.append((g, e, vr, name))
    table_tags = {(g, e) for g, e, _ in table}
    assert set(NAME_OVERRIDES) <= table_tags
    assert set(NAMES_NOT_IN_PYDICOM) <= table_tags
    assert all(standard_name(*tag) is None for tag in NAMES_NOT_IN_PYDICOM)
    return named


def cpp_string(name):
    """A C++ string literal of these bytes; a hex escape ends its literal so
    that a following letter cannot be read as part of it."""
    pieces = ['"']
    for i, byte in enumerate(name):
        if 0x20 <= byte < 0x7F and byte not in b'"\\':
            pieces.append(chr(byte))
        else:
            pieces.append(f"\\x{byte:02X}")
            if i + 1 < len(name):
                pieces.append('" "')
    pieces.append('"')
    return "".join(pieces)


PROLOGUE = """\
// Generated by make_dictionary_table.py; edit the script, not this file.
#include "dictionary/DICOMDictionary.h"

#include <algorithm>

// Names are Windows-1252 bytes.
// clang-format off
constexpr std::array<TDICOMDictionaryEntry, DICOMDictionaryCount> DICOMDictionaryTable = {{
"""

EPILOGUE = """\
}};
// clang-format on

namespace {

constexpr std::uint32_t TagKey(std::uint16_t Group, std::uint16_t Element) {
  return static_cast<std::uint32_t>(Group) << 16 | Element;
}

// The table sorted by tag, built at compile time, so a lookup is a binary
// search instead of a walk through up to 1221 entries. Tags are unique, so the
// entry found is the one a walk in table order would find first.
struct TDICOMVRIndex {
  std::array<std::uint32_t, DICOMDictionaryCount> Keys{};
  std::array<std::array<char, 2>, DICOMDictionaryCount> VRs{};
};

constexpr TDICOMVRIndex BuildVRIndex() {
  std::array<std::size_t, DICOMDictionaryCount> Order{};
  for (std::size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(), [](std::size_t A, std::size_t B) {
    return TagKey(DICOMDictionaryTable[A].Group, DICOMDictionaryTable[A].Element) <
           TagKey(DICOMDictionaryTable[B].Group, DICOMDictionaryTable[B].Element);
  });
  TDICOMVRIndex Index;
  for (std::size_t I = 0; I < Order.size(); ++I) {
    const TDICOMDictionaryEntry& Entry = DICOMDictionaryTable[Order[I]];
    Index.Keys[I] = TagKey(Entry.Group, Entry.Element);
    Index.VRs[I] = Entry.VR;
  }
  return Index;
}

constexpr TDICOMVRIndex VRIndex = BuildVRIndex();

constexpr bool IsVRCode(std::array<char, 2> VR) {
  return VR[0] >= 'A' && VR[0] <= 'Z' && VR[1] >= 'A' && VR[1] <= 'Z';
}

constexpr bool IndexIsSound() {
  for (std::size_t I = 0; I < DICOMDictionaryCount; ++I) {
    if (!IsVRCode(VRIndex.VRs[I])) return false;  // also catches a short initialiser
    if (I > 0 && VRIndex.Keys[I - 1] >= VRIndex.Keys[I]) return false;
  }
  return true;
}
static_assert(IndexIsSound(), "dictionary tags must be unique and every VR two capitals");

// Private tags (odd groups) are the bulk of many files and never in this table: they are
// answered without a search for as long as that holds.
constexpr bool HasPrivateGroup() {
  for (const TDICOMDictionaryEntry& Entry : DICOMDictionaryTable)
    if (Entry.Group & 1) return true;
  return false;
}

}  // namespace

std::array<char, 2> LookupVR(std::uint16_t Group, std::uint16_t Element) {
  if constexpr (!HasPrivateGroup())
    if (Group & 1) return {' ', ' '};
  const std::uint32_t Key = TagKey(Group, Element);
  const auto Found = std::lower_bound(VRIndex.Keys.begin(), VRIndex.Keys.end(), Key);
  if (Found == VRIndex.Keys.end() || *Found != Key) return {' ', ' '};
  return VRIndex.VRs[static_cast<std::size_t>(Found - VRIndex.Keys.begin())];
}
"""


def render(named):
    lines = [PROLOGUE]
    for g, e, vr, name in named:
        lines.append(f"    {{0x{g:04X}, 0x{e:04X}, {{'{vr[0]}', '{vr[1]}'}}, {cpp_string(name)}}},\n")
    lines.append(EPILOGUE)
    return "".join(lines)


def main():
    groups = parse_groups(GROUPS)
    table = table_order(groups)
    check_table(groups, table)
    named = attach_names(table)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "DICOMDictionary.cpp")
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write(render(named))
    print(f"wrote {len(named)} entries to {out}")


if __name__ == "__main__":
    main()
