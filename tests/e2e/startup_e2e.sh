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

# Runs a program (with its arguments) in the current folder; it must still be running after
# three seconds.
check() {
    local what=$1 program=$2 status=0
    shift 2
    timeout 3 "$program" "$@" >"$work/out" 2>&1 || status=$?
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
# A link opened while Tarnwick runs goes to that Tarnwick; the second process ends with 0.
tarnwick=$build_dir/launcher/tarnwick
rm -f "$XDG_RUNTIME_DIR/tarnwick-links" # left by the Tarnwicks that timeout ended above
"$tarnwick" >"$work/first.out" 2>&1 &
first=$!
for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/tarnwick-links ]] && break; sleep 0.1; done
status=0
timeout 10 "$tarnwick" "quake2://127.0.0.1:27999" >"$work/out" 2>&1 || status=$?
if [[ $status -ne 0 ]] || ! kill -0 "$first" 2>/dev/null; then
    echo "FAIL: a link beside a running Tarnwick ended with $status (the first one running: $(kill -0 "$first" 2>/dev/null && echo yes || echo no))"
    cat "$work/out" "$work/first.out"
    failed=1
else
    echo "ok: tarnwick hands a link to the Tarnwick that runs"
fi
# A second start without a link shows the running Tarnwick and ends with 0: one tray icon and
# one watch a user.
status=0
timeout 10 "$tarnwick" >"$work/out" 2>&1 || status=$?
if [[ $status -ne 0 ]] || ! kill -0 "$first" 2>/dev/null; then
    echo "FAIL: a second tarnwick beside a running one ended with $status, not 0"
    cat "$work/out"
    failed=1
else
    echo "ok: a second tarnwick shows the running one and ends"
fi
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
# With no Tarnwick running, a link starts one that keeps running.
rm -f "$XDG_RUNTIME_DIR/tarnwick-links"
check "with a link and none running" "$tarnwick" "quake2://127.0.0.1:27999" || failed=1
exit $failed
