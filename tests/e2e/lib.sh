# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154 # label and work come from the sourcing script
# The scaffold of the end-to-end tests, sourced by each of them right after it has made its work
# folder:
#
#   label=e2e work=/tmp/... ; . tests/e2e/lib.sh
#
# It ends at exit every process the script started (by its process id, from $started and
# $xvfb_pid), runs the script's own `on_exit` if it has one, and removes the work folder when
# the script passed (it keeps it on failure, or when E2E_KEEP is set). `fail` reports what the
# test saw: the windows and a screenshot of the display, the addresses handed to the stand-in
# opener ($opened), ZMR.dat ($game_dir), the last lines of $work/game.log and $work/server.log.

stage=setup
passed=0
started=() # background processes of the script, ended at exit
xvfb_pid=
game_pid=
game_dir=${game_dir:-}
opened=${opened:-}
main=

cleanup() {
    local status=$? pid live
    # Only processes not yet waited for: the id of one that was may belong to another by now.
    live=" $(jobs -p | tr '\n' ' ') "
    for pid in "${started[@]}" ${xvfb_pid:+"$xvfb_pid"}; do
        [[ $live == *" $pid "* ]] || continue
        if [ "$pid" = "$xvfb_pid" ]; then
            kill "$pid" 2>/dev/null || true
        else
            kill -9 "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    if declare -F on_exit >/dev/null; then
        on_exit || true
    fi
    if [ "$passed" != 1 ]; then
        echo "$label: failed in stage '$stage' (status $status); work folder kept: $work" >&2
    elif [ -n "${E2E_KEEP:-}" ]; then
        echo "$label: work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# Prints what the test saw, then ends the script.
fail() {
    echo "$label FAIL [$stage]: $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
        echo "--- windows on $DISPLAY:" >&2
        xdotool search --name '.' 2>/dev/null | while read -r id; do
            echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null)'" >&2
        done
        import -window root "$work/failure.png" 2>/dev/null &&
            echo "--- screenshot: $work/failure.png" >&2
    fi
    if [ -n "$opened" ] && [ -f "$opened" ]; then
        echo "--- addresses opened:" >&2
        sed 's/^/  /' "$opened" >&2
    fi
    if [ -n "$game_dir" ] && [ -e "$game_dir/ZMR.dat" ]; then
        echo "--- ZMR.dat:" >&2
        ls -l "$game_dir/ZMR.dat" >&2
        [ ! -f "$game_dir/ZMR.dat" ] || od -An -c "$game_dir/ZMR.dat" >&2
    fi
    local log
    for log in game server; do
        if [ -s "$work/$log.log" ]; then
            echo "--- $log output (last lines):" >&2
            tail -n 20 "$work/$log.log" >&2
        fi
    done
    exit 1
}

step() {
    stage=$1
    echo "$label: $stage"
}

# --- Waiting -----------------------------------------------------------------------------------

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

