#!/usr/bin/env bash
# End to end with the real game on both sides: Debian's Yamagi Quake II client, under an Xvfb of
# the test's own on Mesa's software OpenGL, joins Debian's dedicated server as Tarnwick starts
# it, and the server's own status (asked by remote console) names the player. In a network of
# the test's own, where the servers take port 27910 and the next ones, beside the clients:
#   - Join with the server's password, answered where Tarnwick asks for it;
#   - Spectate with the spectator password, which the server checks and keeps in the
#     spectator's userinfo;
#   - Join on a full server, after the wait for a slot;
#   - "Join the server" of a server that Tarnwick hosts on the Deathmatch setup's port 27910.
# The client enters the game: the test's map has a face it can draw.
#   client_e2e.sh <browse_servers program> <run_deathmatch program>
set -euo pipefail
client=/usr/lib/yamagi-quake2/quake2
engine=/usr/lib/yamagi-quake2/q2ded
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $client ]] || skip "no $client (package yamagi-quake2, Debian's contrib)"
[[ -x $engine ]] || skip "no $engine (package yamagi-quake2-core, Debian's contrib)"
command -v Xvfb >/dev/null || skip "no Xvfb, so the game cannot open its window"
[[ $(id -u) -eq 0 ]] && ! command -v setpriv >/dev/null && skip "running as root without setpriv"

# A network of the test's own, so that ports 27910 and on are free whatever the machine runs.
if [[ -z ${TARNWICK_CLIENT_E2E_NETWORK:-} ]]; then
    unshare -n true 2>/dev/null || skip "no network namespace may be made here (unshare -n)"
    exec unshare -n env TARNWICK_CLIENT_E2E_NETWORK=1 bash "$0" "$@"
fi
ip link set lo up

source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    pkill -f -- "-datadir $work/" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
install -m 755 "$1" "$work/browse_servers"
install -m 755 "$2" "$work/run_deathmatch"
start_xvfb "$work"

# The game's data: root's, with the maps and the two pictures the client needs.
mkdir -p "$work/q2/baseq2"
python3 "$(dirname "$0")/make_pack.py" --pics "$work/q2/baseq2/pak0.pak" q2dm1 q2dm2
chmod -R go-w "$work/q2"

