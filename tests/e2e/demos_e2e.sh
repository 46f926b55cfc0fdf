#!/usr/bin/env bash
# End to end with the real game: demos. Debian's Yamagi dedicated server records one from the
# Server window's "Record a demo" while a scripted player is in, and the real client records one
# of its own (`record`, typed into its console) on another server; the Demos window lists both
# with their map, players and length; Play starts the real client, under an Xvfb of the test's
# own, on the client's demo, and its console shows the level loaded from the demo.
#   demos_e2e.sh <list_demos program> <run_deathmatch program>
set -euo pipefail
game_maps=(q2dm1)
source "$(dirname "$0")/real_game.sh"
install -m 755 "$1" "$work/list_demos"
install -m 755 "$2" "$work/run_deathmatch"

demos="$work/home/.yq2/baseq2/demos"

# 1. The server's own recording, from its Server window, with a scripted player in.
settings "$engine"
as_player "$work/run_deathmatch" 8 0 0 27910 Recorded "" record >"$work/record.log" 2>&1 &
recorder=$!
pids+=($recorder)
says() { grep -q "$2" "$1" 2>/dev/null || return 1; } # a missing file: not yet
wait_for 20 says "$work/record.log" '^ready$' || { cat "$work/record.log"; fail "no server to record"; }
python3 "$(dirname "$0")/hold_slot.py" 27910 15 1 >"$work/holder" 2>&1 &
pids+=($!)
wait "$recorder" || { cat "$work/record.log"; fail "the Server window did not record a demo"; }
recorded=$(sed -n 's/^recording: Recorded \(q2dm1-[0-9]\{8\}-[0-9]\{6\}\.dm2\)$/\1/p' "$work/record.log")
[[ -n $recorded && -s $demos/$recorded ]] || { cat "$work/record.log"; ls -la "$demos" || true; fail "no demo of the server's"; }
grep -q '^recording: Recording q2dm1-' "$work/record.log" || fail "the window did not say it recorded"
echo "Server recording: the Server window's Record a demo made $recorded"

# 2. The client's own recording, typed into its console while it plays on another server.
serve 27911 Played 8
python3 "$(dirname "$0")/hold_slot.py" 27911 30 1 >"$work/holder2" 2>&1 &
pids+=($!)
wait_for 10 says "$work/holder2" held || fail "the scripted player did not come"
named Watcher
as_player "$client" -datadir "$work/q2" +set port 0 +connect 127.0.0.1:27911 >"$work/client.log" 2>&1 &
pids+=($!)
wait_for 60 in_game 27911 Watcher || { cat "$work/client.log"; fail "the client did not join"; }
window=$(xdotool search --name "Yamagi Quake II" | head -n1)
[[ -n $window ]] || fail "no window of the client"
console_says() { grep -aq "$1" "$work/home/.yq2/baseq2/qconsole.log" 2>/dev/null || return 1; }
xdotool windowfocus "$window"
xdotool key grave
for _ in 1 2 3 4 5; do # typed again while the client is not yet in the level
    xdotool type --delay 30 "record e2eclient"
    xdotool key Return
    wait_for 3 console_says "recording to .*e2eclient.dm2" && break
done
console_says "recording to .*e2eclient.dm2" || fail "the client did not record"
sleep 3
xdotool type --delay 30 "stop"
xdotool key Return
wait_for 5 console_says "Stopped demo" || fail "the client did not stop its recording"
end_client
echo "Client recording: the real client recorded e2eclient.dm2"

# 3. The Demos window lists both with what they hold.
as_player "$work/list_demos" >"$work/list.log" 2>&1 || { cat "$work/list.log"; fail "the Demos window"; }
grep -Eq "^row: ${recorded//./\\.}\|baseq2\|q2dm1\|holder0\|0:0[2-4]$" "$work/list.log" ||
    { cat "$work/list.log"; fail "the server's demo is not listed with its map, player and length"; }
grep -Eq '^row: e2eclient\.dm2\|baseq2\|q2dm1\|holder0, Watcher\|0:0[2-6]$' "$work/list.log" ||
    { cat "$work/list.log"; fail "the client's demo is not listed with its map, players and length"; }
echo "Listed: both demos with their map, their players and their length"

# 4. Play: the real client, as Tarnwick starts it, plays the client's demo.
settings "$client"
rm -f "$work/home/.yq2/baseq2/qconsole.log"
as_player "$work/list_demos" play e2eclient.dm2 >"$work/play.log" 2>&1 ||
    { cat "$work/play.log"; fail "Play did not start the game"; }
wait_for 10 pgrep -f -- "^$client -datadir $work/q2 \+set port 0 \+demomap e2eclient.dm2\$" >/dev/null ||
    { pgrep -af -- "$client" || true; fail "the client was not started on the demo"; }
# The level's banner, then its title, as the client loads it from the demo.
wait_for 30 bash -c "grep -aA2 -- '-=====' '$work/home/.yq2/baseq2/qconsole.log' | grep -aq 'q2dm1'" ||
    { cat "$work/home/.yq2/baseq2/qconsole.log" | grep -av "find pic" | tail -20; fail "the client did not load the demo's level"; }
end_client
echo "Played: Play started the real client on e2eclient.dm2, which loaded q2dm1 from it"
