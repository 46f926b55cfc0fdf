#!/usr/bin/env bash
# End to end: under a file size limit (a quota, a container's limit) a write fails as on a full
# disk. Tarnwick's first start, whose settings cannot be saved, keeps running and leaves no
# temporary file; the uninstaller says why it removed nothing. Neither ends by SIGXFSZ.
#   file_size_limit_e2e.sh <build-dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v prlimit >/dev/null || skip "no prlimit (util-linux)"
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Tarnwick: the first start stores its keys, which the limit refuses; it says so and runs on.
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$work/settings" "$HOME"
TARNWICK_REGISTRY="$work/settings/registry.reg" prlimit --fsize=0 \
    "$build_dir/launcher/tarnwick" > >(cat >"$work/tarnwick.log") 2>&1 & # a pipe, as above
pid=$!
for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    pid=
    fail "tarnwick ended with status $status under the limit: $(cat "$work/tarnwick.log")"
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
leftovers=$(find "$work/settings" -name '*.tmp')
[[ -z $leftovers ]] || fail "tarnwick left $leftovers"

# The uninstaller: the settings cannot be updated, so it removes nothing and says why.
install -d "$work/Tarnwick"
install -m 755 "$build_dir/installer/uninst" "$work/Tarnwick/Uninst.exe"
echo "read me" >"$work/Tarnwick/Readme.txt"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n"Directory"="%s"\r\n\r\n' \
    "$work/Tarnwick" >"$work/settings/registry.reg"
# Its words go through a pipe: a file here would be under the limit too.
status=0
said=$(TARNWICK_REGISTRY="$work/settings/registry.reg" prlimit --fsize=0 \
    "$work/Tarnwick/Uninst.exe" /S 2>&1) || status=$?
[[ $status -eq 1 ]] || fail "the uninstaller ended with $status under the limit, not 1: $said"
[[ $said == "Tarnwick was not uninstalled: The launcher folder cannot be removed from the settings." ]] ||
    fail "the uninstaller said: $said"
[[ -f $work/Tarnwick/Readme.txt ]] || fail "the uninstaller removed files"
leftovers=$(find "$work/settings" -name '*.tmp')
[[ -z $leftovers ]] || fail "the uninstaller left $leftovers"
echo "File size limit: the launcher runs on and the uninstaller explains; nothing left behind"
