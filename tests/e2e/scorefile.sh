#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end test of the score file in a desktop session: the built program under a private
# Xvfb, ended by the signals a logout or a terminal sends and by a logout through a session
# manager (a small one of the tests' own), two copies on one folder, started on a FIFO named
# ZMR.dat, run from a folder whose name is not UTF-8, and, as an unprivileged player, from shared
# folders it may not change, where a ZMR.dat it may not change goes on into its data folder.
#
# Every stage seeds ZMR.dat with a fifth token that the program drops when it writes the file:
# a file without it was written by the program.
#
# Usage: scorefile.sh <built zanmira> <session manager of the tests>
# Needs Xvfb and xdotool. On failure it prints what it saw and keeps its work folder.
set -euo pipefail

exe=$(readlink -f "$1")
manager=$(readlink -f "$2")

export LC_ALL=C.UTF-8
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || {
        echo "scorefile e2e: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    }
done

work=$(readlink -f "$(mktemp -d -t zanmira-scorefile.XXXXXX)")
chmod 755 "$work" # the unprivileged player passes through
mkdir -p "$work/bin" "$work/runtime"
chmod 700 "$work/runtime"
opened=$work/opened.txt
: >"$opened"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >>'$opened'; done
EOF
chmod +x "$work/bin/xdg-open"

seed='312\f-5\fbob\fhttp://x/\fdropped\f'
saved='312\f-5\fbob\fhttp://x/\f'
cleared='0\f0\fbob\fhttp://x/\f'

xvfb_pid=
game_pid=
data_home= # the player's data folder's parent, when not the one given to the tests
started=()
game_dir=
stage=setup
passed=0

cleanup() {
    local status=$?
    for pid in "${started[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "$passed" != 1 ]; then
        echo "scorefile e2e: failed in stage '$stage' (status $status); work folder kept: $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"

fail() {
    echo "scorefile e2e FAIL [$stage]: $*" >&2
    if [ -n "$game_dir" ] && [ -e "$game_dir/ZMR.dat" ]; then
        echo "--- ZMR.dat:" >&2
        ls -l "$game_dir/ZMR.dat" >&2
        [ -f "$game_dir/ZMR.dat" ] && od -An -c "$game_dir/ZMR.dat" >&2
    fi
    if [ -s "$work/game.log" ]; then
        echo "--- game output (last lines):" >&2
        tail -n 20 "$work/game.log" >&2
    fi
    exit 1
}

step() {
    stage=$1
    echo "scorefile e2e: $stage"
}

key() {
    xdotool windowfocus --sync "$1" || fail "could not focus window $1"
    shift
    xdotool key --delay 40 "$@"
}

# Starts the program copied in $game_dir, with the command words given first (a change of user);
# the signals a script's background job would ignore are the desktop's defaults again.
start_game() {
    : >"$work/game.log"
    local data=()
    [ -n "$data_home" ] && data=(XDG_DATA_HOME="$data_home")
    (cd "$work" && exec "$@" env --default-signal=INT,HUP,TERM PATH="$work/bin:$PATH" \
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" "${data[@]}" "$game_dir/zanmira" \
        >>"$work/game.log" 2>&1) &
    game_pid=$!
    started+=("$game_pid")
    main=$(wait_window 'Zanmira !!!' 30 "$game_pid")
}

expect_file() {
    [ -f "$game_dir/ZMR.dat" ] || fail "ZMR.dat is not a file"
    [ "$(od -An -tx1 <"$game_dir/ZMR.dat")" = "$(printf "$1" | od -An -tx1)" ] ||
        fail "ZMR.dat differs from '$1'"
}

# Answers Yes to the clear command's question.
clear_scores() {
    key "$main" ctrl+h
    local box
    box=$(wait_window '^確認')
    key "$box" Return
    wait_no_window '^確認'
}

# A fresh folder with the program and a seeded score file.
new_game_dir() {
    game_dir=$work/$1
    mkdir -p "$game_dir"
    cp "$exe" "$game_dir/zanmira"
    printf "$seed" >"$game_dir/ZMR.dat"
}

step "start Xvfb"
start_xvfb
runtime=$work/runtime

# --- A logout, a closed terminal, Ctrl+C: the scores are saved as on Ctrl+Q ----------------

for signal in TERM HUP INT; do
    step "SIG$signal after clearing the scores"
    new_game_dir "signal-$signal"
    start_game
    clear_scores
    kill -s "$signal" "$game_pid"
    wait_exit
    expect_file "$cleared"
done

step "SIGTERM while the clear question is open"
new_game_dir question
start_game
key "$main" ctrl+h
wait_window '^確認' >/dev/null
kill -s TERM "$game_pid"
wait_exit
expect_file "$saved"

step "logout through the session manager, version dialog open"
new_game_dir session
"$manager" >"$work/session.log" 2>&1 &
manager_pid=$!
started+=("$manager_pid")
poll 10 test -s "$work/session.log" || fail "the session manager did not start"
start_game env SESSION_MANAGER="$(head -n 1 "$work/session.log")"
poll 10 grep -qx registered "$work/session.log" ||
    fail "the game did not join the session: $(cat "$work/session.log")"
clear_scores
# A dialog that declines a close of its own stays open: the logout ends the game all the same.
key "$main" ctrl+v
wait_window '^バージョン情報' >/dev/null
kill -s USR1 "$manager_pid" # the player logs out
wait_exit
grep -qx 'save-yourself-done 1' "$work/session.log" ||
    fail "the game did not answer the session manager: $(cat "$work/session.log")"
wait "$manager_pid" || fail "the session did not end: $(cat "$work/session.log")"
expect_file "$cleared"

# --- Two copies on one folder: the one that quits last keeps what the other saved ------------

step "two copies: A clears the scores and quits, B quits later"
new_game_dir two-copies
start_game
a_pid=$game_pid a_main=$main
start_game
b_pid=$game_pid b_main=$main
[ "$a_main" != "$b_main" ] || fail "the two copies share a window"
game_pid=$a_pid main=$a_main
clear_scores
key "$main" ctrl+q
wait_exit
expect_file "$cleared"
game_pid=$b_pid main=$b_main
key "$main" ctrl+q
wait_exit
expect_file "$cleared"

# --- A FIFO named ZMR.dat: the game starts at once and leaves it alone ----------------------

step "FIFO named ZMR.dat"
new_game_dir fifo
rm "$game_dir/ZMR.dat"
mkfifo "$game_dir/ZMR.dat"
start_game # fails unless the window shows without anyone writing into the FIFO
key "$main" ctrl+q
wait_exit
[ -p "$game_dir/ZMR.dat" ] || fail "ZMR.dat is no longer the FIFO"

# --- A folder whose name is not UTF-8 (表示 in Shift_JIS) ---------------------------------

step "folder named in Shift_JIS"
new_game_dir "$(printf 'sjis-\x95\x5c\x8e\xa6')"
touch "$game_dir/ZMR.chm"
start_game
key "$main" F1
poll 10 test -s "$opened" || fail "F1 opened nothing"
help=$(head -n 1 "$opened")
case "$help" in
file:///*) ;;
*) fail "F1 opened '$help', not a file: URL" ;;
esac
# The URL's percent escapes are the folder's bytes.
decoded=$(printf "$(printf '%s' "${help#file://}" | sed 's/%\([0-9A-Fa-f][0-9A-Fa-f]\)/\\x\1/g')")
[ "$decoded" = "$game_dir/ZMR.chm" ] || fail "F1 opened '$help', which is not the help file"
clear_scores # the stored scores were loaded: clearing them is a change to save
kill -s TERM "$game_pid"
wait_exit
expect_file "$cleared"

# --- An unprivileged player in shared folders -----------------------------------------------

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    runtime=$work/runtime-player
    mkdir -p "$runtime"
    chown 65534:65534 "$runtime"
    chmod 700 "$runtime"

    # folder mode, file mode, what the player's exit leaves in ZMR.dat and in the player's data
    # folder (-: nothing): a ZMR.dat that the player may not change is read, and what it holds
    # goes on into the data folder
    for setup in "0755 0666 $saved -" "1777 0666 $saved -" "0755 0644 $seed $saved"; do
        read -r folder_mode file_mode want want_data <<<"$setup"
        step "player's exit: folder $folder_mode, file $file_mode, both root's"
        new_game_dir "shared-$folder_mode-$file_mode"
        chmod "$file_mode" "$game_dir/ZMR.dat"
        chmod "$folder_mode" "$game_dir"
        inode=$(stat -c %i "$game_dir/ZMR.dat")
        data_home=$work/data-$folder_mode-$file_mode
        mkdir "$data_home"
        chown 65534:65534 "$data_home"
        start_game "${player[@]}"
        kill -s TERM "$game_pid"
        wait_exit
        expect_file "$want"
        data_file="$data_home/Zanmira Project/zanmira/ZMR.dat"
        if [ "$want_data" = - ]; then
            [ ! -e "$data_file" ] || fail "the player's data folder got a ZMR.dat"
        else
            [ "$(od -An -tx1 <"$data_file")" = "$(printf "$want_data" | od -An -tx1)" ] ||
                fail "the data folder's ZMR.dat differs from '$want_data'"
        fi
        data_home=
        [ "$(stat -c %i "$game_dir/ZMR.dat")" = "$inode" ] || fail "ZMR.dat was replaced"
        [ "$(ls -A "$game_dir" | sort | tr '\n' ' ')" = "ZMR.dat zanmira " ] ||
            fail "files left behind: $(ls -A "$game_dir")"
    done
    runtime=$work/runtime
else
    echo "scorefile e2e: not root, or setpriv missing: the unprivileged player's stages are left out"
fi

passed=1
echo "scorefile e2e: all stages passed"
