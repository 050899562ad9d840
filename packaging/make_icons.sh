#!/bin/sh
# Renders Pelvar's icon at the sizes of the desktop's icon theme:
#   make_icons.sh ICON.svg FOLDER  ->  FOLDER/16x16/apps/pelvar.png ... FOLDER/256x256/apps/pelvar.png
set -eu
[ $# -eq 2 ] || { echo "usage: $0 ICON.svg FOLDER" >&2; exit 2; }
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$2/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --output "$2/${size}x${size}/apps/pelvar.png" "$1"
done
