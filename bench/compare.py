#!/usr/bin/env python3
"""Before and after in one run: two dicom_bench programs (say a baseline commit's and this tree's)
run in turns, ROUNDS times, the order swapped every round so that neither always meets the
machine first; the table gives each case's median real time and the change.

  bench/compare.py BEFORE/bench/dicom_bench AFTER/bench/dicom_bench [ROUNDS] [FILTER]
"""
import json
import statistics
import subprocess
import sys


def run(program, pattern):
    out = subprocess.run([program, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}
    return {b["name"].removesuffix("/real_time"):
            (b["real_time"] * scale[b["time_unit"]], b["cpu_time"] * scale[b["time_unit"]])
            for b in json.loads(out)["benchmarks"]}


def main():
    before, after = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    pattern = sys.argv[4] if len(sys.argv) > 4 else \
        "^(Load/(mr512_explicit_le|mr512_explicit_be|ct4096_explicit_le)/(ours|ours_new_picture)|Draw/.*)/"
    times = {before: {}, after: {}}
    for r in range(rounds):
        for program in ((before, after) if r % 2 == 0 else (after, before)):
            for name, ms in run(program, pattern).items():
                times[program].setdefault(name, []).append(ms)
    print(f"medians of {rounds} rounds, ms; real time, then CPU time (less moved by other work)")
    print(f"{'case':44} {'before':>9} {'after':>9} {'change':>7}  {'before':>9} {'after':>9} {'change':>7}")
    for name in times[before]:
        cells = []
        for k in (0, 1):
            b = statistics.median(t[k] for t in times[before][name])
            a = statistics.median(t[k] for t in times[after][name])
            cells.append(f"{b:9.4f} {a:9.4f} {100 * (a / b - 1):+6.1f}%")
        print(f"{name:44} {'  '.join(cells)}")


if __name__ == "__main__":
    main()
