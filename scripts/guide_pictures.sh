#!/usr/bin/env bash
# Takes the guide's pictures of the table window from the program itself, under Xvfb:
# the DLU sheet after a job, the tooltip and status bar of an "err", find, the fault
# filter, the "Файл" menu, a printed page rendered from the PDF that "Экспорт в PDF…"
# writes, and a comparison's "Итог" and TGRP sheets. The job runs on the sample report and
# journal; for the filter, on a copy of the report in which most lines have no faults; the
# comparison, with the SYN counters unticked, on the sample and a copy in which three lines
# grew. The history's: the window on five weekly copies of the sample report in which the
# slips and an AIS counter of line 10-0-0 grow, dated by their names, kept for two exchanges,
# what got worse since the last report, the list's end with a line marked known, the window
# waiting for a server whose table of reports another session holds locked, and line 10-0-0's
# chart of growth as pelvar-batch draws it. The program keeps its settings in a home folder of
# its own, removed
# after.
#
#   scripts/guide_pictures.sh [BUILD_FOLDER] [table|history|all]   default: build-asan all
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-asan}" && pwd)"
part="${2:-all}"
images="$root/docs/images"
work="$(mktemp -d /tmp/pelvar-pictures-XXXXXX)"
display=":$((90 + RANDOM % 100))"
export DISPLAY="$display" ASAN_OPTIONS=detect_leaks=0 LANG=C.UTF-8 HOME="$work/home"
mkdir -p "$HOME"
cp "$root/tests/fixtures/samples/report.txt" "$root/tests/fixtures/samples/journal.xls" "$work/"

# Four lines keep their faults; every counter of the others reads 0.
python3 - "$work/report.txt" "$work/quiet.txt" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="cp1251", newline="").read().split("\r\n")
keep = {0, 6, 9, 13}
out = []
for i, line in enumerate(lines):
    block = i // 41
    if block not in keep and re.fullmatch(r"[ 0-9]+", line) and line.strip():
        line = re.sub(r"\d+", lambda m: "0".rjust(len(m.group())), line)
    out.append(line)
open(sys.argv[2], "w", encoding="cp1251", newline="").write("\r\n".join(out))
PY

# The SYN and SSYN counters of three lines grow, the fields keeping their places.
python3 - "$work/report.txt" "$work/grown.txt" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="cp1251", newline="").read().split("\r\n")
out = []
for i, line in enumerate(lines):
    block = i // 41
    if block in (2, 6, 15) and i % 41 in (14, 15) and re.fullmatch(r"[ 0-9]+", line):
        line = re.sub(r" *\d+", lambda m: str(int(m.group()) + 40 * (block + 1)).rjust(len(m.group())), line)
    out.append(line)
