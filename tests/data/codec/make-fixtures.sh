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

# One bit allocated in JPEG 2000: the segmentation's bits, a byte each, as raw 1-bit samples
# (OpenJPEG writes a codestream of 1-bit precision), put in place of the native pixel data by
# pydicom (Debian's python3-pydicom; the file's sequences have undefined lengths, which
# encapsulate.py leaves alone).
/usr/bin/python3 - "$data/seg_1bit_explicit_le.dcm" "$tmp/seg.raw" <<'PY'
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
bits = ds.PixelData
samples = bytes((bits[i // 8] >> (i % 8)) & 1 for i in range(ds.Rows * ds.Columns))
open(sys.argv[2], "wb").write(samples)
PY
opj_compress -i "$tmp/seg.raw" -o "$tmp/seg.j2k" -F 512,512,1,1,u > /dev/null
/usr/bin/python3 - "$data/seg_1bit_explicit_le.dcm" "$tmp/seg.j2k" seg_1bit_jpeg2000.dcm <<'PY'
import sys, pydicom
from pydicom.encaps import encapsulate
ds = pydicom.dcmread(sys.argv[1])
ds.PixelData = encapsulate([open(sys.argv[2], "rb").read()])
ds["PixelData"].VR = "OB"
ds["PixelData"].is_undefined_length = True
ds.file_meta.TransferSyntaxUID = "1.2.840.10008.1.2.4.90"
ds.save_as(sys.argv[3])
PY

# Lossy HTJ2K colour (OpenJPH, irreversible with its colour transform) and its decode by an
# independent decoder, OpenJPEG's, as R G B bytes.
ojph_compress -i "$tmp/us.ppm" -o "$tmp/us_lossy.j2c" -qstep 0.02 > /dev/null
python3 encapsulate.py $data/us_rgb_8bit_explicit_le.dcm "$tmp/us_lossy.j2c" \
  1.2.840.10008.1.2.4.203 us_rgb_htj2k_lossy.dcm
opj_decompress -i "$tmp/us_lossy.j2c" -o "$tmp/us_lossy.ppm" > /dev/null
tail -c $((256 * 120 * 3)) "$tmp/us_lossy.ppm" > $ref/us_rgb_htj2k_lossy_openjpeg.raw
