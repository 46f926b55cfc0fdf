#!/usr/bin/env bash
# End to end: both programs answer --help and --version without a display (no window can
# open here), and refuse anything else with exit code 2 and a word on stderr.
#   command_line_e2e.sh <build-dir>
set -euo pipefail
build_dir=$(cd "$1" && pwd)
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err" "$out.reg"*' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in "$build_dir/launcher/tarnwick" "$build_dir/installer/tarnsetup" \
               "$build_dir/installer/uninst"; do
    name=$(basename "$program")
    [[ $name == uninst ]] && name=Uninst
    "$program" --version >"$out" 2>"$err" || fail "$name --version failed"
    [[ "$(cat "$out")" == "$name 1.0" && ! -s "$err" ]] || fail "$name --version printed $(cat "$out" "$err")"
    # An answer that cannot be written is a failure, as in the standard tools.
    for option in --version --help; do
        status=0
        "$program" "$option" >/dev/full 2>"$err" || status=$?
        [[ $status -eq 1 ]] && grep -q "^$name: cannot write" "$err" ||
            fail "$name $option >/dev/full ended with $status: $(cat "$err")"
    done
    "$program" --help >"$out" 2>"$err" || fail "$name --help failed"
    grep -q "^Usage: $name" "$out" && grep -q -- '--version' "$out" || fail "$name --help"
    for wrong in --bogus -x extra; do
        status=0
        "$program" "$wrong" >"$out" 2>"$err" || status=$?
        [[ $status -eq 2 ]] || fail "$name $wrong ended with $status, not 2"
        [[ ! -s "$out" ]] && grep -q "^$name: " "$err" || fail "$name $wrong: no clear error"
    done
done

# A quake2:// link names a server and nothing else: each hostile one is refused with 2 and a
# reason, before any window (there is no display here).
tarnwick=$build_dir/launcher/tarnwick
long=$(printf 'a%.0s' $(seq 2000))
while IFS= read -r link; do
    status=0
    TARNWICK_REGISTRY="$out.reg" "$tarnwick" "$link" >"$out" 2>"$err" || status=$?
    [[ $status -eq 2 ]] || fail "tarnwick '$link' ended with $status, not 2"
    grep -q "^tarnwick: " "$err" || fail "tarnwick '$link': no clear error"
done <<LINKS
quake2://
quake2://host name
quake2://host+set
quake2://host;quit
quake2://"host"
quake2://user@host
quake2://host/map/q2dm1
quake2://host:0
quake2://host:65536
quake2://host:27910:1
quake2://host?password=x
quake2://host#x
quake2://[::1
quake2://-host
quake2://host%0aquit
quake2://$long
QUAKE2://host:-5
quake2:host
quake2://host\
quake2://ho st:27910
LINKS
# A good link passes the command line and would open a window: here the missing display.
status=0
TARNWICK_REGISTRY="$out.reg" "$tarnwick" "quake2://q2.example.org:27911/" >"$out" 2>"$err" || status=$?
[[ $status -eq 1 ]] && grep -q "no display was found" "$err" ||
    fail "a good link did not reach the window start: $status $(cat "$err")"
status=0
"$tarnwick" "quake2://a" extra >"$out" 2>"$err" || status=$?
[[ $status -eq 2 ]] || fail "a link with a further argument ended with $status"
"$tarnwick" --help | grep -q "quake2://host" || fail "--help does not name the link"
"$tarnwick" --help | grep -q "file.dm2" || fail "--help does not name a demo file"
"$tarnwick" --help | grep -q -- "--tray  *Start in the tray" || fail "--help does not name --tray"
status=0
TARNWICK_REGISTRY="$out.reg" "$tarnwick" --tray >"$out" 2>"$err" || status=$?
[[ $status -eq 1 ]] && grep -q "no display was found" "$err" ||
    fail "--tray did not reach the window start: $status $(cat "$err")"
status=0
"$build_dir/installer/tarnsetup" --tray >"$out" 2>"$err" || status=$?
[[ $status -eq 2 ]] || fail "tarnsetup took --tray: $status"
# A demo file passes the command line too; another file is refused.
status=0
TARNWICK_REGISTRY="$out.reg" "$tarnwick" "some demo.DM2" >"$out" 2>"$err" || status=$?
[[ $status -eq 1 ]] && grep -q "no display was found" "$err" ||
    fail "a demo file did not reach the window start: $status $(cat "$err")"
for wrong in notes.txt "a.dm2 extra"; do
    status=0
    # shellcheck disable=SC2086
    "$tarnwick" $wrong >"$out" 2>"$err" || status=$?
    [[ $status -eq 2 ]] || fail "tarnwick $wrong ended with $status, not 2"
done

# Without a display the window programs say so and end with 1, not in Qt's abort.
for program in "$build_dir/launcher/tarnwick" "$build_dir/installer/tarnsetup"; do
    name=$(basename "$program")
    status=0
    TARNWICK_REGISTRY="$out.reg" "$program" >"$out" 2>"$err" || status=$?
    [[ $status -eq 1 ]] || fail "$name without a display ended with $status, not 1"
    grep -q "^$name: no display was found" "$err" && grep -q DISPLAY "$err" ||
        fail "$name without a display: $(cat "$err")"
done
echo "Command line: --help, --version and wrong options answered by all three programs; twenty"
echo "hostile quake2:// links refused with 2; no display is a clear error"
