#!/usr/bin/env python3
"""The window thumbnails of a live process, timed from outside (started by
bench/window_thumbnails_bench.sh on a private Xvfb with openbox).

Opens N xterms (each showing a different text, so no two pictures are alike) side by side on a
1920 x 1080 screen, ten to a row: without a compositing manager the X server has no pixels of a
window's covered or off-screen parts. Then starts the program
on an empty data root with its loopback API on --port, and then, per round: opens the window
menu (POST /api/menu/sessions {"action": "window"}) and asks the picture of every xterm in turn
(GET /api/menu/window-thumbnail?hwnd=...) over one keep-alive connection. A round's time runs
from the open to the last picture; the slowest single request is printed too. Rounds: "first"
(nothing kept), "again" (right after), "stale" (after the pictures' freshness of 12 s passed).
Every reply must be a JPEG; a round with a missing picture says how many were missing
(QM_BENCH_DEBUG=1 prints where each such window lies).
"""

import argparse
import http.client
import json
import os
import subprocess
import sys
import time


def wait_for(predicate, timeout_s):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def xterm_windows(count):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "xterm"],
                           capture_output=True, text=True).stdout.split()
    return [int(w) for w in found] if len(found) >= count else None


def request(connection, method, path, body=None):
    headers = {"Content-Type": "application/json"} if body is not None else {}
    connection.request(method, path, body=body, headers=headers)
    reply = connection.getresponse()
    return reply.status, reply.read()


def window_handles(value, found):
    """Every "windowHandle" of the menu's nodes, in order, each once."""
    if isinstance(value, dict):
        handle = value.get("windowHandle")
        if isinstance(handle, int) and handle not in found:
            found.append(handle)
        for item in value.values():
            window_handles(item, found)
    elif isinstance(value, list):
        for item in value:
            window_handles(item, found)
    return found


def run_round(port, count):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    started = time.perf_counter()
    status, body = request(connection, "POST", "/api/menu/sessions",
                           json.dumps({"action": "window"}))
    if status != 200:
        sys.exit(f"opening the window menu answered {status}: {body[:200]!r}")
    opened = json.loads(body)
    session = opened["sessionId"]
    # The windows as the menu lists them (a drawing client asks for the pictures of those).
    windows = window_handles(opened["root"], [])[:count]
    if len(windows) < count:
        sys.exit(f"the window menu lists {len(windows)} windows, not {count}")
    slowest = 0.0
    missing = 0
    for window in windows:
        asked = time.perf_counter()
        status, body = request(connection, "GET", f"/api/menu/window-thumbnail?hwnd={window}")
        slowest = max(slowest, time.perf_counter() - asked)
        if status != 200 or not body.startswith(b"\xff\xd8"):
            missing += 1
            if os.environ.get("QM_BENCH_DEBUG"):
                geometry = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True,
                                          text=True).stdout
                print("  missing", window, " ".join(l.strip() for l in geometry.splitlines()
                                                    if "Absolute" in l))
    total = time.perf_counter() - started
    request(connection, "DELETE", f"/api/menu/sessions/{session}")
    connection.close()
    return total, slowest, missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--windows", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    terms = []
    for i in range(args.windows):
        terms.append(subprocess.Popen(
            ["xterm", "-geometry", f"28x12+{(i % 10) * 192}+{(i // 10) * 216}", "-e", "sh", "-c",
             f"seq {i} {i + 400}; exec sleep 100000"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    program = None
    try:
        if not wait_for(lambda: xterm_windows(args.windows), 60):
            sys.exit("the xterms did not all appear")
        program = subprocess.Popen([args.binary, "--data-root", args.data,
                                    "--api-port", str(args.port)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def healthy():
            try:
                connection = http.client.HTTPConnection("127.0.0.1", args.port, timeout=2)
                return request(connection, "GET", "/api/health")[0] == 200
            except OSError:
                return False
        if not wait_for(healthy, 60):
            sys.exit("the program's API never answered")
        print(f"{args.windows} windows; round: open + {args.windows} pictures, slowest request")
        for number in range(args.rounds):
            for name, pause in (("first" if number == 0 else "again", 0.0), ("stale", 13.0)):
                if name == "stale" and number != args.rounds - 1:
                    continue
                time.sleep(pause)
                total, slowest, missing = run_round(args.port, args.windows)
                note = f"  ({missing} missing)" if missing else ""
                print(f"{name:6s} {1000 * total:8.1f} ms  slowest {1000 * slowest:7.1f} ms{note}")
    finally:
        if program:
            program.terminate()
            program.wait(timeout=20)
        for term in terms:
            term.kill()
            term.wait()


if __name__ == "__main__":
    main()
