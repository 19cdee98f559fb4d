#!/usr/bin/env bash
# Files of any size: whole processes and the window against their yardsticks, in one run.
#   - the first picture of a 600-frame 1024 x 1024 16-bit file (1.26 GB): dicomtool --pnm against
#     DCMTK's dcm2pnm +Wm +F 1, time and peak memory (maximum resident size);
#   - the first picture of a 4096 x 4096 16-bit file: dicomtool --pnm against the floor program
#     (it maps the file and writes the PGM in 64 KiB chunks), with where the time goes;
#   - the window (offscreen) stepping through the 600 frames at 1:1, its memory while it does, and
#     with the file open and two neighbours in its folder loaded ahead (viewer_large).
# The files are written into a temporary folder and removed afterwards.
# Usage: bench/large_file.sh [BUILD_DIR]   (default build-bench; configured with the benchmarks)
#   RUNS=20 (hyperfine runs per command), DEPS=0 (skip the package check),
#   FLOOR_C=path of the floor program's source (default ../shared/bench/floor.c beside the
#   repository; without it the floor comparison is left out)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${1:-build-bench}")
runs=${RUNS:-20}
[ "${DEPS:-1}" = 0 ] || bash scripts/deps.sh --bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDICOM_BUILD_BENCH=ON -DDICOM_BUILD_VIEWER=ON \
  -DDICOM_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target dicomtool viewer_large > /dev/null
