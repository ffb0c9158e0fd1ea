#!/usr/bin/env bash
# Side-by-side speed comparison: orvek-decode --csv against the plain Python
# reference decoder (bench/scripts/reference_decode.py) on the same generated
# 5000-frame KISS file (1000 frames of each type). Checks first that both
# write byte-identical CSV files, then runs the two in turn, RUNS times each,
# and prints each run, the median wall-clock times and their ratio. When
# the build has bench/orvek-io-floor, it is timed as well: it only reads the
# input and writes files of the CSV files' sizes, so python / floor is the
# best ratio any decoder could reach on this machine.
# usage: bench/scripts/compare-speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-11}"
decode="$build/orvek-decode"
make_pass="$build/orvek-make-pass"
floor="$build/bench/orvek-io-floor"
[ -x "$floor" ] || floor=""
# The interpreter itself, not a wrapper script in front of it.
python="$(python3 -c 'import sys; print(sys.executable)')"
reference="$here/bench/scripts/reference_decode.py"
for f in "$decode" "$make_pass"; do
  [ -x "$f" ] || { echo "compare-speed: $f not found; build first (cmake --build $build)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/cpp" "$work/py" "$work/floor"
"$make_pass" --frames 1000 --kiss "$work/pass.kss" 2>/dev/null
cp "$work/pass.kss" "$work/cpp/pass.kss"
cp "$work/pass.kss" "$work/py/pass.kss"
bytes=$(stat -c %s "$work/pass.kss")

# Both must write the same bytes, or the comparison means nothing.
"$decode" --csv "$work/cpp/pass.kss" >/dev/null 2>&1
"$python" "$reference" "$work/py/pass.kss" >/dev/null 2>&1
csv_bytes=0
sizes=()
for t in 1 2 3 4 5; do
  if ! cmp -s "$work/cpp/pass_type$t.csv" "$work/py/pass_type$t.csv"; then
    echo "compare-speed: pass_type$t.csv differs between orvek-decode and the Python reference" >&2
    exit 1
  fi
  sizes+=("$(stat -c %s "$work/cpp/pass_type$t.csv")")
  csv_bytes=$((csv_bytes + sizes[-1]))
done
echo "input: 5000 frames, $bytes bytes; output: 5 CSV files, $csv_bytes bytes, identical from both programs"
echo "python: $("$python" --version 2>&1) ($python)"

# Wall-clock seconds of one run, from bash's own clock (no extra process).
elapsed() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  echo "$end - $start" | awk '{ split($0, a, " - "); printf "%.6f\n", a[1] - a[2] }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/cpp.times"
: >"$work/py.times"
: >"$work/floor.times"
run_floor() { "$floor" "$work/pass.kss" "$work/floor/out" "${sizes[@]}"; }
# One warm-up run of each, then the programs in turn.
elapsed "$decode" --csv "$work/cpp/pass.kss" >/dev/null
elapsed "$python" "$reference" "$work/py/pass.kss" >/dev/null
[ -z "$floor" ] || elapsed run_floor >/dev/null
for ((i = 1; i <= runs; i++)); do
  c=$(elapsed "$decode" --csv "$work/cpp/pass.kss")
  p=$(elapsed "$python" "$reference" "$work/py/pass.kss")
  echo "$c" >>"$work/cpp.times"
  echo "$p" >>"$work/py.times"
  line=$(printf 'run %2d: orvek-decode %.4f s   python %.4f s' "$i" "$c" "$p")
  if [ -n "$floor" ]; then
    f=$(elapsed run_floor)
    echo "$f" >>"$work/floor.times"
    line+=$(printf '   io floor %.4f s' "$f")
  fi
  echo "$line"
done
cpp_median=$(median <"$work/cpp.times")
py_median=$(median <"$work/py.times")
awk -v c="$cpp_median" -v p="$py_median" 'BEGIN {
  printf "median of %d runs: orvek-decode --csv %.4f s, python reference %.4f s\n", '"$runs"', c, p
  printf "ratio (python / orvek-decode): %.1f\n", p / c
}'
if [ -n "$floor" ]; then
  floor_median=$(median <"$work/floor.times")
  awk -v f="$floor_median" -v p="$py_median" 'BEGIN {
    printf "io floor (read the input, write the same bytes, no decoding): median %.4f s; python / floor: %.1f\n", f, p / f
  }'
fi
