#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Pelvar and starts it. Once that has been done,
# a start skips the package install while scripts/install-deps.sh is unchanged, and skips
# the build while no file of the source tree is newer than the last build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
installed="$build/.install-deps.sha256"
built="$build/.built"

wanted="$(sha256sum "$root/scripts/install-deps.sh" | cut -d' ' -f1)"
if [ "$(cat "$installed" 2>/dev/null || true)" != "$wanted" ]; then
  "$root/scripts/install-deps.sh"
  mkdir -p "$build"
  echo "$wanted" >"$installed"
fi

# A file added, changed or removed anywhere in the tree makes it or its folder newer.
source_changed() {
  [ -f "$built" ] && [ -x "$build/pelvar" ] || return 0
  [ -n "$(find "$root" \( -path "$root/.git" -o -path "$root/build*" -o -path "$root/.cache" \) \
    -prune -o -newer "$built" -print -quit)" ]
}
if source_changed; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_TESTS=OFF
  fi
  touch "$built.next"
  cmake --build "$build" -j2
  mv "$built.next" "$built"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$build/pelvar" "$@"
fi
exec "$build/pelvar" "$@"
