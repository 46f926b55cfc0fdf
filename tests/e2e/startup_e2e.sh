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
# A Quake 2 folder whose game records how it was started, for the demo handed over below.
mkdir -p "$work/q2/baseq2" "$work/Downloads"
python3 "$(dirname "$0")/make_pack.py" "$work/q2/baseq2/pak0.pak" q2dm1
printf '#!/bin/sh\necho "$*" > "%s"\n' "$work/started" >"$work/q2/quake2"
chmod 755 "$work/q2/quake2"
mkdir -p "$(dirname "$TARNWICK_REGISTRY")"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"Directory"="%s"\r\n' \
    "$work/q2" >"$TARNWICK_REGISTRY"
python3 - "$work/Downloads/final match.dm2" <<'DEMO'
import struct, sys
def block(m): return struct.pack('<I', len(m)) + m
head = (b'\x0c' + struct.pack('<ii', 34, 1) + b'\x01\0' + b'\xff\xff' + b'The Edge\0' +
        b'\x0d' + struct.pack('<h', 33) + b'maps/q2dm1.bsp\0')
frames = b''.join(block(b'\x14' + struct.pack('<i', n)) for n in range(100, 150))
open(sys.argv[1], 'wb').write(block(head) + frames + b'\xff\xff\xff\xff')
DEMO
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
# A demo file opened beside a running Tarnwick is played by that one: copied where the engine
# finds it under a name the console takes whole, and the game started on it.
status=0
# The file manager may give it as a file: URL (the desktop entry's %u).
timeout 10 "$tarnwick" "file://$work/Downloads/final%20match.dm2" >"$work/out" 2>&1 || status=$?
for _ in $(seq 50); do [[ -s $work/started ]] && break; sleep 0.1; done
if [[ $status -ne 0 ]] || [[ "$(cat "$work/started" 2>/dev/null)" != "+set port 0 +demomap final_match.dm2" ]] ||
    ! cmp -s "$work/Downloads/final match.dm2" "$work/q2/baseq2/demos/final_match.dm2"; then
    echo "FAIL: a demo handed to the running Tarnwick: ended with $status, started: $(cat "$work/started" 2>/dev/null)"
    ls -R "$work/q2"
    cat "$work/out" "$work/first.out"
    failed=1
else
    echo "ok: tarnwick hands a demo file to the Tarnwick that runs, which plays it"
fi
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
# With no Tarnwick running, a link starts one that keeps running.
rm -f "$XDG_RUNTIME_DIR/tarnwick-links"
check "with a link and none running" "$tarnwick" "quake2://127.0.0.1:27999" || failed=1
exit $failed
