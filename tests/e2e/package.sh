#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a player meets it: installed with apt-get, started from its menu entry
# under a private Xvfb as an unprivileged user of its own, played to a new high score, quit and
# started again with the score still there; then removed, leaving nothing but the player's own
# data.
#
# Given the ranking site's package too, it installs that, checks its system user and unit,
# starts the installed server as that user and asks it for its health, and removes it.
#
# Usage (as root, on a machine where the packages may be installed and removed):
#   tests/e2e/package.sh build-deb/zanmira_*.deb [build-deb/zanmira-ranking_*.deb]
# Needs Xvfb, xdotool and ImageMagick. On failure it prints what it saw and keeps its work
# folder; the package is removed and the user deleted in any case.
set -euo pipefail

deb=$(readlink -f "$1")
ranking_deb=${2:+$(readlink -f "$2")}
here=$(dirname "$(readlink -f "$0")")

export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
[ "$(id -u)" = 0 ] || {
    echo "package e2e: must run as root (it installs the package)" >&2
    exit 1
}
for tool in Xvfb xdotool import convert useradd setpriv; do
    command -v "$tool" >/dev/null || {
        echo "package e2e: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    }
done

work=$(readlink -f "$(mktemp -d -t zanmira-package.XXXXXX)")
chmod 755 "$work"
mkdir -p "$work/shots"
player=zmr-e2e-$$
home=$work/home
data="$home/.local/share/Zanmira Project/zanmira"
xvfb_pid=
game_pid=
stage=setup
passed=0
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

cleanup() {
    local status=$?
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "${server_pid:-}" ] && kill -9 "$server_pid" 2>/dev/null || true
    apt-get purge -y -qq zanmira zanmira-ranking >/dev/null 2>&1 || true
    userdel "$player" >/dev/null 2>&1 || true
    if [ "$passed" != 1 ]; then
        echo "package e2e: failed in stage '$stage' (status $status); work folder kept: $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

fail() {
    echo "package e2e FAIL [$stage]: $*" >&2
    if [ -s "$work/game.log" ]; then
        echo "--- game output (last lines):" >&2
        tail -n 20 "$work/game.log" >&2
    fi
    [ -n "${DISPLAY:-}" ] && import -window root "$work/shots/failure.png" 2>/dev/null &&
        echo "--- screenshot: $work/shots/failure.png" >&2
    exit 1
}

step() {
    stage=$1
    echo "package e2e: $stage"
}

# The first field of the score file: the four-colour mode's high score.
high_score() { cut -d $'\f' -f 1 <"$data/ZMR.dat"; }

shot() {
    local file=$work/shots/$(date +%s%N).png
    import -window "$main" "$file" 2>/dev/null || fail "screenshot failed"
    echo "$file"
}

# --- Install ------------------------------------------------------------------------------

step "install"
if dpkg-query -W -f='${db:Status-Status}' zanmira 2>/dev/null | grep -qx installed; then
    fail "zanmira is installed already: this test installs and removes it itself"
fi
apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install: $(tail -n 5 "$work/apt.log")"
mapfile -t installed < <(dpkg -L zanmira)
entry=$(dpkg -L zanmira | grep '/share/applications/.*\.desktop$') || fail "no menu entry"
command=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$command" ] || fail "the menu entry's command '$command' is not a program"
[ "$(readlink -f /usr/games/zanmira)" = "$(readlink -f "$command")" ] || fail "/usr/games/zanmira"

useradd --no-create-home --home-dir "$home" --shell /bin/sh "$player"
mkdir -p "$home" "$work/runtime"
chown "$player:" "$home" "$work/runtime"
chmod 700 "$work/runtime"
# What makes this test: the player may not write the game's folder.
if setpriv --reuid="$player" --regid="$player" --init-groups test -w "$(dirname "$command")"; then
    fail "the player may write the game's folder"
fi

start_xvfb

start_game() {
    : >"$work/game.log"
    (cd "$home" && exec setpriv --reuid="$player" --regid="$player" --init-groups \
        env -i HOME="$home" USER="$player" PATH=/usr/bin:/bin:/usr/games LANG=C.UTF-8 \
        DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
        "$command" >>"$work/game.log" 2>&1) &
    game_pid=$!
    main=$(wait_window 'Zanmira !!!' 30 "")
    focus "$main"
}

quit_game() {
    focus "$main"
    key ctrl+q
    wait_exit
}

# --- A game to a new high score -----------------------------------------------------------
#
# The player answers from the screen. The word's colour is the one game colour in the word
# area; which word it is shows in how many pixels that colour fills wholly, the same for a word
# in any colour (within a few pixels). Unknown words are learnt from whether the count of right
# answers went up, with slow answers (a wrong answer costs 5 / seconds since the previous one);
# known ones are answered at once.

play_to_a_high_score() {
    local -A word_of=() not_word=() seen=()
    local colours=(red blue yellow green)
    local file counts colour ink answer right n left known=0 end=$((SECONDS + 40))
    file=$(shot)
    while [ "$known" -lt 30 ] && [ "$SECONDS" -lt "$end" ]; do
        counts=($(colour_counts "$file" 200 80 200 200))
        colour= ink=0
        for n in 0 1 2 3; do
            if [ "${counts[n]}" -gt "$ink" ]; then
                ink=${counts[n]} colour=${colours[n]}
            fi
        done
        [ "$ink" -gt 400 ] || fail "no word on the screen (counts ${counts[*]})"
        # The edges of a glyph may come out a few pixels apart in different colours.
        for n in "${!seen[@]}"; do
            if [ $((ink - n)) -le 30 ] && [ $((n - ink)) -le 30 ]; then
                ink=$n
                break
            fi
        done
        seen[$ink]=1
        if [ -n "${word_of[$ink]:-}" ]; then
            answer=space
            [ "${word_of[$ink]}" = "$colour" ] && answer=Return
            key "$answer"
            known=$((known + 1))
            sleep 0.15 # the next question painted
            file=$(shot)
            continue
        fi
        # The count of right answers, LabelSuccess: 89 x 41 at 24,55.
        crop "$file" 24 55 89 41 "$work/right-before.png"
        sleep 1.2
        answer=space
        key "$answer"
        sleep 0.15
        file=$(shot)
        crop "$file" 24 55 89 41 "$work/right-after.png"
        right=0
        compare -metric AE "$work/right-before.png" "$work/right-after.png" null: 2>/dev/null ||
            right=1
        if [ "$right" = 1 ]; then
            # Not this colour's word; the last colour left is.
            not_word[$ink]+=" $colour"
            left=()
            for n in "${colours[@]}"; do
                [[ " ${not_word[$ink]} " == *" $n "* ]] || left+=("$n")
            done
            [ "${#left[@]}" = 1 ] && word_of[$ink]=${left[0]}
        else
            word_of[$ink]=$colour
        fi
    done
    echo "package e2e: $known answers from known words; words by ink: ${!word_of[*]}"
}

step "first run, a game"
[ ! -e "$home/.local" ] || fail "the player's data folder exists before the first run"
start_game
key Return
sleep 0.5
play_to_a_high_score
key Tab
results=$(wait_window '^ゲーム結果' 20)
focus "$results"
key Escape
wait_no_window '^ゲーム結果'
# The analysis window comes from a library of its own beside the program.
focus "$main"
key ctrl+a
analysis=$(wait_window '^成績の分析' 20)
focus "$analysis"
key Escape
wait_no_window '^成績の分析'
focus "$main"
sleep 0.3
# The four-colour high score's label, LabelHiScore4: 65 x 17 at 542,345 of the client area.
crop "$(shot)" 542 345 65 17 "$work/high-first.png"
[ "$(convert "$work/high-first.png" -threshold 50% -format %c histogram:info:- | grep -c '#000000')" = 1 ] ||
    fail "no figure in the high score's label"
quit_game
[ -f "$data/ZMR.dat" ] || fail "no ZMR.dat in the player's data folder"
[ "$(stat -c %U "$data/ZMR.dat")" = "$player" ] || fail "ZMR.dat is not the player's"
first=$(high_score)
[ "$first" -gt 0 ] 2>/dev/null || fail "the high score is '$first', not a new one"
echo "package e2e: high score $first"
[ ! -e "$(dirname "$command")/ZMR.dat" ] || fail "a ZMR.dat was written in the game's folder"

step "second run: the high score is kept"
start_game
sleep 0.3
crop "$(shot)" 542 345 65 17 "$work/high-second.png"
compare -metric AE "$work/high-first.png" "$work/high-second.png" null: 2>/dev/null ||
    fail "the high score shown differs from the first run's"
quit_game
[ "$(high_score)" = "$first" ] || fail "the high score changed to $(high_score)"

# --- Remove -------------------------------------------------------------------------------

step "remove"
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
apt-get purge -y -qq zanmira >"$work/apt.log" 2>&1 || fail "apt-get purge: $(tail -n 5 "$work/apt.log")"
for path in "${installed[@]}"; do
    # Folders may be shared (/usr/games, the icon theme's); every file and link goes.
    [ -d "$path" ] && [ ! -L "$path" ] && continue
    if [ -e "$path" ] || [ -L "$path" ]; then
        fail "$path is left after removal"
    fi
done
[ ! -e "$(dirname "$command")" ] || fail "the game's folder is left"
[ -f "$data/ZMR.dat" ] || fail "the player's scores went with the package"
[ "$(high_score)" = "$first" ] || fail "the player's scores changed"

# --- The ranking site's package ------------------------------------------------------------

if [ -n "$ranking_deb" ]; then
    step "ranking site: install"
    apt-get install -y -qq "$ranking_deb" >"$work/apt.log" 2>&1 ||
        fail "apt-get install: $(tail -n 5 "$work/apt.log")"
    getent passwd zanmira-ranking >/dev/null || fail "no system user zanmira-ranking"
    [ "$(id -u zanmira-ranking)" -lt 1000 ] || fail "zanmira-ranking is not a system user"
    unit=/lib/systemd/system/zanmira-ranking.service
    grep -qx 'ExecStart=/usr/bin/zanmira-ranking .*' "$unit" || fail "the unit's ExecStart"
    if command -v systemd-analyze >/dev/null; then
        systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 ||
            fail "systemd-analyze verify: $(cat "$work/verify.log")"
    fi

    step "ranking site: the installed server as its user"
    mkdir -p "$work/site"
    chown zanmira-ranking: "$work/site"
    setpriv --reuid=zanmira-ranking --regid=zanmira-ranking --init-groups \
        /usr/bin/zanmira-ranking --listen 127.0.0.1:0 --db "$work/site/ranking.sqlite" \
        2>"$work/server.log" &
    server_pid=$!
    poll 15 grep -q 'serving http://' "$work/server.log" || fail "the server did not start: $(cat "$work/server.log")"
    address=$(sed -n 's|.*serving \(http://[^ ]*\) .*|\1|p' "$work/server.log" | head -n 1)
    curl -fsS "${address}healthz" >/dev/null || fail "GET ${address}healthz"
    kill -TERM "$server_pid"
    wait "$server_pid" || fail "the server did not end with 0 on SIGTERM"
    server_pid=
    [ "$(stat -c %U "$work/site/ranking.sqlite")" = zanmira-ranking ] || fail "the database's owner"

    step "ranking site: remove"
    apt-get purge -y -qq zanmira-ranking >"$work/apt.log" 2>&1 ||
        fail "apt-get purge: $(tail -n 5 "$work/apt.log")"
    [ ! -e /usr/bin/zanmira-ranking ] && [ ! -e "$unit" ] || fail "files left after removal"
fi

passed=1
echo "package e2e: all stages passed"
