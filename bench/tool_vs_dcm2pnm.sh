#!/usr/bin/env bash
# Time to a picture, whole process: dicomtool (open, decode, automatic window, PNG or PGM
# written) against DCMTK's dcm2pnm +Wm (min-max window) on the same 512 x 512 and 4096 x 4096
# files, with hyperfine; prints each median and our time over dcm2pnm's.
# Usage: bench/tool_vs_dcm2pnm.sh [BUILD_DIR]   (default build; dicomtool built there)
#   RUNS=20 (hyperfine runs per command), DEPS=0 (skip installing dcmtk and hyperfine)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
tool="$build/tools/dicomtool"
[ -x "$tool" ] || { echo "no $tool: build first (cmake --build $build --target dicomtool)"; exit 1; }
if [ "${DEPS:-1}" != 0 ]; then
  for p in dcmtk hyperfine; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=" $p"
  done
  if [ -n "${missing:-}" ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs as from a scanner: 12-bit values with structure and noise, 16 bits allocated,
# explicit VR little endian, Part 10.
python3 - "$work" <<'PY'
import random, struct, sys, array
def element(group, elem, vr, value):
    if len(value) % 2: value += b"\0" if vr == b"UI" else b" "
    if vr in (b"OB", b"OW", b"UN", b"SQ", b"UT"):
        return struct.pack("<HH2sHI", group, elem, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value
def us(v): return struct.pack("<H", v)
def write(path, size):
    rnd = random.Random(size)
    row = array.array("H")
    pixels = array.array("H")
    for y in range(size):
        base = [(((x - size / 2) ** 2 + (y - size / 2) ** 2) ** 0.5) for x in range(0, size, 64)]
        noise = rnd.randbytes(size)
        row = array.array("H", (int(2000 - base[x >> 6] * 1500 / size) + noise[x] % 64 for x in range(size)))
        pixels.extend(row)
    ts = b"1.2.840.10008.1.2.1"
    meta_body = (element(2, 1, b"OB", b"\0\1") + element(2, 2, b"UI", b"1.2.840.10008.5.1.4.1.1.7")
                 + element(2, 3, b"UI", b"1.2.3.4") + element(2, 0x10, b"UI", ts))
    meta = element(2, 0, b"UL", struct.pack("<I", len(meta_body))) + meta_body
    data = (element(8, 0x60, b"CS", b"OT") + element(0x10, 0x10, b"PN", b"Bench^Input")
            + element(0x28, 2, b"US", us(1)) + element(0x28, 4, b"CS", b"MONOCHROME2")
            + element(0x28, 0x10, b"US", us(size)) + element(0x28, 0x11, b"US", us(size))
            + element(0x28, 0x100, b"US", us(16)) + element(0x28, 0x101, b"US", us(12))
            + element(0x28, 0x102, b"US", us(11)) + element(0x28, 0x103, b"US", us(0))
            + element(0x7FE0, 0x10, b"OW", pixels.tobytes()))
    with open(path, "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + data)
write(sys.argv[1] + "/mr512.dcm", 512)
write(sys.argv[1] + "/ct4096.dcm", 4096)
PY

printf '%-8s %-34s %10s\n' input command "median ms"
for input in mr512 ct4096; do
  file="$work/$input.dcm"
  hyperfine --style none --runs "${RUNS:-20}" --warmup 3 --export-json "$work/$input.json" \
    -n dcm2pnm "dcm2pnm +Wm +on '$file' '$work/dcmtk.png'" \
    -n "dicomtool --png" "'$tool' --png '$work/ours.png' '$file'" \
    -n "dicomtool --pnm" "'$tool' --pnm '$work/ours.pgm' '$file'" \
    -n "dcm2pnm (pgm)" "dcm2pnm +Wm '$file' '$work/dcmtk.pgm'" >/dev/null
  python3 - "$work/$input.json" "$input" <<'PY'
import json, sys
results = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
for name, ms in results.items():
    print(f"{sys.argv[2]:<8} {name:<34} {ms:10.2f}")
print(f"{sys.argv[2]:<8} {'ratio png (ours / dcm2pnm)':<34} {results['dicomtool --png'] / results['dcm2pnm']:10.2f}")
print(f"{sys.argv[2]:<8} {'ratio pnm (ours / dcm2pnm)':<34} {results['dicomtool --pnm'] / results['dcm2pnm (pgm)']:10.2f}")
PY
done
