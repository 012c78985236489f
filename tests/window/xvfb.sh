# Private virtual X servers for the test scripts; source this file.
#
#   start_xvfb LOG [Xvfb options...]      a server on a free display from :77 up
#   start_xvfb_on N LOG [Xvfb options...] a server on :N
#   stop_xvfbs                            stops every server started here
#
# Each sets xvfb_display (":N") and returns 0 once the server takes clients.
# The search starts high because clients without DISPLAY go to :0 and scripts
# that ask Xvfb for any free display get the lowest: a server there would be
# found, and its stop felt, by processes that never asked for it.

xvfb_pids=()
xvfb_display=""

start_xvfb_on() {
    local n="$1" log="$2"; shift 2
    # Xvfb writes the display number to descriptor 3 once it listens; if
    # another server holds :N it exits instead.
    Xvfb ":$n" -displayfd 3 -nolisten tcp "$@" 3>"$log.ready" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        if [ -s "$log.ready" ]; then
            xvfb_pids+=("$pid")
            xvfb_display=":$n"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
}

start_xvfb() {
    local log="$1"; shift
    local n failed=0
    # Several suites may search at once: a display taken between the check
    # and Xvfb's start makes it fail, and the next one is tried.
    for ((n = 77; n < 177 && failed < 10; n++)); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        start_xvfb_on "$n" "$log" "$@" && return 0
        failed=$((failed + 1))
    done
    return 1
}

stop_xvfbs() {
    local pid
    for pid in "${xvfb_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    xvfb_pids=()
}
