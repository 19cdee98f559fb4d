#!/usr/bin/env bash
# Writes the compressed fixtures of the codec tests into tests/data/codecs once, with Debian's
# DCMTK (dcmcrle, dcmconv), from the samples in tests/data. The tests read the files written
# here and never run DCMTK themselves. Usage: scripts/make_codec_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/data"
out=codecs
mkdir -p "$out"

# RLE: multi-frame with an offset table, the same without one (one frame per fragment), colour
# (planar segments), 32 bits allocated (four segments a sample), and one frame over several
# fragments of 1 KiB.
dcmcrle mr_64_10frames_explicit_le.dcm "$out/mr_64_10frames_rle.dcm"
dcmcrle -ot mr_64_10frames_explicit_le.dcm "$out/mr_64_10frames_rle_no_offset_table.dcm"
dcmcrle us_rgb_8bit_explicit_le.dcm "$out/us_rgb_8bit_rle.dcm"
dcmcrle rtdose_32bit_15frames_implicit_le.dcm "$out/rtdose_32bit_15frames_rle.dcm"
dcmcrle +fs 1 ct_128_16bit_explicit_le.dcm "$out/ct_128_16bit_rle_fragments.dcm"
# The deflated sample's data set, inflated by DCMTK: what ours must read from it.
dcmconv +te ct_deflated_explicit_le.dcm "$out/ct_deflated_as_explicit_le.dcm"
ls -l "$out"