open(sys.argv[2], "w", encoding="cp1251", newline="").write("\r\n".join(out))
PY
touch -d "2026-12-10 08:00" "$work/report.txt"
touch -d "2026-12-17 08:00" "$work/grown.txt"

Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
pelvar=
# A server of the tests' own for the picture of a read held up: its folder, once started.
server=
cleanup() {
  [ -n "$pelvar" ] && kill "$pelvar" 2>/dev/null || true
  [ -n "$server" ] && bash "$root/tests/postgres_server.sh" stop "$server" || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 2

shot() { import -window root "$work/screen.png"; convert "$work/screen.png" -crop "$2" +repage "$images/$1"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
type_path() { xdotool key ctrl+a; xdotool type --delay 20 "$1"; xdotool key Return; }

# One job on a report: the settings dialog, the two boxes and the two file dialogs.
run_job() {
  (cd "$work" && exec "$build/pelvar") >"$work/pelvar.log" 2>&1 &
  pelvar=$!
  sleep 6
  click 835 342 2   # "Пуск"
  click 389 460 2   # the settings dialog's OK
  xdotool key Return; sleep 2
  type_path "$1"; sleep 3
  click 784 380 2   # "Путь к журналу кроссировок"
  type_path "$work/journal.xls"; sleep 8
  click 28 613      # the "TGRP" tab
}

# The comparison: "File" → "Сравнить два отчёта…", the settings dialog without SYN, the
# older report, the newer one and the journal.
run_comparison() {
  (cd "$work" && exec "$build/pelvar") >"$work/pelvar.log" 2>&1 &
  pelvar=$!
  sleep 6
  click 560 264                     # "File"
  click 648 284 2                   # "Сравнить два отчёта…"
  for x in 158 214 270 334; do click "$x" 80 0.2; done
  click 389 460 2                   # the settings dialog's OK
  for file in report.txt grown.txt journal.xls; do
    xdotool key Return; sleep 2
    type_path "$work/$file"; sleep 3
  done
  sleep 5
}

table_pictures() {
run_job "$work/report.txt"
click 81 613                      # the "DLU" tab
shot result-dlu.png 1000x650+0+0
click 28 613                      # the "TGRP" tab
click 205 267 0.5                 # B11, the misprinted block's "err"
xdotool mousemove 200 268; sleep 0.3; xdotool mousemove 205 267; sleep 2
shot tooltip.png 1000x650+0+0
click 275 122 0.5                 # C3
xdotool key ctrl+f; sleep 1
xdotool type --delay 60 "тверь"; xdotool key Return; sleep 1
shot find.png 1000x650+0+0
xdotool key Escape; sleep 0.5
click 26 8                        # "Файл"
shot file-menu.png 360x200+0+0
click 85 141 2                    # "Экспорт в PDF…"
type_path "$work/sample.pdf"; sleep 4
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$work/sample.pdf" "$images/printed-page"
pdftoppm -png -r 200 -f 2 -l 2 -x 0 -y 0 -W 1100 -H 420 -singlefile "$work/sample.pdf" \
  "$images/printed-detail"
kill "$pelvar"; pelvar=; sleep 1

run_job "$work/quiet.txt"
click 197 8                       # "Вид"
click 260 30                      # "Только линии с ошибками"
click 275 122 0.3
xdotool keydown shift; xdotool key Down Down Down Right Right Right Right Right; xdotool keyup shift
sleep 1
shot filter.png 1000x650+0+0
kill "$pelvar"; pelvar=; sleep 1

run_comparison
shot comparison-summary.png 1000x650+0+0
click 28 613                      # the "TGRP" tab
shot comparison-tgrp.png 1000x650+0+0
kill "$pelvar"; pelvar=; sleep 1
}

# Five weekly reports: line 10-0-0's slips go 0, 4, 11, 60, 140 and its AIS 12-50 MS 0, 1,
# 3, 4, 9; line 11-2-30's AIS 12-50 MS 376, 376, 376, 380, 390, and that line is marked known;
# every other counter stays as the sample has it.
weekly_reports() {
  python3 - "$work/report.txt" "$work" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="cp1251", newline="").read().split("\r\n")
def put(line, value):
    m = re.search(r"\d+", line)
    start = m.end() - max(len(str(value)), len(m.group()))
    return line[:start] + str(value).rjust(m.end() - start) + line[m.end():]
known = 6 * 41 + 13  # block 6, line 11-2-30: its AIS 12-50 MS
for week, (slips, ais, other) in enumerate(
        zip([0, 4, 11, 60, 140], [0, 1, 3, 4, 9], [376, 376, 376, 380, 390]), 1):
    out = list(lines)
    out[38], out[13], out[known] = put(out[38], slips), put(out[13], ais), put(out[known], other)
    open(f"{sys.argv[2]}/report_2026-11-{week * 7 - 6:02d}_0800.txt", "w", encoding="cp1251", newline="").write("\r\n".join(out))
PY
  # Their dates in their names; the same weeks for a second exchange, so that the window has
  # its chooser of exchanges.
  for exchange in "АТС-5" "АТС-7"; do
    "$build/pelvar-batch" history add "$work/journal.xls" "$work"/report_2026-11-*_0800.txt \
      --exchange "$exchange" --history "$work/history.sqlite" >/dev/null
  done
  "$build/pelvar-batch" history mark 11-2-30 "Иванов: в ремонте, заявка 1234" --exchange "АТС-5" \
    --history "$work/history.sqlite" >/dev/null
}

# The program on the history $1, and its history window filling the screen.
open_history_window() {
  # A home of its own: no setting of the user's, and nothing written into theirs.
  (cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" \
    PELVAR_HISTORY="$1" exec "$build/pelvar") >"$work/pelvar.log" 2>&1 &
  pelvar=$!
  sleep 6
  click 562 264 0.7                 # "File"
  click 600 308 3                   # "История отчетов…"
  timeout 30 xdotool search --sync --name "История отчетов" windowmove 0 0 windowsize 1280 860
  sleep 2
}

# The window's wait: the weekly history copied to a server of its own, whose table of reports
# another session holds locked while «Обновить» reads it.
wait_picture() {
  server="/tmp/pelvar-pictures-pg-$$"
  bash "$root/tests/postgres_server.sh" start "$server" >/dev/null
  psql -X -q -h "$server" -U postgres -d postgres -c "CREATE DATABASE pictures"
  local url="host=$server dbname=pictures user=postgres"
  "$build/pelvar-batch" history copy "$work/history.sqlite" "$url" >/dev/null
  open_history_window "$url"
  psql -X -q -h "$server" -U postgres -d pictures \
    -c "BEGIN; LOCK TABLE reports IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(8)" >/dev/null &
  local holder=$!
  sleep 1
  click 370 276 2                   # «Обновить»
  shot history-wait.png 1280x110+0+750
  wait "$holder"
  kill "$pelvar"; pelvar=; sleep 1
  bash "$root/tests/postgres_server.sh" stop "$server"; server=
}

history_pictures() {
  weekly_reports
  open_history_window "$work/history.sqlite"
  shot history-window.png 1280x860+0+0
  click 140 304 3                   # «Что ухудшилось с прошлого отчета»
  timeout 30 xdotool search --sync --name "Что ухудшилось с прошлого отчета" windowmove 0 0 windowsize 1100 330
  sleep 2
  shot history-worse.png 1100x330+0+0
  xdotool search --name "Что ухудшилось с прошлого отчета" windowmove 1400 0; sleep 1
  xdotool search --name "История отчетов" windowfocus; sleep 0.5
  click 300 452 1                   # the second line, then the last: the known one
  xdotool key ctrl+End; sleep 3
  shot history-known.png 720x530+0+330
  kill "$pelvar"; pelvar=; sleep 1
  wait_picture
  "$build/pelvar-batch" history trend 10-0-0 --history "$work/history.sqlite" --exchange "АТС-5" --growth \
    --png "$work/chart.png"
  convert "$work/chart.png" -resize 50% "$images/history-chart.png"
}

case "$part" in
table) table_pictures ;;
history) history_pictures ;;
all) table_pictures; history_pictures ;;
*) echo "guide_pictures.sh: table, history or all, not $part" >&2; exit 2 ;;
esac
echo "pictures written to $images"
