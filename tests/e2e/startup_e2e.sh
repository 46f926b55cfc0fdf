#!/usr/bin/env bash
# End to end: both programs start and keep running (their main window up) when started in a
# folder that was deleted or whose name is not valid UTF-8; nothing ends in terminate.
#   startup_e2e.sh <build-dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TARNWICK_REGISTRY="$work/registry.reg" QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
failed=0

# Runs a program in the current folder; it must still be running after three seconds.
check() {
    local what=$1 program=$2 status=0
    timeout 3 "$program" >"$work/out" 2>&1 || status=$?
    if [[ $status -ne 124 ]]; then
        echo "FAIL: $(basename "$program") $what: ended with $status"
        cat "$work/out"
        return 1
    fi
    echo "ok: $(basename "$program") $what"
}

for program in "$build_dir/launcher/tarnwick" "$build_dir/installer/tarnsetup"; do
    mkdir -p "$work/gone"
    (cd "$work/gone" && rmdir "$work/gone" && check "in a deleted folder" "$program") || failed=1
    odd="$work/odd-"$'\xff\xfe'
    mkdir -p "$odd"
    (cd "$odd" && check "in a folder whose name is not UTF-8" "$program") || failed=1
done
exit $failed
