#!/usr/bin/env bash
# Installs everything Pelvar needs to build, run and test on Debian 12.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config git \
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n \
  qt6-charts-dev libqt6opengl6-dev libsqlite3-dev libpq-dev libssl-dev postgresql \
  libgsf-1-dev libzip-dev libexpat1-dev libxlsxwriter-dev libfreexl-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  clang libclang-rt-14-dev \
  python3 python3-openpyxl python3-xlwt time poppler-utils locales \
  xvfb xauth fonts-dejavu-core fonts-liberation2 \
  librsvg2-bin lintian desktop-file-utils man-db >/dev/null
# The staff's locale, in which the tests save workbooks and run the windows.
if ! locale -a | grep -qix "ru_RU.utf8"; then
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
