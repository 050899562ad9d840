#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Pelvar and starts it. Once that has been done,
# a start skips the package install while scripts/install-deps.sh is unchanged, and the
# build costs one check that nothing changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
stamp="$build/.install-deps.sha256"

wanted="$(sha256sum "$root/scripts/install-deps.sh" | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null || true)" != "$wanted" ]; then
  "$root/scripts/install-deps.sh"
  mkdir -p "$build"
  echo "$wanted" >"$stamp"
fi
# Ninja runs CMake again by itself when a CMakeLists.txt or the list of sources changes.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_TESTS=OFF
fi
cmake --build "$build" -j2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$build/pelvar" "$@"
fi
exec "$build/pelvar" "$@"
