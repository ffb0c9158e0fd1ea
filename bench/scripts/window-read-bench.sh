#!/bin/sh
# The window reading files against orvek-decode on the same files, side by
# side: a pass of 20000 frames per type as a KISS file and as its text dump
# (about 15 MB and 73 MB), made by orvek-make-pass.
#   - time to show the records (wall clock and CPU time) and peak memory above
#     start-up, window against orvek-decode (its whole run, its peak resident
#     memory, taken by the benchmark program from the finished child);
#   - resident memory over 5 reopens of the KISS file;
#   - the worst gap between the ticks of a 10 ms timer while the text dump is read.
# Usage: bench/scripts/window-read-bench.sh [BUILD_DIR] [ROUNDS]   (default build, 3)
set -eu
build=${1:-build}
rounds=${2:-3}
bench="$build/bench/orvek-window-read-bench"
decode="$build/orvek-decode"
make_pass="$build/orvek-make-pass"
for p in "$bench" "$decode" "$make_pass"; do
    [ -x "$p" ] || { echo "missing $p: build it with -DORVEK_BUILD_BENCHMARKS=ON" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$(uptime)"
"$make_pass" --frames 20000 --kiss "$work/day.kss" --text "$work/day.txt" >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for f in day.kss day.txt; do
    path="$work/$f"
    : >"$work/w.ms"; : >"$work/w.cpu"; : >"$work/w.kib"; : >"$work/d.ms"; : >"$work/d.cpu"; : >"$work/d.kib"
    i=0
    while [ "$i" -lt "$rounds" ]; do
        # The window and orvek-decode in turn, so that both see the same load.
        "$bench" show "$path" >"$work/out" 2>/dev/null
        awk '/^show_ms/ { print $2 }' "$work/out" >>"$work/w.ms"
        awk '/^show_cpu_ms/ { print $2 }' "$work/out" >>"$work/w.cpu"
        awk '/^peak_above_start_kib/ { print $2 }' "$work/out" >>"$work/w.kib"
        "$bench" run "$decode" "$path" >"$work/out"
        awk '/^wall_ms/ { print $2 }' "$work/out" >>"$work/d.ms"
        awk '/^cpu_ms/ { print $2 }' "$work/out" >>"$work/d.cpu"
        awk '/^peak_kib/ { print $2 }' "$work/out" >>"$work/d.kib"
        i=$((i + 1))
    done
    wms=$(median <"$work/w.ms"); wcpu=$(median <"$work/w.cpu"); wkib=$(median <"$work/w.kib")
    dms=$(median <"$work/d.ms"); dcpu=$(median <"$work/d.cpu"); dkib=$(median <"$work/d.kib")
    echo "$f ($(stat -c %s "$path") bytes), medians of $rounds:"
    echo "  window: records on screen after ${wms} ms (CPU ${wcpu} ms), peak ${wkib} KiB above start-up"
    echo "  orvek-decode: ${dms} ms (CPU ${dcpu} ms), peak ${dkib} KiB"
    # The ratio of each round (same load for both), then their median.
    rt=$(paste "$work/w.ms" "$work/d.ms" | awk '{ print $1 / $2 }' | median)
    rc=$(paste "$work/w.cpu" "$work/d.cpu" | awk '{ print $1 / $2 }' | median)
    awk -v a="$rt" -v e="$rc" -v c="$wkib" -v d="$dkib" \
        'BEGIN { printf "  ratios window / orvek-decode (median of the rounds): time %.2f (CPU %.2f), memory %.2f\n", a, e, c / d }'
done

echo "reopens of day.kss (resident memory after each open):"
"$bench" reopen "$work/day.kss" 5 2>/dev/null | tee "$work/reopen"
awk '/^open/ { r[$2] = $4 } END { printf "  growth from open 2 to open 6: %d KiB\n", r[6] - r[2] }' "$work/reopen"

echo "a 10 ms timer while day.txt is read:"
"$bench" timer "$work/day.txt" 2>/dev/null
