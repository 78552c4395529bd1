# SPDX-License-Identifier: MIT
# Shell helpers of the end-to-end tests, sourced by them. The sourcing script defines
# fail MESSAGE (report and exit) and sets $work (its work folder) and $game_pid (the program's
# process, started in the background).

# Polls a command until it succeeds or the timeout (seconds) passes.
poll() {
    local timeout=$1
    shift
    local end=$((SECONDS + timeout))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# Waits for the first visible window whose name matches the extended regular expression (of
# the given process if one is given) and prints its id.
wait_window() {
    local regex=$1 timeout=${2:-15} pid=${3:-} id=
    local end=$((SECONDS + timeout))
    while :; do
        # xdotool ends with 1 while nothing matches: not a failure of the caller's (set -e).
        id=$(xdotool search --all --onlyvisible ${pid:+--pid "$pid"} --name "$regex" 2>/dev/null |
            head -n 1) || true
        [ -n "$id" ] && break
        [ "$SECONDS" -lt "$end" ] || fail "no window named /$regex/ within ${timeout}s"
        sleep 0.1
    done
    echo "$id"
}

wait_no_window() {
    poll "${2:-15}" sh -c '[ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]' \
        _ "$1" || fail "window /$1/ is still there"
}

focus() {
    xdotool windowfocus --sync "$1" || fail "could not focus window $1"
}

key() {
    xdotool key --delay 40 "$@"
}

# Waits (at most the seconds given, 20 by default) for the program of $game_pid to end by
# itself, and checks that it ended cleanly.
wait_exit() {
    poll "${1:-20}" sh -c '! kill -0 "$1" 2>/dev/null' _ "$game_pid" ||
        fail "the program did not end"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=
    [ "$status" = 0 ] || fail "the program ended with status $status"
}

# Starts a private Xvfb (ended by its pid in $xvfb_pid) and exports its DISPLAY.
start_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    poll 15 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
}

# Where the main window's client area (404 pixels high, below the menu bar) starts in a
# screenshot of the window; measured on the first screenshot (the window keeps its size).
client_top=
client_y() {
    [ -n "$client_top" ] || client_top=$(($(convert "$1" -format %h info:-) - 404))
    echo $(($2 + client_top))
}

# Crops a rectangle of the client area from a screenshot: crop FILE X Y W H OUT.
crop() {
    convert "$1" -crop "${4}x${5}+${2}+$(client_y "$1" "$3")" +repage "$6"
}

# Counts the pixels of each game colour in a rectangle of the client area:
# colour_counts FILE X Y W H prints "red blue yellow green".
colour_counts() {
    convert "$1" -crop "${4}x${5}+${2}+$(client_y "$1" "$3")" +repage \
        -format %c histogram:info:- | awk '
        / #FF0000 / { r = $1 + 0 } / #0000FF / { b = $1 + 0 }
        / #FFFF00 / { y = $1 + 0 } / #008000 / { g = $1 + 0 }
        END { printf "%d %d %d %d\n", r, b, y, g }'
}
