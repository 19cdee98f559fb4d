#!/usr/bin/env python3
"""Writes the compressed seeds: fuzz/corpus/compressed (small compressed files for fuzz_decode
with the codecs registered: samples and tiny built ones) and fuzz/corpus/codecs (inputs of
fuzz_codecs: RLE frames and deflate streams behind its six selector bytes). Run from anywhere;
rewrites both folders."""
import pathlib
import shutil
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"
OUT = ROOT / "fuzz" / "corpus"


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def element(group, elem, vr, value):
    value = bytes(value)
    if len(value) % 2:
        value += b"\0" if vr == b"UI" else b" "
    if vr in (b"OB", b"OW", b"OV", b"UN", b"SQ"):
        return struct.pack("<HH", group, elem) + vr + b"\0\0" + struct.pack("<I", len(value)) + value
    return struct.pack("<HH", group, elem) + vr + struct.pack("<H", len(value)) + value


def part10(uid, body):
    ts = element(2, 0x10, b"UI", uid.encode())
    return b"\0" * 128 + b"DICM" + element(2, 0, b"UL", struct.pack("<I", len(ts))) + ts + body


def image(rows, cols, bits, samples, frames, extra=b""):
    us = lambda e, v: element(0x28, e, b"US", struct.pack("<H", v))
    return (us(2, samples) + element(0x28, 4, b"CS", b"MONOCHROME2" if samples == 1 else b"RGB")
            + element(0x28, 8, b"IS", str(frames).encode()) + us(0x10, rows) + us(0x11, cols)
            + us(0x100, bits) + us(0x101, bits) + us(0x102, bits - 1) + extra)


def encapsulated(items):
    out = struct.pack("<HH", 0x7FE0, 0x10) + b"OB\0\0" + struct.pack("<I", 0xFFFFFFFF)
    for item in items:
        out += struct.pack("<HHI", 0xFFFE, 0xE000, len(item)) + item
    return out + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)


def rle(segments):
    header = struct.pack("<I", len(segments))
    at = 64
    for s in segments:
        header += struct.pack("<I", at)
        at += len(s)
    return header.ljust(64, b"\0") + b"".join(segments)


def main():
    compressed, codecs = OUT / "compressed", OUT / "codecs"
    for folder in (compressed, codecs):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    for name in ("mr_64_16bit_rle_compressed.dcm", "ct_deflated_explicit_le.dcm",
                 "codecs/rtdose_32bit_15frames_rle.dcm"):
        shutil.copy(DATA / name, compressed / ("sample_" + pathlib.Path(name).stem))
    frames = [bytes([1, 2, 3, 4]), bytes([5, 6, 7, 8])]
    seeds = {
        "rle_two_frames_table": part10("1.2.840.10008.1.2.5", image(2, 2, 8, 1, 2) + encapsulated(
            [struct.pack("<II", 0, 8 + 70), rle([b"\x03\x01\x02\x03\x04\x00"]),
             rle([b"\xfd\x09"])])),
        "rle_rgb_16bit": part10("1.2.840.10008.1.2.5", image(1, 2, 16, 3, 1) + encapsulated(
            [b"", rle([b"\x01\x12\x34", b"\xff\x56", b"\x01\x00\x01", b"\xff\x02", b"\xff\xab",
                       b"\x01\xcd\xef"])])),
        "uncompressed_extended_table": part10("1.2.840.10008.1.2.1.98", image(2, 2, 8, 1, 2, (
            element(0x7FE0, 1, b"OV", struct.pack("<QQ", 0, 12))
            + element(0x7FE0, 2, b"OV", struct.pack("<QQ", 4, 4)))) + encapsulated([b""] + frames)),
        "deflate_frames": part10("1.2.840.10008.1.2.8.1", image(2, 2, 8, 1, 2)
                                 + encapsulated([b""] + [deflate(f) for f in frames])),
        "deflated_data_set": part10("1.2.840.10008.1.2.1.99", deflate(
            image(2, 2, 8, 1, 1) + element(0x7FE0, 0x10, b"OB", bytes([0, 64, 128, 255])))
            + b"\0" * 8),
    }
    for name, data in seeds.items():
        (compressed / name).write_bytes(data)
    # fuzz_codecs: byte 0 even for RLE (then rows - 1, columns - 1, bits / 8, samples - 1,
    # frame), odd for the inflater.
    (codecs / "rle_grey_8bit").write_bytes(bytes([0, 1, 1, 1, 0, 0]) + rle([b"\x03\x01\x02\x03\x04"]))
    (codecs / "rle_rgb_16bit").write_bytes(bytes([0, 0, 1, 2, 2, 0]) + rle(
        [b"\x01\x12\x34", b"\xff\x56", b"\x01\x00\x01", b"\xff\x02", b"\xff\xab", b"\x01\xcd\xef"]))
    mr = (DATA / "mr_64_16bit_rle_compressed.dcm").read_bytes()
    at = mr.rfind(struct.pack("<HHI", 0xFFFE, 0xE000, 4) + b"\0" * 4) + 16
    (length,) = struct.unpack("<I", mr[at - 4:at])
    (codecs / "rle_mr_64_16bit").write_bytes(bytes([0, 63, 63, 2, 0, 0]) + mr[at:at + length])
    (codecs / "inflate_text").write_bytes(bytes([1, 0, 0, 0, 0, 0]) + deflate(b"DICOM " * 200))
    (codecs / "inflate_zeros").write_bytes(bytes([1, 0, 0, 0, 0, 0]) + deflate(bytes(200000)))


if __name__ == "__main__":
    main()
