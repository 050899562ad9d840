#!/usr/bin/env bash
# Builds Pelvar in Release and makes the Debian package of it; prints the package's path.
#   scripts/package.sh            # sets the machine up first, as scripts/run.sh does
#   PELVAR_DEPS_INSTALLED=1 scripts/package.sh    # the machine is set up already
# The build folder is build-package/, or $PELVAR_PACKAGE_BUILD.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ "${PELVAR_DEPS_INSTALLED:-}" = 1 ] || "$root/scripts/install-deps.sh" >&2
build="$(realpath -m "${PELVAR_PACKAGE_BUILD:-$root/build-package}")"
cd "$root" # dpkg-buildflags maps the current folder out of the file names

# Debian's hardening flags; the optimisation stays Release's and the debug data is left out.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
export DEB_CFLAGS_MAINT_STRIP="-g -O2" DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVAR_TESTS=OFF \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j2 >&2
cd "$build"
cpack -G DEB | tee /dev/stderr | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
