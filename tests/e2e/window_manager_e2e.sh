#!/usr/bin/env bash
# End to end under a real X server with a window manager (Xvfb and openbox), where windows are
# mapped, placed and sized by the window manager after they are shown, as on a desktop: the
# window tests that depend on that run there on Qt's xcb platform.
#   window_manager_e2e.sh <launcher_tests program>
set -euo pipefail
skip() { echo "SKIP: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v openbox >/dev/null || skip "no openbox (scripts/install-deps installs it)"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
HOME="$work" openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' ||
    { cat "$work/openbox.log"; echo "FAIL: openbox did not start" >&2; exit 1; }
mkdir -m 700 "$work/run"
# The Server window's console follows new output once shown and placed by the window manager.
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" TARNWICK_REGISTRY="$work/registry.reg" \
    "$1" --gtest_filter='ServerWindows.TheConsoleFollows*' --gtest_brief=1
echo "Window manager: the Server window's console followed its output under Xvfb and openbox"
