#!/usr/bin/env bash
# Writes the JPEG-LS, JPEG 2000 and HTJ2K fixtures in this folder and their references in
# ../reference from the uncompressed samples one level up. Run once by hand (needs dcmtk,
# libgdcm-tools, libopenjp2-tools, openjph-tools and python3); the tests never run it.
set -euo pipefail
cd "$(dirname "$0")"
data=..
ref=../reference
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The pixel data of a file as raw bytes (any syntax GDCM reads, decoded by GDCM).
raw() { gdcmconv --raw "$1" "$tmp/raw.dcm" && gdcmraw -i "$tmp/raw.dcm" -o "$2" -t 7fe0,0010; }

# Colour JPEG-LS in each interleave mode (DCMTK), 8-bit grey lossless (GDCM).
for mode in line:il sample:is none:in; do
  dcmcjpls "+${mode#*:}" $data/us_rgb_8bit_explicit_le.dcm "us_rgb_jpeg_ls_${mode%:*}.dcm"
done
gdcmconv --jpegls $data/ot_512_8bit_explicit_le.dcm ot_512_jpeg_ls_lossless.dcm

# JPEG 2000: 8-bit grey lossless and lossy (GDCM).
gdcmconv --j2k $data/ot_512_8bit_explicit_le.dcm ot_512_jpeg2000_lossless.dcm
gdcmconv --j2k --lossy -q 40 $data/ot_512_8bit_explicit_le.dcm ot_512_jpeg2000_lossy.dcm

# A codestream wrapped in JP2 boxes and colour with the reversible colour transform (OpenJPEG;
# GDCM leaves RGB untransformed), and colour HTJ2K with its colour transform (OpenJPH), each
# encapsulated in one fragment.
raw $data/ot_512_8bit_explicit_le.dcm "$tmp/ot.raw"
{ printf 'P5\n512 512\n255\n'; cat "$tmp/ot.raw"; } > "$tmp/ot.pgm"
opj_compress -i "$tmp/ot.pgm" -o "$tmp/ot.jp2" > /dev/null
python3 encapsulate.py $data/ot_512_8bit_explicit_le.dcm "$tmp/ot.jp2" 1.2.840.10008.1.2.4.90 \
  ot_512_jp2_lossless.dcm
raw $data/us_rgb_8bit_explicit_le.dcm "$tmp/us.raw"
{ printf 'P6\n256 120\n255\n'; cat "$tmp/us.raw"; } > "$tmp/us.ppm"
opj_compress -i "$tmp/us.ppm" -o "$tmp/us.j2k" -mct 1 > /dev/null
python3 encapsulate.py $data/us_rgb_8bit_explicit_le.dcm "$tmp/us.j2k" 1.2.840.10008.1.2.4.90 \
  us_rgb_jpeg2000_rct.dcm YBR_RCT
ojph_compress -i "$tmp/us.ppm" -o "$tmp/us.j2c" -reversible true > /dev/null
python3 encapsulate.py $data/us_rgb_8bit_explicit_le.dcm "$tmp/us.j2c" 1.2.840.10008.1.2.4.201 \
  us_rgb_htj2k_lossless.dcm

# References decoded once by GDCM, for files with no uncompressed twin of the same samples.
raw $data/nm_jpeg2000_compressed.dcm $ref/nm_jpeg2000_compressed.raw
raw ot_512_jpeg2000_lossy.dcm $ref/ot_512_jpeg2000_lossy.raw
