#!/usr/bin/env bash
# End to end with a real engine: Debian's Yamagi Quake II dedicated server runs a Deathmatch
# that Tarnwick prepared, in Tarnwick's Server window, from a data folder that belongs to root
# and that the player cannot write, with a small pack of our own holding maps/q2dm1.bsp, on a
# free port with a name and a password. The engine's own report of its variables (cvarlist)
# shows that it executed the file Tarnwick wrote into ~/.yq2/baseq2, and its status, asked
# before anyone joined, that it has its name and password from the start.
#   engine_e2e.sh <run_deathmatch program>
set -euo pipefail
engine=/usr/lib/yamagi-quake2/q2ded
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $engine ]] || skip "no $engine (package yamagi-quake2-core, Debian's contrib)"
[[ $(id -u) -eq 0 ]] && ! command -v setpriv >/dev/null && skip "running as root without setpriv"

work=$(mktemp -d)
engine_pid=
cleanup() {
    [[ -n $engine_pid ]] && kill "$engine_pid" 2>/dev/null || true
    pkill -f "$work/data" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
install -m 755 "$1" "$work/run_deathmatch"

# The data folder: root's, not writable by the player.
mkdir -p "$work/data/baseq2"
python3 "$(dirname "$0")/make_pack.py" "$work/data/baseq2/pak0.pak" q2dm1
chmod -R go-w "$work/data"
port=$(python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("0.0.0.0", 0)); print(s.getsockname()[1])')

# The player: its own home and settings, naming the data folder and the engine.
player=()
if [[ $(id -u) -eq 0 ]]; then
    player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
mkdir -p "$work/home"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"Directory"="%s"\r\n"Engine"="%s"\r\n' \
    "$work/data" "$engine" >"$work/home/registry.reg"
[[ ${#player[@]} -gt 0 ]] && chown -R nobody:nogroup "$work/home"

# The sanitizers' options reach the player's programs: a Tarnwick that ends keeping its server
# lets go of the server's process objects, which a leak check would count.
as_player() {
    "${player[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" \
        TARNWICK_REGISTRY="$work/home/registry.reg" QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$work/home" ASAN_OPTIONS="${ASAN_OPTIONS-}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS-}" "$@"
}

# The engine runs in Tarnwick's Server window; the driver asks it through the window's command
# line, stops it with the window's button, and prints the console.
as_player "$work/run_deathmatch" 5 7 3 "$port" "Private Room" letmein </dev/null >"$work/log" 2>&1 || {
    cat "$work/log"
    fail "Tarnwick did not run the game in its Server window"
}
# expect_in <log> <pattern> <why it failed>; a run's stop time from its log.
expect_in() { grep -aEq "$2" "$1" || { cat "$1"; fail "$3"; }; }
stop_ms() { sed -n 's/^stopped in \([0-9]*\) ms$/\1/p' "$1"; }
expect() { expect_in "$work/log" "$@"; }
expect "execing tarnwick.cfg" "the engine did not execute tarnwick.cfg"
expect "Using '$work/home/.yq2/baseq2' for writing" "the engine did not use the player's home"
expect ' maxclients "5"' "maxclients is not the written 5"
expect ' fraglimit "7"' "fraglimit is not the written 7"
expect ' timelimit "3"' "timelimit is not the written 3"
[[ -f "$work/home/.yq2/baseq2/tarnwick.cfg" ]] || fail "no tarnwick.cfg in the engine's home"
[[ ! -e "$work/data/baseq2/tarnwick.cfg" ]] || fail "a file was written into the data folder"
log="$work/home/.yq2/baseq2/qconsole.log"
[[ $(stat -c %a "$log" 2>/dev/null) == 600 ]] || fail "the engine's console log is not the player's alone"
expect '^status: .*\\hostname\\Private Room\\' "the server had no name before its first player"
expect '^status: .*\\needpass\\1' "the server had no password before its first player"
expect '^\] status$' "the command typed was not shown in the console"
expect '^state: The server ended with exit status 0\.$' "the window did not say how the server ended"
stopped=$(stop_ms "$work/log")
[[ -n $stopped && $stopped -le 5500 ]] || fail "Stop took ${stopped:-?} ms"
pgrep -f "$work/data" >/dev/null && fail "the server still runs after Stop"
echo "Engine end to end: Yamagi's q2ded executed the deathmatch file Tarnwick wrote in its home,"
echo "had its name and password before anyone joined, answered status in the Server window"
echo "and ended on Stop in $stopped ms"

# Kept: the server runs on past Tarnwick's end, its console going on into its log. The next
# Tarnwick lists it under Servers, shows the log in its Server window, asks it `status` by
# remote console and stops it with `quit`.
as_player "$work/run_deathmatch" 5 7 3 "$port" "Kept Room" "" keep </dev/null >"$work/keep.log" 2>&1 || {
    cat "$work/keep.log"
    fail "Tarnwick did not keep the server running"
}
# Running: there and no zombie (nobody may reap what an ended Tarnwick left).
# The state is read once: a process that ends between two reads must not count as running.
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ -n $stat && ${stat:0:1} != Z && ${stat:0:1} != X ]]
}
kept=$(sed -n 's/^kept: \([0-9]*\)$/\1/p' "$work/keep.log")
[[ -n $kept ]] && alive "$kept" || fail "the kept server does not run after Tarnwick ended"
state="$work/home/.local/share/tarnwick"
[[ $(stat -c %a "$state/kept-servers") == 600 ]] || fail "the state file is not the player's alone"
grep -q "^$port	$kept	" "$state/kept-servers" || fail "the kept server is not in the state file"
as_player "$work/run_deathmatch" found "$port" </dev/null >"$work/found.log" 2>&1 || {
    cat "$work/found.log"
    fail "the next Tarnwick did not find, ask and stop the kept server"
}
found() { expect_in "$work/found.log" "$@"; }
found "execing tarnwick.cfg" "the Server window did not show the kept server's log"
found '^\] status$' "the command typed was not shown"
found '^map +: q2dm1$' "the kept server did not answer status by remote console"
found '^state: The server has ended\.$' "the window did not say the kept server ended"
stopped=$(stop_ms "$work/found.log")
[[ -n $stopped && $stopped -lt 4000 ]] || fail "the kept server took ${stopped:-?} ms: not ended by quit"
! alive "$kept" || fail "the kept server still runs after Stop"
grep -q "^$port	" "$state/kept-servers" && fail "the ended server is still remembered"
pgrep -f -- "--server-log $state" >/dev/null && fail "the log's relay outlived its server"
echo "Kept server: it ran on after Tarnwick ended; the next Tarnwick listed it, showed its log,"
echo "had status answered by remote console and stopped it by quit in $stopped ms"