tool="$build/tools/dicomtool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs as from a scanner: 12-bit values with structure and noise, 16 bits allocated, explicit
# VR little endian, Part 10. The 600 frames are one frame's samples shifted by some rows each.
python3 - "$work" <<'PY'
import array, random, struct, sys
def element(group, elem, vr, value):
    if len(value) % 2: value += b"\0" if vr == b"UI" else b" "
    if vr in (b"OB", b"OW", b"UN", b"SQ", b"UT"):
        return struct.pack("<HH2sHI", group, elem, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value
def us(v): return struct.pack("<H", v)
def frame(size):
    rnd = random.Random(size)
    pixels = array.array("H")
    for y in range(size):
        base = [(((x - size / 2) ** 2 + (y - size / 2) ** 2) ** 0.5) for x in range(0, size, 64)]
        noise = rnd.randbytes(size)
        pixels.extend(int(2000 - base[x >> 6] * 1500 / size) + noise[x] % 64 for x in range(size))
    return pixels.tobytes()
def write(path, size, frames):
    one = frame(size)
    ts = b"1.2.840.10008.1.2.1"
    meta_body = (element(2, 1, b"OB", b"\0\1") + element(2, 2, b"UI", b"1.2.840.10008.5.1.4.1.1.7")
                 + element(2, 3, b"UI", b"1.2.3.4") + element(2, 0x10, b"UI", ts))
    meta = element(2, 0, b"UL", struct.pack("<I", len(meta_body))) + meta_body
    data = (element(8, 0x60, b"CS", b"OT") + element(0x10, 0x10, b"PN", b"Bench^Input")
            + element(0x28, 2, b"US", us(1)) + element(0x28, 4, b"CS", b"MONOCHROME2")
            + (element(0x28, 8, b"IS", str(frames).encode()) if frames > 1 else b"")
            + element(0x28, 0x10, b"US", us(size)) + element(0x28, 0x11, b"US", us(size))
            + element(0x28, 0x100, b"US", us(16)) + element(0x28, 0x101, b"US", us(12))
            + element(0x28, 0x102, b"US", us(11)) + element(0x28, 0x103, b"US", us(0)))
    with open(path, "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + data)
        f.write(struct.pack("<HH2sHI", 0x7FE0, 0x10, b"OW", 0, len(one) * frames))
        for i in range(frames):
            s = (i * 6 * size) % len(one)
            f.write(one[s:] + one[:s])
write(sys.argv[1] + "/mf600.dcm", 1024, 600)
write(sys.argv[1] + "/ct4096.dcm", 4096, 1)
PY
offset=$(( $(stat -c %s "$work/ct4096.dcm") - 4096 * 4096 * 2 ))  # where its samples start
mkdir "$work/series"
for name in a b c; do ln "$work/mf600.dcm" "$work/series/$name.dcm"; done

floor_c=${FLOOR_C:-$root/../shared/bench/floor.c}
floor=""
if [ -f "$floor_c" ]; then
  cc -O2 -o "$work/floor" "$floor_c"
  floor="$work/floor"
else
  echo "no floor program at $floor_c: its comparison is left out" >&2
fi

echo "== machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# Median of hyperfine's runs, in ms, by command name.
median() { python3 -c 'import json,sys; r={x["command"]: x["median"]*1000 for x in json.load(open(sys.argv[1]))["results"]}; print(f"{r[sys.argv[2]]:.2f}")' "$@"; }
# Median maximum resident size over 5 runs, in MiB.
peak() {
  for _ in 1 2 3 4 5; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done |
    sort -n | sed -n 3p | awk '{ printf "%.1f", $1 / 1024 }'
}

echo
echo "== 600 frames of 1024 x 1024, 16-bit ($(( $(stat -c %s "$work/mf600.dcm") / 1048576 )) MiB): first picture as PGM, whole process"
hyperfine -N --style none --runs "$runs" --warmup 3 --export-json "$work/mf.json" \
  -n dcm2pnm "dcm2pnm +Wm +F 1 $work/mf600.dcm $work/dcmtk.pgm" \
  -n dicomtool "$tool --pnm $work/ours.pgm $work/mf600.dcm" > /dev/null
cmp -s "$work/dcmtk.pgm" "$work/ours.pgm" && same="the same bytes" || same="DIFFERENT bytes"
d=$(median "$work/mf.json" dcm2pnm) o=$(median "$work/mf.json" dicomtool)
printf '   %-40s %9s ms  peak %6s MiB\n' "dcm2pnm +Wm +F 1" "$d" \
  "$(peak dcm2pnm +Wm +F 1 "$work/mf600.dcm" "$work/dcmtk.pgm")"
printf '   %-40s %9s ms  peak %6s MiB\n' "dicomtool --pnm" "$o" \
  "$(peak "$tool" --pnm "$work/ours.pgm" "$work/mf600.dcm")"
python3 -c "print(f'   dicomtool / dcm2pnm = {$o / $d:.2f} (goal <= 1.0; peak goal <= 64 MiB); pictures: $same')"

echo
echo "== 4096 x 4096, 16-bit: first picture as PGM, whole process"
commands=(-n "dcm2pnm +Wm" "dcm2pnm +Wm $work/ct4096.dcm $work/dcmtk4096.pgm"
  -n "dicomtool --pnm" "$tool --pnm $work/ours4096.pgm $work/ct4096.dcm"
  -n "dicomtool --version (start)" "$tool --version"
  -n "dicomtool -a (+ open, decode)" "$tool -a $work/ct4096.dcm"
  -n "dicomtool --pnm /dev/null (+ draw)" "$tool --pnm /dev/null $work/ct4096.dcm"
  -n "true (a process)" "true")
if [ -n "$floor" ]; then
  commands+=(-n "floor" "$floor $work/ct4096.dcm $offset 4096 4096 $work/floor4096.pgm"
    -n "floor to /dev/null" "$floor $work/ct4096.dcm $offset 4096 4096 /dev/null")
fi
hyperfine -N --style none --runs "$runs" --warmup 3 --export-json "$work/ct.json" "${commands[@]}" > /dev/null
python3 - "$work/ct.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name, x in r.items():
    print(f"   {name:40} {x['median'] * 1000:9.2f} ms  (user {x['user'] * 1000:6.2f}, system {x['system'] * 1000:6.2f}; means)")
ours = r["dicomtool --pnm"]["median"]
print(f"   dicomtool / dcm2pnm +Wm = {ours / r['dcm2pnm +Wm']['median']:.2f}")
if "floor" in r:
    print(f"   dicomtool / floor = {ours / r['floor']['median']:.2f} (goal <= 1.2)")
PY
cmp -s "$work/dcmtk4096.pgm" "$work/ours4096.pgm" && echo "   pictures: dicomtool's and dcm2pnm's the same bytes" ||
  echo "   pictures: dicomtool's and dcm2pnm's DIFFER"
printf '   peak MiB: dicomtool %s, dcm2pnm %s%s\n' \
  "$(peak "$tool" --pnm "$work/ours4096.pgm" "$work/ct4096.dcm")" \
  "$(peak dcm2pnm +Wm "$work/ct4096.dcm" "$work/dcmtk4096.pgm")" \
  "$([ -n "$floor" ] && echo ", floor $(peak "$floor" "$work/ct4096.dcm" "$offset" 4096 4096 "$work/floor4096.pgm")")"

echo
echo "== The window (offscreen) with the 600-frame file: frames stepped at 1:1, memory"
"$build/bench/viewer_large" "$work/series/b.dcm" 600 2>/dev/null | sed 's/^/   /'
