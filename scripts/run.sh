#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Pelvar and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_TESTS=OFF
cmake --build "$root/build-release" -j2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$root/build-release/pelvar" "$@"
fi
exec "$root/build-release/pelvar" "$@"
