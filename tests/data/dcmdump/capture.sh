#!/bin/sh
# Captures DCMTK's view of each uncompressed sample once, so the tests need no DCMTK.
# Run from tests/data: sh dcmdump/capture.sh   (needs Debian's dcmtk)
# Each line keeps its tag, VR, value, length and multiplicity; the attribute's name after them
# is dropped, since the cross-check compares tags, VRs and lengths only.
for f in cr_440_mono1_dataset_only_implicit_le ct_128_16bit_explicit_le \
         mr_384_siemens_private_implicit_le mr_64_10frames_explicit_le mr_64_16bit_explicit_be \
         mr_64_16bit_explicit_le mr_64_16bit_implicit_le ot_512_8bit_explicit_le \
         private_sequence_undefined_length_implicit_le rtdose_32bit_15frames_implicit_le \
         rtplan_sequences_implicit_le sr_empty_numeric_values_explicit_le us_rgb_8bit_explicit_le; do
  dcmdump -q "$f.dcm" 2>&1 | sed -E 's/^( *\(.*# *([0-9]+|u\/l), *[0-9]+) .*$/\1/' > "dcmdump/$f.txt"
done
