#!/usr/bin/env bash
# Checks that the two files of a pass decode to the same records: decodes the
# KISS file and the text dump with orvek-decode --csv in separate folders and
# compares the five CSV files byte for byte (receive times included).
# usage: tools/check-sample-pass.sh [BUILD_DIR] [KISS_FILE] [TEXT_FILE]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
kiss="${2:-$here/examples/sample-pass.kss}"
text="${3:-$here/examples/sample-pass.txt}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/kiss" "$work/text"
cp "$kiss" "$work/kiss/pass.kss"
cp "$text" "$work/text/pass.txt"
"$build/orvek-decode" --csv "$work/kiss/pass.kss" >"$work/kiss/summary" 2>/dev/null
"$build/orvek-decode" --text --csv "$work/text/pass.txt" >"$work/text/summary" 2>/dev/null
cmp "$work/kiss/summary" "$work/text/summary"
for t in 1 2 3 4 5; do
  cmp "$work/kiss/pass_type$t.csv" "$work/text/pass_type$t.csv"
done
cat "$work/kiss/summary"
echo "both files give the same records"