player=()
[[ $(id -u) -eq 0 ]] && player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
mkdir -p "$work/home/.yq2/baseq2"
# settings <engine> [player name]: the player's settings name the data folder and the engine
# to start, and the name of the player's profile, which every join sets over the game's own.
settings() {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"Directory"="%s"\r\n"Engine"="%s"\r\n' \
        "$work/q2" "$1" >"$work/home/registry.reg"
    [[ -n ${2:-} ]] && printf '\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Player]\r\n"Name"="%s"\r\n' \
        "$2" >>"$work/home/registry.reg"
    return 0
}
# named <name>: the player's own game configuration, which the client reads at its start.
named() { printf 'set vid_renderer gl1\nset name %s\n' "$1" >"$work/home/.yq2/baseq2/autoexec.cfg"; }
settings "$client"
named Nobody
[[ ${#player[@]} -gt 0 ]] && chown -R nobody:nogroup "$work/home"
as_player() {
    "${player[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" DISPLAY="$DISPLAY" \
        TARNWICK_REGISTRY="$work/home/registry.reg" QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$work/home" ASAN_OPTIONS="${ASAN_OPTIONS-}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS-}" "$@"
}
# rcon <port> <command...>: the server's reply to its remote console, as text.
rcon() {
    python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(1)
s.sendto(b"\xff\xff\xff\xffrcon r3mote " + " ".join(sys.argv[2:]).encode(), ("127.0.0.1", int(sys.argv[1])))
print(s.recvfrom(65536)[0][4:].decode("latin-1"))' "$@" 2>/dev/null
}
serve() { # <port> <name> <maxclients> [more arguments]
    as_player "$engine" -datadir "$work/q2" +set port "$1" +set hostname "$2" \
        +set maxclients "$3" +set rcon_password r3mote "${@:4}" +map q2dm1 \
        >"$work/server-$1.log" 2>&1 </dev/null &
    wait_for 10 rcon "$1" status >/dev/null || { cat "$work/server-$1.log"; fail "no server on $1"; }
}
# A player of that name in the server's status, in the game (its ping measured).
in_game() { rcon "$1" status | grep -Eq "^ +[0-9]+ +-?[0-9]+ +[0-9]+ $2 "; }
# expect_joined <port> <name> <log>: the server lists the player, then the client is ended.
expect_joined() {
    wait_for 60 in_game "$1" "$2" || {
        cat "$3"
        rcon "$1" status
        fail "the server on $1 does not list $2"
    }
    pgrep -f -- "^$client -datadir $work/q2 \+set port 0 " >/dev/null ||
        fail "the client did not run with its own free port"
}
end_client() {
    pkill -f -- "^$client -datadir $work/q2" || true
    wait_for 10 bash -c "! pgrep -f -- '^$client -datadir $work/q2' >/dev/null" ||
        fail "the client does not end"
}

# Join, with the password asked for, as the player's profile names them over the game's own.
serve 27910 Locked 8 +set password p4ss
named Joiner
settings "$client" Profiled
as_player "$work/browse_servers" join 27910 p4ss >"$work/join.log" 2>&1 ||
    { cat "$work/join.log"; fail "the Servers window did not join"; }
grep -q '^asked: Locked (127.0.0.1:27910) needs a password:$' "$work/join.log" ||
    { cat "$work/join.log"; fail "the password was not asked"; }
expect_joined 27910 Profiled "$work/join.log"
pgrep -af -- "^$client " | grep -q Profiled && fail "the profile's name is on the command line"
end_client
settings "$client"
echo "Join: the real client joined Locked on port 27910 with the password asked, as the"
echo "profile's Profiled over the game's own Joiner"

# Spectate, with the spectator password, which the server keeps as the player's spectator value.
serve 27911 Watched 8 +set spectator_password sp3c +set maxspectators 2
named Watcher
as_player "$work/browse_servers" spectate 27911 sp3c >"$work/spectate.log" 2>&1 ||
    { cat "$work/spectate.log"; fail "the Servers window did not spectate"; }
expect_joined 27911 Watcher "$work/spectate.log"
rcon 27911 dumpuser 0 | grep -Eq '^spectator +sp3c$' ||
    { rcon 27911 dumpuser 0; fail "the player is not a spectator with the password"; }
end_client
echo "Spectate: the real client joined Watched as a spectator with the spectator password"

# A full server: two scripted clients hold both slots, then leave; the wait ends in the join.
serve 27912 Packed 2
python3 "$(dirname "$0")/hold_slot.py" 27912 6 2 >"$work/holders" 2>&1 &
pids+=($!)
held() { grep -q held "$work/holders" 2>/dev/null || return 1; } # not there yet: not held yet
wait_for 10 held || { cat "$work/holders"; fail "the slots were not held"; }
named Waiter
as_player "$work/browse_servers" full 27912 >"$work/full.log" 2>&1 ||
    { cat "$work/full.log"; fail "the wait for a slot did not end in a join"; }
expect_joined 27912 Waiter "$work/full.log"
end_client
echo "Waited join: the real client joined Packed once a scripted client left its slot"

# "Join the server" of a server Tarnwick hosts on the Deathmatch setup's port 27910.
pkill -f -- "-datadir $work/q2 \+set port 27910 " || true
wait_for 10 bash -c "! pgrep -f -- '-datadir $work/q2 \+set port 27910 ' >/dev/null" ||
    fail "the server Locked does not end"
settings "$engine"
named Host
as_player "$work/run_deathmatch" 8 0 0 27910 "Hosted Room" h0st join </dev/null \
    >"$work/hosted.log" 2>&1 || { cat "$work/hosted.log"; fail "the hosted server was not joined"; }
grep -q '^player: Host$' "$work/hosted.log" ||
    { cat "$work/hosted.log"; fail "the Server window did not list the player"; }
pgrep -f -- "^$client -datadir $work/q2 \+set port 0 " >/dev/null ||
    { cat "$work/hosted.log"; fail "the game that joined has not its own free port"; }
# The engine echoes every remote command with its password (and, after it, whatever an earlier
# longer datagram left in its buffer): the console and the log mask it.
grep -q '^rcon \*\*\*\*\*\*\*\* status' "$work/hosted.log" ||
    { cat "$work/hosted.log"; fail "the status asked by remote console is not shown masked"; }
! grep -aErq 'rcon [^*]' "$work/home/.local/share/tarnwick" ||
    fail "the server's log holds a remote console password"
end_client
echo "Hosted: Join the server of Tarnwick's own server on port 27910 started the real client,"
echo "which the Server window listed as Host"
