#!/usr/bin/env bash
# What a newcomer does on a brand-new Debian 12 machine (as root), with the
# figures worth knowing:
#   1. ./run.sh on the offscreen platform: seconds until the window program
#      runs, and that it is still running 3 s later;
#   2. ./test.sh;
#   3. installs the package test.sh built and starts both programs from it:
#      --version, the window on the sample pass (up until `timeout 5` ends
#      it), the desktop entry's Exec line with a file; prints Depends and size.
# Meant for ../shared/tools/fresh-machine tools/newcomer-check.sh
# Exits non-zero when a step failed; every step runs regardless.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()
say() { echo "newcomer-check: $*"; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
# run.sh ends by exec'ing the window program: its process becomes
# orvek-telemetry-decoder (/proc/PID/comm holds the first 15 characters).
# Only that process is looked at, never others of the same name.
is_window() { [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "orvek-telemetry" ]; }

say "1. ./run.sh to the first window"
start=$(now)
QT_QPA_PLATFORM=offscreen ./run.sh >/tmp/newcomer-run.log 2>&1 &
run_pid=$!
seen=""
while kill -0 "$run_pid" 2>/dev/null; do
  if is_window "$run_pid"; then
    [ -z "$seen" ] && seen=$(now)
    [ "$(awk -v a="$seen" -v b="$(now)" 'BEGIN { print (b - a >= 3) }')" = 1 ] && break
  else
    seen=""
  fi
  sleep 0.2
done
if [ -n "$seen" ] && kill -0 "$run_pid" 2>/dev/null; then
  say "run.sh: the window program ran $(seconds "$start" "$seen") s after the start and was still running 3 s later"
  kill "$run_pid" 2>/dev/null
else
  say "run.sh: FAILED, it ended after $(seconds "$start" "$(now)") s without a running window; its output:"
  tail -n 40 /tmp/newcomer-run.log
  failed+=("run.sh")
fi
wait "$run_pid" 2>/dev/null

say "2. ./test.sh"
start=$(now)
if ./test.sh; then
  say "test.sh passed in $(seconds "$start" "$(now)") s"
else
  say "test.sh FAILED after $(seconds "$start" "$(now)") s"
  failed+=("test.sh")
fi

say "3. the package"
deb=$(ls build/orvek-telemetry-decoder_*_amd64.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  say "no package was built"
  failed+=("package")
else
  sample="$PWD/examples/sample-pass.kss"
  check() {  # check NAME EXPECTED_STATUS COMMAND...
    local name=$1 expected=$2; shift 2
    "$@"; local status=$?
    if [ "$status" = "$expected" ]; then say "$name: exit status $status, as expected"
    else say "$name: FAILED, exit status $status, expected $expected"; failed+=("$name"); fi
  }
  check "apt-get install" 0 env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb"
  check "orvek-decode --version" 0 orvek-decode --version
  check "orvek-telemetry-decoder --version" 0 orvek-telemetry-decoder --version
  check "the window on the sample pass" 124 env QT_QPA_PLATFORM=offscreen timeout 5 orvek-telemetry-decoder "$sample"
  exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.orvek.TelemetryDecoder.desktop)
  say "desktop entry: Exec=$exec_line"
  check "the desktop entry's Exec line with a file" 124 \
    env QT_QPA_PLATFORM=offscreen timeout 5 sh -c "exec ${exec_line//%F/\"$sample\"}"
  say "Depends: $(dpkg-deb -f "$deb" Depends)"
  say "size: $(stat -c %s "$deb") bytes, Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
fi

if [ ${#failed[@]} -eq 0 ]; then say "everything passed"; exit 0; fi
say "FAILED: ${failed[*]}"
exit 1
