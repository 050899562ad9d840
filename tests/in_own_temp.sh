#!/bin/sh
# Runs a test program with a temporary folder of its own, removed after: whatever a library
# leaves there (Qt's runtime folder, when no XDG_RUNTIME_DIR is named) goes with it.
set -eu
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
TMPDIR="$tmp" "$@"
