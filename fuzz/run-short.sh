#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a short fixed time from its seeds (about a minute in
# all); any finding (crash, sanitizer report, leak, timeout, out-of-memory) fails the run. Used
# by .ci/run; see fuzz/README.md for long runs. Usage: fuzz/run-short.sh [seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

bash scripts/deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDICOM_BUILD_FUZZ=ON -DDICOM_BUILD_VIEWER=OFF -DDICOM_BUILD_TESTS=OFF -DDICOM_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target fuzz_decode fuzz_convert fuzz_charset fuzz_stream fuzz_codecs fuzz_dicomdir \
  fuzz_jpeg_lossless fuzz_jpeg_12bit fuzz_jpeg_baseline fuzz_jpegls fuzz_j2k

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work="$build/fuzz-short"
rm -rf "$work"
mkdir -p "$work/artifacts"

# Every kept finding first: each must run clean.
if compgen -G "tests/data/hostile/*" >/dev/null; then
  "$build/fuzz/fuzz_decode" -runs=0 -malloc_limit_mb=64 tests/data/hostile/ \
    2>"$work/hostile.log" || { cat "$work/hostile.log"; exit 1; }
fi

run() {  # target, share of the time in percent, libFuzzer options and seed folders
  local target=$1 time=$(( seconds * $2 / 100 ))
  shift 2
  (( time >= 1 )) || time=1  # 0 would mean no limit
  mkdir -p "$work/$target"
  echo "== $target: ${time}s"
  if ! "$build/fuzz/$target" "$work/$target" -max_total_time="$time" \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$target-" "$@" 2>"$work/$target.log"; then
    tail -n 60 "$work/$target.log"
    echo "$target: finding kept in $work/artifacts/" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" || true
}
# No single allocation of a decode is sized beyond its input, a 64 KiB row or a 4 Mpixel
# picture (larger ones are not rendered): 64 MB flags any length the file cannot back.
# The decode seeds include compressed files (the codecs are registered): an inflated data set
# is at most about 1000 times its input, 16 MB here.
run fuzz_decode 20 -dict=fuzz/dicom.dict -max_len=16384 -malloc_limit_mb=64 fuzz/corpus/decode \
  fuzz/corpus/compressed
# A DICOMDIR's records: the same limits (the records are the file's own bytes).
run fuzz_dicomdir 5 -dict=fuzz/dicom.dict -max_len=16384 -malloc_limit_mb=64 fuzz/corpus/dicomdir
run fuzz_convert 8 -max_len=512 fuzz/corpus/convert
run fuzz_charset 5 -max_len=1024 fuzz/corpus/charset
run fuzz_stream 7 -max_len=256
# RLE frames of up to 2^14 pixels and inflating up to 1 MiB: nothing larger is allocated.
run fuzz_codecs 10 -max_len=16384 -malloc_limit_mb=64 fuzz/corpus/codecs
# The codecs under small limits of their own (4 Mpixel, 32-64 MB per frame).
run fuzz_jpegls 10 -max_len=65536 -malloc_limit_mb=256 fuzz/corpus/jpegls
# HTJ2K frames decode in a child process whose address space is capped: an allocation refused
# there is the codec's "out of memory", not a finding (children that stop leave artifacts the
# run does not count; the program's own process must stay clean).
ASAN_OPTIONS=$ASAN_OPTIONS:allocator_may_return_null=1 \
  run fuzz_j2k 10 -max_len=65536 -malloc_limit_mb=256 fuzz/corpus/j2k
# The JPEG decoders, each from its own seeds (first frames of the test files) and the kept
# findings (tests/data/hostile_jpeg, first byte the layout's, as the targets read them).
for jpeg in lossless 12bit baseline; do
  run "fuzz_jpeg_$jpeg" 10 -max_len=32768 -malloc_limit_mb=64 "fuzz/corpus/jpeg_$jpeg" \
    tests/data/hostile_jpeg
done
echo "Fuzzing passed."
