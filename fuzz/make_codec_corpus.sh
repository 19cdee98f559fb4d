#!/usr/bin/env bash
# Rewrites the seeds of fuzz_jpegls and fuzz_j2k: the codestreams of the JPEG-LS, JPEG 2000 and
# HTJ2K samples in tests/data, and small codestreams made by OpenJPEG and OpenJPH with varied
# options, each after the four layout bytes the targets read (1: the codestream's own layout;
# 0x11: the same through the lossless codec). Needs python3, libopenjp2-tools and openjph-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -rf fuzz/corpus/jpegls fuzz/corpus/j2k
mkdir -p fuzz/corpus/jpegls fuzz/corpus/j2k

# The one frame of an encapsulated file (fragments after the offset table).
frame() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
at = max(d.rfind(b"\xe0\x7f\x10\x00OB\0\0\xff\xff\xff\xff"), d.rfind(b"\xe0\x7f\x10\x00OW\0\0\xff\xff\xff\xff")) + 12
out, first = b"", True
while True:
    tag, n = struct.unpack_from("<II", d, at)
    at += 8
    if tag == 0xE0DDFFFE:
        break
    if not first:
        out += d[at:at + n]
    first, at = False, at + n
open(sys.argv[2], "wb").write(out)
PY
}
seed() { { printf "$1"; cat "$2"; } > "$3"; }

for f in tests/data/mr_64_jpeg_ls_lossless tests/data/codec/us_rgb_jpeg_ls_line \
         tests/data/codec/us_rgb_jpeg_ls_sample tests/data/codec/us_rgb_jpeg_ls_none; do
  frame "$f.dcm" "$tmp/f"
  seed '\x01\x00\x00\x00' "$tmp/f" "fuzz/corpus/jpegls/$(basename "$f")"
done
for f in tests/data/ct_128_jpeg2000_lossless tests/data/codec/us_rgb_jpeg2000_rct \
         tests/data/codec/ot_512_jp2_lossless; do
  frame "$f.dcm" "$tmp/f"
  seed '\x01\x00\x00\x00' "$tmp/f" "fuzz/corpus/j2k/$(basename "$f")"
done
# One bit allocated (0x40: the layout allocates 1 bit for 1-bit components), lossless.
frame tests/data/codec/seg_1bit_jpeg2000.dcm "$tmp/f"
seed '\x51\x00\x00\x00' "$tmp/f" fuzz/corpus/j2k/seg_1bit_jpeg2000
# A JPEG-LS codestream padded after its end marker with 0xFF.
frame tests/data/mr_64_jpeg_ls_lossless.dcm "$tmp/f"
printf '\xff' >> "$tmp/f"
seed '\x01\x00\x00\x00' "$tmp/f" fuzz/corpus/jpegls/mr_64_jpeg_ls_lossless_ff_padding
# Lossy HTJ2K colour.
frame tests/data/codec/us_rgb_htj2k_lossy.dcm "$tmp/f"
seed '\x21\x00\x00\x00' "$tmp/f" fuzz/corpus/j2k/us_rgb_htj2k_lossy
# HTJ2K (first byte 0x20: OpenJPH), lossy and lossless.
for f in tests/data/ct_128_htj2k_lossless tests/data/codec/us_rgb_htj2k_lossless; do
  frame "$f.dcm" "$tmp/f"
  seed '\x21\x00\x00\x00' "$tmp/f" "fuzz/corpus/j2k/$(basename "$f")"
  seed '\x31\x00\x00\x00' "$tmp/f" "fuzz/corpus/j2k/$(basename "$f")_lossless"
done

# Small 24x20 pictures, grey and colour, through several coding options.
python3 -c "
import sys
open('$tmp/g.pgm','wb').write(b'P5\n24 20\n255\n' + bytes((x * 11 + y * 7) % 256 for y in range(20) for x in range(24)))
open('$tmp/c.ppm','wb').write(b'P6\n24 20\n255\n' + bytes((x * 11 + y * 7 + c * 50) % 256 for y in range(20) for x in range(24) for c in range(3)))"
n=0
for options in "" "-I" "-t 8,8" "-p RPCL -SOP -EPH" "-r 20,10,1" "-b 8,8 -M 63"; do
  for img in g.pgm c.ppm; do
    opj_compress -i "$tmp/$img" -o "$tmp/s.j2k" -n 2 $options > /dev/null
    seed '\x01\x00\x00\x00' "$tmp/s.j2k" "fuzz/corpus/j2k/small_$((n++))"
  done
done
for options in "-reversible true" "-reversible false -qstep 0.05" "-num_decomps 1 -block_size {8,8}"; do
  for img in g.pgm c.ppm; do
    ojph_compress -i "$tmp/$img" -o "$tmp/s.j2c" $options > /dev/null
    seed '\x21\x00\x00\x00' "$tmp/s.j2c" "fuzz/corpus/j2k/small_$n"
    seed '\x31\x00\x00\x00' "$tmp/s.j2c" "fuzz/corpus/j2k/small_$((n++))_lossless"
  done
done
