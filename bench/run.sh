#!/usr/bin/env bash
# Builds the Release benchmarks, generates the workloads and prints one table of figures.
#
#   bench/run.sh [SIZES]     SIZES: comma-separated block counts, default 1000,10000,100000
#
# Workloads and results go to $PELVAR_BENCH_DIR (default /tmp/pelvar-bench); the largest
# report is about 160 MB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sizes="${1:-1000,10000,100000}"
build="$root/build-bench"
work="${PELVAR_BENCH_DIR:-/tmp/pelvar-bench}"
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_BENCH=ON \
  -DPELVAR_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target pelvar-batch pelvar_bench floor_xlsxwriter make_workload \
  >/dev/null

mkdir -p "$work"
IFS=, read -r -a list <<<"$sizes"
for n in "${list[@]}"; do
  "$build/bench/make_workload" "$n" "$work"
  "$python" "$root/bench/make_journal.py" "$work/journal_$n.tsv" "$work/journal_$n.xls"
done

# The floor must do the same work: its files in both modes and pelvar-batch's, as openpyxl
# reads them.
n="${list[0]}"
"$build/pelvar-batch" table "$work/report_$n.txt" "$work/journal_$n.xls" "$work/check_batch.xlsx" \
  --no-history >/dev/null
"$build/bench/floor_xlsxwriter" "$work/report_$n.txt" "$work/journal_$n.xls" \
  "$work/check_floor.xlsx"
"$build/bench/floor_xlsxwriter" --constant-memory "$work/report_$n.txt" "$work/journal_$n.xls" \
  "$work/check_floor_cm.xlsx"
for who in batch floor floor_cm; do
  "$python" "$root/tests/support/read_xlsx.py" "$work/check_$who.xlsx" >"$work/check_$who.txt"
done
for who in floor floor_cm; do
  if ! cmp -s "$work/check_batch.txt" "$work/check_$who.txt"; then
    echo "$who and pelvar-batch files differ (N = $n):" >&2
    diff "$work/check_batch.txt" "$work/check_$who.txt" | head -20 >&2
    exit 1
  fi
done
echo "both floors and pelvar-batch files hold the same $(wc -l <"$work/check_batch.txt") facts (N = $n)"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), \
$(awk '/MemTotal/ {printf "%.0f GiB RAM", $2 / 1048576}' /proc/meminfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/pelvar_bench" --workloads="$work" --batch="$build/pelvar-batch" \
  --floor="$build/bench/floor_xlsxwriter" --sizes="$sizes" \
  --benchmark_out="$work/results.json" --benchmark_out_format=json >"$work/benchmark.txt" 2>&1
echo
"$python" "$root/bench/print_table.py" "$work/results.json"
