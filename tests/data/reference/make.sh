#!/bin/sh
# Writes DCMTK's pictures of some samples once, for tests/test_reference.cpp to compare with.
# Needs dcm2pnm (Debian's dcmtk). Rerun only when a sample or a window here changes.
#
# Each window Low..High is given to dcm2pnm as center Low + (High - Low + 1) / 2 and width
# High - Low + 1, which its linear function turns into nearly our (s - Low) * 255 / (High - Low).
# -M: stored values, as our windows use (no rescale); -O: no overlays; +F: the frame, from 1.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data="$here/.."
grey() {  # name frame low high
  c=$(echo "$3 + ($4 - $3 + 1) / 2" | bc -l)
  w=$(echo "$4 - $3 + 1" | bc -l)
  dcm2pnm -M -O +F "$2" +Ww "$c" "$w" "$data/$1.dcm" "$here/$1.pgm"
}
grey cr_440_mono1_dataset_only_implicit_le 1 0 979
grey rtdose_32bit_15frames_implicit_le 5 0 1254000
grey seg_1bit_explicit_le 1 0 1
grey mr_64_10frames_explicit_le 7 0 425
grey ct_128_16bit_explicit_le 1 128 2191
dcm2pnm -O "$data/us_palette_8bit_explicit_le.dcm" "$here/us_palette_8bit_explicit_le.ppm"
