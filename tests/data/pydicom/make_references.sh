#!/bin/sh
# Writes the peers' decodes of the real files in this folder once, into ../reference, for the
# tests to compare with; the tests never run the peers. Needs dcmtk and libgdcm-tools.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ref="$here/../reference"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# 12-bit JPEG whose scan header says Se = 0: DCMTK's samples (it warns and reads it as sequential).
dcmdjpeg +te "$here/nm_jpeg_extended_12bit_se0.dcm" "$ref/nm_jpeg_extended_12bit_se0.dcm"
# 32-bit RGB in RLE, its second frame as DCMTK draws it (the top 8 of the stored bits).
dcm2pnm --quiet +op +F 2 "$here/sc_rgb_rle_32bit_2frames.dcm" "$ref/sc_rgb_rle_32bit_2frames_f2.ppm"
# JPEG 2000 with YBR_RCT: GDCM's samples (DCMTK has no JPEG 2000), R G B per pixel.
gdcmconv --raw "$here/sc_jpeg2000_ybr_rct_jp2.dcm" "$tmp/raw.dcm"
gdcmraw -i "$tmp/raw.dcm" -o "$ref/sc_jpeg2000_ybr_rct_jp2.raw" -t 7fe0,0010
