#!/usr/bin/env python3
"""Clipboard capture of a live process, measured from outside (started by bench/capture_bench.sh).

For each kind (a short text, a 200 KiB HTML document, a 1920x1080 PNG) another program copies
content the history has not seen, and the time runs from the clipboard's owner change, as a
client of the X server sees it (XFixes, on a connection of this script), to the "clipChanged"
event of the stored item on /api/events. The capture waits 180 ms for a change to settle before
it reads; the table shows the whole time and what is left above those 180 ms. Texts and images
are copied by xclip; the HTML, which a browser offers together with its plain text, by
tests/e2e/multi_target_copy.py (which serves each target in one piece, so the document stays
under the X server's request size).

The long run (--long N) copies N short texts a fixed spacing apart, each by an xclip of its own,
counts the events and the items the history holds at the end, how many copies were stored twice
and whether the history holds them in the order they were copied, and reads VmRSS every 1,000
captures. A change of owner is a new copy, so every copy is to be stored whatever the spacing, as
far as each owner still serves its copy when the capture reads it ("--kinds none --long 200
--spacing-ms 20": 200 copies 20 ms apart). QM_CAPTURE_CPUS (bench/capture_bench.sh) pins the
program.

Only the standard library is used.
"""

import argparse
import http.client
import json
import math
import os
import random
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

from Xlib import display
from Xlib.ext import xfixes

SETTLE_MS = 180.0


def percentile(values, q):
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, min(len(ordered), math.ceil(q / 100.0 * len(ordered))))
    return ordered[rank - 1]


class Arrivals:
    """Events counted as a reading thread sees them, with the time the last one arrived; a
    waiter is woken by each."""

    def __init__(self):
        self.condition = threading.Condition()
        self.count = 0
        self.last_arrival = 0.0

    def arrived(self, at):
        with self.condition:
            self.count += 1
            self.last_arrival = at
            self.condition.notify_all()

    def wait_beyond(self, count, timeout_s):
        """The arrival time of the event after `count` events, or None."""
        give_up = time.perf_counter() + timeout_s
        with self.condition:
            while self.count <= count:
                left = give_up - time.perf_counter()
                if left <= 0:
                    return None
                self.condition.wait(left)
            return self.last_arrival


class EventStream(Arrivals):
    """/api/events read on a thread of its own; each clipChanged event's arrival is counted and
    wakes whoever waits for the next one."""

    def __init__(self, port):
        super().__init__()
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                          "Accept: text/event-stream\r\n\r\n".encode())
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        buffer = b""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                return
            arrival = time.perf_counter()
            buffer += chunk
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                if line.startswith(b"data: ") and b'"clipChanged"' in line:
                    self.arrived(arrival)



