#!/usr/bin/env bash
# End to end on Windows, under Wine on Xvfb with Qt's real `windows` platform: unzips the
# package into a fresh Wine prefix, installs by keyboard into C:\PROGRAM FILES\TARNWICK, checks
# the registry, the files and the Start menu shortcut, sees the installed launcher show its main
# window, then uninstalls as a user does (asked, then told) and checks that all of it is gone
# but the Quake 2 folder; last, a quiet uninstall from a folder named outside ASCII.
#   windows_package_e2e.sh <tarnwick-1.0-win64.zip>
set -euo pipefail
zip_file=$(realpath "$1")
work=$(mktemp -d)
pids=()
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A step that fails without a word of its own is named.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND ended with status $?" >&2' ERR
source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work"

"$wine" wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
unzip -q "$zip_file" -d "$work/package"
reg() { "$wine" reg "$@" 2>/dev/null | tr -d '\r'; }
value() { reg query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
default_value() { reg query "$1" /ve | sed -n 's/^ *([^)]*) *REG_[A-Z_]* *//p'; }
link='HKLM\SOFTWARE\Classes\quake2'

(cd "$work/package" && exec "$wine" tarnsetup.exe >/dev/null 2>&1) &
pids+=($!)
main=$(wait_window "Tarnwick Ver 1.0 Installer") || fail "the installer window did not open"
press "$main" Tab space # focus order: dir, Next
box=$(wait_window "Installer for TWK") || fail "no message after Next"
press "$box" Return     # "Installation was Successfull"
wait_window "Tarnwick Ver 1.0 For Quake II" >/dev/null || fail "the installed launcher did not start"

target='C:\PROGRAM FILES\TARNWICK'
folder="$WINEPREFIX/drive_c/Program Files/TARNWICK" # made as typed; Wine keeps the case
for file in Tarnwick.exe Uninst.exe Readme.txt; do
    [[ -f "$folder/$file" ]] || fail "$file was not installed"
done
cmp "$work/package/Tarnwick.ex_" "$folder/Tarnwick.exe" || fail "the launcher differs"
# The read-me speaks of Windows: the registry and the Start menu, no Linux folders or programs.
grep -q 'HKEY_CURRENT_USER\\SOFTWARE\\TARNWICK' "$folder/Readme.txt" || fail "the read-me does not name the registry"
! grep -Eq '~/|Linux|menu entry' "$folder/Readme.txt" || fail "the read-me speaks of Linux"
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick'
[[ "$(value 'HKLM\SOFTWARE\TARNWICK' Directory)" == "$target" ]] || fail "the launcher folder is not stored"
[[ "$(value "$entry" DisplayName)" == "Tarnwick for Qauke2" ]] || fail "no uninstall entry"
[[ "$(value "$entry" UninstallString)" == "$target\\Uninst.exe" ]] || fail "UninstallString"
[[ "$(value "$entry" DisplayIcon)" == "$target\\Tarnwick.exe" ]] || fail "DisplayIcon"
[[ "$(value "$entry" DisplayVersion)" == "1.0" ]] || fail "DisplayVersion"
[[ "$(value "$entry" Publisher)" == "The Tarnwick developers" ]] || fail "Publisher"
[[ "$(value "$entry" InstallLocation)" == "$target" ]] || fail "InstallLocation"
[[ -n "$(value "$entry" EstimatedSize)" ]] || fail "EstimatedSize"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarnwick.lnk"
[[ -s "$shortcut" ]] || fail "no Start menu shortcut"
# quake2:// links open the installed Tarnwick.
[[ "$(default_value "$link\\shell\\open\\command")" == "\"$target\\Tarnwick.exe\" \"%1\"" ]] ||
    fail "quake2:// links do not open the installed Tarnwick: $(default_value "$link\\shell\\open\\command")"
reg query "$link" /v 'URL Protocol' >/dev/null || fail "quake2 is no URL protocol"
# .dm2 demos open with it, for the user.
[[ "$(default_value 'HKCU\SOFTWARE\Classes\.dm2')" == Tarnwick.Demo ]] || fail ".dm2 is not Tarnwick's"
[[ "$(default_value 'HKCU\SOFTWARE\Classes\Tarnwick.Demo\shell\open\command')" == "\"$target\\Tarnwick.exe\" \"%1\"" ]] ||
    fail ".dm2 demos do not open the installed Tarnwick"

# Started at login, as the installed Tarnwick's "Start Tarnwick in the tray at login" sets it.
run_key='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
reg add "$run_key" /v Tarnwick /d "\"$target\\Tarnwick.exe\" --tray" /f >/dev/null
# The Quake 2 folder, as an earlier launcher kept it, stays after uninstalling.
reg add 'HKLM\SOFTWARE\TARNWICK\Quake2' /v Directory /d 'C:\Games\Quake2' /f >/dev/null
/usr/lib/wine/wineserver -k 2>/dev/null || true # ends the launcher
# Started as a user starts it, in the folder's other letter case: it asks, removes on Yes and
# shows what it removed in one box.
("$wine" "C:\\Program Files\\Tarnwick\\Uninst.exe" >"$work/uninst.log" 2>&1
 echo $? >"$work/uninst.status") &
pids+=($!)
ask=$(wait_window "Uninstall Tarnwick") || fail "the uninstaller did not ask"
[[ -e "$folder/Tarnwick.exe" ]] || fail "the uninstaller removed files before asking"
press "$ask" y
wait_for 15 test ! -e "$folder/Tarnwick.exe" || fail "Yes removed nothing"
report=$(wait_window "Uninstall Tarnwick") || fail "the uninstaller did not report"
press "$report" Return
wait_for 15 test -s "$work/uninst.status" || fail "the uninstaller did not end after its report"
[[ "$(cat "$work/uninst.status")" == 0 ]] || { cat "$work/uninst.log"; fail "the uninstaller failed"; }
[[ -z "$(value 'HKLM\SOFTWARE\TARNWICK' Directory)" ]] ||
    fail "the launcher folder stayed in the settings"
for file in Tarnwick.exe Readme.txt; do
    [[ ! -e "$folder/$file" ]] || fail "the uninstaller left $file"
done
"$wine" wineboot -r >/dev/null 2>&1
/usr/lib/wine/wineserver -w
[[ ! -e "$folder" ]] || fail "the folder stayed after the restart"
[[ ! -e "$shortcut" ]] || fail "the uninstaller left the shortcut"
reg query "$entry" >/dev/null && fail "the uninstall entry stayed"
reg query "$link" >/dev/null && fail "the quake2:// handler stayed"
reg query 'HKCU\SOFTWARE\Classes\Tarnwick.Demo' >/dev/null && fail "the demos' file type stayed"
reg query "$run_key" /v Tarnwick >/dev/null && fail "the start at login stayed"
# The file type's key may hold other programs' values: only its naming of Tarnwick's goes.
! reg query 'HKCU\SOFTWARE\Classes\.dm2' /ve 2>/dev/null | grep -q Tarnwick.Demo ||
    fail ".dm2 still names Tarnwick's"
[[ "$(value 'HKLM\SOFTWARE\TARNWICK\Quake2' Directory)" == 'C:\Games\Quake2' ]] ||
    fail "the Quake 2 folder was not kept"

# A folder with a letter outside ASCII, uninstalled quietly (/S) as a script does it.
spiele="$WINEPREFIX/drive_c/Spiele-Ä/Tarnwick"
mkdir -p "$spiele"
cp "$work/package/Tarnwick.ex_" "$spiele/Tarnwick.exe"
cp "$work/package/Uninst.ex_" "$spiele/Uninst.exe"
cp "$work/package/Readme.txt" "$spiele/Readme.txt"
reg add 'HKLM\SOFTWARE\TARNWICK' /v Directory /d 'C:\Spiele-Ä\Tarnwick' /f >/dev/null
reg add "$entry" /v UninstallString /d 'C:\Spiele-Ä\Tarnwick\Uninst.exe' /f >/dev/null
# quake2:// links that open another program are not this installation's to remove.
reg add "$link\\shell\\open\\command" /ve /d '"C:\Other\Tarnwick.exe" "%1"' /f >/dev/null
"$wine" 'C:\Spiele-Ä\Tarnwick\Uninst.exe' /S >"$work/quiet.log" 2>&1 ||
    { cat "$work/quiet.log"; fail "the quiet uninstaller failed in C:\\Spiele-Ä\\Tarnwick"; }
tr -d '\r' <"$work/quiet.log" | grep -q '^Tarnwick is uninstalled.$' ||
    { cat "$work/quiet.log"; fail "the quiet uninstaller did not say what it did"; }
[[ ! -e "$spiele/Tarnwick.exe" && ! -e "$spiele/Readme.txt" ]] || fail "files stayed in Spiele-Ä"
[[ -z "$(value 'HKLM\SOFTWARE\TARNWICK' Directory)" ]] || fail "Spiele-Ä stayed in the settings"
reg query "$entry" >/dev/null && fail "the uninstall entry of Spiele-Ä stayed"
[[ "$(default_value "$link\\shell\\open\\command")" == '"C:\Other\Tarnwick.exe" "%1"' ]] ||
    fail "another program's quake2:// handler was removed"
echo "Windows package end to end: unzipped, installed, started and uninstalled under Wine"
