#!/usr/bin/env bash
# End to end: the built .deb, extracted into a temporary root, starts: its tarnwick opens its
# main window under Xvfb and is ended.
#   deb_e2e.sh <package.deb>
set -euo pipefail
package=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg-deb -x "$package" "$work/root"
program="$work/root/usr/games/tarnwick"
[[ -x "$program" ]] || fail "no /usr/games/tarnwick in the package"
[[ -f "$work/root/usr/share/applications/org.tarnwick.Tarnwick.desktop" ]] || fail "no desktop entry"

export HOME="$work/home" TARNWICK_REGISTRY="$work/registry.reg" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work"

(cd "$HOME" && exec "$program") &
launcher=$!
pids+=($launcher)
alive() { kill -0 "$launcher" 2>/dev/null || return 2; }
shown() { alive && xdotool search --onlyvisible --name '^Tarnwick Ver 1.0 For Quake II$' >/dev/null 2>&1; }
wait_for 15 shown || { alive || fail "the packaged tarnwick ended at start"; fail "the packaged tarnwick showed no main window"; }
kill "$launcher"
wait "$launcher" 2>/dev/null || true
echo "Debian package end to end: extracted, started, main window shown, ended"