class OwnerChanges(Arrivals):
    """The clipboard's owner changes as the X server reports them (XFixes), each with the time it
    arrived here."""

    def __init__(self):
        super().__init__()
        self.display = display.Display()
        self.display.xfixes_query_version()
        clipboard = self.display.get_atom("CLIPBOARD")
        self.display.xfixes_select_selection_input(
            self.display.screen().root, clipboard, xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.display.flush()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            event = self.display.next_event()
            arrival = time.perf_counter()
            # By name: the extension registers its own class object for the event.
            if type(event).__name__ == "SetSelectionOwnerNotify":
                self.arrived(arrival)

class Rpc:
    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        self.counter = 0

    def _send(self, body):
        self.connection.request("POST", "/api/rpc", body=body.encode(),
                                headers={"Content-Type": "application/json"})
        return json.loads(self.connection.getresponse().read())

    def call(self, method, params=None):
        self.counter += 1
        body = json.dumps({"id": str(self.counter), "method": method, "params": params})
        try:
            reply = self._send(body)
        except (BrokenPipeError, ConnectionResetError, http.client.RemoteDisconnected):
            # The server closes a connection idle for a minute (the long run's pauses).
            self.connection.close()
            reply = self._send(body)
        if not reply.get("ok"):
            raise RuntimeError(f"{method}: {reply}")
        return reply.get("result")


_PNG_ROWS = {}


def png_bytes(width, height, seed):
    """An RGB PNG with a gradient and noise (so it is not trivially small), unique per seed: the
    rows are made once, and the seed is written into the first row's pixels."""
    if (width, height) not in _PNG_ROWS:
        rng = random.Random(width * height)
        rows = []
        for y in range(height):
            row = bytearray(rng.getrandbits(8) & 0x3F for _ in range(width * 3))
            row[0::3] = bytes(((x * 255) // width + y) & 0xFF for x in range(width))
            rows.append(b"\x00" + bytes(row))
        _PNG_ROWS[(width, height)] = rows
    rows = list(_PNG_ROWS[(width, height)])
    rows[0] = b"\x00" + seed.to_bytes(8, "big") + rows[0][9:]
    raw = b"".join(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def html_bytes(seed, size=200 * 1024):
    head = f"<html><body><h1>Capture bench {seed}</h1>".encode()
    paragraph = (f"<p>Paragraph of copy {seed}: the quick brown fox jumps over the lazy dog, "
                 "<b>bold</b> and <i>italic</i> words in a long document.</p>\n").encode()
    body = paragraph * ((size - len(head)) // len(paragraph))
    return head + body + b"</body></html>"


def copy(path, target):
    """Starts xclip owning CLIPBOARD with the file's bytes under one target; xclip stays in the
    background serving it until the next copy takes ownership."""
    subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-i", path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


MULTI_TARGET_COPY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e",
                                 "multi_target_copy.py")


def copy_html(path):
    """The HTML document and its text, offered together as a browser does; the owner runs in
    the background until the next copy takes ownership."""
    text_path = path + ".txt"
    with open(path, "rb") as html, open(text_path, "wb") as text:
        text.write(html.read().replace(b"<", b" ").replace(b">", b" ")[:100_000])
    owner = subprocess.Popen([sys.executable, MULTI_TARGET_COPY, "text/html", path,
                              "UTF8_STRING", text_path], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    owner.stdout.readline()  # "ready": it owns the clipboard


def measure_kind(events, owners, work, kind, copies, make, copier):
    paths = []
    for n in range(copies):
        path = os.path.join(work, f"{kind}-{n}")
        with open(path, "wb") as out:
            out.write(make(n))
        paths.append(path)
    times = []
    lost = 0
    for path in paths:
        seen = events.count
        owners_seen = owners.count
        copier(path)
        changed = owners.wait_beyond(owners_seen, 10.0)
        arrival = events.wait_beyond(seen, 10.0)
        if arrival is None or changed is None:
            lost += 1
            continue
        times.append((arrival - changed) * 1000.0)
        # Past the settle time before the next copy, so each is a change of its own. The pause
        # varies by up to 50 ms: a fixed one, taken from the last arrival, would copy at the
        # same phase of any periodic task that delivered that arrival, and hide its wait.
        time.sleep(0.25 + random.uniform(0.0, 0.05))
    size = os.path.getsize(paths[0])
    return {"kind": kind, "size": size, "times": times, "lost": lost}


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def total_items(rpc, session):
    result = rpc.call("clip.items.search",
                      {"query": "", "skip": 0, "take": 1, "webSessionId": session})
    return result.get("total", -1) if isinstance(result, dict) else -1


def long_run(events, rpc, work, pid, count, spacing_s):
    session = rpc.call("clip.webSession.create")["sessionId"]
    before = total_items(rpc, session)
    seen_at_start = events.count
    path = os.path.join(work, "long")
    readings = [(0, rss_kb(pid))]
    started = time.perf_counter()
    for n in range(count):
        with open(path, "w") as out:
            out.write(f"long run copy {n} {random.random()}")
        copy(path, "UTF8_STRING")
        time.sleep(spacing_s)
        if (n + 1) % 1000 == 0:
            readings.append((n + 1, rss_kb(pid)))
    seconds = time.perf_counter() - started
    events.wait_beyond(seen_at_start + count - 1, 10.0)
    stored = total_items(rpc, session) - before
    order = copy_order(rpc, session, max(stored, 0))
    return {"copies": count, "events": events.count - seen_at_start, "stored": stored,
            "seconds": seconds, "rss": readings, **order}


def copy_order(rpc, session, stored):
    """How the long run's newest items stand: copies stored more than once, and whether the
    history, oldest first, holds them in the order they were copied."""
    result = rpc.call("clip.items.search",
                      {"query": "", "skip": 0, "take": stored, "webSessionId": session})
    numbers = []
    for row in reversed(result.get("items", []) if isinstance(result, dict) else []):
        words = row.get("displayText", "").split()
        if len(words) >= 4 and words[:3] == ["long", "run", "copy"]:
            numbers.append(int(words[3]))
    return {"twice": len(numbers) - len(set(numbers)), "in_order": numbers == sorted(numbers)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--copies", type=int, default=100)
    parser.add_argument("--long", type=int, default=0)
    parser.add_argument("--spacing-ms", type=float, default=250.0)
    parser.add_argument("--kinds", default="text,html,png",
                        help="which kinds to copy, comma-separated (text, html, png)")
    args = parser.parse_args()

    events = EventStream(args.port)
    owners = OwnerChanges()
    rpc = Rpc(args.port)
    time.sleep(0.5)  # the stream's "connected" line, and the program settled after its start

    print("making the content...", file=sys.stderr)
    kinds = args.kinds.split(",")
    runs = [
        measure_kind(events, owners, args.work, "text", args.copies,
                     lambda n: f"short text {n} {random.random()}".encode(),
                     lambda path: copy(path, "UTF8_STRING")) if "text" in kinds else None,
        measure_kind(events, owners, args.work, "html", args.copies, html_bytes, copy_html)
        if "html" in kinds else None,
        measure_kind(events, owners, args.work, "png", args.copies,
                     lambda n: png_bytes(1920, 1080, n), lambda path: copy(path, "image/png"))
        if "png" in kinds else None,
    ]
    runs = [run for run in runs if run is not None]

    print(f"clipboard owner change -> clipChanged on /api/events, {args.copies} copies per kind, "
          f"250-300 ms apart (the capture settles for {SETTLE_MS:.0f} ms)")
    print(f"{'kind':<22}{'bytes':>10}{'p50 ms':>10}{'p99 ms':>10}{'p50-180':>10}{'p99-180':>10}"
          f"{'lost':>6}")
    for run in runs:
        p50 = percentile(run["times"], 50)
        p99 = percentile(run["times"], 99)
        print(f"{run['kind']:<22}{run['size']:>10}{p50:>10.1f}{p99:>10.1f}"
              f"{p50 - SETTLE_MS:>10.1f}{p99 - SETTLE_MS:>10.1f}{run['lost']:>6}")
    print(f"VmRSS after the table: {rss_kb(args.pid) / 1024:.0f} MB")

    if args.long:
        result = long_run(events, rpc, args.work, args.pid, args.long, args.spacing_ms / 1000.0)
        print(f"long run: {result['copies']} copies {args.spacing_ms:.0f} ms apart in "
              f"{result['seconds']:.1f} s: {result['events']} clipChanged events, "
              f"{result['stored']} items stored "
              f"({result['stored'] / result['seconds']:.2f} per second), "
              f"{result['twice']} stored twice, "
              f"{'in copy order' if result['in_order'] else 'NOT in copy order'}")
        print("VmRSS by captures: " +
              ", ".join(f"{n}: {kb / 1024:.0f} MB" for n, kb in result["rss"]))
        if args.spacing_ms >= SETTLE_MS and result["stored"] != result["copies"]:
            sys.exit(1)
    if any(run["lost"] for run in runs):
        sys.exit(1)


if __name__ == "__main__":
    main()
