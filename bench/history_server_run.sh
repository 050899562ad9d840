#!/usr/bin/env bash
# The team history's figures at full size: builds the Release benchmark, starts a PostgreSQL
# server of Debian's package on a Unix socket in a folder of its own (tests/postgres_server.sh),
# runs bench/history_server_bench niced, and stops the server again whatever happens.
#
#   bench/history_server_run.sh     the server's folder is $PELVAR_BENCH_PG (default /tmp/pelvar-bench-pg)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVAR_BENCH_BUILD:-$root/build-bench}"
folder="${PELVAR_BENCH_PG:-/tmp/pelvar-bench-pg}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_BENCH=ON \
  -DPELVAR_TESTS=OFF >/dev/null
nice cmake --build "$build" -j2 --target history_server_bench >/dev/null
trap 'bash "$root/tests/postgres_server.sh" stop "$folder"' EXIT
# The server niced too: it does most of the work.
nice bash "$root/tests/postgres_server.sh" start "$folder" >/dev/null
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
nice "$build/bench/history_server_bench" "$folder"
