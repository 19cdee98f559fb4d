#!/usr/bin/env python3
"""Prints the benchmark's tables from one run.

    report.py BENCH_JSON INPUTS_TSV PEAK_TSV

BENCH_JSON: Google Benchmark's JSON output (repetitions with aggregates; medians are used).
INPUTS_TSV: dicom_peak's list of inputs (name, path, file size, rows, columns).
PEAK_TSV:   one line per load in a new process: name, engine, resident KiB at start and at
            peak, milliseconds of that first load.
"""

import json
import statistics
import sys

MiB = 1024 * 1024
GiB = 1024 * MiB
ENGINES = [
    ("ours", "ours: decoder and picture kept"),
    ("ours_new_picture", "ours: decoder kept, new picture"),
    ("ours_cold", "ours: new decoder and picture"),
    ("dcmtk", "DCMTK DicomImage"),
    ("gdcm", "GDCM ImageReader"),
    ("floor", "floor: one read() into a new buffer"),
    ("floor_warm", "floor: one read() into a reused buffer"),
]


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        name = name.removesuffix("/real_time")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        out[name] = dict(b, ms=b["real_time"] * scale, cpu_ms=b["cpu_time"] * scale)
    return out, data.get("context", {})


def main(bench_json, inputs_tsv, peak_tsv):
    runs, context = medians(bench_json)
    inputs = []
    with open(inputs_tsv) as f:
        for line in f:
            name, _path, size, rows, cols = line.rstrip("\n").split("\t")
            inputs.append((name, int(size), int(rows), int(cols)))
    peaks, firsts = {}, {}
    with open(peak_tsv) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 5:
                key = (parts[0], parts[1])
                peaks.setdefault(key, []).append((int(parts[3]) - int(parts[2])) * 1024)
                firsts.setdefault(key, []).append(float(parts[4]))
    peak = {k: statistics.median(v) for k, v in peaks.items()}
    first = {k: statistics.median(v) for k, v in firsts.items()}

    print(f"Machine: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz,"
          f" load average {context.get('load_avg', '?')}; medians of the repetitions.")
    print("ms: median time per load in one process. First load: median time of one load in a new"
          " process of its own.\nPeak: growth of the resident size over that process's start."
          "\n")

    summary = []
    for name, size, rows, cols in inputs:
        print(f"== {name}: {size / MiB:.2f} MiB, {cols} x {rows}")
        ours = runs.get(f"Load/{name}/ours", {}).get("ms")
        print(f"   {'':40} {'ms':>9} {'x ours':>8} {'first load ms':>14} {'peak MiB':>9}")
        for key, label in ENGINES:
            r = runs.get(f"Load/{name}/{key}")
            if not r:
                continue
            ratio = f"{r['ms'] / ours:7.2f}x" if ours else ""
            p, t = peak.get((name, key)), first.get((name, key))
            pk = f"{p / MiB:9.1f}" if p is not None else ""
            ft = f"{t:14.3f}" if t is not None else " " * 14
            print(f"   {label:40} {r['ms']:9.3f} {ratio:>8} {ft} {pk}")
        peers = [runs[f"Load/{name}/{k}"]["ms"] for k in ("dcmtk", "gdcm")
                 if f"Load/{name}/{k}" in runs]
        floor = runs.get(f"Load/{name}/floor", {}).get("ms")
        budget = size + rows * cols * (1 + 1 + 3)
        line = []
        for key in ("ours", "ours_new_picture", "ours_cold"):
            t = runs.get(f"Load/{name}/{key}", {}).get("ms")
            if t and peers and floor:
                line.append(f"{key:17} faster peer / ours = {min(peers) / t:5.2f} (goal >= 3),"
                            f" ours / floor = {t / floor:5.2f}")
        fp = [first[(name, k)] for k in ("dcmtk", "gdcm") if (name, k) in first]
        if (name, "ours") in first and fp and (name, "floor") in first:
            t = first[(name, "ours")]
            line.append(f"first load        faster peer / ours = {min(fp) / t:5.2f},"
                        f" ours / floor = {t / first[(name, 'floor')]:5.2f}")
        if (name, "ours") in peak:
            line.append(f"peak ours - (file + matrix + display + bitmap = {budget / MiB:.1f} MiB)"
                        f" = {(peak[(name, 'ours')] - budget) / MiB:+.1f} MiB")
        for l in line:
            print(f"   {l}")
        print()
        summary.append((name, ours, min(peers) if peers else None, floor))

    print("== Open + Decode alone (fresh decoder per file)")
    for name, size, _r, _c in inputs:
        r = runs.get(f"OpenDecode/{name}")
        if r:
            print(f"   {name:26} {r['ms']:9.3f} ms {r['bytes_per_second'] / MiB:9.1f} MiB/s "
                  f"{r.get('elements_per_second', 0) / 1e6:7.2f} M elements/s "
                  f"({int(r.get('elements', 0))} elements)")
    print()
    compressed_table(runs)
    print("== DrawToGraphic alone, automatic window, vs memcpy of the same sample bytes")
    for name, _s, rows, cols in inputs:
        d, m = runs.get(f"Draw/{name}"), runs.get(f"Memcpy/{name}")
        if d and m:
            print(f"   {name:26} draw {d['ms']:8.3f} ms {d['bytes_per_second'] / GiB:6.2f} GiB/s   "
                  f"memcpy {m['ms']:8.3f} ms {m['bytes_per_second'] / GiB:6.2f} GiB/s   "
                  f"draw/memcpy time {d['ms'] / m['ms']:5.1f}x   (goal >= 1 GB/s on 4096 x 4096)")


