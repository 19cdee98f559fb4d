#!/bin/sh
# Writes DCMTK's pictures of the colour samples, once, for tests/test_colour.cpp to compare
# with ours; the tests never run DCMTK. Needs dcm2pnm (Debian's dcmtk). Run from anywhere.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=$(dirname "$here")
for name in us_rgb_8bit_explicit_le us_ybr_full_422_8bit_explicit_le; do
  # +op: 8-bit binary PPM, the picture's R G B bytes row by row after a short text header.
  dcm2pnm --quiet +op "$data/$name.dcm" "$here/$name.ppm"
done
