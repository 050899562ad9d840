#!/usr/bin/env bash
# Opens a journal of 65,000 rows in each format the engine reads, and sets the .xls cell
# layer against FreeXL's.
#
#   bench/open_journal.sh [RUNS]     RUNS per file and way, default 5
#
# Journals go to $PELVAR_BENCH_DIR (default /tmp/pelvar-bench): .xls by python3-xlwt,
# .xlsx by python3-openpyxl, .ods part by part (bench/make_journal.py).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="$root/build-bench"
work="${PELVAR_BENCH_DIR:-/tmp/pelvar-bench}"
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_BENCH=ON \
  -DPELVAR_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target open_journal_bench >/dev/null

mkdir -p "$work"
"$python" - "$work/journal_65000.tsv" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    for i in range(65000):
        f.write("%d\t%d\t%d\tНаправление %d\n" % (100 + i // 1024, (i // 32) % 32, i % 32, i))
PY
for kind in xls xlsx ods; do
  "$python" "$root/bench/make_journal.py" "$work/journal_65000.tsv" "$work/journal_65000.$kind"
done

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/open_journal_bench" "$runs" "$work/journal_65000.xls" "$work/journal_65000.xlsx" \
  "$work/journal_65000.ods"
"$build/bench/open_journal_bench" "$runs" --compare "$work/journal_65000.xls"