COMPRESSED = [
    ("ours", "ours"),
    ("ours_cold", "ours new"),
    ("dcmtk", "DCMTK"),
    ("gdcm", "GDCM"),
]


def compressed_table(runs):
    """The first picture of each compressed input, and the multi-frame file's opening."""
    names = []
    for key in runs:
        parts = key.split("/")
        if parts[0] == "Compressed" and parts[1] not in names:
            names.append(parts[1])
    if not names:
        print("== Compressed inputs: none (DCMTK's and GDCM's programs not installed?)\n")
        return
    print("== Compressed inputs: time to the first picture, ms (ours new: a new decoder and"
          " picture per file;\n   DCMTK has no JPEG 2000 decoder in Debian; for the multi-frame"
          " file DCMTK decodes frame 0 alone, GDCM all frames)")
    print(f"   {'input':26} {'file MiB':>8}" + "".join(f" {l:>9}" for _k, l in COMPRESSED)
          + f" {'faster peer / ours':>19}")
    for name in sorted(names):  # random interleaving shuffles the order in the output
        row = {k: runs.get(f"Compressed/{name}/{k}") for k, _l in COMPRESSED}
        some = next(r for r in row.values() if r)
        size = some.get("file_bytes", 0) / MiB
        cells = "".join(f" {row[k]['ms']:9.3f}" if row[k] else f" {'absent':>9}"
                        for k, _l in COMPRESSED)
        peers = [row[k]["ms"] for k in ("dcmtk", "gdcm") if row[k]]
        ratio = f"{min(peers) / row['ours']['ms']:19.2f}" if peers and row["ours"] else ""
        print(f"   {name:26} {size:8.2f}{cells} {ratio}")
    print("   (goal: faster peer / ours >= 1)")
    # On a shared machine the calling thread's CPU time varies less than real time; it misses
    # what other threads do (OpenJPEG's, for JPEG 2000 in ours and GDCM), so JPEG 2000 is left out.
    print("   CPU time of the calling thread, ms:")
    for name in sorted(names):
        row = {k: runs.get(f"Compressed/{name}/{k}") for k, _l in COMPRESSED}
        if name.endswith("j2k"):
            continue
        cells = "".join(f" {row[k]['cpu_ms']:9.3f}" if row[k] else f" {'absent':>9}"
                        for k, _l in COMPRESSED)
        peers = [row[k]["cpu_ms"] for k in ("dcmtk", "gdcm") if row[k]]
        ratio = f"{min(peers) / row['ours']['cpu_ms']:19.2f}" if peers and row["ours"] else ""
        print(f"   {name:26} {'':8}{cells} {ratio}")
    print()
    frames = {}
    for key, r in runs.items():
        parts = key.split("/")
        if parts[0] == "Frames":
            frames.setdefault(parts[1], {})[parts[2]] = r
    for name, f in frames.items():
        print(f"== {name}: opening next to its first frame alone, ms")
        for suffix, heading, goal in [("", "values read into the element list", "< 2"),
                                      ("_in_file", "PixelDataInFile: the fragments stay in the file",
                                       "<= 1.2")]:
            print(f"   {heading}:")
            for key, label in [
                    ("open_first", "Open + Decode + draw frame 0 (kept decoder and picture)"),
                    ("open_only", "Open + Decode alone (element list, no frame decoded)"),
                    ("frame0_alone", "frame 0 alone: decode + draw on the opened file"),
                    ("next_frame", "each next frame: decode + draw"),
                    ("floor", "floor: one read() of the whole file")]:
                if key + suffix in f:
                    r = f[key + suffix]
                    print(f"   {label:58} {r['ms']:9.3f}  (CPU {r['cpu_ms']:.3f})")
            if "open_first" + suffix in f and "frame0_alone" + suffix in f:
                o, a = f["open_first" + suffix], f["frame0_alone" + suffix]
                print(f"   opening / first frame alone = {o['ms'] / a['ms']:.2f}, in CPU time"
                      f" {o['cpu_ms'] / a['cpu_ms']:.2f} (goal {goal})")
        print()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
