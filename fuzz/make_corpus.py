#!/usr/bin/env python3
"""Writes the seed corpora: fuzz/corpus/decode (the small sample files of tests/data, the
larger ones cut after a short pixel data value, and tiny files like the tests' fixtures),
fuzz/corpus/convert (number texts), fuzz/corpus/dicomdir (the test DICOMDIRs and small ones
whose offsets go astray) and fuzz/corpus/overlays (pictures with overlays and spacings). Run
from anywhere; rewrites the four folders."""
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"
OUT = ROOT / "fuzz" / "corpus"

WHOLE_LIMIT = 12 * 1024  # samples up to this size are copied whole
PIXEL_KEEP = 1024  # larger ones keep this many pixel data bytes
SKIP = {"mr_384_siemens_private_implicit_le.dcm"}  # 88 KB of private header before its pixels

LONG_VRS = {b"OB", b"OD", b"OF", b"OL", b"OV", b"OW", b"SQ", b"SV", b"UC", b"UN", b"UR", b"UT", b"UV"}


def cut_after_pixels(data):
    """The file up to a pixel data value of PIXEL_KEEP bytes, with its length rewritten."""
    for tag, order in ((b"\xe0\x7f\x10\x00", "<"), (b"\x7f\xe0\x00\x10", ">")):
        at = data.rfind(tag)
        if at < 0:
            continue
        vr = data[at + 4:at + 6]
        length_at = at + 8 if vr in LONG_VRS else at + 4
        (length,) = struct.unpack(order + "I", data[length_at:length_at + 4])
        keep = min(length, PIXEL_KEEP)
        head = data[:length_at] + struct.pack(order + "I", keep)
        return head + data[length_at + 4:length_at + 4 + keep]
    return data[:WHOLE_LIMIT]


class File:
    """A little-endian (or big-endian) byte builder, like tests/ByteBuilder.h."""

    def __init__(self, order="<"):
        self.order = order
        self.data = bytearray()

    def raw(self, b):
        self.data += b
        return self

    def u16(self, v):
        self.data += struct.pack(self.order + "H", v)
        return self

    def u32(self, v):
        self.data += struct.pack(self.order + "I", v & 0xFFFFFFFF)
        return self

    def tag(self, g, e):
        return self.u16(g).u16(e)

    def preamble(self):
        return self.raw(b"\0" * 128 + b"DICM")

    def explicit(self, g, e, vr, value, length=None):
        length = len(value) if length is None else length
        self.tag(g, e).raw(vr.encode())
        if vr.encode() in LONG_VRS:
            self.u16(0).u32(length)
        else:
            self.u16(length)
        return self.raw(value)

    def implicit(self, g, e, value, length=None):
        return self.tag(g, e).u32(len(value) if length is None else length).raw(value)

    def item(self, length=0xFFFFFFFF):
        return self.tag(0xFFFE, 0xE000).u32(length)

    def item_end(self):
        return self.tag(0xFFFE, 0xE00D).u32(0)

    def sequence_end(self):
        return self.tag(0xFFFE, 0xE0DD).u32(0)

    def meta(self, uid):
        uid = uid.encode()
        if len(uid) % 2:
            uid += b"\0"
        saved, self.order = self.order, "<"
        self.explicit(2, 0, "UL", struct.pack("<I", 8 + len(uid)))
        self.explicit(2, 0x10, "UI", uid)
        self.order = saved
        return self


IMPLICIT = "1.2.840.10008.1.2"
EXPLICIT_LE = "1.2.840.10008.1.2.1"
EXPLICIT_BE = "1.2.840.10008.1.2.2"


def us(order, v):
    return struct.pack(order + "H", v)


