#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and benchmarks: a new cluster
# in a temporary folder, listening on 127.0.0.1 on a free port and on a
# socket in that folder, gone again after `stop`. Nothing outside the
# temporary folder and STATE_DIR is touched, and no server of the machine is
# used.
#
# usage: tools/test-postgres.sh start STATE_DIR [--durable]
#        tools/test-postgres.sh stop STATE_DIR
#
# start writes STATE_DIR/server.env, lines of NAME=VALUE a test reads:
#   PGHOST=127.0.0.1  PGPORT=...  PGSOCKET=<socket folder>
#   PGUSER=orvek_test  PGPASSWORD=...  (a superuser; password logins only
#   over TCP, as a shared server would ask for)
#   TLS_ONLY_DATABASE=tls_only  (a database the server lets no one reach
#   without TLS; every other one takes both)
# The server keeps no data safe from a crash unless --durable is given
# (fsync off): the tests do not need it, the speed measurements do.
# stop is safe to run twice, or after a failed start.
#
# initdb refuses to run as root: as root the server runs as the user
# "postgres", which Debian's postgresql package creates.
set -euo pipefail

usage() { echo "usage: tools/test-postgres.sh start|stop STATE_DIR [--durable]" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
state=$2
durable=0
[ "${3:-}" = "--durable" ] && durable=1

bindir=/usr/lib/postgresql/15/bin
if [ ! -x "$bindir/initdb" ]; then
  echo "test-postgres: $bindir/initdb not found; tools/install-deps.sh installs postgresql-15" >&2
  exit 1
fi

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    # From /, which that user may enter: the checkout may be under /root.
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

stop_server() {
  [ -f "$state/data-folder" ] || return 0
  local folder
  folder=$(cat "$state/data-folder")
  if [ -d "$folder/data" ]; then
    as_server_user "$bindir/pg_ctl" -D "$folder/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  case "$folder" in
    /tmp/orvek-test-pg.*) rm -rf "$folder" ;;
  esac
  rm -f "$state/data-folder" "$state/server.env"
}

case "$action" in
  stop)
    stop_server
    exit 0
    ;;
  start) ;;
  *) usage ;;
esac

mkdir -p "$state"
stop_server  # a server left by an interrupted run
folder=$(mktemp -d /tmp/orvek-test-pg.XXXXXX)
echo "$folder" >"$state/data-folder"
chmod 755 "$folder"
mkdir -p "$folder/socket"
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" >"$folder/pwfile"
if [ "$(id -u)" -eq 0 ]; then
  chown -R postgres: "$folder"
fi

fail() {
  echo "test-postgres: $1" >&2
  [ -f "$folder/log" ] && tail -n 20 "$folder/log" >&2
  stop_server
  exit 1
}

as_server_user "$bindir/initdb" -D "$folder/data" -U orvek_test --pwfile="$folder/pwfile" \
  --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 ||
  { cat "$folder/initdb.log" >&2; fail "initdb failed"; }
rm -f "$folder/pwfile"

# TLS with a certificate made here, so that "TLS required" can be tested.
as_server_user openssl req -new -x509 -days 2 -nodes -subj "/CN=127.0.0.1" \
  -newkey rsa:2048 -keyout "$folder/data/server.key" -out "$folder/data/server.crt" >/dev/null 2>&1 ||
  fail "openssl could not make the test certificate"
as_server_user chmod 600 "$folder/data/server.key"
cat >"$folder/data/pg_hba.conf" <<'EOF'
local     all       all                    trust
hostnossl tls_only  all      127.0.0.1/32  reject
host      all       all      127.0.0.1/32  scram-sha-256
EOF
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$folder/data/pg_hba.conf"; fi

fsync=off
[ $durable -eq 1 ] && fsync=on
for attempt in 1 2 3 4 5; do
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  if as_server_user "$bindir/pg_ctl" -D "$folder/data" -l "$folder/log" -w -t 60 \
       -o "-c listen_addresses=127.0.0.1 -p $port -k $folder/socket -c ssl=on -c fsync=$fsync -c max_connections=200" \
       start >/dev/null; then
    break
  fi
  [ $attempt -eq 5 ] && fail "the server did not start"
done

as_server_user "$bindir/psql" -h "$folder/socket" -p "$port" -U orvek_test -d postgres -qAt \
  -c "CREATE DATABASE tls_only" >/dev/null 2>&1 || fail "the test database could not be made"

cat >"$state/server.env" <<EOF
PGHOST=127.0.0.1
PGPORT=$port
PGSOCKET=$folder/socket
PGUSER=orvek_test
PGPASSWORD=$password
TLS_ONLY_DATABASE=tls_only
EOF
echo "test-postgres: PostgreSQL listening on 127.0.0.1:$port (state in $state)"
