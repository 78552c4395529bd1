#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Clients that repeat costly requests to a server for a while, each on a kept-alive connection
# of its own (opened again when the server closes it), one thread each: cheap enough for the
# machine that the server, not the attacker, is what is measured. An answer is waited for up
# to 60 s. Prints how many requests were answered, by status, and how many failed, at the end
# or when ended by SIGTERM.
#
# Usage: api.py PORT CLIENTS SECONDS PATH...
import collections
import http.client
import os
import signal
import sys
import threading
import time


def main():
    port, clients, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    paths = sys.argv[4:]
    end = time.monotonic() + seconds
    counts = collections.Counter()
    lock = threading.Lock()

    def client(first):
        connection = None
        i = first
        while time.monotonic() < end:
            path = paths[i % len(paths)]
            i += 1
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
                connection.request("GET", path)
                response = connection.getresponse()
                response.read()
                outcome = str(response.status)
                if response.will_close:
                    connection.close()
                    connection = None
            except (OSError, http.client.HTTPException):
                outcome = "failed"
                if connection is not None:
                    connection.close()
                connection = None
                time.sleep(0.01)
            with lock:
                counts[outcome] += 1
        if connection is not None:
            connection.close()

    def report(*_):
        with lock:
            print(" ".join(f"{k}:{v}" for k, v in sorted(counts.items())), flush=True)
            os._exit(0)

    signal.signal(signal.SIGTERM, report)
    threads = [threading.Thread(target=client, args=(n,), daemon=True) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(end - time.monotonic() + 61)
    report()


if __name__ == "__main__":
    main()