def fixtures():
    files = {}

    f = File().preamble().meta(IMPLICIT)
    f.implicit(0x28, 0x10, us("<", 2)).implicit(0x28, 0x11, us("<", 2))
    f.implicit(0x28, 0x100, us("<", 8)).implicit(0x7FE0, 0x10, b"\x00\x40\x80\xff")
    files["worked_implicit"] = f

    f = File().preamble().meta(EXPLICIT_LE)
    f.explicit(0x10, 0x10, "PN", b"Doe^Jane").explicit(0x28, 0x10, "US", us("<", 2))
    f.explicit(0x28, 0x11, "US", us("<", 3)).explicit(0x28, 0x100, "US", us("<", 16))
    f.explicit(0x28, 0x1050, "DS", b"40.5").explicit(0x28, 0x1051, "DS", b"127.")
    f.explicit(0x28, 0x1052, "DS", b"-1024 ").explicit(0x28, 0x1053, "DS", b"1e0 ")
    f.explicit(0x28, 0x30, "DS", b"0.5\\0.5 ").explicit(0x20, 0x13, "IS", b" 7 ")
    f.explicit(0x18, 0x6018, "UL", struct.pack("<I", 0xFFFFFFFF))
    f.explicit(0x7FE0, 0x10, "OW", bytes(range(12)))
    files["explicit_le_16bit"] = f

    f = File().preamble().meta(EXPLICIT_BE)
    f.order = ">"
    f.explicit(0x28, 0x10, "US", us(">", 2)).explicit(0x28, 0x11, "US", us(">", 2))
    f.explicit(0x28, 0x100, "US", us(">", 16)).explicit(0x7FE0, 0x10, "OW", bytes(range(8)))
    files["explicit_be_16bit"] = f

    # A sequence of undefined length whose items nest another sequence, all undefined.
    f = File().preamble().meta(IMPLICIT)
    f.implicit(0x8, 0x1140, b"", 0xFFFFFFFF).item()
    f.implicit(0x8, 0x1150, b"1.2\0").implicit(0x8, 0x1199, b"", 0xFFFFFFFF).item()
    f.implicit(0x8, 0x1155, b"1.3\0").item_end().sequence_end().item_end()
    f.item(4).raw(b"abcd").sequence_end()
    f.implicit(0x28, 0x10, us("<", 1)).implicit(0x28, 0x11, us("<", 1))
    f.implicit(0x28, 0x100, us("<", 8)).implicit(0x7FE0, 0x10, b"\x7f\0")
    files["implicit_nested_sequences"] = f

    # Explicit VR: a defined-length sequence, and a UN of undefined length read as implicit.
    f = File().preamble().meta(EXPLICIT_LE)
    inner = File().implicit(0x8, 0x100, b"CODE")
    f.explicit(0x8, 0x1110, "SQ", b"", 8 + len(inner.data)).item(len(inner.data)).raw(inner.data)
    f.explicit(0x9, 0x1010, "UN", b"", 0xFFFFFFFF).item()
    f.implicit(0x9, 0x1011, b"xy").item_end().sequence_end()
    f.explicit(0x40, 0x260, "SQ", b"", 0xFFFFFFFF).item()
    f.explicit(0x8, 0x100, "SH", b"AB").explicit(0x8, 0x104, "UT", b"long form")
    f.item_end().sequence_end()
    files["explicit_sequences_and_un"] = f

    # A UN of undefined length inside an explicit item: its content is implicit little-endian.
    f = File().preamble().meta(EXPLICIT_LE)
    f.explicit(0x40, 0x260, "SQ", b"", 0xFFFFFFFF).item()
    f.explicit(0x9, 0x1010, "UN", b"", 0xFFFFFFFF).item().implicit(0x9, 0x1011, b"xy")
    f.item_end().sequence_end().item_end().sequence_end()
    f.explicit(0x28, 0x10, "US", us("<", 1))
    files["explicit_un_inside_an_item"] = f

    # Big-endian attributes at the edges of their conversions.
    f = File().preamble().meta(EXPLICIT_BE)
    f.order = ">"
    f.explicit(0x28, 0x1050, "DS", b"3e9 ").explicit(0x28, 0x1051, "DS", b"-40.5")
    f.explicit(0x18, 0x6018, "UL", struct.pack(">I", 0x80000000))
    f.explicit(0x18, 0x601A, "UL", b"12").explicit(0x18, 0x50, "DS", b"3.4028235e38")
    f.explicit(0x20, 0x13, "IS", b"$7FFFFFFF").explicit(0x28, 0x100, "US", b"\x08")
    files["attribute_edges_big_endian"] = f

    f = File().preamble().meta("1.2.840.10008.1.2.4.50")
    f.explicit(0x7FE0, 0x10, "OB", b"", 0xFFFFFFFF).item(0).sequence_end()
    files["unsupported_transfer_syntax"] = f

    # ACR-NEMA: the mark in the first 64 bytes, then big-endian implicit VR from byte 64.
    header = b"ACR-NEMA 1.0".ljust(64, b" ")
    f = File(">").raw(header)
    f.implicit(0x28, 0x10, us(">", 2)).implicit(0x28, 0x11, us(">", 2))
    f.implicit(0x28, 0x100, us(">", 16)).implicit(0x7FE0, 0x10, b"", 0).raw(bytes(range(8)))
    files["acr_nema"] = f

    # A bare data set, implicit VR little-endian from byte 0 (kinds read 132 bytes).
    f = File().implicit(0x8, 0x1, b" " * 124)
    f.implicit(0x8, 0x60, b"MR").implicit(0x28, 0x10, us("<", 2)).implicit(0x28, 0x11, us("<", 1))
    f.implicit(0x28, 0x100, us("<", 8)).implicit(0x7FE0, 0x10, b"\x01\x02")
    files["raw_implicit"] = f

    # The grey and palette paths: each a small picture in explicit VR little-endian.
    def picture(name, bits, pixels, stored=None, high=None, signed=0, photometric=b"MONOCHROME2 ",
                frames=None, extra=None, order="<", syntax=EXPLICIT_LE, vr="OW"):
        f = File(order).preamble().meta(syntax)
        f.order = order
        f.explicit(0x28, 0x2, "US", us(order, 1)).explicit(0x28, 0x4, "CS", photometric)
        if frames:
            f.explicit(0x28, 0x8, "IS", frames)
        f.explicit(0x28, 0x10, "US", us(order, 2)).explicit(0x28, 0x11, "US", us(order, 3))
        f.explicit(0x28, 0x100, "US", us(order, bits))
        f.explicit(0x28, 0x101, "US", us(order, bits if stored is None else stored))
        f.explicit(0x28, 0x102, "US", us(order, bits - 1 if high is None else high))
        f.explicit(0x28, 0x103, "US", us(order, signed))
        for tag, value_vr, value in extra or []:
            f.explicit(0x28, tag, value_vr, value)
        f.explicit(0x7FE0, 0x10, vr, pixels)
        files[name] = f

    words = lambda *v: struct.pack("<" + "H" * len(v), *v)
    picture("grey_signed16_mono1", 16, words(0xF830, 0, 1000, 5, 6, 0xFFFF), signed=1,
            photometric=b"MONOCHROME1 ")
    picture("grey_12_of_16_high_15", 16, words(0x005F, 0xFFF0, 0x8000, 1, 2, 3), 12, 15)
    picture("grey_1bit_3frames", 1, b"\x35\xA7\x01", frames=b"3 ")
    picture("grey_12bit_packed_2frames", 12, bytes(range(18)), frames=b"2 ")
    picture("grey_32bit_signed_short_frame", 32, bytes(range(40)), signed=1, frames=b"2 ")
    picture("grey_ow_8bit_big_endian", 8, b"\x01\x02\x03\x04\x05\x06", order=">",
            syntax=EXPLICIT_BE)
    picture("grey_64bit_unsupported", 64, bytes(48))
    lut = lambda entries, first, bits: ("US", words(entries, first, bits))
    picture("palette_16bit", 8, bytes([0, 1, 2, 3, 4, 200]), photometric=b"PALETTE COLOR ",
            extra=[(0x1101,) + lut(3, 1, 16), (0x1102,) + lut(3, 1, 16), (0x1103,) + lut(3, 1, 16),
                   (0x1201, "OW", words(0, 0x8000, 0xFF00)), (0x1202, "OW", words(1, 2, 3)),
                   (0x1203, "OW", words(9, 8, 7))])
    picture("palette_8bit_bytes", 8, bytes([0, 1, 2, 3, 4, 5]), photometric=b"PALETTE COLOR ",
            extra=[(0x1101,) + lut(3, 0, 8), (0x1102,) + lut(3, 0, 8), (0x1103,) + lut(3, 0, 8),
                   (0x1201, "OW", bytes([10, 20, 30, 0])), (0x1202, "OW", words(10, 20, 30)),
                   (0x1203, "OW", words(0x0A00, 0x1400, 0x1E00))])
    segmented = words(0, 2, 0, 0x1000, 1, 2, 0x3000, 2, 1, 0, 0)
    picture("palette_segmented", 8, bytes([0, 1, 2, 3, 4, 5]), photometric=b"PALETTE COLOR ",
            extra=[(0x1101,) + lut(6, 0, 16), (0x1102,) + lut(6, 0, 16), (0x1103,) + lut(6, 0, 16),
                   (0x1221, "OW", segmented), (0x1222, "OW", segmented),
                   (0x1223, "OW", segmented)])

    # Grey transformations: windows with a function, a Modality LUT and two VOI LUTs (16-bit
    # entries from a signed first value, 8-bit entries packed), Presentation LUT Shape INVERSE.
    def lut_item(entries, first, bits, data):
        item = File().explicit(0x28, 0x3002, "US", words(entries, first, bits))
        return bytes(item.explicit(0x28, 0x3006, "OW", data).data)
    f = File().preamble().meta(EXPLICIT_LE)
    f.explicit(0x28, 0x2, "US", us("<", 1)).explicit(0x28, 0x4, "CS", b"MONOCHROME2 ")
    f.explicit(0x28, 0x10, "US", us("<", 2)).explicit(0x28, 0x11, "US", us("<", 3))
    f.explicit(0x28, 0x100, "US", us("<", 16)).explicit(0x28, 0x101, "US", us("<", 12))
    f.explicit(0x28, 0x102, "US", us("<", 11)).explicit(0x28, 0x103, "US", us("<", 0))
    f.explicit(0x28, 0x1050, "DS", b"40\\-600 ").explicit(0x28, 0x1051, "DS", b"400\\1500")
    f.explicit(0x28, 0x1055, "LO", b"A\\B ").explicit(0x28, 0x1056, "CS", b"SIGMOID ")
    for tag, items in ((0x3000, [lut_item(4, 0, 16, words(0, 10, 20, 30))]),
                       (0x3010, [lut_item(3, 0xFC00, 12, words(0, 2048, 4095)),
                                 lut_item(3, 0, 8, bytes([0, 128, 255, 0]))])):
        f.explicit(0x28, tag, "SQ", b"", 0xFFFFFFFF)
        for item in items:
            f.item(len(item)).raw(item)
        f.sequence_end()
    f.explicit(0x2050, 0x20, "CS", b"INVERSE ")
    f.explicit(0x7FE0, 0x10, "OW", words(0, 1, 2, 1000, 2000, 4095))
    files["grey_transforms"] = f

    return files


