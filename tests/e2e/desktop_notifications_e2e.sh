#!/usr/bin/env bash
# The tray's word as the desktop gets it: under Xvfb, on a session bus of the test's own where
# a tray host and a notification service of the test's own (fake_desktop_notifications) run,
# the tray tests that look at what the notification service was sent, and that invoke its
# actions, run on Qt's xcb platform.
#   desktop_notifications_e2e.sh <launcher_tests program> <fake_desktop_notifications program>
set -euo pipefail
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v dbus-daemon >/dev/null || skip "no dbus-daemon (scripts/install-deps installs it)"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
wait_for 10 test -s "$work/bus" || { cat "$work/bus.log"; fail "the session bus did not start"; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
mkfifo "$work/service-input"
"$2" <"$work/service-input" >"$work/notices" 2>"$work/service.log" &
service=$!
pids+=($service)
exec 4>"$work/service-input" # held open: the service ends when the test does
wait_for 10 grep -q '^ready$' "$work/notices" ||
    { cat "$work/service.log"; fail "the notification service did not start"; }
mkdir -m 700 "$work/run"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" TARNWICK_REGISTRY="$work/registry.reg" \
    TARNWICK_TEST_NOTICES="$work/notices" TARNWICK_TEST_NOTICES_INPUT="$work/service-input" \
    "$1" --gtest_filter='DesktopNotices.*' --gtest_brief=1
# A desktop with a tray and no notification service: the tray's balloon.
exec 4>&- # the service ends, and its names with it
wait "$service" || true
mkfifo "$work/tray-input"
"$2" --tray-only <"$work/tray-input" >"$work/tray-notices" 2>"$work/tray.log" &
pids+=($!)
exec 5>"$work/tray-input"
wait_for 10 grep -q '^ready$' "$work/tray-notices" ||
    { cat "$work/tray.log"; fail "the tray host did not start"; }
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" TARNWICK_REGISTRY="$work/registry.reg" \
    TARNWICK_TEST_TRAY_ONLY=1 "$1" --gtest_filter='TrayWithoutNotices.*' --gtest_brief=1
echo "Desktop notifications: the tray's word reached a notification service on a session bus"
echo "of the test's own, as the tests expect it, and the tray's balloon where there is none"
