#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end test: the built program, copied into an empty folder, runs under a private Xvfb and
# is played with xdotool as a player would play it. A stand-in xdg-open first on the PATH records
# every address the game hands to the desktop; screenshots check what is drawn; the score file
# is checked byte for byte.
#
# Usage: run.sh <built zanmira> <ranking host> <source folder>
# Needs Xvfb, xdotool and ImageMagick (import, convert). On failure it prints what it saw and
# keeps its work folder (screenshots, logs, score files).
set -euo pipefail

exe=$(readlink -f "$1")
host=$2
src=$(readlink -f "$3")

export LC_ALL=C.UTF-8
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || {
        echo "e2e: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    }
done
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(readlink -f "$(mktemp -d -t zanmira-e2e.XXXXXX)")
game_dir=$work/game
mkdir -p "$game_dir" "$work/bin" "$work/runtime" "$work/shots"
chmod 700 "$work/runtime"
opened=$work/opened.txt
: >"$opened"
# The stand-in opener: one line per argument, appended.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >>'$opened'; done
EOF
chmod +x "$work/bin/xdg-open"
cp "$exe" "$game_dir/zanmira"

xvfb_pid=
game_pid=
stage=setup
passed=0

cleanup() {
    local status=$?
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "$passed" != 1 ]; then
        echo "e2e: failed in stage '$stage' (status $status); work folder kept: $work" >&2
    elif [ -n "${E2E_KEEP:-}" ]; then
        echo "e2e: work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"

# Prints what the test saw, then fails.
fail() {
    echo "e2e FAIL [$stage]: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        echo "--- windows on $DISPLAY:" >&2
        xdotool search --name '.' 2>/dev/null | while read -r id; do
            echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null)'" >&2
        done
        import -window root "$work/shots/failure.png" 2>/dev/null &&
            echo "--- screenshot: $work/shots/failure.png" >&2
    fi
    echo "--- addresses opened:" >&2
    sed 's/^/  /' "$opened" >&2
    if [ -f "$game_dir/ZMR.dat" ]; then
        echo "--- ZMR.dat:" >&2
        od -An -c "$game_dir/ZMR.dat" >&2
    fi
    if [ -s "$work/game.log" ]; then
        echo "--- game output (last lines):" >&2
        tail -n 20 "$work/game.log" >&2
    fi
    exit 1
}

step() {
    stage=$1
    echo "e2e: $stage"
}

# The first visible window whose name matches the extended regular expression.
window_named() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# --- Pixels -----------------------------------------------------------------------------------