def colour_fixtures():
    """Small colour pictures: each photometric, both planar configurations, 16-bit samples and
    a second frame, so that the fuzzer starts inside every colour path."""
    files = {}
    forms = [
        ("rgb_interleaved", b"RGB ", 0, 8, bytes(range(10, 40, 3)) + bytes(range(200, 212))),
        ("rgb_planar", b"RGB ", 1, 8, bytes(range(24))),
        ("no_photometric", b"", 0, 8, bytes(range(24))),
        ("ybr_full", b"YBR_FULL", 0, 8, bytes([100, 150, 90, 250, 255, 255, 5, 0, 0] * 2) + b"\x80" * 6),
        ("ybr_full_planar", b"YBR_FULL", 1, 8, bytes(range(0, 240, 10))),
        ("ybr_full_422", b"YBR_FULL_422", 0, 8, bytes([100, 250, 150, 90] * 4)),
        ("ybr_partial_422", b"YBR_PARTIAL_422 ", 0, 8, bytes([16, 235, 128, 128] * 4)),
        ("ybr_partial_420", b"YBR_PARTIAL_420 ", 0, 8, bytes([16, 235, 100, 60] * 2) + bytes([150, 90] * 2)),
        ("rgb_16bit", b"RGB ", 0, 16, struct.pack("<24H", *range(0, 4096, 171))),
        ("rgb_32bit", b"RGB ", 0, 32, struct.pack("<24I", *range(0, 1 << 24, 699051))),
    ]
    for name, photometric, planar, bits, pixels in forms:
        f = File().preamble().meta(EXPLICIT_LE)
        f.explicit(0x28, 0x2, "US", us("<", 3)).explicit(0x28, 0x4, "CS", photometric)
        f.explicit(0x28, 0x6, "US", us("<", planar)).explicit(0x28, 0x8, "IS", b"2 ")
        f.explicit(0x28, 0x10, "US", us("<", 2)).explicit(0x28, 0x11, "US", us("<", 2))
        f.explicit(0x28, 0x100, "US", us("<", bits))
        stored = {16: 12, 32: 24}.get(bits, 8)
        f.explicit(0x28, 0x101, "US", us("<", stored))
        f.explicit(0x28, 0x102, "US", us("<", stored - 1))
        f.explicit(0x7FE0, 0x10, "OW" if bits > 8 else "OB", pixels)
        files["colour_" + name] = f
    # 8-bit colour in OW words under big endian: the samples of each word swapped.
    f = File(">").preamble().meta(EXPLICIT_BE)
    f.order = ">"
    f.explicit(0x28, 0x2, "US", us(">", 3)).explicit(0x28, 0x4, "CS", b"RGB ")
    f.explicit(0x28, 0x8, "IS", b"2 ")
    f.explicit(0x28, 0x10, "US", us(">", 1)).explicit(0x28, 0x11, "US", us(">", 3))
    f.explicit(0x28, 0x100, "US", us(">", 8)).explicit(0x28, 0x101, "US", us(">", 8))
    f.explicit(0x28, 0x102, "US", us(">", 7))
    f.explicit(0x7FE0, 0x10, "OW", bytes(range(18)))
    files["colour_rgb_ow_8bit_big_endian"] = f
    return files


