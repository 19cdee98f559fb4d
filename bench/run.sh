#!/usr/bin/env bash
# Builds the benchmark (Release, with DCMTK and GDCM) and runs it, then prints one table per
# input: our time, each peer's, the floor, the ratios and the peak memory of one load; last,
# the viewer's load command on the same inputs.
#   bench/run.sh [Google Benchmark flags, e.g. --benchmark_filter=Load/ct4096]
# Environment: BUILD (default build-bench), REPS (repetitions, default 5), DEPS=0 to skip the
# package check.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
REPS=${REPS:-5}
[ "${DEPS:-1}" = 0 ] || bash scripts/deps.sh --bench
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDICOM_BUILD_BENCH=ON -DDICOM_BENCH_PEERS=ON \
  -DDICOM_BUILD_VIEWER=ON -DDICOM_BUILD_TESTS=OFF > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target dicom_bench dicom_peak viewer_load \
  measure_bench > /dev/null

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
"$BUILD/bench/dicom_bench" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_out="$OUT/bench.json" --benchmark_out_format=json "$@"

# Peak memory and the first load in a new process: every engine on every input, each load in a
# process of its own, REPS times (the report takes the medians).
mkdir "$OUT/inputs"
"$BUILD/bench/dicom_peak" inputs "$OUT/inputs" > "$OUT/inputs.tsv"
while IFS=$'\t' read -r name path _size _rows _cols; do
  for _ in $(seq "$REPS"); do
    for engine in ours dcmtk gdcm floor; do
      printf '%s\t%s\t' "$name" "$engine"
      "$BUILD/bench/dicom_peak" "$engine" "$path" || echo
    done
  done
done < "$OUT/inputs.tsv" > "$OUT/peak.tsv"

echo
python3 bench/report.py "$OUT/bench.json" "$OUT/inputs.tsv" "$OUT/peak.tsv"

echo
echo "== The viewer's load command (offscreen, painted), medians of $REPS"
"$BUILD/bench/viewer_load" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  2>/dev/null | awk '/_median/ { sub("/real_time_median", ""); printf "   %-48s %8s %s\n", $1, $2, $3 }'

echo
echo "== Measuring: region statistics (at most 5 ms for 512 x 512), medians of $REPS"
"$BUILD/bench/measure_bench" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  2>/dev/null | awk '/_median/ { sub("/real_time_median", ""); printf "   %-48s %8s %s\n", $1, $2, $3 }'
