#!/usr/bin/env bash
# End to end: lays out the installer folder, runs the real tarnsetup under Xvfb, installs by
# keyboard into a temporary home, checks the installed files and settings, sees the installed
# launcher start, then runs the shipped uninstaller.
#   package_e2e.sh <build-dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    pkill -f "$work/home/Tarnwick/Tarnwick.exe" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$work/home" TARNWICK_REGISTRY="$work/registry.reg" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
(cd "$source_dir" && TARNWICK_BUILD_DIR="$build_dir" TARNWICK_PACKAGE_NO_BUILD=1 \
    scripts/package "$work/package" >/dev/null)

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work"

(cd "$work/package" && exec ./tarnsetup) &
installer=$!
pids+=($installer)

main=$(wait_window "Tarnwick Ver 1.0 Installer") || fail "the installer window did not open"
press "$main" Tab space          # focus order: dir, Next
box=$(wait_window "Installer for TWK") || fail "no message after Next"
press "$box" Return              # "Installation was Successfull"

ended() { ! kill -0 "$1" 2>/dev/null; }
wait_for 10 ended "$installer" || fail "the installer did not end"

target="$HOME/Tarnwick"
cmp "$work/package/Tarnwick.ex_" "$target/Tarnwick.exe" || fail "launcher differs"
cmp "$work/package/Uninst.ex_" "$target/Uninst.exe" || fail "uninstaller differs"
cmp "$work/package/Readme.txt" "$target/Readme.txt" || fail "read-me differs"
grep -qF "\"Directory\"=\"$target\"" "$TARNWICK_REGISTRY" || fail "launcher directory not stored"
grep -qF '"DisplayName"="Tarnwick for Qauke2"' "$TARNWICK_REGISTRY" || fail "no uninstall entry"
entry="$HOME/.local/share/applications/org.tarnwick.TarnwickLocal.desktop"
[[ -f "$entry" ]] || fail "no menu entry"
desktop-file-validate "$entry" || fail "the menu entry does not validate"
grep -qxF "Exec=\"$target/Tarnwick.exe\" %u" "$entry" || fail "the menu entry starts something else"
grep -qxF "MimeType=x-scheme-handler/quake2;" "$entry" || fail "the menu entry does not open quake2:// links"
grep -qxF "Path=$target" "$entry" || fail "the menu entry does not start in the folder"
grep -qxF "Icon=$target/Tarnwick.png" "$entry" && [[ -s "$target/Tarnwick.png" ]] ||
    fail "the menu entry has no icon"
echo "keep me" >"$HOME/.local/share/applications/other.desktop"

wait_window "Tarnwick Ver 1.0 For Quake II" >/dev/null || fail "the installed launcher did not start"
grep -qF '[HKEY_LOCAL_MACHINE\SOFTWARE\TARNWICK\Quake2\CTC]' "$TARNWICK_REGISTRY" ||
    fail "the launcher's first showing did not read its folders"
pkill -f "$target/Tarnwick.exe" || true

# A copy of the uninstaller in a folder that the settings do not name removes nothing there.
mkdir "$work/stray"
cp "$target/Uninst.exe" "$target/Readme.txt" "$work/stray/"
status=0
"$work/stray/Uninst.exe" >"$work/stray.out" 2>&1 || status=$?
[[ $status -ne 0 && -f "$work/stray/Readme.txt" ]] || fail "a stray uninstaller removed files"
grep -qF "Tarnwick is registered in $target, not in $work/stray" "$work/stray.out" ||
    fail "a stray uninstaller said: $(cat "$work/stray.out")"

# A backup made of hard links (cp -al, rsync --link-dest) shares the uninstaller's identity but
# not its folder: run from there it removes nothing, neither there nor in the installation.
cp -al "$target" "$work/backup"
status=0
"$work/backup/Uninst.exe" >"$work/backup.out" 2>&1 || status=$?
[[ $status -eq 1 ]] || fail "the hard-linked uninstaller ended with $status: $(cat "$work/backup.out")"
for file in Tarnwick.exe Uninst.exe Readme.txt; do
    [[ -f "$work/backup/$file" && -f "$target/$file" ]] || fail "the hard-linked uninstaller removed $file"
done
grep -qF 'DisplayName' "$TARNWICK_REGISTRY" || fail "the hard-linked uninstaller removed the entry"

"$target/Uninst.exe" >/dev/null
[[ ! -e "$target" ]] || fail "the uninstaller left $target"
[[ ! -e "$entry" ]] || fail "the uninstaller left the menu entry"
[[ -f "$HOME/.local/share/applications/other.desktop" ]] || fail "the uninstaller removed more"
grep -qF 'DisplayName' "$TARNWICK_REGISTRY" && fail "the uninstall entry stayed"
# A bad quake2:// link opened from a web page (no terminal) is refused in a box, with 2.
("$build_dir/launcher/tarnwick" 'quake2://host;quit' 2>"$work/link.err" </dev/null &
 echo $! >"$work/link.pid"
 status=0
 wait $! || status=$?
 echo "$status" >"$work/link.status") &
pids+=($!)
wait_for 5 test -s "$work/link.pid" || fail "Tarnwick did not start with the link"
link_pid=$(cat "$work/link.pid")
wait_for 15 xdotool search --onlyvisible --pid "$link_pid" >/dev/null 2>&1 ||
    fail "a bad link showed no box"
box=$(xdotool search --onlyvisible --pid "$link_pid" | head -n1)
[[ "$(xdotool getwindowname "$box")" == "Tarnwick Ver 1.0" ]] || fail "the box is not Tarnwick's"
press "$box" Return
wait_for 10 test -s "$work/link.status" || fail "Tarnwick did not end after the box"
[[ "$(cat "$work/link.status")" == 2 ]] || fail "a bad link ended with $(cat "$work/link.status")"
grep -q "^tarnwick: The link does not name a server" "$work/link.err" || fail "no reason on stderr"
echo "Package end to end: installed, started and uninstalled; a bad link refused in a box"