def dicomdir(records, root=0, raw_root=None):
    """A DICOMDIR of records (type, next, lower, file id; next and lower name records by index,
    None for 0, ("raw", offset), or ("into", index, bytes past that record's item header)), its
    root offset naming record root (None: no root offset)."""

    def build(offsets):
        def link(target):
            if target is None:
                return 0
            if isinstance(target, tuple) and target[0] == "raw":
                return target[1]
            if isinstance(target, tuple):  # ("into", record, bytes after its item header)
                return offsets[target[1]] + target[2] if offsets else 0
            return offsets[target] if offsets else 0

        f = File().preamble().meta(EXPLICIT_LE)
        f.explicit(4, 0x1130, "CS", b"SEEDS ")
        if root is not None or raw_root is not None:
            f.explicit(4, 0x1200, "UL", struct.pack("<I", raw_root if raw_root is not None else link(root)))
        f.explicit(8, 5, "CS", b"ISO_IR 100")
        f.explicit(4, 0x1220, "SQ", b"", 0xFFFFFFFF)
        where = []
        for kind, nxt, lower, file_id in records:
            item = File()
            item.explicit(4, 0x1400, "UL", struct.pack("<I", link(nxt)))
            item.explicit(4, 0x1410, "US", us("<", 0xFFFF))
            item.explicit(4, 0x1420, "UL", struct.pack("<I", link(lower)))
            kind = kind.encode()
            item.explicit(4, 0x1430, "CS", kind + b" " * (len(kind) % 2))
            if file_id:
                item.explicit(4, 0x1500, "CS", file_id + b" " * (len(file_id) % 2))
            item.explicit(0x20, 0x13, "IS", b"1 ")
            where.append(len(f.data))
            f.item(len(item.data)).raw(item.data)
        f.sequence_end()
        return f, where

    _, offsets = build(None)
    return build(offsets)[0]


