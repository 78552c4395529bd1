#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Slow clients against the built ranking server at a low open file limit: slowhttptest's slow
# headers (-H) and slow read (-X), some hundreds of connections each for 15 s, all from one
# address that the server lets open as many as it likes, so that the overall cap is what holds.
# Meanwhile a probe asks /healthz every quarter second from the same address; every probe must
# be answered 200 within 1 s, the attack must really have held the server's connections, and
# the server must end with 0 on SIGTERM afterwards.
#
# Usage: slow_clients.sh <built zanmira-ranking>
set -euo pipefail

server=$(readlink -f "$1")
export LC_ALL=C.UTF-8
for tool in slowhttptest curl; do
    command -v "$tool" >/dev/null || {
        echo "slow_clients: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    }
done

work=$(readlink -f "$(mktemp -d -t zanmira-slow.XXXXXX)")
label=slow_clients
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"

# The files the server has open, counted by the shell itself: no process started for it at each
# probe.
open_files() {
    local fds=("/proc/$server_pid/fd/"*)
    echo "${#fds[@]}"
}

step "start the server"
# The subshell becomes the server (exec): its process id is the server's.
(ulimit -n 256 && exec "$server" --listen 127.0.0.1:0 --db "$work/site.sqlite" \
    --max-connections-per-address 100000) 2>"$work/server.log" &
server_pid=$!
started+=("$server_pid")
poll 15 grep -q 'serving http://127.0.0.1:[0-9]*/' "$work/server.log" ||
    fail "the server did not start: $(cat "$work/server.log")"
port=$(grep -o 'serving http://127.0.0.1:[0-9]*/' "$work/server.log" | head -n 1 | cut -d: -f3 |
    tr -d /)
url=http://127.0.0.1:$port/

step "attack and probe"
slowhttptest -H -c 300 -r 100 -i 1 -l 15 -u "$url" >"$work/headers.log" 2>&1 &
attack_pids=($!)
slowhttptest -X -c 300 -r 100 -l 15 -k 3 -n 1 -w 1 -y 32 -z 5 -u "$url" >"$work/read.log" 2>&1 &
attack_pids+=($!)
started+=("${attack_pids[@]}")

probes=0 late=0 most=0
start=$(now_ms)
# A probe every quarter second for 16 s, on the clock: the attack lasts 15 s.
while [ $((due = start + probes * 250)) -lt $((start + 16000)) ]; do
    wait_until_ms "$due"
    code=0
    status=$(curl -s -o /dev/null -w '%{http_code}' -m 1 "${url}healthz") || code=$?
    probes=$((probes + 1))
    if [ "$status" != 200 ]; then
        late=$((late + 1))
        # curl's exit code tells a time-out (28) from a closed connection (52, 56).
        echo "probe $probes at $(($(now_ms) - start)) ms: '$status' (curl exit $code)" >&2
    fi
    open=$(open_files)
    [ "$open" -le "$most" ] || most=$open
done
for pid in "${attack_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
done

echo "slow_clients: $probes probes, $late not answered 200 within 1 s; at most $most files open"
[ "$late" = 0 ] || fail "$late of $probes probes were not answered 200 within 1 s"
[ "$probes" -ge 20 ] || fail "only $probes probes in 16 s"
[ "$most" -ge 100 ] || fail "the attack never held 100 connections ($most files open at most)"

step "after the attack"
curl -fsS -m 1 "${url}healthz" >/dev/null || fail "/healthz after the attack"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" = 0 ] || fail "the server ended with $status"
passed=1
