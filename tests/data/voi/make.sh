#!/bin/sh
# Writes the grey-transformation fixtures (make_fixtures.py, pydicom) and DCMTK's pictures of
# them, once, for tests/test_voi_lut.cpp. Needs python3-pydicom, python3-numpy and dcm2pnm.
# Each picture is <file>.<n>.pgm: the file's n-th way of showing it, counted from 1 over its
# windows, then its VOI LUTs (dcm2pnm +Wi n, +Wl n - windows count first).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/make_fixtures.py" "$here"
draw() {  # name n dcm2pnm-options
  dcm2pnm -O $3 "$here/$1.dcm" "$here/$1.$2.pgm"
}
draw ct_window_sigmoid 1 "+Wi 1"
draw ct_window_sigmoid 2 "+Wi 2"
draw ct_window_linear 1 "+Wi 1"
draw ct_window_linear 2 "+Wi 2"
draw ct_voi_lut 1 "+Wl 1"
draw ct_voi_lut 2 "+Wl 2"
draw ot_modality_lut 1 "+Wi 1"
draw ct_monochrome1_inverse 1 "+Wi 1"
draw ct_monochrome2_inverse 1 "+Wi 1"
# The sample that came with a VOI LUT Sequence.
dcm2pnm -O +Wl 1 "$here/../ot_512_8bit_explicit_le.dcm" "$here/ot_512_8bit_explicit_le.1.pgm"
