#!/usr/bin/env python3
"""Writes a copy of an explicit-VR little-endian file whose pixel data is the given codestream,
encapsulated (an empty offset table, then one fragment) under the given transfer syntax.
Usage: encapsulate.py native.dcm codestream uid out.dcm [photometric]"""
import struct
import sys

LONG_VRS = {b"OB", b"OW", b"OF", b"SQ", b"UT", b"UN", b"OL", b"OD", b"UC", b"UR", b"OV", b"SV", b"UV"}


def elements(data, at):
    while at < len(data):
        group, element = struct.unpack_from("<HH", data, at)
        vr = data[at + 4:at + 6]
        if vr in LONG_VRS:
            (length,) = struct.unpack_from("<I", data, at + 8)
            head = 12
        else:
            (length,) = struct.unpack_from("<H", data, at + 6)
            head = 8
        if length == 0xFFFFFFFF:
            sys.exit("undefined lengths are not handled here")
        yield group, element, vr, data[at:at + head + length]
        at += head + length


def element(group, number, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == b"UI" or vr in LONG_VRS else b" "
    if vr in LONG_VRS:
        return struct.pack("<HH2sHI", group, number, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, number, vr, len(value)) + value


def main(native, codestream, uid, out, photometric=None):
    data = open(native, "rb").read()
    stream = open(codestream, "rb").read()
    assert data[128:132] == b"DICM"
    meta, rest = b"", b""
    for group, number, vr, raw in elements(data, 132):
        if group == 2:
            if number == 0:
                continue
            meta += element(2, 0x10, b"UI", uid.encode()) if number == 0x10 else raw
        elif (group, number) == (0x7FE0, 0x10):
            fragment = stream + (b"\0" if len(stream) % 2 else b"")
            rest += struct.pack("<HH2sHI", 0x7FE0, 0x10, b"OB", 0, 0xFFFFFFFF)
            rest += struct.pack("<HHI", 0xFFFE, 0xE000, 0)
            rest += struct.pack("<HHI", 0xFFFE, 0xE000, len(fragment)) + fragment
            rest += struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
        elif (group, number) == (0x28, 0x4) and photometric:
            rest += element(0x28, 0x4, b"CS", photometric.encode())
        else:
            rest += raw
    meta = element(2, 0, b"UL", struct.pack("<I", len(meta))) + meta
    open(out, "wb").write(data[:132] + meta + rest)


if __name__ == "__main__":
    main(*sys.argv[1:])
