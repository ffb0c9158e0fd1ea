#!/usr/bin/env bash
# Installs what is missing, checks that the install script names every
# package the configure step loads, builds, and runs every test with ctest;
# builds and checks the Debian package; then the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), then each fuzz
# target for a short time (build-fuzz, clang). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# The tests' PostgreSQL servers are stopped by ctest after the tests that
# need them; this is for a run that is interrupted.
stop_test_servers() {
  for state in build/test-postgres build-asan/test-postgres; do
    ./tools/test-postgres.sh stop "$state" || true
  done
}
trap stop_test_servers EXIT
jobs=$(nproc)

echo "== every CMake file each configure step loads comes with its list in tools/install-deps.sh"
./tools/check-cmake-packages.py --entry window --also-without nlohmann-json3-dev --also-without libqt6opengl6-dev
./tools/check-cmake-packages.py --entry full --also-without libqt6opengl6-dev

echo "== build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEK_BUILD_TESTS=ON -DORVEK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the Debian package"
rm -f build/orvek-telemetry-decoder_*.deb
cmake --build build --target package
./tools/check-package.sh build

echo "== the same tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEK_SANITIZE=ON \
  -DORVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(
  export ASAN_OPTIONS=detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
)

echo "== fuzz targets, 30 seconds each"
./tools/run-fuzzers.sh -t 30 -b build-fuzz
