# Sourced by the end-to-end scripts.
#
# start_xvfb <work-folder> starts an Xvfb of our own, waits until a client can connect to it
# (trying again with a new server if one dies on the way), exports DISPLAY and adds the server to
# the caller's `pids`. The server runs with -noreset: by default Xvfb resets itself when its last
# client disconnects, and a program connecting during that reset is refused, so the short-lived
# check below would race the program under test.
start_xvfb() {
    local work=$1 attempt server
    for attempt in 1 2 3; do
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
            >/dev/null 2>&1 &
        server=$!
        pids+=($server)
        wait_for 10 test -s "$work/display"
        if [[ -s "$work/display" ]]; then
            export DISPLAY=":$(head -n1 "$work/display")"
            wait_for 5 display_answers "$server" && return 0
        fi
        kill "$server" 2>/dev/null || true
        echo "Xvfb attempt $attempt gave no usable display; trying again" >&2
    done
    echo "FAIL: no usable Xvfb display" >&2
    return 1
}

# True once the server `$1` is alive and takes a client; false for good when it has died.
display_answers() {
    kill -0 "$1" 2>/dev/null || return 2
    xdotool getdisplaygeometry >/dev/null 2>&1
}

# wait_for <seconds> <command...>: runs the command every 0.05 s until it succeeds (0), the time
# is up (1) or it reports that it never will (2).
wait_for() {
    local seconds=$1 status
    shift
    local deadline=$((SECONDS + seconds))
    while :; do
        status=0
        "$@" || status=$?
        [[ $status -eq 0 ]] && return 0
        [[ $status -eq 2 || $SECONDS -ge $deadline ]] && return 1
        sleep 0.05
    done
}

# wait_window <title> -> the id of the first visible window with exactly that title.
wait_window() {
    local deadline=$((SECONDS + 15)) id
    while [[ $SECONDS -lt $deadline ]]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

# press <window> <keys...>: gives the window the focus, waits until it has it, then types.
press() {
    local window=$1
    shift
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
    wait_for 5 has_focus "$window" || echo "warning: window $window did not take the focus" >&2
    xdotool key --delay 100 "$@"
}

has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }
