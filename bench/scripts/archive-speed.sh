#!/usr/bin/env bash
# Archive workloads side by side with the I/O floor: `orvek-decode --csv` on
# a 5000-frame pass (KISS), a day of 100000 frames as KISS and the same day
# as a text dump, each timed in turn with bench/orvek-io-floor, which only
# reads the same input and writes files of the CSV files' sizes. Given a
# second build (BASE_BUILD, e.g. of main), its orvek-decode runs in the same
# turns (the two swapping places from turn to turn), so that before and
# after are measured under the same load.
#
# For each program it prints the median CPU time (user + system of the
# finished process, from wait4) and the median wall-clock time, and for each
# decoder the median of the pair-by-pair CPU ratios to the floor (the ratio
# of one turn's decoder run to the same turn's floor run). On a machine that
# other jobs share, the CPU time is the steadier figure.
# usage: bench/scripts/archive-speed.sh [BUILD_DIR] [RUNS] [BASE_BUILD]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-11}"
base_build="${3:-}"
decode="$build/orvek-decode"
make_pass="$build/orvek-make-pass"
floor="$build/bench/orvek-io-floor"
for f in "$decode" "$make_pass" "$floor"; do
  [ -x "$f" ] || { echo "archive-speed: $f not found; build first (cmake --build $build)" >&2; exit 2; }
done
base=""
if [ -n "$base_build" ]; then
  base="$(cd "$base_build" && pwd)/orvek-decode"
  [ -x "$base" ] || { echo "archive-speed: $base not found" >&2; exit 2; }
fi
python="$(python3 -c 'import sys; print(sys.executable)')"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$make_pass" --frames 1000 --kiss "$work/pass.kss" 2>/dev/null
"$make_pass" --frames 20000 --duration 86400 --kiss "$work/day.kss" --text "$work/day.txt" 2>/dev/null
# The 90 MB just written go to the disk now, not during the first timings.
sync

# One run of a program, its output dropped: prints "WALL CPU" in seconds, the
# CPU time being the user and system time of that process alone.
measure() {
  "$python" -c '
import os, sys, time
devnull = os.open(os.devnull, os.O_WRONLY)
start = time.perf_counter()
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ,
                     file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
_, _, usage = os.wait4(pid, 0)
print("%.6f %.6f" % (time.perf_counter() - start, usage.ru_utime + usage.ru_stime))
' "$@"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %-12s %10s %10s %9s\n' "workload" "program" "CPU" "wall" "CPU ratio"
workload() {
  local label=$1 input=$2
  shift 2
  local dir="$work/$label"
  mkdir -p "$dir/floor" "$dir/new" "$dir/base"
  cp "$input" "$dir/new/"
  cp "$input" "$dir/base/"
  local name stem
  name="$(basename "$input")"
  stem="${name%.*}"
  "$decode" "$@" --csv "$dir/new/$name" >/dev/null 2>&1 || true  # a day fills the histories: exit 1
  local sizes=() t
  for t in 1 2 3 4 5; do sizes+=("$(stat -c %s "$dir/new/${stem}_type$t.csv")"); done
  local sides=(floor new)
  [ -z "$base" ] || sides+=(base)
  local side i w c
  for side in "${sides[@]}"; do : >"$dir/$side.wall"; : >"$dir/$side.cpu"; done
  run_side() {
    case "$1" in
      floor) measure "$floor" "$dir/new/$name" "$dir/floor/out" "${sizes[@]}" ;;
      new) measure "$decode" "${@:2}" --csv "$dir/new/$name" ;;
      base) measure "$base" "${@:2}" --csv "$dir/base/$name" ;;
    esac
  }
  for side in "${sides[@]}"; do run_side "$side" "$@" >/dev/null; done  # warm-up
  # The floor runs first in every turn; the two decoders swap places from
  # turn to turn, since on a shared machine the run in the third place can
  # cost more than the same run in the second.
  local order=("${sides[@]}")
  for ((i = 1; i <= runs; i++)); do
    if [ -n "$base" ]; then
      if ((i % 2)); then order=(floor new base); else order=(floor base new); fi
    fi
    for side in "${order[@]}"; do
      read -r w c < <(run_side "$side" "$@")
      echo "$w" >>"$dir/$side.wall"
      echo "$c" >>"$dir/$side.cpu"
    done
  done
  local l="$label ($(stat -c %s "$input") bytes)"
  for side in "${sides[@]}"; do
    local program ratio=""
    case "$side" in floor) program="io floor" ;; new) program="orvek-decode" ;; base) program="base" ;; esac
    if [ "$side" != floor ]; then
      ratio=$(paste "$dir/$side.cpu" "$dir/floor.cpu" | awk '{ printf "%.6f\n", $1 / $2 }' | median)
      ratio=$(awk -v r="$ratio" 'BEGIN { printf "%.1fx", r }')
    fi
    awk -v l="$l" -v p="$program" -v c="$(median <"$dir/$side.cpu")" -v w="$(median <"$dir/$side.wall")" -v r="$ratio" \
      'BEGIN { printf "%-34s %-12s %7.1f ms %7.1f ms %9s\n", l, p, c * 1000, w * 1000, r }'
    l=""
  done
}
workload pass-kss "$work/pass.kss"
workload day-kss "$work/day.kss"
workload day-text "$work/day.txt" --text
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(medians of $runs turns, each turn one run of every program after one warm-up;"
echo " CPU ratio = median of the turn-by-turn ratios of CPU time to the floor's)"
