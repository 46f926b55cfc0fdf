# Sourced by the end-to-end scripts: start_xvfb <work-folder> starts an Xvfb of our own, waits
# until a client can connect to it (trying again with a new server if one dies on the way),
# exports DISPLAY and adds the server to the caller's `pids`.
start_xvfb() {
    local work=$1 attempt server
    for attempt in 1 2 3; do
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
        server=$!
        pids+=($server)
        for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
        if [[ -s "$work/display" ]]; then
            export DISPLAY=":$(head -n1 "$work/display")"
            for _ in $(seq 50); do
                kill -0 "$server" 2>/dev/null || break
                xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
                sleep 0.1
            done
        fi
        kill "$server" 2>/dev/null || true
        echo "Xvfb attempt $attempt gave no usable display; trying again" >&2
    done
    echo "FAIL: no usable Xvfb display" >&2
    return 1
}
