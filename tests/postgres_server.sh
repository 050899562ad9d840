#!/usr/bin/env bash
# A PostgreSQL server of Debian's package for the history's tests and benchmark, in a
# folder of its own: it listens on a Unix socket in that folder and nowhere else. The
# server runs as an unprivileged user (postgres, when we are root), so the folder must not
# sit under /root.
#
#   postgres_server.sh start FOLDER   a new cluster, started; any server left there is stopped
#   postgres_server.sh stop FOLDER    stopped, and the folder removed
#   postgres_server.sh kill FOLDER    stopped at once, as a crash or a pulled cable would
#   postgres_server.sh resume FOLDER  started again after kill
#
# The cluster has the superuser postgres (trusted), pelvar_reader (trusted, may only read
# what it is granted) and pelvar_secret, whose password is "pelvar-test-secret" and is
# asked for (scram-sha-256).
set -euo pipefail
command="${1:-}"
folder="${2:-}"
[ -n "$command" ] && [ -n "$folder" ] || { sed -n '2,15p' "$0"; exit 2; }
bin="${PELVAR_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}"
[ -x "$bin/pg_ctl" ] || { echo "postgres_server.sh: no PostgreSQL server (apt install postgresql)" >&2; exit 1; }
data="$folder/data"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_start() {
  as_owner "$bin/pg_ctl" -D "$data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$folder'" start >/dev/null
}

case "$command" in
start)
  if [ -f "$data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  chmod 0700 "$folder"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$folder"
  as_owner "$bin/initdb" -D "$data" --username=postgres --auth=trust --no-sync \
    --encoding=UTF8 --locale=C.UTF-8 >"$folder/initdb.log"
  cat >"$data/pg_hba.conf" <<'EOF'
local all pelvar_secret scram-sha-256
local all all trust
EOF
  pg_start
  "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$folder" -U postgres -d postgres <<'EOF'
CREATE ROLE pelvar_reader LOGIN;
CREATE ROLE pelvar_secret LOGIN PASSWORD 'pelvar-test-secret';
EOF
  echo "PostgreSQL for the tests: $folder"
  ;;
stop)
  if [ -f "$data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$folder"
  ;;
kill)
  as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null
  ;;
resume)
  pg_start
  ;;
*)
  echo "postgres_server.sh: unknown command $command" >&2
  exit 2
  ;;
esac