def dicomdir_fixtures():
    """Small DICOMDIRs whose offsets go astray, next to the real ones copied whole."""
    good = [("PATIENT", None, 1, None), ("STUDY", None, 2, None), ("SERIES", None, 3, None),
            ("IMAGE", 4, None, b"A\\IM1"), ("IMAGE", None, None, b"a\\im2;1")]
    files = {"good": dicomdir(good)}
    loop = list(good)
    loop[3] = ("IMAGE", 3, None, b"A\\IM1")
    files["self_loop"] = dicomdir(loop)
    back = list(good)
    back[4] = ("IMAGE", 0, None, b"A\\IM2")
    files["back_to_the_patient"] = dicomdir(back)
    past = list(good)
    past[2] = ("SERIES", None, ("raw", 0x7FFFFFF0), None)
    files["past_the_end"] = dicomdir(past)
    middle = list(good)
    middle[3] = ("IMAGE", ("into", 4, 12), None, b"A\\IM1")
    files["into_an_item"] = dicomdir(middle)
    files["no_root"] = dicomdir(good, root=None)
    other = [("PATIENT", None, 1, None), ("PRIVATE", 2, 3, None), ("RT DOSE", None, None, b"D"),
             ("IMAGE", None, None, b"P")]
    files["other_kinds"] = dicomdir(other)
    return files


