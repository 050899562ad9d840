#!/bin/sh
# Runs a test program as on a machine set up unlike the developers' ones: a time zone 12:45
# ahead of UTC with its own summer time (a POSIX rule, so no time zone data is needed), the
# C locale, a home folder that is new and empty, and no XDG folders named. Its temporary
# folder is its own, so that what Qt makes there for want of XDG_RUNTIME_DIR goes after.
set -eu
home="$(mktemp -d)"
tmp="$(mktemp -d)"
trap 'rm -rf "$home" "$tmp"' EXIT
env -u LC_ALL -u LANGUAGE -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
  -u XDG_RUNTIME_DIR \
  TZ='<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45' LANG=C HOME="$home" TMPDIR="$tmp" "$@"
