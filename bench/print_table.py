#!/usr/bin/python3
"""Prints the benchmark results (Google Benchmark's JSON) as one table, one row per size,
and checks them against the targets.

usage: print_table.py RESULTS.json
"""

import json
import sys

STAGES = ["parse", "match", "write_table", "save", "program_table_step", "end_to_end",
          "compare"]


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
        if name == "compare":
            # Medians of pelvar-batch compare and table taken by turns.
            entry["compare"] = b["compare_ms"]
            entry["compare_ratio"] = b["ratio_two_tables"]
            entry["runs_compare"] = b["iterations"]
        if name in ("program_table_step", "end_to_end"):
            entry["runs_" + name] = b["iterations"]
        if name == "program_table_step":
            # Medians of the program's job and the windowless stage, taken by turns.
            entry["program_table"] = b["program_ms"]
            entry["program_ratio"] = b["ratio"]
        if name == "end_to_end":
            # Medians of runs taken by turns with the floor in both of its modes.
            entry["end_to_end"] = b["batch_ms"]
            entry["end_to_end_cpu"] = b["batch_cpu_ms"]
            entry["floor"] = b["floor_ms"]
            entry["floor_cm"] = b["floor_cm_ms"]
            entry["ratio"] = b["ratio"]
            entry["ratio_cm"] = b["ratio_cm"]
            entry["end_to_end_peak"] = b["peak_MiB"]
            entry["floor_peak"] = b["floor_peak_MiB"]
            entry["floor_cm_peak"] = b["floor_cm_peak_MiB"]
    return rows


COLUMNS = (
    # header, key, format, width
    ("N", None, None, 9),
    ("parse ms", "parse", "{:.0f}", 8),
    ("parse MB/s", "parse_mbps", "{:.0f}", 10),
    ("match ms", "match", "{:.0f}", 8),
    ("table ms", "write_table", "{:.0f}", 8),
    ("job table ms", "program_table", "{:.0f}", 12),
    ("save ms", "save", "{:.0f}", 8),
    ("end-to-end ms", "end_to_end", "{:.0f}", 13),
    ("cpu ms", "end_to_end_cpu", "{:.0f}", 7),
    ("peak MiB", "end_to_end_peak", "{:.0f}", 8),
    ("floor ms", "floor", "{:.0f}", 8),
    ("floor MiB", "floor_peak", "{:.0f}", 9),
    ("floor cm ms", "floor_cm", "{:.0f}", 11),
    ("floor cm MiB", "floor_cm_peak", "{:.0f}", 12),
    ("ratio", "ratio", "{:.2f}", 5),
    ("ratio cm", "ratio_cm", "{:.2f}", 8),
    ("compare ms", "compare", "{:.0f}", 10),
    ("compare / 2 tables", "compare_ratio", "{:.2f}", 18),
)


def checks(rows):
    result = []
    for size in (10000, 100000):
        if size in rows and "ratio" in rows[size]:
            r = rows[size]
            result.append(("end to end at most 1.0x the floor at N = {:,}".format(size),
                           "%.2fx" % r["ratio"], r["ratio"] <= 1.0))
            result.append(("  the same against the floor in constant_memory mode",
                           "%.2fx" % r["ratio_cm"], r["ratio_cm"] <= 1.0))
    if 100000 in rows and "end_to_end_peak" in rows[100000]:
        peak = rows[100000]["end_to_end_peak"]
        result.append(("peak memory at most 300 MiB at N = 100,000", "%.0f MiB" % peak,
                       peak <= 300))
    if 10000 in rows and "program_ratio" in rows[10000]:
        ratio = rows[10000]["program_ratio"]
        result.append(("job's table step at most 1.1x the batch's at N = 10,000",
                       "%.2fx" % ratio, ratio <= 1.1))
    if 10000 in rows and 100000 in rows and "end_to_end" in rows[10000] \
            and "end_to_end" in rows[100000]:
        growth = rows[100000]["end_to_end"] / rows[10000]["end_to_end"]
        result.append(("N = 100,000 at most 10.5x N = 10,000 (end to end)",
                       "%.1fx" % growth, growth <= 10.5))
        # The sizes run minutes apart and the load of a shared machine changes meanwhile:
        # processor time and the floor's own growth tell whether the load did it.
        cpu = rows[100000]["end_to_end_cpu"] / rows[10000]["end_to_end_cpu"]
        result.append(("  the same in processor time", "%.1fx" % cpu, cpu <= 10.5))
        if "floor" in rows[10000] and "floor" in rows[100000]:
            result.append(("  the floor's own growth, for comparison",
                           "%.1fx" % (rows[100000]["floor"] / rows[10000]["floor"]), None))
    if 10000 in rows and "compare_ratio" in rows[10000]:
        ratio = rows[10000]["compare_ratio"]
        result.append(("comparison at most the time of two tables at N = 10,000",
                       "%.2fx" % ratio, ratio <= 1.0))
    speeds = [r["parse_mbps"] for r in rows.values() if "parse_mbps" in r]
    if speeds:
        result.append(("parser at least 300 MB/s (slowest size; an earlier target)",
                       "%.0f MB/s" % min(speeds), min(speeds) >= 300))
    return result


def main(path):
    rows = load(path)
    line = "  ".join(h.rjust(w) for h, _, _, w in COLUMNS)
    print(line)
    print("-" * len(line))
    for size in sorted(rows):
        r = rows[size]
        cells = ["{:,}".format(size)]
        for _, key, fmt, _ in COLUMNS[1:]:
            cells.append(fmt.format(r[key]) if key in r else "-")
        print("  ".join(c.rjust(w) for c, (_, _, _, w) in zip(cells, COLUMNS)))

    runs = ["N = {:,}: {} end to end, {} job, {} comparison".format(
        size, rows[size].get("runs_end_to_end", 0), rows[size].get("runs_program_table_step", 0),
        rows[size].get("runs_compare", 0))
        for size in sorted(rows)]
    print("runs by turns (ratios are medians of per-run ratios): " + "; ".join(runs))
    print()
    for what, figure, ok in checks(rows):
        verdict = "" if ok is None else "met" if ok else "NOT MET"
        print("%-58s %10s  %s" % (what, figure, verdict))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