CONVERT = [
    b"0", b"-12", b"+7", b" 42", b"2147483647", b"-2147483648", b"2147483648", b"$7FFFFFFF",
    b"0x10", b"X1f", b"-$80000000", b"12x", b"", b" ", b"1\0junk", b"1.5e3", b".5", b"5.",
    b"1e", b"1e400", b"-1e-400", b"3.4028235e38", b"3.4028236e38", b"-0", b" 40.5 ", b"127.",
    b"4.94065645841247E-324", b"1.79769313486232E308", b"0.000123456789012345",
    b"123456789012345678901234567890", b"1.2.3", b"abc", b"1E+308", b"0.1", b"9" * 400,
]


def overlay_fixtures():
    """Pictures with overlays of each kind: group data placed by an origin partly off the
    picture, a multi-frame overlay, bits of the samples, OW words under big endian, and a
    spacing in the functional groups."""
    files = {}

    def picture(f, order, columns, rows, frames, bits, stored, pixels):
        u = lambda v: us(order, v)
        f.explicit(0x28, 0x2, "US", u(1)).explicit(0x28, 0x4, "CS", b"MONOCHROME2 ")
        f.explicit(0x28, 0x8, "IS", str(frames).encode().ljust(2))
        f.explicit(0x28, 0x10, "US", u(rows)).explicit(0x28, 0x11, "US", u(columns))
        f.explicit(0x28, 0x30, "DS", b"0.5\\0.25")
        f.explicit(0x28, 0x100, "US", u(bits)).explicit(0x28, 0x101, "US", u(stored))
        f.explicit(0x28, 0x102, "US", u(stored - 1)).explicit(0x28, 0x103, "US", u(0))
        return f

    def overlay(f, order, group, rows, columns, origin=None, kind=b"G ", bits=None,
                position=None, frames=None, first=None, data=None, vr="OW"):
        u = lambda v: us(order, v)
        f.explicit(group, 0x10, "US", u(rows)).explicit(group, 0x11, "US", u(columns))
        if frames is not None:
            f.explicit(group, 0x15, "IS", frames)
        f.explicit(group, 0x40, "CS", kind)
        if origin is not None:
            f.explicit(group, 0x50, "SS", struct.pack(order + "hh", *origin))
        if first is not None:
            f.explicit(group, 0x51, "US", u(first))
        if bits is not None:
            f.explicit(group, 0x100, "US", u(bits))
        if position is not None:
            f.explicit(group, 0x102, "US", u(position))
        if data is not None:
            f.explicit(group, 0x3000, vr, data + b"\0" * (len(data) % 2))
        return f

    f = picture(File().preamble().meta(EXPLICIT_LE), "<", 8, 8, 1, 8, 8, None)
    overlay(f, "<", 0x6000, 8, 8, (1, 1), bits=1, position=0, data=bytes([0x81, 0x42, 0x24, 0x18] * 2))
    overlay(f, "<", 0x6002, 4, 4, (-1, 6), kind=b"R ", bits=1, position=0, data=b"\xff\xff")
    f.explicit(0x7FE0, 0x10, "OB", bytes(range(0, 256, 4)))
    files["group_data"] = f

    f = picture(File().preamble().meta(EXPLICIT_LE), "<", 4, 4, 3, 8, 8, None)
    overlay(f, "<", 0x6000, 4, 4, (1, 1), bits=1, position=0, frames=b"2 ", first=2, data=b"\x0f\xf0\x33\xcc")
    overlay(f, "<", 0x601E, 4, 4, (1, 1), bits=1, position=0, data=b"\x01\x80")
    f.explicit(0x7FE0, 0x10, "OB", bytes(range(48)))
    files["multi_frame"] = f

    f = picture(File().preamble().meta(EXPLICIT_LE), "<", 4, 4, 2, 16, 12, None)
    overlay(f, "<", 0x6000, 4, 4, (1, 1), bits=16, position=12)
    overlay(f, "<", 0x6002, 4, 4, (1, 1), bits=16, position=15)
    f.explicit(0x7FE0, 0x10, "OW", struct.pack("<32H", *[(k * 0x1111) & 0xFFFF for k in range(32)]))
    files["bit_plane"] = f

    f = File().preamble().meta(EXPLICIT_BE)
    f.order = ">"
    picture(f, ">", 16, 2, 1, 8, 8, None)
    overlay(f, ">", 0x6000, 2, 16, (1, 1), bits=1, position=0, data=b"\x80\x01\x00\xff")
    f.explicit(0x7FE0, 0x10, "OB", bytes(32))
    files["big_endian"] = f

    f = File().preamble().meta(EXPLICIT_LE)
    measures = File().explicit(0x28, 0x9110, "SQ", b"", 0xFFFFFFFF).item()
    measures.explicit(0x28, 0x30, "DS", b"0.7\\0.8").item_end().sequence_end()
    f.explicit(0x5200, 0x9229, "SQ", b"", 0xFFFFFFFF).item(len(measures.data))
    f.raw(bytes(measures.data)).sequence_end()
    f.explicit(0x5200, 0x9230, "SQ", b"", 0xFFFFFFFF).item(len(measures.data))
    f.raw(bytes(measures.data)).sequence_end()
    f.explicit(0x28, 0x10, "US", us("<", 2)).explicit(0x28, 0x11, "US", us("<", 2))
    f.explicit(0x28, 0x100, "US", us("<", 8)).explicit(0x7FE0, 0x10, "OB", b"\x00\x40\x80\xff")
    files["functional_groups"] = f
    return files


