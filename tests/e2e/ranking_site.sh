#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end test of the ranking site: the built game under a private Xvfb, pointed by its host
# setting (a settings file of the test's own) at the built server on a free loopback port, takes
# a ticket from the site while idle, is played with xdotool (a whole one-minute game), sends its
# answers to the site and registers through its
# registration dialog with a name and a URL holding non-ASCII characters; the exact address the
# game hands to the browser (caught by a stand-in xdg-open first on the PATH) is opened in
# headless Chromium; then the list page in Chromium. The pages Chromium renders must say that
# the score is registered and list it, and the site must have stored it verified as a game
# dealt by the site; the list, the name's page and the registration's answer are shot at
# 390x844 and 1280x900 and measured in Chromium: none may be wider than a phone's screen.
#
# Usage: ranking_site.sh <built zanmira> <built zanmira-ranking>
# Needs Xvfb, xdotool, ImageMagick's import and chromium. On failure it prints what it saw and
# keeps its work folder (screenshots of the game and of the pages, the server's log).
set -euo pipefail

game=$(readlink -f "$1")
server=$(readlink -f "$2")

export LC_ALL=C.UTF-8
for tool in Xvfb xdotool import chromium; do
    command -v "$tool" >/dev/null || {
        echo "ranking_site: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    }
done

work=$(readlink -f "$(mktemp -d -t zanmira-site.XXXXXX)")
label=ranking_site
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"
game_dir=$work/game
mkdir -p "$game_dir" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
make_opener
cp "$game" "$game_dir/zanmira"

# Headless Chromium with a profile of its own (NAME), removed after: a browser on a loopback
# address here and nothing else, no network services of its own, no first-run pages.
chromium_run() {
    local name=$1
    shift
    HOME=$work/home timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic \
        --no-first-run --disable-background-networking --disable-component-update \
        --disable-sync --disable-default-apps --disable-extensions \
        --user-data-dir="$work/chromium-$name" "$@"
    local status=$?
    rm -rf "$work/chromium-$name"
    return $status
}

# Renders a page and prints its DOM; keeps a screenshot of it as well.
browse() {
    local address=$1 name=$2
    chromium_run "$name" --window-size=1024,900 --screenshot="$work/$name.png" "$address" \
        >"$work/$name-shot.log" 2>&1 || true
    chromium_run "$name" --dump-dom "$address" 2>"$work/$name-dom.log" ||
        fail "chromium could not render $address"
}

# A page of the site at a phone's size and at a desktop's: a screenshot of each, and the page's
# layout measured in Chromium (tests/e2e/page_width.py): nothing may reach past the right edge
# of the viewport, so the page reads without sideways scrolling.
check_sizes() {
    local path=$1 name=$2 size width height encoded measured viewport scroll right
    encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$path")
    for size in 390x844 1280x900; do
        width=${size%x*}
        height=${size#*x}
        chromium_run "$name-$size" --window-size="$width,$height" \
            --screenshot="$work/$name-$size.png" "$site$path" >"$work/$name-$size.log" 2>&1 || true
        [ -s "$work/$name-$size.png" ] || fail "no screenshot of the $name page at $size"
        measured=$(chromium_run "$name-$size" --dump-dom "$probe/__width?width=$width&path=$encoded" \
            2>>"$work/$name-$size.log" | grep -o 'viewport=[0-9]* scroll=[0-9]* right=[0-9]* widest=[^<]*' ||
            true)
        [ -n "$measured" ] || fail "the $name page was not measured at $size: see $work/$name-$size.log"
        viewport=${measured#viewport=}
        viewport=${viewport%% *}
        scroll=${measured#*scroll=}
        scroll=${scroll%% *}
        right=${measured#*right=}
        right=${right%% *}
        [ "$viewport" = "$width" ] || fail "the $name page's viewport is $viewport, not $width"
        if [ "$scroll" -gt "$width" ] || [ "$right" -gt "$width" ]; then
            fail "the $name page is wider than $width px: $measured (see $work/$name-$size.png)"
        fi
        echo "ranking_site: the $name page at $size: $measured"
    done
}

# --- The server --------------------------------------------------------------------------------

step "start the server"
"$server" --listen 127.0.0.1:0 --db "$work/site.sqlite" 2>"$work/server.log" &
server_pid=$!
started+=("$server_pid")
poll 15 grep -q 'serving http://127.0.0.1:[0-9]*/' "$work/server.log" ||
    fail "the server did not start"
port=$(grep -o 'serving http://127.0.0.1:[0-9]*/' "$work/server.log" | head -n 1 | cut -d: -f3 |
    tr -d /)
site="http://127.0.0.1:$port"
host=127.0.0.1:$port

# The game's settings: the site's host, an address with its port.
config_home=$work/config
mkdir -p "$config_home/Zanmira Project"
printf '[ranking]\nhost=%s\n' "$host" >"$config_home/Zanmira Project/zanmira.conf"

# --- The game -------------------------------------------------------------------------------

step "start Xvfb"
start_xvfb

# The name and URL the dialog offers, remembered in the score file beside the program (Shift_JIS,
# each text ended by a form feed): typing non-ASCII text through xdotool drops characters now
# and then.
name=E2E-Site%7
url='http://例え.jp/ページ?a=1&b=2 c'
printf '0\f0\f%s\f%s\f' "$name" "$(printf '%s' "$url" | iconv -f UTF-8 -t CP932)" \
    >"$game_dir/ZMR.dat"

step "play a one-minute game"
start_game
# Idle, the game takes a ticket, which the game started next follows.
poll 15 grep -q ' POST /api/v1/tickets 200 ' "$work/server.log" ||
    fail "the game took no ticket from the site"
focus "$main"
key Return
expect_word any 80 200 >/dev/null
# No answers: the results dialog offers registration for a score of zero or more, and a wrong
# guess would cost points. The whole minute is played: the site takes a dealt game's answers
# only once a minute has passed since its ticket.
results=$(wait_window '^ゲーム結果' 90)

step "register through the dialog"
focus "$results"
key ctrl+r
record=$(wait_window '^スコア登録準備')
focus "$record"
address=$(opens Return) # the send button, enabled by the remembered name
case "$address" in
"http://$host/soft/zmr/record.cgi?"*"&4&$name&$url") ;;
*) fail "the registration address is '$address'" ;;
esac
info=$(wait_window '^スコア登録( |$)')
focus "$info"
key Return
wait_no_window '^スコア登録( |$)'
results=$(wait_window '^ゲーム結果')
focus "$results"
key Escape
wait_no_window '^ゲーム結果'
quit_game

# --- The pages in Chromium ------------------------------------------------------------------

grep -q ' POST /api/v1/games 200 ' "$work/server.log" ||
    fail "the site did not take the game's answers before the registration"

step "open the address in Chromium"
local_address=$address
registered=$(browse "$local_address" registered)
grep -q '登録しました' <<<"$registered" || fail "the page says no 登録しました: see $work/registered.png"
grep -q "$name さんの4文字4色モードのスコア" <<<"$registered" || fail "the page does not name $name"
score=$(grep -o '<strong>[-0-9]*</strong> 点' <<<"$registered" | grep -o '[-0-9]*' | head -n 1)
[ -n "$score" ] || fail "no score on the registration page"
echo "ranking_site: registered $name with $score points"

step "the list in Chromium"
list=$(browse "$site/soft/zmr/ranking.cgi" list)
row=$(grep -F ">$name</a>" <<<"$list" || true)
[ -n "$row" ] || fail "the list does not show $name: see $work/list.png"
grep -qF "<td class=\"num score\">$score</td>" <<<"$row" ||
    fail "the list shows $name without the score $score: $row"
grep -qF 'href="http://xn--r8jz45g.jp/%E3%83%9A%E3%83%BC%E3%82%B8?a=1&amp;b=2%20c"' <<<"$row" ||
    fail "the name does not link to the URL: $row"
grep -qF 'rel="nofollow ugc noopener"' <<<"$row" || fail "the link lacks its rel: $row"
[ -s "$work/list.png" ] || fail "Chromium made no screenshot of the list"

step "the pages at a phone's size and a desktop's"
player_path="/soft/zmr/player?name=${name//%/%25}&mode=4"
grep -qF "href=\"${player_path//&/&amp;}\"" <<<"$row" || fail "the name does not link to its page: $row"
player=$(browse "$site$player_path" player)
grep -qF "<h1>$name さんの記録</h1>" <<<"$player" || fail "the player's page does not name $name"
grep -q '<svg class="chart"' <<<"$player" || fail "the player's page has no chart"
grep -q '<svg class="chart"' <<<"$registered" || fail "the registration's page has no histogram"
python3 "$(dirname "$(readlink -f "$0")")/page_width.py" "$site" "$work/width.port" \
    2>"$work/width.log" &
started+=("$!")
poll 15 test -s "$work/width.port" || fail "the width probe did not start"
probe="http://127.0.0.1:$(cat "$work/width.port")"
check_sizes "/soft/zmr/ranking.cgi" list
check_sizes "$player_path" player
check_sizes "${local_address#"$site"}" registered

step "stop the server"
api=$(browse "$site/api/v1/ranking?period=all" api)
entries=$(grep -o '"rank":' <<<"$api" | wc -l)
[ "$entries" = 1 ] || fail "the list holds $entries names, not 1"
# What the site stored of the registration: 2, verified from answers that followed its seed.
verified=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True).execute(
    "SELECT verified FROM registration WHERE name = ?", (sys.argv[2],)).fetchone()[0])' \
    "$work/site.sqlite" "$name") || fail "the site's database does not answer"
[ "$verified" = 2 ] || fail "the site stored the registration with verified=$verified, not 2 (dealt)"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" = 0 ] || fail "the server ended with status $status"
grep -q ' GET /soft/zmr/record.cgi 200 ' "$work/server.log" || fail "no log line of the registration"
! grep -q -e "$name" -e 'xn--' -e '例' "$work/server.log" || fail "the log holds the name or URL"

passed=1
echo "ranking_site: passed"
