#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and builds this consumer against it, through
# find_package and through pkg-config; each decodes a sample and must count the elements
# dicomtool prints for it and give the patient name (Japanese, by escape sequences) as dicomtool
# does. Usage: tests/consumer/run.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=tests/data/charset/chrH31.dcm

cmake --install "$build" --prefix "$work/prefix" --component dev >/dev/null
expected="$("$build/tools/dicomtool" "$sample" | wc -l)
$("$build/tools/dicomtool" -A "$sample" | sed -n 's/^PatientName\t//p')"

# CMake: the exported package.
cmake -S tests/consumer -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" -j2 >/dev/null
got=$("$work/cmake/consumer" "$sample")
[ "$got" = "$expected" ] || { echo "find_package consumer: $got, expected $expected"; exit 1; }

# pkg-config: the .pc files, from the moved tree.
pcdir=$(dirname "$(find "$work/prefix" -name dicomcodecs.pc)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs dicomcodecs dicomcharset)
# shellcheck disable=SC2086
g++ -std=c++20 -o "$work/pc-consumer" tests/consumer/main.cpp $flags
got=$("$work/pc-consumer" "$sample")
[ "$got" = "$expected" ] || { echo "pkg-config consumer: $got, expected $expected"; exit 1; }
echo "Installed package consumed through find_package and pkg-config: $(echo $got)."
