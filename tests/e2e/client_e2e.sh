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
game_maps=(q2dm1 q2dm2)
source "$(dirname "$0")/real_game.sh"
install -m 755 "$1" "$work/browse_servers"
install -m 755 "$2" "$work/run_deathmatch"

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
