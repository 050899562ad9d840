#!/usr/bin/python3
"""What keeping a report in the history costs the table job, and what a year costs `history add`.

  bench/history_cost.py WORK BATCH [--before=BATCH] [--sizes=10000,100000] [--runs=5]
                        [--year-runs=3]    (0: no year)

WORK holds the workloads of bench/run.sh (report_N.txt, journal_N.xls; report_1000.txt for the
year). For each size, `BATCH table` runs by turns with --no-history and with a history file of
its own that is new each run; the figures are medians of elapsed and processor time and of peak
resident memory, from GNU time. Then a year: 365 daily reports of 1,000 blocks (report_1000.txt,
each told apart by a last line of its own) added by one `history add` call to a new file, by
turns with --before's program when it is given. Nothing is left in WORK but the year's reports.
"""
import os
import statistics
import subprocess
import sys

TIME = "/usr/bin/time"


def timed(command):
    """Elapsed s, processor s and peak MiB of one run of command."""
    out = subprocess.run([TIME, "-f", "%e %U %S %M", "--"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), out.stderr))
    e, u, s, m = out.stderr.split()[-4:]
    return float(e), float(u) + float(s), int(m) / 1024


def medians(samples):
    return tuple(statistics.median(x[i] for x in samples) for i in range(3))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def remove(path):
    for suffix in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def table_cost(work, batch, n, runs):
    report, journal = "%s/report_%d.txt" % (work, n), "%s/journal_%d.xls" % (work, n)
    out, history = "%s/history_cost.xlsx" % work, "%s/history_cost.sqlite" % work
    off, on = [], []
    for _ in range(runs):
        off.append(timed([batch, "table", report, journal, out, "--no-history"]))
        remove(history)
        on.append(timed([batch, "table", report, journal, out, "--history", history]))
    remove(history)
    os.remove(out)
    return medians(off), medians(on)


def year_reports(work):
    folder = work + "/year"
    os.makedirs(folder, exist_ok=True)
    with open(work + "/report_1000.txt", "rb") as f:
        text = f.read()
    files = []
    for day in range(365):
        path = "%s/day_%03d.txt" % (folder, day)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(text + b"day %d\r\n" % day)
        files.append(path)
    return files


def year_cost(work, programs, runs):
    files = year_reports(work)
    history = work + "/history_year.sqlite"
    samples = {name: [] for name, _ in programs}
    for _ in range(runs):
        for name, batch in programs:
            remove(history)
            samples[name].append(timed([batch, "history", "add", work + "/journal_1000.xls"] +
                                       files + ["--history", history]))
    remove(history)
    return {name: medians(s) for name, s in samples.items()}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--"))
    if len(args) != 2:
        sys.exit(__doc__)
    work, batch = args
    sizes = [int(s) for s in options.get("sizes", "10000,100000").split(",")]
    runs = int(options.get("runs", "5"))
    print("machine: %d cores, load %s" % (os.cpu_count(), load()))
    for n in sizes:
        off, on = table_cost(work, batch, n, runs)
        print("N = %d, %d runs by turns (load %s after):" % (n, runs, load()))
        print("  --no-history        %7.2f s  cpu %7.2f s  peak %6.1f MiB" % off)
        print("  a new history       %7.2f s  cpu %7.2f s  peak %6.1f MiB" % on)
        time_share = (on[0] / off[0] - 1) * 100
        cpu_share = (on[1] / off[1] - 1) * 100
        peak = on[2] - off[2]
        print("  the history adds    %+6.1f %%   cpu %+6.1f %%   peak %+6.1f MiB   "
              "(at most 10 %% and 20 MiB: %s)" % (
                  time_share, cpu_share, peak,
                  "met" if time_share <= 10 and peak <= 20 else "NOT MET"))
    programs = [("now", batch)]
    if "before" in options:
        programs.append(("before", options["before"]))
    year_runs = int(options.get("year-runs", "3"))
    if year_runs == 0:
        return
    year = year_cost(work, programs, year_runs)
    print("a year of daily 1,000-block reports by one `history add`, %d runs by turns "
          "(load %s after):" % (year_runs, load()))
    for name, figures in year.items():
        print("  %-8s %7.2f s  cpu %7.2f s  peak %6.1f MiB" % ((name,) + figures))


if __name__ == "__main__":
    main()
