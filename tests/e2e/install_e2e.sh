#!/usr/bin/env bash
# End to end: `cmake --install` into a temporary prefix puts exactly the expected files in
# place, the desktop entry and the AppStream data validate, and the installed program answers.
#   install_e2e.sh <build-dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
id=org.tarnwick.Tarnwick
expected="bin/tarnwick
share/applications/$id.desktop
share/doc/tarnwick/Readme.txt
share/doc/tarnwick/changelog.gz
share/doc/tarnwick/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man6/tarnwick.6.gz
share/metainfo/$id.metainfo.xml
share/mime/packages/$id.xml"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ "$actual" == "$expected" ]] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual"))"

for size in 16 32 48 64 128 256; do
    file "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "$size x $size" ||
        fail "the $size pixel icon is not $size by $size"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the SVG icon is empty"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx "MimeType=x-scheme-handler/quake2;application/x-quake2-demo;" \
    "$prefix/share/applications/$id.desktop" &&
    grep -qx "Exec=tarnwick %u" "$prefix/share/applications/$id.desktop" ||
    fail "the desktop entry does not open quake2:// links and demos"
# The demos' file type, as the desktop's MIME database takes it in.
update-mime-database "$prefix/share/mime" || fail "the demos' file type"
grep -q "application/x-quake2-demo:\*\.dm2" "$prefix/share/mime/globs2" ||
    fail "*.dm2 is not the demos' file type"
rm -rf "$prefix/share/mime/application" "$prefix/share/mime"/[!p]*
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "AppStream data"
[[ "$("$prefix/bin/tarnwick" --version)" == "tarnwick 1.0" ]] || fail "tarnwick --version"
echo "Install end to end: $(echo "$expected" | wc -l) files, validated"
