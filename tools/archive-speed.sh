#!/usr/bin/env bash
# Archive workloads side by side with the I/O floor: `orvek-decode --csv` on
# a 5000-frame pass (KISS), a day of 100000 frames as KISS and the same day
# as a text dump, each timed in turn with bench/orvek-io-floor, which only
# reads the same input and writes files of the CSV files' sizes. Prints the
# median wall-clock time of each and the median of the pair-by-pair ratios.
# usage: tools/archive-speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-11}"
decode="$build/orvek-decode"
make_pass="$build/orvek-make-pass"
floor="$build/bench/orvek-io-floor"
for f in "$decode" "$make_pass" "$floor"; do
  [ -x "$f" ] || { echo "archive-speed: $f not found; build first (cmake --build $build)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$make_pass" --frames 1000 --kiss "$work/pass.kss" 2>/dev/null
"$make_pass" --frames 20000 --duration 86400 --kiss "$work/day.kss" --text "$work/day.txt" 2>/dev/null

# Wall-clock seconds of one run, from bash's own clock (no extra process).
elapsed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-34s %12s %12s %8s\n' "workload" "orvek-decode" "io floor" "ratio"
workload() {
  local label=$1 input=$2
  shift 2
  local dir="$work/$label"
  mkdir -p "$dir/floor"
  cp "$input" "$dir/"
  local copy="$dir/$(basename "$input")"
  local stem="${copy%.*}"
  "$decode" "$@" --csv "$copy" >/dev/null 2>&1 || true  # a day fills the histories: exit 1
  local sizes=() t
  for t in 1 2 3 4 5; do sizes+=("$(stat -c %s "${stem}_type$t.csv")"); done
  : >"$dir/d.times"; : >"$dir/f.times"; : >"$dir/r.times"
  elapsed "$decode" "$@" --csv "$copy" >/dev/null
  elapsed "$floor" "$copy" "$dir/floor/out" "${sizes[@]}" >/dev/null
  local i d f
  for ((i = 1; i <= runs; i++)); do
    d=$(elapsed "$decode" "$@" --csv "$copy")
    f=$(elapsed "$floor" "$copy" "$dir/floor/out" "${sizes[@]}")
    echo "$d" >>"$dir/d.times"
    echo "$f" >>"$dir/f.times"
    awk -v d="$d" -v f="$f" 'BEGIN { printf "%.6f\n", d / f }' >>"$dir/r.times"
  done
  local dm fm rm
  dm=$(median <"$dir/d.times"); fm=$(median <"$dir/f.times"); rm=$(median <"$dir/r.times")
  awk -v l="$label ($(stat -c %s "$input") bytes)" -v d="$dm" -v f="$fm" -v r="$rm" \
    'BEGIN { printf "%-34s %10.1f ms %10.1f ms %7.1fx\n", l, d * 1000, f * 1000, r }'
}
workload pass-kss "$work/pass.kss"
workload day-kss "$work/day.kss"
workload day-text "$work/day.txt" --text
echo "(median of $runs alternating runs each; ratio = median of the pair-by-pair ratios)"
