#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built help file opens in a CHM viewer: xchm, under a private Xvfb, shows a window titled
# after the help's title, which it can only do once it has read the file and its title in the
# file's own code page.
#
# Usage: viewer.sh <ZMR.chm> <ZMR.hhp, whose Title= line names the help>
# On failure it prints the windows it saw and keeps a screenshot in its work folder.
set -euo pipefail

chm=$(readlink -f "$1")
title=$(sed -n 's/^Title=//p' "$2" | tr -d '\r')
[ -n "$title" ] || { echo "viewer: no Title= in $2" >&2; exit 1; }
[ -f "$chm" ] || { echo "viewer: no help file $chm" >&2; exit 1; }

export LC_ALL=C.UTF-8
work=$(mktemp -d -t zanmira-help-viewer.XXXXXX)
xvfb_pid=
viewer_pid=
passed=0
cleanup() {
    [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "$passed" = 1 ]; then
        rm -rf "$work"
    else
        echo "viewer: work folder kept: $work" >&2
    fi
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 150); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "viewer: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# The viewer keeps its settings in the home folder: a fresh one, so that nothing of the
# developer's own is read or changed.
mkdir -p "$work/home"
HOME=$work/home xchm "$chm" >"$work/xchm.log" 2>&1 &
viewer_pid=$!

# The window's name ends with the help's title; the title is matched as plain text.
pattern="$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
for _ in $(seq 300); do
    if [ -n "$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null)" ]; then
        passed=1
        echo "viewer: xchm shows \"$title\""
        exit 0
    fi
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
done

echo "viewer FAIL: no window named after \"$title\"; windows seen:" >&2
xdotool search --name '.' 2>/dev/null | while read -r id; do
    echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null)'" >&2
done
import -window root "$work/screen.png" 2>/dev/null && echo "  screenshot: $work/screen.png" >&2
sed 's/^/  xchm: /' "$work/xchm.log" >&2
exit 1
