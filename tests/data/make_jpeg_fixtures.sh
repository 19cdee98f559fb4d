#!/usr/bin/env bash
# Writes the JPEG fixtures of tests/test_codec_jpeg.cpp once, with DCMTK 3.6.7 (dcmcjpeg,
# dcmdjpeg) and the pydicom test files of Debian's python3-pydicom. The tests never run it.
#   jpeg/       lossless files with each predictor, a point transform, colour, 8 and 12 bits and
#               10 frames; lossy baseline and 12-bit extended files; the colour cases of JPEG
#               markers against the photometric, copied from pydicom. (A folder of their own:
#               the golden test records every .dcm at the top.)
#   reference/  DCMTK's decode of every lossy file (explicit VR little endian), which the tests
#               compare ours with.
set -euo pipefail
cd "$(dirname "$0")"
pydicom=/usr/lib/python3/dist-packages/pydicom/data/test_files
mkdir -p jpeg reference

for sv in 2 3 4 5 6 7; do
  dcmcjpeg +el +sv "$sv" mr_64_16bit_explicit_le.dcm "jpeg/mr_64_jpeg_lossless_sv$sv.dcm"
done
dcmcjpeg +el +sv 1 +pt 3 mr_64_16bit_explicit_le.dcm jpeg/mr_64_jpeg_lossless_pt3.dcm
dcmcjpeg +e1 mr_64_10frames_explicit_le.dcm jpeg/mr_64_10frames_jpeg_lossless_12bit.dcm
dcmcjpeg +e1 ot_512_8bit_explicit_le.dcm jpeg/ot_512_jpeg_lossless_8bit.dcm
dcmcjpeg +e1 us_rgb_8bit_explicit_le.dcm jpeg/us_rgb_jpeg_lossless.dcm
dcmcjpeg +eb ot_512_8bit_explicit_le.dcm jpeg/ot_512_jpeg_baseline.dcm
dcmcjpeg +ee mr_64_10frames_explicit_le.dcm jpeg/mr_64_10frames_jpeg_extended_12bit.dcm

cp "$pydicom/SC_jpeg_no_color_transform.dcm" jpeg/sc_rgb_jpeg_ids_012.dcm
cp "$pydicom/SC_jpeg_no_color_transform_2.dcm" jpeg/sc_rgb_jpeg_ids_012_adobe0.dcm
cp "$pydicom/SC_rgb_dcmtk_+eb+cr.dcm" jpeg/sc_rgb_jpeg_ids_rgb_adobe0.dcm
cp "$pydicom/SC_rgb_dcmtk_+eb+cy+n1.dcm" jpeg/sc_ybr_full_jpeg_jfif_411.dcm
cp "$pydicom/SC_rgb_dcmtk_+eb+cy+s2.dcm" jpeg/sc_ybr_full_422_jpeg_jfif_422.dcm

for f in ct_jpeg_extended_12bit sc_rgb_jpeg_baseline; do
  dcmdjpeg +te "$f.dcm" "reference/$f.dcm"
done
for f in ot_512_jpeg_baseline mr_64_10frames_jpeg_extended_12bit sc_rgb_jpeg_ids_012 \
         sc_rgb_jpeg_ids_012_adobe0 sc_rgb_jpeg_ids_rgb_adobe0 sc_ybr_full_jpeg_jfif_411 \
         sc_ybr_full_422_jpeg_jfif_422; do
  dcmdjpeg +te "jpeg/$f.dcm" "reference/$f.dcm"
done
