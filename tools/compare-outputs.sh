#!/usr/bin/env bash
# Checks that two builds of orvek-decode give byte-identical results: the
# standard output (frame log and summary), the messages, the exit status and
# every file written (CSV files, TLM report), for each input given, read found
# by content and, for a .txt file, also with --format text. Each run works on
# its own copy of the input, so the two runs write their files apart; the
# copies' folders are replaced by DIR in the messages before comparing.
# usage: tools/compare-outputs.sh BASE_DECODE NEW_DECODE FILE...
# Exit status 0 when every output is identical, 1 otherwise.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BASE_DECODE NEW_DECODE FILE..." >&2; exit 2; }
base="$(realpath "$1")" new="$(realpath "$2")"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run BINARY SIDE INPUT OPTIONS...: outputs under $work/SIDE
run() {
  local binary=$1 side=$2 input=$3
  shift 3
  rm -rf "$work/$side"
  mkdir -p "$work/$side/in"
  cp "$input" "$work/$side/in/"
  local copy="$work/$side/in/$(basename "$input")"
  local status=0
  (cd "$work/$side" && LC_ALL=C "$binary" "$@" "$copy" >"$work/$side/stdout" 2>"$work/$side/stderr.raw") || status=$?
  echo "$status" >"$work/$side/status"
  sed "s|$work/$side/in|DIR|g" "$work/$side/stderr.raw" >"$work/$side/stderr"
  rm "$work/$side/stderr.raw"
}

failed=0 compared=0
for input in "$@"; do
  option_sets=("--log --csv --tlm")
  case "$input" in *.txt) option_sets+=("--format text --log --csv --tlm") ;; esac
  for options in "${option_sets[@]}"; do
    # shellcheck disable=SC2086
    run "$base" base "$input" $options
    # shellcheck disable=SC2086
    run "$new" new "$input" $options
    if diff -r "$work/base" "$work/new" >"$work/diff" 2>&1; then
      compared=$((compared + 1))
    else
      failed=1
      echo "DIFFERENT: $input ($options)"
      head -20 "$work/diff"
    fi
  done
done
echo "$compared runs identical"
exit $failed
