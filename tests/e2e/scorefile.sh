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
label="scorefile e2e"
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"
chmod 755 "$work" # the unprivileged player passes through
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
make_opener

seed='312\f-5\fbob\fhttp://x/\fdropped\f'
saved='312\f-5\fbob\fhttp://x/\f'
cleared='0\f0\fbob\fhttp://x/\f'

data_home= # the player's data folder's parent, when not the one given to the tests

# Answers Yes to the clear command's question.
clear_scores() {
    key_to "$main" ctrl+h
    local box
    box=$(wait_window '^確認')
    key_to "$box" Return
    wait_no_window '^確認'
}

# A fresh folder with the program and a seeded score file.
new_game_dir() {
    game_dir=$work/$1
    mkdir -p "$game_dir"
    cp "$exe" "$game_dir/zanmira"
    # shellcheck disable=SC2059 # the seed is the file's bytes, escapes and all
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
key_to "$main" ctrl+h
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
key_to "$main" ctrl+v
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
key_to "$main" ctrl+q
wait_exit
expect_file "$cleared"
game_pid=$b_pid main=$b_main
key_to "$main" ctrl+q
wait_exit
expect_file "$cleared"

# --- A FIFO named ZMR.dat: the game starts at once and leaves it alone ----------------------

step "FIFO named ZMR.dat"
new_game_dir fifo
rm "$game_dir/ZMR.dat"
mkfifo "$game_dir/ZMR.dat"
start_game # fails unless the window shows without anyone writing into the FIFO
key_to "$main" ctrl+q
wait_exit
[ -p "$game_dir/ZMR.dat" ] || fail "ZMR.dat is no longer the FIFO"

# --- A folder whose name is not UTF-8 (表示 in Shift_JIS) ---------------------------------

step "folder named in Shift_JIS"
new_game_dir "$(printf 'sjis-\x95\x5c\x8e\xa6')"
touch "$game_dir/ZMR.chm"
start_game
key_to "$main" F1
poll 10 test -s "$opened" || fail "F1 opened nothing"
help=$(head -n 1 "$opened")
case "$help" in
file:///*) ;;
*) fail "F1 opened '$help', not a file: URL" ;;
esac
# The URL's percent escapes are the folder's bytes.
decoded=$(printf '%b' "$(printf '%s' "${help#file://}" | sed 's/%\([0-9A-Fa-f][0-9A-Fa-f]\)/\\x\1/g')")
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
            # shellcheck disable=SC2059 # the file's bytes, escapes and all
            [ "$(od -An -tx1 <"$data_file")" = "$(printf "$want_data" | od -An -tx1)" ] ||
                fail "the data folder's ZMR.dat differs from '$want_data'"
        fi
        data_home=
        [ "$(stat -c %i "$game_dir/ZMR.dat")" = "$inode" ] || fail "ZMR.dat was replaced"
        left=$(find "$game_dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
        [ "$left" = "ZMR.dat zanmira " ] || fail "files left behind: $left"
    done
    runtime=$work/runtime
else
    echo "scorefile e2e: not root, or setpriv missing: the unprivileged player's stages are left out"
fi

passed=1
echo "scorefile e2e: all stages passed"
