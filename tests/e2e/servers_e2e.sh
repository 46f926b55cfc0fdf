#!/usr/bin/env bash
# End to end with real servers: Debian's Yamagi Quake II dedicated server runs two servers on
# 127.0.0.1 with other names, maps and player limits, from a pack of our own maps. A master of
# the test's lists them and a port where nothing answers; the Servers window shows both, the
# third as "no answer", and Join starts the Quake 2 folder's program with +connect. A full
# server, whose slots scripted clients hold and then leave, is joined after the wait for a
# slot, and not before. Then, in a network namespace of its own, the LAN search finds a server
# on port 27910 and one of a second computer, and leaves out a host beyond the network asked.
#   servers_e2e.sh <browse_servers program>
set -euo pipefail
engine=/usr/lib/yamagi-quake2/q2ded
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $engine ]] || skip "no $engine (package yamagi-quake2-core, Debian's contrib)"
[[ $(id -u) -eq 0 ]] && ! command -v setpriv >/dev/null && skip "running as root without setpriv"

work=$(mktemp -d)
cleanup() {
    pkill -f "$work/data" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
install -m 755 "$1" "$work/browse_servers"
mkdir -p "$work/data/baseq2"
python3 "$(dirname "$0")/make_pack.py" "$work/data/baseq2/pak0.pak" q2dm1 q2dm2
chmod -R go-w "$work/data"

player=()
[[ $(id -u) -eq 0 ]] && player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
mkdir -p "$work/home" "$work/q2/baseq2"
# The Quake 2 folder's own program records how it was started.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/joined"\n' "$work/q2" >"$work/q2/quake2"
chmod 755 "$work/q2/quake2"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"Directory"="%s"\r\n' \
    "$work/q2" >"$work/home/registry.reg"
[[ ${#player[@]} -gt 0 ]] && chown -R nobody:nogroup "$work/home" "$work/q2"

as_player() {
    "${player[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" \
        TARNWICK_REGISTRY="$work/home/registry.reg" QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$work/home" "$@"
}
free_ports() {
    python3 -c 'import socket
ss=[socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(3)]
for s in ss: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in ss))'
}
answers() {
    python3 -c 'import socket, sys
s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(0.3)
s.sendto(b"\xff\xff\xff\xffstatus", ("127.0.0.1", int(sys.argv[1])))
s.recvfrom(2000)' "$1" 2>/dev/null
}
serve() { # <port> <name> <maxclients> <map> [more arguments]
    as_player "$engine" -datadir "$work/data" +set port "$1" +set hostname "$2" \
        +set maxclients "$3" "${@:5}" +map "$4" >"$work/server-$1.log" 2>&1 </dev/null &
    for _ in $(seq 50); do answers "$1" && return 0; sleep 0.2; done
    cat "$work/server-$1.log"
    fail "the server on port $1 does not answer"
}

read -r alpha beta silent < <(free_ports)
serve "$alpha" Alpha 6 q2dm1
serve "$beta" Beta 12 q2dm2
as_player "$work/browse_servers" internet "$alpha" "$beta" "$silent" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "the Servers window did not settle"; }
expect() { grep -Eq "$1" "$work/log" || { cat "$work/log"; fail "$2"; }; }
expect "^row: Alpha \| q2dm1 \| baseq2 \| 0/6 \|  \| [0-9]+ \|  \| 127\.0\.0\.1:$alpha$" "Alpha is not shown"
expect "^row: Beta \| q2dm2 \| baseq2 \| 0/12 \|  \| [0-9]+ \|  \| 127\.0\.0\.1:$beta$" "Beta is not shown"
expect "^row: 127\.0\.0\.1 \|.*\| no answer \|.*127\.0\.0\.1:$silent$" "the silent port is not \"no answer\""
for _ in $(seq 50); do [[ -s "$work/q2/joined" ]] && break; sleep 0.1; done
[[ "$(cat "$work/q2/joined" 2>/dev/null)" == "$(printf '+set\nport\n0\n+connect\n127.0.0.1:%s' "$alpha")" ]] ||
    fail "Join started: $(cat "$work/q2/joined" 2>/dev/null)"
echo "Servers end to end: two real servers listed by a master with their names, maps and limits,"
echo "a silent address given up on, and Join started the client with +set port 0 +connect 127.0.0.1:$alpha"

# A full server: two scripted clients hold both slots for a while, then leave. Join waits and
# joins once a slot is free, and the client starts only then.
read -r packed _ _ < <(free_ports)
serve "$packed" Packed 2 q2dm1
rm -f "$work/q2/joined"
python3 "$(dirname "$0")/hold_slot.py" "$packed" 8 2 >"$work/holders" 2>&1 &
holders=$!
for _ in $(seq 50); do grep -q held "$work/holders" && break; sleep 0.1; done
grep -q held "$work/holders" || { cat "$work/holders"; fail "the scripted clients were not let in"; }
[[ ${#player[@]} -gt 0 ]] && chown -R nobody:nogroup "$work/q2"
as_player "$work/browse_servers" full "$packed" >"$work/full.log" 2>&1 ||
    { cat "$work/full.log"; fail "the wait for a slot did not end in a join"; }
wait "$holders"
grep -q '^row: Packed | q2dm1 | baseq2 | 2/2 |' "$work/full.log" || { cat "$work/full.log"; fail "not listed as full"; }
grep -q '^asked: This server is full. Wait for a free slot?$' "$work/full.log" ||
    { cat "$work/full.log"; fail "Join did not offer the wait"; }
grep -q '^wait: Waiting for a slot on Packed: 2/2, 0:00$' "$work/full.log" ||
    { cat "$work/full.log"; fail "the wait is not shown"; }
left=$(awk '/^left /{print $2}' "$work/holders")
ended=$(awk '/^wait ended /{print $3}' "$work/full.log" | tr -d :)
for _ in $(seq 50); do [[ -s "$work/q2/joined" ]] && break; sleep 0.1; done
[[ "$(cat "$work/q2/joined" 2>/dev/null)" == "$(printf '+set\nport\n0\n+connect\n127.0.0.1:%s' "$packed")" ]] ||
    { cat "$work/full.log"; fail "after the wait, Join started: $(cat "$work/q2/joined" 2>/dev/null)"; }
python3 -c 'import sys; left, ended = map(float, sys.argv[1:]); sys.exit(not (left <= ended <= left + 12))' \
    "$left" "$ended" || fail "the join came at $ended, the slot was free at $left"
echo "Full server: Join waited while both slots were held and joined once a client left"
echo "($(python3 -c "import sys; print(round(float(sys.argv[2]) - float(sys.argv[1]), 1))" "$left" "$ended") s after)"

# The remote console of a real server whose configuration sets its password: refused with a
# wrong one, then `status` (a scripted client in a slot) and `cvarlist`, long enough to come
# in several datagrams; a forged reply from another port is not shown; the client is kicked
# and the map changed. The password is in no file of the player's.
printf 'set rcon_password "r3mote"\r\n' >"$work/data/baseq2/rcon.cfg"
read -r ruled _ _ < <(free_ports)
serve "$ruled" Ruled 4 q2dm1 +exec rcon.cfg
python3 "$(dirname "$0")/hold_slot.py" "$ruled" 10 1 >"$work/holder" 2>&1 &
holder=$!
for _ in $(seq 50); do grep -q held "$work/holder" && break; sleep 0.1; done
as_player "$work/browse_servers" rcon "$ruled" r3mote >"$work/rcon.log" 2>&1 ||
    { cat "$work/rcon.log"; fail "the remote console did not answer as it should"; }
wait "$holder"
grep -q '^Bad rcon_password\.$' "$work/rcon.log" || { cat "$work/rcon.log"; fail "no refusal shown"; }
grep -Eq 'holder0' "$work/rcon.log" || { cat "$work/rcon.log"; fail "status not shown"; }
[[ $(wc -c <"$work/rcon.log") -gt 1400 ]] || { cat "$work/rcon.log"; fail "cvarlist came short"; }
! grep -rq r3mote "$work/home" || fail "the remote console password is in a file of the player's"
grep -q 'kicked 1 changed 1' "$work/rcon.log" || { cat "$work/rcon.log"; fail "no kick or map change"; }
echo "Remote console: a real server refused a wrong password and answered status and a"
echo "cvarlist of $(grep -c . "$work/rcon.log") lines; a forged reply was not shown; the scripted"
echo "client was kicked from its slot and the map changed to q2dm2"

# LAN: a network of the test's own, where this computer's server is on port 27910, and a
# second computer on 10.77.1.0/24 runs a real server on 27911. A host beyond that network
# (10.77.9.9, routed through the second computer) answers the broadcast from port 27913: it
# is not listed, as a server on the Internet that learnt the query's port is not.
if ! unshare -n true 2>/dev/null; then
    echo "SKIP LAN: no network namespace may be made here (unshare -n is not allowed)"
    exit 0
fi
export -f as_player answers serve fail
export work engine
player_text="${player[*]}"
unshare -n bash -c '
    set -euo pipefail
    player=('"$player_text"')
    ip link set lo up
    serve 27910 Basement 8 q2dm1
    unshare -n sleep 600 &
    other=$!
    trap "kill \$other \${beyond:-}" EXIT
    sleep 0.2
    on_other() { nsenter -t "$other" -n "$@"; }
    ip link add lan0 type veth peer name lan1 netns "$other"
    ip addr add 10.77.1.1/24 brd + dev lan0
    ip link set lan0 up
    on_other ip link set lo up
    on_other ip addr add 10.77.1.2/24 brd + dev lan1
    on_other ip addr add 10.77.9.9/32 dev lan1
    on_other ip link set lan1 up
    ip route add 10.77.9.0/24 via 10.77.1.2
    on_other bash -c "player=('"$player_text"'); serve 27911 Neighbour 8 q2dm2"
    nsenter -t "$other" -n python3 -c "import socket
asked = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
asked.bind((\"\", 27912))
beyond = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
beyond.bind((\"10.77.9.9\", 27913))
open(\"$work/beyond\", \"a\").write(\"listening\\n\")
while True:
    request, sender = asked.recvfrom(2048)
    beyond.sendto(b\"\xff\xff\xff\xffprint\n\\\\hostname\\\\Intruder\\\\mapname\\\\q2dm1\\\\maxclients\\\\8\n\", sender)
    open(\"$work/beyond\", \"a\").write(\"answered %s\n\" % sender[0])
" &
    beyond=$!
    for _ in $(seq 50); do grep -qs listening "$work/beyond" && break; sleep 0.1; done
    as_player "$work/browse_servers" lan 27910 10.77.1.2:27911 >"$work/lan.log" 2>&1 ||
        { cat "$work/lan.log"; fail "the LAN search did not settle"; }
' || fail "the LAN run failed"
grep -Eq '^row: Basement \| q2dm1 \| baseq2 \| 0/8 \|  \| [0-9]+ \|  \| 127\.0\.0\.1:27910$' "$work/lan.log" ||
    { cat "$work/lan.log"; fail "the LAN search did not find the server on 27910"; }
grep -Eq '^row: Neighbour \| q2dm2 \| baseq2 \| 0/8 \|  \| [0-9]+ \|  \| 10\.77\.1\.2:27911$' "$work/lan.log" ||
    { cat "$work/lan.log"; fail "the LAN search did not find the second computer's server"; }
grep -q '^answered 10\.77\.1\.1$' "$work/beyond" 2>/dev/null ||
    { cat "$work/lan.log" "$work/beyond"; fail "the host beyond the network was never asked"; }
! grep -q '10\.77\.9\.9' "$work/lan.log" ||
    { cat "$work/lan.log"; fail "a host beyond the networks asked was listed under LAN"; }
echo "LAN: in a network of its own, the LAN search found this computer's server on 27910 and"
echo "the second computer's on 27911, and did not list a host beyond the network that answered"
