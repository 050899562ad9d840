#!/usr/bin/env bash
# Takes the guide's pictures of the table window from the program itself, under Xvfb:
# find, the fault filter, the "Файл" menu, and a printed page rendered from the PDF that
# "Экспорт в PDF…" writes. The job runs on the sample report and journal; for the filter,
# on a copy of the report in which most lines have no faults.
#
#   scripts/guide_pictures.sh [BUILD_FOLDER]     default: build-asan
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-asan}" && pwd)"
images="$root/docs/images"
work="$(mktemp -d /tmp/pelvar-pictures-XXXXXX)"
display=":$((90 + RANDOM % 100))"
export DISPLAY="$display" ASAN_OPTIONS=detect_leaks=0 LANG=C.UTF-8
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

Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
pelvar=
cleanup() {
  [ -n "$pelvar" ] && kill "$pelvar" 2>/dev/null || true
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

run_job "$work/report.txt"
click 275 122 0.5                 # C3
xdotool key ctrl+f; sleep 1
xdotool type --delay 60 "тверь"; xdotool key Return; sleep 1
shot find.png 1000x650+0+0
xdotool key Escape; sleep 0.5
click 26 8                        # "Файл"
shot file-menu.png 360x200+0+0
click 85 119 2                    # "Экспорт в PDF…"
type_path "$work/sample.pdf"; sleep 4
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$work/sample.pdf" "$images/printed-page"
pdftoppm -png -r 200 -f 2 -l 2 -x 0 -y 0 -W 1100 -H 420 -singlefile "$work/sample.pdf" \
  "$images/printed-detail"
kill "$pelvar"; pelvar=; sleep 1

run_job "$work/quiet.txt"
click 130 8                       # "Вид"
click 200 30                      # "Только линии с ошибками"
click 275 122 0.3
xdotool keydown shift; xdotool key Down Down Down Right Right Right Right Right; xdotool keyup shift
sleep 1
shot filter.png 1000x650+0+0
echo "pictures written to $images"
