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
label=e2e
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"
game_dir=$work/game
mkdir -p "$game_dir" "$work/runtime" "$work/shots"
chmod 700 "$work/runtime"
make_opener
cp "$exe" "$game_dir/zanmira"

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

# The right end (x + width) of what is drawn on the plain background of a rectangle of a
# picture, relative to the rectangle; 0 when nothing is.
ink_right() {
    "$convert" "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 20% -format %@ info:- 2>/dev/null |
        sed -E 's/^([0-9]+)x[0-9]+\+([0-9]+)\+.*/\1 \2/' | awk '{ print ($1 == 0) ? 0 : $1 + $2 }'
}

# Menus of the program that are open: its mapped windows besides the main window.
open_menus() { echo $(($(xdotool search --onlyvisible --classname zanmira 2>/dev/null | wc -l) - 1)); }
menu_open() { [ "$(open_menus)" -gt 0 ]; }
no_menu_open() { [ "$(open_menus)" = 0 ]; }

# Opens the game-time list (at 537,44) and picks an entry with the keys given.
pick_game_time() {
    local file
    file=$(shot "$main" pick)
    xdotool mousemove --window "$main" 558 $((54 + $(menu_height "$file"))) click 1
    poll 5 menu_open || fail "the game-time list did not open"
    key "$@" Return
    poll 5 no_menu_open || fail "the game-time list did not close"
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
    ((right > 0 && right <= 146)) ||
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
    read -r x y want <<<"$check"
    got=$(client_pixel "$idle" "$x" "$y")
    [ "$got" = "$want" ] || fail "pixel $x,$y of the main window is $got, expected $want; see $idle"
done

step "high scores during a game"
# Label8, Label9 and the two high scores (478,345 to 607,380) look the same during a game.
scores_idle=$(client_sum "$idle" 478 345 130 36)
focus "$main"
key Return
expect_word any 80 200 >/dev/null
playing=$(shot "$main" playing)
[ "$(client_sum "$playing" 478 345 130 36)" = "$scores_idle" ] ||
    fail "the high scores look different during a game; see $idle and $playing"
key Escape

step "keys after a menu"
xdotool mousemove --window "$main" 30 $(($(menu_height "$idle") / 2)) click 1
poll 5 menu_open || fail "the game menu did not open"
key Escape
poll 5 no_menu_open || fail "Esc did not close the game menu"
key space
# The menu would open at once; half a second is ample even on a loaded machine.
never_within_ms 500 "Space opened a menu again after Esc had closed it" menu_open
key Return
expect_word any 80 200 >/dev/null
key Escape

step "five-minute game"
focus "$main"
pick_game_time Down Down Down Down # "5"
file=$(shot "$main" five-minutes)
# The note beside the game time (at 437,69, 185 wide, to the window's edge) shows whole.
right=$(ink_right "$file" 437 $((69 + $(menu_height "$file"))) 185 13)
((right > 0 && right <= 184)) ||
    fail "the note at 437,69 reaches x $right of 185, the window's edge; see $file"
notes_idle=$(client_sum "$file" 470 343 145 39)
key Return
expect_word any 80 200 >/dev/null
# The bar (72,7 497x20) moves at every tick: a tick is less than a pixel here.
before=$(shot "$main" bar)
taken=$(now_ms)
for _ in 1 2 3 4; do
    # A rule of time: the clock ticks every 250 ms, so a picture taken 300 ms after the previous
    # one is at least a tick later.
    wait_until_ms $((taken + 300))
    taken=$(now_ms)
    after=$(shot "$main" bar)
    [ "$(client_sum "$after" 72 7 497 20)" != "$(client_sum "$before" 72 7 497 20)" ] ||
        fail "the progress bar stood still between $before and $after"
    before=$after
done
[ "$(client_sum "$after" 470 343 145 39)" = "$notes_idle" ] ||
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
