#!/usr/bin/env bash
# The archive side by side: importing the day's file (100,000 frames) with
# orvek-decode --archive, with the least program that inserts the same
# frames into SQLite (orvek-archive-floor) and with orvek-decode without the
# archive; the archive's size against the KISS bytes; and a range export of
# 1,000,000 records against the same records' CSV from a file read
# (orvek-file-csv-stream). Runs are interleaved; medians of wall-clock and
# CPU (user + system) seconds.
# usage: bench/scripts/archive-bench.sh BUILD_DIR WORK_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
work=$2
runs=${3:-7}
mkdir -p "$work"
cd "$work"

days=10
for d in $(seq 1 $days); do
  f=day$d.kss
  [ -f "$f" ] || "$build/orvek-make-pass" --frames 20000 --duration 86400 --seed "$d" \
    --start "$(date -u -d "2026-12-01 + $((d - 1)) days" '+%Y-%m-%d') 00:00:00" --kiss "$f" >/dev/null 2>&1
done

# "wall cpu" seconds of one run of the command. orvek-decode exits 1 on the
# day's file without the archive: its histories keep 1000 records a type.
timed() {
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>&1 || [ $? -eq 1 ] || { echo "failed: $*" >&2; exit 1; }
  tail -n 1 time.txt | awk '{ printf "%s %.2f\n", $1, $2 + $3 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >import.txt
for r in $(seq 1 "$runs"); do
  rm -f a.sqlite* floor.sqlite*
  echo "floor $(timed "$build/bench/orvek-archive-floor" day1.kss floor.sqlite)" >>import.txt
  echo "archive $(timed "$build/orvek-decode" --archive a.sqlite day1.kss)" >>import.txt
  echo "decode $(timed "$build/orvek-decode" day1.kss)" >>import.txt
done
echo "import of day1.kss (100,000 frames), $runs runs, median wall / cpu seconds:"
for k in floor archive decode; do
  printf '  %-8s %6s %6s\n' "$k" "$(awk -v k=$k '$1 == k { print $2 }' import.txt | median)" \
    "$(awk -v k=$k '$1 == k { print $3 }' import.txt | median)"
done
echo "sizes: KISS $(stat -c %s day1.kss) bytes, archive $(stat -c %s a.sqlite) bytes, floor's file $(stat -c %s floor.sqlite) bytes"

if [ ! -f big.sqlite ]; then
  echo "import of $days days (1,000,000 frames) into one archive: $(timed "$build/orvek-decode" --archive big.sqlite day*.kss) (wall cpu)"
fi
echo "big archive: $(stat -c %s big.sqlite) bytes for $(cat day*.kss | wc -c) KISS bytes"
: >export.txt
for r in $(seq 1 "$runs"); do
  echo "range $(timed env LC_ALL=C "$build/orvek-decode" --archive big.sqlite --csv --out range)" >>export.txt
  echo "file $(timed "$build/bench/orvek-file-csv-stream" file $(ls day*.kss | sort -V))" >>export.txt
done
for t in 1 2 3 4 5; do cmp -s range_type$t.csv file_type$t.csv || echo "range_type$t.csv differs from file_type$t.csv" >&2; done
echo "CSV of 1,000,000 records, $runs runs, median wall / cpu seconds:"
for k in range file; do
  printf '  %-8s %6s %6s\n' "$k" "$(awk -v k=$k '$1 == k { print $2 }' export.txt | median)" \
    "$(awk -v k=$k '$1 == k { print $3 }' export.txt | median)"
done
