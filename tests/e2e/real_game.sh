# Sourced by the end-to-end scripts that run the real game on both sides: Debian's Yamagi
# Quake II client and dedicated server, in a network of the script's own (it starts itself
# again inside one), on an Xvfb of its own, with the game's data made of `game_maps` (set
# before sourcing) and the player's settings, profile name and console at hand: settings,
# named, as_player, rcon, serve, in_game, expect_joined and end_client.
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

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    pkill -f -- "-datadir $work/" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
start_xvfb "$work"

# The game's data: root's, with the maps and the two pictures the client needs.
mkdir -p "$work/q2/baseq2"
python3 "$(dirname "${BASH_SOURCE[0]}")/make_pack.py" --pics "$work/q2/baseq2/pak0.pak" "${game_maps[@]}"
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
# It writes its console to qconsole.log in its home, flushed as it goes.
named() { printf 'set vid_renderer gl1\nset logfile 2\nset name %s\n' "$1" >"$work/home/.yq2/baseq2/autoexec.cfg"; }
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

