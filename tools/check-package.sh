#!/usr/bin/env bash
# Checks the Debian package built in BUILD_DIR (cmake --build BUILD_DIR
# --target package): its files, its Depends line, the desktop entry
# (desktop-file-validate), the metainfo with the desktop entry and icons it
# points to (appstreamcli validate-tree) and the whole package (lintian).
# Exits non-zero on the first failure.
#
# usage: tools/check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/orvek-telemetry-decoder_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check-package: $deb not found" >&2; exit 1; }
echo "check-package: $deb ($(stat -c %s "$deb") bytes)"

fail() { echo "check-package: $*" >&2; exit 1; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

id=org.orvek.TelemetryDecoder
for f in usr/bin/orvek-telemetry-decoder usr/bin/orvek-decode usr/libexec/orvek-telemetry-decoder/orvek-decode-listen \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/icons/hicolor/48x48/apps/$id.png \
         usr/share/man/man1/orvek-telemetry-decoder.1.gz usr/share/man/man1/orvek-decode.1.gz \
         usr/share/doc/orvek-telemetry-decoder/copyright usr/share/doc/orvek-telemetry-decoder/changelog.gz; do
  [ -f "$tree/$f" ] || fail "/$f is missing from the package"
done
file -b "$tree/usr/share/icons/hicolor/48x48/apps/$id.png" | grep -q "PNG image data, 48 x 48" \
  || fail "the 48x48 icon is not a 48x48 PNG: $(file -b "$tree/usr/share/icons/hicolor/48x48/apps/$id.png")"
cmp -s "$root/ui/resources/orvek_icon.svg" "$tree/usr/share/icons/hicolor/scalable/apps/$id.svg" \
  || fail "the scalable icon is not the window icon ui/resources/orvek_icon.svg"
grep -q '^Exec=orvek-telemetry-decoder %F$' "$tree/usr/share/applications/$id.desktop" \
  || fail "the desktop entry does not pass the files (%F) to the program"
for f in "$tree"/usr/share/man/man1/*.gz "$tree"/usr/share/doc/orvek-telemetry-decoder/changelog.gz; do
  gzip -t "$f" || fail "$f is not a whole gzip file"
done

# orvek-decode decodes files without Qt; live sessions run in the listen program.
# The headers are read into a variable first: under pipefail, grep -q leaving
# at its first match could kill objdump with SIGPIPE and fail the pipe.
needed() { objdump -p "$1" | sed -n 's/^ *NEEDED *//p'; }
decode_needs=$(needed "$tree/usr/bin/orvek-decode")
listen_needs=$(needed "$tree/usr/libexec/orvek-telemetry-decoder/orvek-decode-listen")
if grep -q '^libQt6' <<<"$decode_needs"; then
  fail "/usr/bin/orvek-decode links Qt: decoding files should load none of it"
fi
grep -q '^libQt6Network' <<<"$listen_needs" || fail "the listen program does not link Qt Network"

depends=$(dpkg-deb -f "$deb" Depends)
echo "check-package: Depends: $depends"
depends_names=" $(sed -E 's/ *\([^)]*\)//g; s/,/ /g' <<<"$depends") "
for p in qt6-qpa-plugins libqt6charts6 libqt6widgets6 libqt6svg6 libqt6network6 libc6 libstdc++6; do
  [[ "$depends_names" == *" $p "* ]] || fail "Depends lacks $p"
done

desktop-file-validate "$tree/usr/share/applications/$id.desktop"
appstreamcli validate-tree --no-net "$tree"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-package: the package passes"