def main():
    decode = OUT / "decode"
    convert = OUT / "convert"
    directories = OUT / "dicomdir"
    overlays = OUT / "overlays"
    for folder in (decode, convert, directories, overlays):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    for path in sorted(DATA.glob("*.dcm")):
        if path.name in SKIP:
            continue
        data = path.read_bytes()
        if len(data) > WHOLE_LIMIT:
            data = cut_after_pixels(data)
        (decode / ("sample_" + path.stem)).write_bytes(data)
    for name, f in {**fixtures(), **colour_fixtures()}.items():
        (decode / ("fixture_" + name)).write_bytes(bytes(f.data))
    for path in sorted((DATA / "dicomdir").glob("DICOMDIR*")):
        (directories / path.name.lower().removesuffix(".dcm")).write_bytes(path.read_bytes())
    (directories / "tiny_alpha").write_bytes((DATA / "dicomdir" / "TINY_ALPHA" / "DICOMDIR").read_bytes())
    for name, f in dicomdir_fixtures().items():
        (directories / ("fixture_" + name)).write_bytes(bytes(f.data))
    for i, text in enumerate(CONVERT):
        (convert / f"text_{i:02d}").write_bytes(text)
    for name, f in overlay_fixtures().items():
        (overlays / ("overlay_" + name)).write_bytes(bytes(f.data))


if __name__ == "__main__":
    main()
