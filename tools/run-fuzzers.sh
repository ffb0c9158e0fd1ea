#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each one over a work copy of its seed corpus in fuzz/corpus-work/.
#
# usage: tools/run-fuzzers.sh [-t SECONDS | -r RUNS] [-b BUILD_DIR] [-s SEED] [TARGET...]
#   -t SECONDS   run each target for this long (default 30)
#   -r RUNS      run each target for this many executions instead
#   -b DIR       build directory (default: build-fuzz in the repository)
#   -s SEED      libFuzzer's random seed (default: libFuzzer picks one)
#   TARGET       kiss_reader, text_dump_reader, settings (default: all three)
#
# The targets run one after the other. A crash leaves its input in
# fuzz/corpus-work/artifacts/ and makes the script exit with status 1; the
# full libFuzzer output of each run is in fuzz/corpus-work/<target>.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=30
runs=""
build="$root/build-fuzz"
seed=""
while getopts "t:r:b:s:h" opt; do
  case "$opt" in
    t) seconds="$OPTARG"; runs="" ;;
    r) runs="$OPTARG" ;;
    b) build="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    *) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; [ "$opt" = h ] && exit 0 || exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(kiss_reader text_dump_reader settings satnogs_reader)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORVEK_BUILD_FUZZERS=ON -DORVEK_BUILD_GUI=OFF \
    -DORVEK_BUILD_TESTS=OFF -DORVEK_BUILD_BENCHMARKS=OFF >/dev/null
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
cmake --build "$build" -j 2 "${build_targets[@]}"

work="$root/fuzz/corpus-work"
mkdir -p "$work/artifacts"
status=0
for t in "${targets[@]}"; do
  corpus="$work/$t"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/corpus/$t/"* "$corpus/"
  # 4 KB: room for several frames and for pieces longer than the buffer.
  args=(-max_len=4096 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/artifacts/$t-")
  if [ -n "$runs" ]; then args+=(-runs="$runs"); else args+=(-max_total_time="$seconds"); fi
  [ -n "$seed" ] && args+=(-seed="$seed")
  log="$work/$t.log"
  if [ -n "$runs" ]; then what="$runs runs"; else what="$seconds s"; fi
  echo "fuzz_$t: $what over $corpus"
  if "$build/fuzz/fuzz_$t" "${args[@]}" "$corpus" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$t: ok, $execs executions, $rate exec/s, corpus $(ls "$corpus" | wc -l) files"
  else
    status=1
    echo "fuzz_$t: FAILED, see $log" >&2
    grep -E "ERROR|check failed|runtime error|SUMMARY|Test unit written" "$log" | head -20 >&2 || true
  fi
done
exit $status