# Takes a screenshot of a window; prints its file.
shot() {
    local file=$work/shots/$(date +%s%N)-${2// /-}.png
    import -window "$1" "$file" 2>/dev/null || fail "screenshot of window $1 failed"
    echo "$file"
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

# Polls screenshots of the main window until the word area shows a word (or none).
expect_word() {
    local want=$1 top=$2 height=$3 what end file seen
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

# --- The program ------------------------------------------------------------------------------

start_game() {
    : >"$work/game.log"
    (cd "$work" && exec env PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$work/runtime" "$game_dir/zanmira" >>"$work/game.log" 2>&1) &
    game_pid=$!
    main=$(wait_window 'Zanmira !!!' 30)
}

quit_game() {
    focus "$main"
    key ctrl+q
    wait_exit
}

expect_file() {
    # Compares ZMR.dat with the bytes that printf makes of the format.
    local want
    want=$(printf "$1" | od -An -tx1)
    [ -f "$game_dir/ZMR.dat" ] || fail "no ZMR.dat"
    [ "$(od -An -tx1 <"$game_dir/ZMR.dat")" = "$want" ] ||
        fail "ZMR.dat differs from '$1'"
}

opened_count() { wc -l <"$opened"; }

# Runs the keys given and prints the one address that they hand to the opener.
opens() {
    local before
    before=$(opened_count)
    key "$@"
    poll 10 sh -c '[ "$(wc -l <"$1")" -gt "$2" ]' _ "$opened" "$before" ||
        fail "the opener was not called after $*"
    sleep 0.2
    [ "$(opened_count)" = $((before + 1)) ] || fail "more than one address after $*"
    tail -n 1 "$opened"
}

# --- Display ----------------------------------------------------------------------------------

step "start Xvfb"
start_xvfb

# --- 1. First run, closed at once -------------------------------------------------------------

step "first run"
start_game
# Window names are matched as regular expressions over UTF-8 titles.
jp=$(window_named 'ザンミラ')
[ "$jp" = "$main" ] || fail "a Japanese title regex did not find the main window ('$jp' vs '$main')"
first_shot=$(shot "$main" first)
quit_game
expect_file '0\f0\f \f \f'
[ "$(stat -c %s "$game_dir/ZMR.dat")" = 8 ] || fail "ZMR.dat is not 8 bytes"

# --- 2. Help, version and ranking list from the main window -------------------------------

step "help, version, ranking list"
start_game
focus "$main"
key ctrl+v
version=$(wait_window '^バージョン情報')
focus "$version"
key Return # the default OK button
wait_no_window '^バージョン情報'
focus "$main"
touch "$work/ZMR.chm" # in the current folder only: it does not count
key F1
box=$(wait_window '^ヘルプ実行失敗')
focus "$box"
key Return
wait_no_window '^ヘルプ実行失敗'
[ "$(opened_count)" = 0 ] || fail "the missing help file was handed to the opener"
# The help file as the build made it, beside the built program.
built_help=$(dirname "$exe")/ZMR.chm
[ -s "$built_help" ] || fail "no built help file at $built_help"
cp "$built_help" "$game_dir/ZMR.chm"
focus "$main"
help=$(opens F1)
[ "$help" = "$game_dir/ZMR.chm" ] || fail "F1 opened '$help'"
rm "$game_dir/ZMR.chm" "$work/ZMR.chm"
focus "$main"
ranking=$(opens ctrl+n)
[ "$ranking" = "http://$host/soft/zmr/ranking.cgi" ] || fail "Ctrl+N opened '$ranking'"
# The analysis window's library is loaded from beside the program when the window opens: without
# it the player is told and plays on; with it the window opens.
focus "$main"
key ctrl+a
box=$(wait_window '^分析ウィンドウ実行失敗')
focus "$box"
key Return
wait_no_window '^分析ウィンドウ実行失敗'
cp "$(dirname "$exe")/libzanmira_analysis_window.so" "$game_dir/"
focus "$main"
key ctrl+a
analysis=$(wait_window '^成績の分析')
focus "$analysis"
key Escape
wait_no_window '^成績の分析'

# --- 3. A one-minute game with a few answers ----------------------------------------------

step "first game"
focus "$main"
key Return
colour=$(expect_word any 80 200)
echo "e2e: the first question is drawn in $colour"
key Return space Return space
key Tab # skip to the last three seconds
results=$(wait_window '^ゲーム結果' 20)
# The dialog opens centred on the screen, over the word: move it aside to see the main window.
xdotool windowmove "$results" 0 0
poll 5 sh -c 'xdotool getwindowgeometry --shell "$1" | grep -qx X=0' _ "$results" ||
    fail "the results dialog did not move aside"
expect_word any 80 200 >/dev/null # the last question stays while the dialog is open

step "ranking list from the results"
focus "$results"
ranking=$(opens ctrl+s)
[ "$ranking" = "http://$host/soft/zmr/ranking.cgi" ] || fail "Ctrl+S opened '$ranking'"
key Escape
wait_no_window '^ゲーム結果'
expect_word none 160 120

# --- 4. A second game, answered not at all, registered --------------------------------------

name=Bob-42%
url='http://bob.example/zmr?a=1&b#c'
if [ -f "$src/ranking/RecordUnit.cpp" ]; then
    step "second game"
    focus "$main"
    key Return
    expect_word any 80 200 >/dev/null
    key Tab
    results=$(wait_window '^ゲーム結果' 20)
    focus "$results"
    step "registration"
    key ctrl+r
    record=$(wait_window '^スコア登録準備')
    focus "$record"
    xdotool type --delay 30 "$name"
    key Tab
    xdotool type --delay 30 "$url"
    request=$(opens Return)
    case "$request" in
    "http://$host/soft/zmr/record.cgi?"*"&4&$name&$url") ;;
    *) fail "registration request '$request'" ;;
    esac
    info=$(wait_window '^スコア登録( |$)')
    focus "$info"
    key Return
    wait_no_window '^スコア登録( |$)'
    results=$(wait_window '^ゲーム結果')
    focus "$results"
    key Escape
    wait_no_window '^ゲーム結果'
    step "name and URL kept"
    quit_game
    [ -f "$game_dir/ZMR.dat" ] || fail "no ZMR.dat"
    grep -qaP "^[0-9]+\f0\f\Q$name\E\f\Q$url\E\f\z" "$game_dir/ZMR.dat" ||
        fail "ZMR.dat does not hold the name and URL"
else
    echo "e2e: the registration dialog is not built yet; its stage is left out"
    quit_game
fi

# --- 5. A crafted score file --------------------------------------------------------------

step "crafted score file"
printf '312\f-5\fbob\fhttp://x/\f' >"$game_dir/ZMR.dat"
start_game
crafted_shot=$(shot "$main" crafted)
# The high-score labels (right of "ハイスコア：") show other numbers than on the first run.
menu=$(($("$convert" "$first_shot" -format %h info:-) - 404))
a=$("$convert" "$first_shot" -crop "60x40+550+$((340 + menu))" +repage -format %#  info:-)
b=$("$convert" "$crafted_shot" -crop "60x40+550+$((340 + menu))" +repage -format %# info:-)
[ "$a" != "$b" ] || fail "the high scores look as on a first run"
quit_game
expect_file '312\f-5\fbob\fhttp://x/\f'

# --- 6. Killed: the file stays as it was --------------------------------------------------

step "killed"
cp "$game_dir/ZMR.dat" "$work/ZMR.before"
start_game
focus "$main"
key Return
expect_word any 80 200 >/dev/null
kill -9 "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=
cmp "$work/ZMR.before" "$game_dir/ZMR.dat" || fail "a killed run changed ZMR.dat"

# --- 7. A close look: captions, edges, colours, the bar, the menu, remembered texts ------------

# The window's name as the window manager sees it.
expect_title() {
    local got
    got=$(xdotool getwindowname "$1")
    [ "$got" = "$2" ] || fail "window title '$got', expected '$2'"
}

# Height of the menu bar above the main window's client area in a screenshot of it.
menu_height() { echo $(($("$convert" "$1" -format %h info:-) - 404)); }

# The colour (RRGGBB) of a pixel of the main window's client area.
client_pixel() {
    "$convert" "$1" -format "%[hex:u.p{$2,$(($3 + $(menu_height "$1")))}]" info:-
}

# A rectangle of the main window's client area, as a picture's checksum.
client_crop() {
    "$convert" "$1" -crop "${4}x${5}+${2}+$(($3 + $(menu_height "$1")))" +repage -format %# info:-
}

# The right end (x + width) of what is drawn on the plain background of a rectangle of a
# picture, relative to the rectangle; 0 when nothing is.
ink_right() {
    "$convert" "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 20% -format %@ info:- 2>/dev/null |
        sed -E 's/^([0-9]+)x[0-9]+\+([0-9]+)\+.*/\1 \2/' | awk '{ print ($1 == 0) ? 0 : $1 + $2 }'
}

# Menus of the program that are open: its mapped windows besides the main window.
open_menus() { echo $(($(xdotool search --onlyvisible --classname zanmira 2>/dev/null | wc -l) - 1)); }

# Opens the game-time list (at 537,44) and picks an entry with the keys given.
pick_game_time() {
    local file
    file=$(shot "$main" pick)
    xdotool mousemove --window "$main" 558 $((54 + $(menu_height "$file"))) click 1
    sleep 0.3
    key "$@" Return
}

step "window titles"
# Remembered texts that the registration dialog must hand back untouched: bytes that are not
# Shift_JIS and a tab in the name, a control inside the URL, blanks at the ends.
printf '312\f-5\f\xff\xfeAB\tx\f  http://keep\x01x  \f' >"$game_dir/ZMR.dat"
cp "$game_dir/ZMR.dat" "$work/ZMR.remembered"
start_game
expect_title "$main" "脳を鍛える！ザンミラ Zanmira !!!   Ver ${ZANMIRA_VERSION:?}"
focus "$main"
key ctrl+h
box=$(wait_window '^確認')
expect_title "$box" '確認'
focus "$box"
key Escape # no: the high scores stay
wait_no_window '^確認'

step "version dialog addresses"
focus "$main"
key ctrl+v
version=$(wait_window '^バージョン情報')
expect_title "$version" 'バージョン情報'
file=$(shot "$version" version)
# The two address fields, 150 x 15 at 160,120 and 160,144: each text ends inside its field,
# clear of the two-pixel margin and the cursor's place.
for top in 120 144; do
    right=$(ink_right "$file" 160 "$top" 150 15)
    [ "$right" -gt 0 ] && [ "$right" -le 146 ] ||
        fail "the address at 160,$top reaches x $right of its 150-pixel field; see $file"
done
focus "$version"
key Return
wait_no_window '^バージョン情報'

step "panel edges"
idle=$(shot "$main" idle)
# PanelGuide (64,329 280x75 on the rules strip, raised) and PanelGameTime (464,40 153x28,
# lowered outside, raised inside): their outermost lines on their outermost pixels.
for check in "200 403 A0A0A0" "343 360 A0A0A0" "540 67 FFFFFF" "616 50 FFFFFF" "540 66 A0A0A0" \
    "615 50 A0A0A0"; do
    set -- $check
    got=$(client_pixel "$idle" "$1" "$2")
    [ "$got" = "$3" ] || fail "pixel $1,$2 of the main window is $got, expected $3; see $idle"
done

step "high scores during a game"
# Label8, Label9 and the two high scores (478,345 to 607,380) look the same during a game.
scores_idle=$(client_crop "$idle" 478 345 130 36)
focus "$main"
key Return
expect_word any 80 200 >/dev/null
playing=$(shot "$main" playing)
[ "$(client_crop "$playing" 478 345 130 36)" = "$scores_idle" ] ||
    fail "the high scores look different during a game; see $idle and $playing"
key Escape

step "keys after a menu"
xdotool mousemove --window "$main" 30 $(($(menu_height "$idle") / 2)) click 1
poll 5 sh -c '[ "$(xdotool search --onlyvisible --classname zanmira | wc -l)" -gt 1 ]' ||
    fail "the game menu did not open"
key Escape
sleep 0.3
key space
sleep 0.5
[ "$(open_menus)" = 0 ] || fail "Space opened a menu again after Esc had closed it"
key Return
expect_word any 80 200 >/dev/null
key Escape

step "five-minute game"
focus "$main"
pick_game_time Down Down Down Down # "5"
file=$(shot "$main" five-minutes)
# The note beside the game time (at 437,69, 185 wide, to the window's edge) shows whole.
right=$(ink_right "$file" 437 $((69 + $(menu_height "$file"))) 185 13)
[ "$right" -gt 0 ] && [ "$right" -le 184 ] ||
    fail "the note at 437,69 reaches x $right of 185, the window's edge; see $file"
notes_idle=$(client_crop "$file" 470 343 145 39)
key Return
expect_word any 80 200 >/dev/null
# The bar (72,7 497x20) moves at every tick: a tick is less than a pixel here.
before=$(shot "$main" bar)
for i in 1 2 3 4; do
    sleep 0.3
    after=$(shot "$main" bar)
    [ "$(client_crop "$after" 72 7 497 20)" != "$(client_crop "$before" 72 7 497 20)" ] ||
        fail "the progress bar stood still between $before and $after"
    before=$after
done
[ "$(client_crop "$after" 470 343 145 39)" = "$notes_idle" ] ||
    fail "the note over the high scores looks different during a game; see $after"
key Escape
pick_game_time Up Up Up Up # back to "1": the next game can be registered

step "remembered texts left alone"
key Return
expect_word any 80 200 >/dev/null
key Tab
results=$(wait_window '^ゲーム結果' 20)
expect_title "$results" 'ゲーム結果'
focus "$results"
key ctrl+r
record=$(wait_window '^スコア登録準備')
expect_title "$record" 'スコア登録準備'
focus "$record"
key Tab Tab Escape
wait_no_window '^スコア登録準備'
focus "$results"
key Escape
wait_no_window '^ゲーム結果'
quit_game
cmp "$work/ZMR.remembered" "$game_dir/ZMR.dat" ||
    fail "the name and URL were not written back as they were read"

passed=1
echo "e2e: all stages passed"
