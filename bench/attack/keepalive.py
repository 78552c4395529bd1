#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Holds many kept-alive connections to a server, each asking for PATH every few seconds (within
# the server's idle timeout, so that it keeps them): connections that cost the server a
# descriptor and memory each while doing almost nothing.
#
# Usage: keepalive.py PORT CONNECTIONS SECONDS [INTERVAL] [PATH]
import selectors
import socket
import sys
import time


def main():
    port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    interval = float(sys.argv[4]) if len(sys.argv) > 4 else 4.0
    path = sys.argv[5] if len(sys.argv) > 5 else "/healthz"
    request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
    selector = selectors.DefaultSelector()
    due = {}
    end = time.monotonic() + seconds
    opened = refused = answers = 0

    def connect():
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        selector.register(s, selectors.EVENT_READ)
        due[s] = time.monotonic() + 0.05
        opened += 1

    while time.monotonic() < end:
        # Up to 200 new connections a round until there are `count` (again after the server
        # closed some).
        for _ in range(min(200, count - len(due))):
            try:
                connect()
            except OSError:
                break
        for key, _ in selector.select(timeout=0.05):
            s = key.fileobj
            try:
                data = s.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data:
                selector.unregister(s)
                s.close()
                del due[s]
                refused += 1
                continue
            answers += data.count(b"HTTP/1.1 ")
        now = time.monotonic()
        for s, when in list(due.items()):
            if when <= now:
                try:
                    s.send(request)
                except OSError:
                    pass
                due[s] = now + interval
    print(f"keepalive: {opened} opened, {refused} closed by the server, {answers} answers, "
          f"{len(due)} open at the end", flush=True)
    for s in list(due):
        s.close()


if __name__ == "__main__":
    main()
