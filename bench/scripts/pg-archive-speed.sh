#!/usr/bin/env bash
# The shared archive's import against the embedded one: the day's file
# (orvek-make-pass, 100,000 frames) imported by orvek-decode --archive into
# an SQLite file, into a new PostgreSQL database by one station, and into
# another new database by three stations at once (--station a, b, c, the
# same file). The server is one of its own (tools/test-postgres.sh --durable:
# fsync on, as a real server), on 127.0.0.1 over TCP, stopped at the end.
# The three ways are run in turns, RUNS times; it prints each one's median
# wall-clock seconds, the ratios asked of them, and checks that the three
# stations stored every frame once.
# usage: bench/scripts/pg-archive-speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-5}"
decode="$build/orvek-decode"
make_pass="$build/orvek-make-pass"
for f in "$decode" "$make_pass"; do
  [ -x "$f" ] || { echo "pg-archive-speed: $f not found; build first" >&2; exit 2; }
done

work="$(mktemp -d)"
chmod 755 "$work"
cleanup() {
  "$here/tools/test-postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"$here/tools/test-postgres.sh" start "$work/pg" --durable >/dev/null
set -a
# shellcheck disable=SC1091
. "$work/pg/server.env"
set +a
export PGPASSWORD
"$make_pass" --frames 20000 --duration 86400 --kiss "$work/day.kss" >/dev/null 2>&1
sync

psql_() { psql -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -qAt "$@"; }
uri() { echo "postgresql://$PGUSER@$PGHOST:$PGPORT/$1"; }
now() { date +%s.%N; }
elapsed() { echo "$(now) $1" | awk '{ printf "%.3f\n", $1 - $2 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/times"
for r in $(seq 1 "$runs"); do
  rm -f "$work"/a.sqlite*
  t=$(now); "$decode" --archive "$work/a.sqlite" "$work/day.kss" >/dev/null 2>&1 || [ $? -eq 1 ]
  echo "sqlite $(elapsed "$t")" >>"$work/times"

  psql_ -d postgres -c "CREATE DATABASE one$r"
  t=$(now); "$decode" --archive "$(uri one$r)" "$work/day.kss" >/dev/null 2>&1 || [ $? -eq 1 ]
  echo "one $(elapsed "$t")" >>"$work/times"

  psql_ -d postgres -c "CREATE DATABASE three$r"
  t=$(now)
  for s in a b c; do
    "$decode" --archive "$(uri three$r)" --station "$s" "$work/day.kss" >"$work/out.$s" 2>&1 &
  done
  wait
  echo "three $(elapsed "$t")" >>"$work/times"
  frames=$(psql_ -d "three$r" -c "SELECT count(*) FROM frame")
  deliveries=$(psql_ -d "three$r" -c "SELECT count(*) FROM delivery")
  [ "$frames" = 100000 ] && [ "$deliveries" = 200000 ] ||
    { echo "pg-archive-speed: three stations stored $frames frames, $deliveries further deliveries" >&2; cat "$work"/out.* >&2; exit 1; }
  psql_ -d postgres -c "DROP DATABASE one$r" -c "DROP DATABASE three$r"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
sqlite=$(awk '$1 == "sqlite" { print $2 }' "$work/times" | median)
one=$(awk '$1 == "one" { print $2 }' "$work/times" | median)
three=$(awk '$1 == "three" { print $2 }' "$work/times" | median)
echo "import of the day's file (100,000 frames), $runs runs, median wall-clock seconds:"
echo "  SQLite file                 $sqlite"
echo "  PostgreSQL, one station     $one  ($(echo "$one $sqlite" | awk '{ printf "%.2f", $1 / $2 }') times SQLite; goal <= 3)"
echo "  PostgreSQL, three at once   $three  ($(echo "$three $one" | awk '{ printf "%.2f", $1 / $2 }') times one station; goal <= 2)"
echo "  three at once stored 100000 frames and 200000 further deliveries each run"
