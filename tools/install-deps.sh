#!/usr/bin/env bash
# Installs the Debian packages the build, the window, the tests and the
# package checks need. Quick when everything is there already.
#
# usage: tools/install-deps.sh [--window] [--list]
#   --window   only what building and running the window needs (./run.sh)
#   --list     print the names of the packages, one a line, and exit
#
# Name every package whose files the build loads: a package that another
# one merely happens to pull in on this machine may be missing on the next
# (tools/check-cmake-packages.py, run by ./test.sh, checks this for each
# README command: ./run.sh with --window, ./test.sh with everything).
set -euo pipefail

# The build and the window. The engine, which the window links, reads the
# SatNOGS DB API's JSON files with nlohmann-json (headers only). The archive
# of every frame read is an SQLite file (libsqlite3-dev), written by
# orvek-decode --archive and by the window as it reads; a team's shared
# archive is a PostgreSQL database, reached through libpq (libpq-dev).
window_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libgl-dev
  qt6-qpa-plugins fonts-dejavu-core
  nlohmann-json3-dev libsqlite3-dev libpq-dev
)
# The tests, benchmarks and fuzz targets. The shared archive's tests run
# against a PostgreSQL 15 server of their own (tools/test-postgres.sh), with
# a certificate made by openssl so that TLS can be required.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev netcat-openbsd
  clang libfuzzer-14-dev libclang-rt-14-dev
  python3 postgresql-15 openssl
)
# Building the Debian package and checking it.
package_packages=(
  dpkg-dev file gzip
  lintian desktop-file-utils appstream
)

window_only=0
list_only=0
for arg in "$@"; do
  case "$arg" in
    --window) window_only=1 ;;
    --list) list_only=1 ;;
    *) echo "usage: tools/install-deps.sh [--window] [--list]" >&2; exit 2 ;;
  esac
done
if [ $window_only -eq 1 ]; then
  packages=("${window_packages[@]}")
else
  packages=("${window_packages[@]}" "${test_packages[@]}" "${package_packages[@]}")
fi
if [ $list_only -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
