#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan, and fuzzes one of them.
#
#   fuzz/run.sh TARGET [SECONDS]    TARGET: report_parser, int_conversion, xls_open, xlsx_open
#                                   or ods_open
#
# The run starts from the committed corpus and grows a working copy in
# $PELVAR_FUZZ_DIR/TARGET (default /tmp/pelvar-fuzz); findings are written there as
# crash-*, leak-* or timeout-* files. Keep each one as a regression case: fix the cause,
# then copy the file under a telling name into fuzz/corpus/TARGET.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz/run.sh TARGET [SECONDS]}"
seconds="${2:-600}"
build="$root/build-fuzz"
work="${PELVAR_FUZZ_DIR:-/tmp/pelvar-fuzz}/$target"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DPELVAR_SANITIZE=ON -DPELVAR_FUZZ=ON -DPELVAR_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "fuzz_$target" >/dev/null

mkdir -p "$work"
cp -n "$root/fuzz/corpus/$target/"* "$work/" 2>/dev/null || true
# A report takes some 1,700 bytes a block: room for a few blocks.
extra=()
[ "$target" = report_parser ] && extra+=(-max_len=16384)
# A workbook's parts unpack to at most 256 MB; inputs stay small enough to run fast.
[[ "$target" == *_open ]] && extra+=(-max_len=65536 -rss_limit_mb=4096)
# The leaks of libraries that the program leaves to its reader's child process.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/" "${extra[@]}" "$work"