# The monotonic clock in milliseconds.
now_ms() {
    local up
    read -r up _ </proc/uptime
    echo $((10#${up/./} * 10))
}

# Waits until the monotonic clock reads at least the given milliseconds: for what must take
# real time (a rule of the game that is about time), never to give the program time to react.
wait_until_ms() {
    local due=$1 left
    left=$((due - $(now_ms)))
    [ "$left" -le 0 ] || sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
}

# Fails if a command succeeds at any time during the given milliseconds. Something that must
# not happen has no moment to wait for: it is watched for as long as the program would take to
# do it.
never_within_ms() {
    local end=$(($(now_ms) + $1)) what=$2
    shift 2
    while [ "$(now_ms)" -lt "$end" ]; do
        ! "$@" || fail "$what"
        sleep 0.05
    done
    ! "$@" || fail "$what"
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

# The first visible window whose name matches the extended regular expression.
window_named() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

focus() {
    xdotool windowfocus --sync "$1" || fail "could not focus window $1"
}

# Types keys into the focused window: key KEY...
key() {
    xdotool key --delay 40 "$@"
}

# Focuses a window and types keys into it: key_to WINDOW KEY...
key_to() {
    focus "$1"
    shift
    key "$@"
}

# --- Processes ---------------------------------------------------------------------------------

# Starts Xvfb (ended at exit) and exports its DISPLAY.
start_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    poll 15 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
}

# Runs a command that becomes the game (each of its words ends in exec) in the background from
# $game_cwd ($work by default), its output appended to $work/game.log, and waits for the main
# window of that process: $main. The process is $game_pid, ended at exit if still running.
launch_game() {
    : >"$work/game.log"
    (cd "${game_cwd:-$work}" && exec "$@" >>"$work/game.log" 2>&1) &
    game_pid=$!
    started+=("$game_pid")
    main=$(wait_window 'Zanmira !!!' 30 "$game_pid")
}

# Starts the program of $game_dir with the stand-in opener of $work/bin first on the PATH, the
# runtime folder $runtime ($work/runtime by default), the data folder's parent $data_home and
# the settings' $config_home when set; words given first run it (a change of user). The signals a script's background job
# would ignore are the desktop's defaults again.
start_game() {
    local data_env=()
    [ -z "${data_home:-}" ] || data_env=(XDG_DATA_HOME="$data_home")
    [ -z "${config_home:-}" ] || data_env+=(XDG_CONFIG_HOME="$config_home")
    launch_game "$@" env --default-signal=INT,HUP,TERM PATH="$work/bin:$PATH" \
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="${runtime:-$work/runtime}" "${data_env[@]}" \
        "$game_dir/zanmira"
}

# Waits (at most 20 s) for the program of $game_pid to end by itself, and checks that it ended
# cleanly.
wait_exit() {
    poll 20 sh -c '! kill -0 "$1" 2>/dev/null' _ "$game_pid" ||
        fail "the program did not end"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=
    [ "$status" = 0 ] || fail "the program ended with status $status"
}

# Compares ZMR.dat of $game_dir with the bytes that printf makes of the format.
expect_file() {
    local want
    # shellcheck disable=SC2059 # the format is the file's bytes, escapes and all
    want=$(printf "$1" | od -An -tx1)
    [ -f "$game_dir/ZMR.dat" ] || fail "ZMR.dat is not a file"
    [ "$(od -An -tx1 <"$game_dir/ZMR.dat")" = "$want" ] || fail "ZMR.dat differs from '$1'"
}

quit_game() {
    key_to "$main" ctrl+q
    wait_exit
}

# --- The stand-in opener -----------------------------------------------------------------------

# Writes $work/bin/xdg-open, which appends each argument it is given as a line of $opened.
make_opener() {
    opened=$work/opened.txt
    : >"$opened"
    mkdir -p "$work/bin"
    cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >>'$opened'; done
EOF
    chmod +x "$work/bin/xdg-open"
}

opened_count() { wc -l <"$opened"; }

# True when no copy of the stand-in opener runs.
no_opener_running() {
    # Anchored: the pattern is not found in this test's own command lines.
    ! pgrep -f "^/bin/sh $work/bin/xdg-open( |\$)" >/dev/null
}

# Runs the keys given and prints the one address that they hand to the opener.
opens() {
    local before
    before=$(opened_count)
    key "$@"
    poll 10 sh -c '[ "$(wc -l <"$1")" -gt "$2" ]' _ "$opened" "$before" ||
        fail "the opener was not called after $*"
    # A second address would come from a copy of the opener that the same keys started.
    poll 10 no_opener_running || fail "the opener did not end after $*"
    [ "$(opened_count)" = $((before + 1)) ] || fail "more than one address after $*"
    tail -n 1 "$opened"
}

# --- Pixels ------------------------------------------------------------------------------------

# Takes a screenshot of a window into $work/shots and prints its file: shot WINDOW [NAME].
shot() {
    mkdir -p "$work/shots"
    local name=${2:-shot} file
    file=$work/shots/$(date +%s%N)-${name// /-}.png
    import -window "$1" "$file" 2>/dev/null || fail "screenshot of window $1 failed"
    echo "$file"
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

# A rectangle of the client area as a checksum of its pixels: client_sum FILE X Y W H.
client_sum() {
    convert "$1" -crop "${4}x${5}+${2}+$(client_y "$1" "$3")" +repage -format %# info:-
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

# The word area: CharLabel is 200 x 200 at 200,80. Below the start banner (which covers y 96
# to 156 between games) the strip from y 160 shows the lower half of the word alone.
word_colour() {
    # Prints the name of the one game colour that fills the area, or "none".
    local counts
    counts=$(colour_counts "$1" 200 "$2" 200 "$3")
    echo "$counts" | awk '{
        n = split("red blue yellow green", name, " "); best = 0; which = "none"; others = 0
        for (i = 1; i <= 4; i++) if ($i > best) { best = $i; which = name[i] }
        for (i = 1; i <= 4; i++) if (name[i] != which) others += $i
        if (best < 400 || others > best / 10) which = "none"
        print which }'
}

# Polls screenshots of the main window until the word area (from y top, height high) shows a
# word (any, or one colour) or none: expect_word WANT TOP HEIGHT. Prints the colour for "any".
expect_word() {
    local want=$1 top=$2 height=$3 end file seen
    end=$((SECONDS + 10))
    while :; do
        file=$(shot "$main" "$stage-word")
        seen=$(word_colour "$file" "$top" "$height")
        if [ "$want" = any ] && [ "$seen" != none ]; then
            echo "$seen"
            return
        fi
        [ "$want" = "$seen" ] && return
        [ "$SECONDS" -lt "$end" ] || fail "word area shows '$seen' (counts r b y g:" \
            "$(colour_counts "$file" 200 "$top" 200 "$height")), expected '$want'; see $file"
        sleep 0.2
    done
}
