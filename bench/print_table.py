#!/usr/bin/python3
"""Prints the benchmark results (Google Benchmark's JSON) as one table, one row per size,
and checks them against the targets.

usage: print_table.py RESULTS.json
"""

import json
import sys

STAGES = ["parse", "match", "write_table", "save", "end_to_end"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        name, size = b["name"].split("/")[:2]
        if name not in STAGES:
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        entry = rows.setdefault(int(size), {})
        entry[name] = b["real_time"] * unit
        if name == "parse":
            entry["parse_mbps"] = b["bytes_per_second"] / 1e6
        if name == "end_to_end":
            # Medians of runs taken by turns with the floor.
            entry["end_to_end"] = b["batch_ms"]
            entry["floor"] = b["floor_ms"]
            entry["ratio"] = b["ratio"]
            entry["end_to_end_peak"] = b["peak_MiB"]
            entry["floor_peak"] = b["floor_peak_MiB"]
    return rows


def main(path):
    rows = load(path)
    header = ("N", "parse ms", "parse MB/s", "match ms", "table ms", "save ms",
              "end-to-end ms", "peak MiB", "floor ms", "floor MiB", "ratio")
    widths = [9, 9, 10, 9, 9, 9, 13, 9, 9, 9, 6]
    line = "  ".join(h.rjust(w) for h, w in zip(header, widths))
    print(line)
    print("-" * len(line))
    for size in sorted(rows):
        r = rows[size]
        cells = ["{:,}".format(size)]
        for key, fmt in (("parse", "{:.0f}"), ("parse_mbps", "{:.0f}"), ("match", "{:.0f}"),
                         ("write_table", "{:.0f}"), ("save", "{:.0f}"),
                         ("end_to_end", "{:.0f}"), ("end_to_end_peak", "{:.0f}"),
                         ("floor", "{:.0f}"), ("floor_peak", "{:.0f}")):
            cells.append(fmt.format(r[key]) if key in r else "-")
        cells.append("{:.2f}".format(r["ratio"]) if "ratio" in r else "-")
        print("  ".join(c.rjust(w) for c, w in zip(cells, widths)))

    print()
    checks = []
    if 10000 in rows:
        ratio = rows[10000]["ratio"]
        checks.append(("end to end at most 2x the floor at N = 10,000",
                       "%.2fx" % ratio, ratio <= 2))
    if 10000 in rows and 100000 in rows:
        growth = rows[100000]["end_to_end"] / rows[10000]["end_to_end"]
        checks.append(("N = 100,000 at most 12x N = 10,000 (end to end)",
                       "%.1fx" % growth, growth <= 12))
    if 100000 in rows:
        peak = rows[100000]["end_to_end_peak"]
        checks.append(("peak memory under 1 GiB at N = 100,000",
                       "%.0f MiB" % peak, peak < 1024))
    slowest = min(r["parse_mbps"] for r in rows.values())
    checks.append(("parser at least 300 MB/s (slowest size)", "%.0f MB/s" % slowest,
                   slowest >= 300))
    for what, figure, ok in checks:
        print("%-52s %12s  %s" % (what, figure, "met" if ok else "MISSED"))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
