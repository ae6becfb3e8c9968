#!/usr/bin/env python3
"""Drag start to the first XDND position reply (started by bench/drag_out_bench.sh on a private
Xvfb with openbox).

Each drag: the pointer goes down over the history window and moves onto the drop target with
the button held (XTEST through xdotool); then the drag route is asked (POST /api/clip/ole-drag
for one text item) and the clock runs from the request to the drop target's first
XdndPosition, which it answers with an XdndStatus at once. The button then goes up over the
target, which reads the text and finishes the drop; the route answers when the drag is over.
Times are CLOCK_MONOTONIC, which the drop target (another process) reports its steps in.
"""

import argparse
import http.client
import json
import math
import os
import subprocess
import threading
import time


def percentile(values, q):
    ordered = sorted(values)
    rank = max(1, min(len(ordered), math.ceil(q / 100.0 * len(ordered))))
    return ordered[rank - 1]


def post(port, path, body):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
    reply = connection.getresponse()
    text = reply.read().decode("utf-8")
    connection.close()
    return reply.status, text


def rpc(port, method, params=None):
    status, text = post(port, "/api/rpc", {"id": method, "method": method, "params": params or {}})
    reply = json.loads(text)
    if not reply.get("ok"):
        raise SystemExit(f"{method} failed: {text}")
    return reply.get("result")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


class Peer:
    """The drop target, its lines read on a thread: step name -> list of times (ns)."""

    def __init__(self, script, out, x):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-u", script, "--title", "qm-drop-peer", "--geometry",
             f"{x},150,300,300", "--out", out, "--want", "text/plain;charset=utf-8"],
            stdout=subprocess.PIPE, text=True)
        self.condition = threading.Condition()
        self.steps = {}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if not parts:
                continue
            with self.condition:
                value = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
                self.steps.setdefault(parts[0], []).append(value)
                self.condition.notify_all()

    def wait(self, step, count, timeout_s=10):
        deadline = time.monotonic() + timeout_s
        with self.condition:
            while len(self.steps.get(step, [])) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.condition.wait(left)
            return self.steps[step][count - 1]

    def close(self):
        self.process.terminate()
        self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--peer", required=True)
    parser.add_argument("--drags", type=int, default=50)
    args = parser.parse_args()

    item = rpc(args.port, "clip.items.addText", {"text": "dragged out"})["createdIds"][0]
    post(args.port, "/api/host/verb", {"line": "clip show"})
    window = ""
    deadline = time.monotonic() + 20
    while not window and time.monotonic() < deadline:
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "quillmarsh"],
                                capture_output=True, text=True).stdout.split("\n")[0]
        if not window:
            time.sleep(0.05)
    if not window:
        raise SystemExit("the history window did not show")
    # The drop target beside the history window (which shows where the pointer last was).
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True).stdout
    geometry = dict(line.split("=", 1) for line in shell.split() if "=" in line)
    left = int(geometry.get("X", 0))
    right = left + int(geometry.get("WIDTH", 0))
    peer_x = 40 if left >= 360 else right + 40
    peer = Peer(args.peer, os.path.join(args.work, "dropped.json"), peer_x)
    if peer.wait("ready", 1) is None:
        raise SystemExit("the drop target did not show")

    times = []
    for round_ in range(1, args.drags + 2):
        xdotool("mousemove", "--window", window, "150", "300", "mousedown", "1")
        xdotool("mousemove", str(peer_x + 150), "320")
        result = {}
        started = time.monotonic_ns()
        thread = threading.Thread(
            target=lambda: result.update(reply=post(args.port, "/api/clip/ole-drag",
                                                    {"ids": [item]})))
        thread.start()
        position = peer.wait("position", round_)
        if position is None:
            xdotool("mouseup", "1")
            thread.join()
            raise SystemExit(f"drag {round_}: no XdndPosition; the route said {result}")
        xdotool("mouseup", "1")
        thread.join()
        if peer.wait("done", round_) is None:
            raise SystemExit(f"drag {round_}: the drop did not finish; the route said {result}")
        status, text = result["reply"]
        if status != 200 or not json.loads(text).get("started"):
            raise SystemExit(f"drag {round_}: the route answered {status} {text}")
        if round_ > 1:
            times.append((position - started) / 1e6)
    peer.close()
    with open(os.path.join(args.work, "dropped.json")) as f:
        dropped = json.load(f)
    print(f"drag start to the first XDND position reply (goal <= 30 ms), {len(times)} drags:")
    print(f"  p50 {percentile(times, 50):7.1f} ms   p95 {percentile(times, 95):7.1f} ms   "
          f"max {max(times):7.1f} ms")
    print(f"  offered: {' '.join(dropped.get('types', []))}")


if __name__ == "__main__":
    main()
