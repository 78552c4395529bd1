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

work=$(mktemp -d -t zanmira-slow.XXXXXX)
server_pid=
attack_pids=()
passed=0
cleanup() {
    local pid
    for pid in "${attack_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "$passed" = 1 ]; then
        rm -rf "$work"
    else
        echo "slow_clients: failed; work folder kept: $work" >&2
    fi
}
trap cleanup EXIT
fail() {
    echo "slow_clients: $*" >&2
    exit 1
}

# The subshell becomes the server (exec): its process id is the server's.
(ulimit -n 256 && exec "$server" --listen 127.0.0.1:0 --db "$work/site.sqlite" \
    --max-connections-per-address 100000) 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
    grep -q 'serving http://127.0.0.1:[0-9]*/' "$work/server.log" && break
    sleep 0.1
done
port=$(grep -o 'serving http://127.0.0.1:[0-9]*/' "$work/server.log" | head -n 1 | cut -d: -f3 |
    tr -d /) || true
[ -n "$port" ] || fail "the server did not start: $(cat "$work/server.log")"
url=http://127.0.0.1:$port/

slowhttptest -H -c 300 -r 100 -i 1 -l 15 -u "$url" >"$work/headers.log" 2>&1 &
attack_pids+=($!)
slowhttptest -X -c 300 -r 100 -l 15 -k 3 -n 1 -w 1 -y 32 -z 5 -u "$url" >"$work/read.log" 2>&1 &
attack_pids+=($!)

probes=0 late=0 most=0
end=$((SECONDS + 16))
while [ "$SECONDS" -lt "$end" ]; do
    status=$(curl -s -o /dev/null -w '%{http_code}' -m 1 "${url}healthz") || true
    probes=$((probes + 1))
    if [ "$status" != 200 ]; then
        late=$((late + 1))
        echo "probe $probes at ${SECONDS}s: '$status'" >&2
    fi
    open=$(find "/proc/$server_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
    [ "$open" -gt "$most" ] && most=$open
    sleep 0.25
done
wait "${attack_pids[@]}" 2>/dev/null || true
attack_pids=()

echo "slow_clients: $probes probes, $late not answered 200 within 1 s; at most $most files open"
[ "$late" = 0 ] || fail "$late of $probes probes were not answered 200 within 1 s"
[ "$probes" -ge 20 ] || fail "only $probes probes in 16 s"
[ "$most" -ge 100 ] || fail "the attack never held 100 connections ($most files open at most)"

curl -fsS -m 1 "${url}healthz" >/dev/null || fail "/healthz after the attack"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" = 0 ] || fail "the server ended with $status"
passed=1
