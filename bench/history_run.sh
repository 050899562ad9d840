#!/usr/bin/env bash
# The history's figures: builds the Release benchmark, makes the 10,000-block report and its
# journal, and runs bench/history_bench niced (the year of daily reports is made by it).
#
#   bench/history_run.sh      work files go to $PELVAR_BENCH_DIR (default /tmp/pelvar-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
work="${PELVAR_BENCH_DIR:-/tmp/pelvar-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_BENCH=ON \
  -DPELVAR_TESTS=OFF >/dev/null
nice cmake --build "$build" -j2 --target pelvar-batch history_bench make_workload >/dev/null
mkdir -p "$work"
if [ ! -f "$work/journal_10000.xls" ]; then
  "$build/bench/make_workload" 10000 "$work" >/dev/null
  /usr/bin/python3 "$root/bench/make_journal.py" "$work/journal_10000.tsv" "$work/journal_10000.xls"
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" nice "$build/bench/history_bench" \
  "$work/history" "$work/report_10000.txt" "$work/journal_10000.xls" "$build/pelvar-batch"