# Ban: a scripted player from 127.0.0.2 is banned from the Server window's players. The engine's
# own address filter lets him stay (Yamagi prints his address in brackets and matches nobody),
# so Tarnwick kicks him and keeps him out: he is off the server within 5 s, and when he comes
# back, off it again well within 8 s.
# listed <name>: the server's public status, asked as a browser asks it, lists the player.
listed() {
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(1)
s.sendto(b"\xff\xff\xff\xffstatus\n", ("127.0.0.1", int(sys.argv[1])))
sys.exit(0 if (" \"%s\"" % sys.argv[2]).encode() in s.recvfrom(65536)[0] else 1)' "$port" "$1"
}
as_player "$work/run_deathmatch" 5 0 0 "$port" "Ban Room" "" ban </dev/null >"$work/ban.log" 2>&1 &
ban_pid=$!
wait_for() { # <seconds> <command...>
    local until=$((SECONDS + $1))
    shift
    until "$@"; do ((SECONDS < until)) || return 1; sleep 0.2; done
}
wait_for 20 grep -q '^ready$' "$work/ban.log" || { cat "$work/ban.log"; fail "the ban run did not start"; }
python3 "$(dirname "$0")/banned_player.py" "$port" Intruder 127.0.0.2 6 >"$work/intruder" 2>&1 &
intruder=$!
wait_for 20 grep -q '^banned$' "$work/ban.log" || { cat "$work/ban.log" "$work/intruder"; fail "the player was not banned"; }
banned_at=$SECONDS
expect_in "$work/ban.log" '^asked: Ban 127\.0\.0\.2 from this server\? This kicks the player and keeps the address out while Tarnwick runs this server\.$' \
    "the ban's question does not say what it does"
gone() { ! listed "$1"; }
wait_for 5 gone Intruder ||
    { cat "$work/ban.log"; fail "the banned player is still on the server 5 s after the ban"; }
wait_for 15 grep -q '^back \|^refused ' "$work/intruder" || { cat "$work/intruder"; fail "the player did not come back"; }
sleep 8
listed Intruder && { cat "$work/ban.log" "$work/intruder"; fail "the banned player's reconnect is in the game 8 s later"; }
kill "$intruder" 2>/dev/null || true
wait "$ban_pid" || { cat "$work/ban.log"; fail "the ban run failed"; }
echo "Ban: the scripted player from 127.0.0.2 was off the real server within 5 s of the ban,"
echo "and his reconnect ($(sed -n 's/^\(back\|refused\).*/\1/p' "$work/intruder")) was out again 8 s later"
