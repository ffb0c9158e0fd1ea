#!/usr/bin/env bash
# Installs what is missing, builds the window (only it: the tests are
# ./test.sh's business) and opens it on the sample pass.
# Arguments are passed on to the program (files to open instead of the sample).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh --window
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEK_BUILD_TESTS=OFF -DORVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build --target orvek-telemetry-decoder
if [ $# -eq 0 ]; then
  set -- examples/sample-pass.kss
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are empty); start it from a desktop session" >&2
fi
exec build/ui/orvek-telemetry-decoder "$@"
