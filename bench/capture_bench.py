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

With --rival another clipboard reader runs beside the program, as a second clipboard manager
would: it asks for each new copy as soon as the owner changes, and when the owner answers in INCR
chunks it takes them once the program begins its read (the program asks the server for the time
on its own window first, which the rival hears), so that the owner is in the middle of that
transfer when the program's request comes. xclip answers nobody else meanwhile.


Three runs copy the way a user's programs do, each copy by an owner of its own:

--owners-gaps 20,100,300 copies --owners-copies texts (default 200), each by a new xclip process
that owns the clipboard once (and ends when the next takes it), the given milliseconds apart, and
counts what the history stored of each series: the distinct copies and any stored twice.

--kept-series N makes N series: an xclip owns a text and ends once it is stored, so that the
program keeps that clipboard itself; then --kept-copies texts (default 5) follow
--kept-gap-ms apart (default 300), each by an owner of its own. It counts the copies of each
series that were stored.

--incr N copies N unique 1920x1080 PNGs (several MB, which xclip hands over in INCR pieces) about
a second apart and reports the time from the owner change to the stored item's event and the
longest clipboard read the program logged ("Clipboard read scope returned slowly ... held_ms=N",
from --log), with how many reads took 500 ms or more.

Each run ends with one markdown table. Only the standard library is used (and python3-xlib).
"""

import argparse
import http.client
import json
import math
import os
import random
import select
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

from Xlib import X, display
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

class Rival:
    """Another clipboard reader (see the module's text): takes each new copy of the target,
    holding an INCR transfer open until the program begins its own read."""

    def __init__(self, target):
        self.display = display.Display()
        self.display.xfixes_query_version()
        root = self.display.screen().root
        self.window = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                         event_mask=X.PropertyChangeMask)
        self.clipboard = self.display.get_atom("CLIPBOARD")
        self.target = self.display.get_atom(target)
        self.property = self.display.get_atom("CAPTURE_BENCH_RIVAL")
        self.incr = self.display.get_atom("INCR")
        self.program_clock = self.display.get_atom("STOWLARK_CLOCK")
        # The program's windows are among the top-level ones it has made by now.
        for child in root.query_tree().children:
            child.change_attributes(event_mask=X.PropertyChangeMask)
        self.display.xfixes_select_selection_input(
            root, self.clipboard, xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.display.flush()
        self.taken = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _next(self, accept, timeout_s):
        give_up = time.perf_counter() + timeout_s
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if accept(event):
                    return event
            left = give_up - time.perf_counter()
            if left <= 0:
                return None
            select.select([self.display.fileno()], [], [], left)

    def _take(self):
        reply = self.window.get_property(self.property, X.AnyPropertyType, 0, 2 ** 28,
                                         delete=True)
        return reply

    def _run(self):
        while True:
            self._next(lambda e: type(e).__name__ == "SetSelectionOwnerNotify", 3600)
            self.window.convert_selection(self.clipboard, self.target, self.property,
                                          X.CurrentTime)
            self.display.flush()
            answer = self._next(lambda e: e.type == X.SelectionNotify, 10)
            if answer is None or answer.property == X.NONE:
                continue
            head = self.window.get_property(self.property, X.AnyPropertyType, 0, 0)
            if head is None or head.property_type != self.incr:
                self._take()
                self.taken += 1
                continue
            self._next(lambda e: e.type == X.PropertyNotify and e.atom == self.program_clock, 10)
            self._take()
            while True:
                chunk = self._next(lambda e: e.type == X.PropertyNotify and e.window == self.window
                                   and e.atom == self.property and e.state == X.PropertyNewValue,
                                   10)
                if chunk is None:
                    break
                reply = self._take()
                if reply is None or not reply.value:
                    self.taken += 1
                    break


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


def stored_texts(rpc, session):
    """The display texts of every stored item, newest first."""
    result = rpc.call("clip.items.search",
                      {"query": "", "skip": 0, "take": 100000, "webSessionId": session})
    items = result.get("items", []) if isinstance(result, dict) else []
    return [item.get("displayText", "") for item in items]


def wait_for_quiet(events, quiet_s=2.0, bound_s=30.0):
    """Waits until no clipChanged event has come for quiet_s (at most bound_s)."""
    give_up = time.perf_counter() + bound_s
    while time.perf_counter() < give_up:
        seen = events.count
        if events.wait_beyond(seen, quiet_s) is None:
            return


def count_stored(texts, wanted):
    """How many of the wanted texts were stored, and how many of them more than once."""
    counts = {}
    for text in texts:
        if text in wanted:
            counts[text] = counts.get(text, 0) + 1
    return len(counts), sum(1 for n in counts.values() if n > 1)


def copy_at_gaps(work, name, texts, gap_s):
    """Copies each text by an xclip of its own, gap_s apart (on a fixed schedule, so that the
    time xclip takes to start does not stretch the gaps)."""
    start = time.perf_counter()
    for n, text in enumerate(texts):
        path = os.path.join(work, f"{name}-{n}")
        with open(path, "w") as out:
            out.write(text)
        delay = start + n * gap_s - time.perf_counter()
        if delay > 0:
            time.sleep(delay)
        copy(path, "UTF8_STRING")


def owners_run(events, rpc, work, gaps_ms, copies):
    session = rpc.call("clip.webSession.create")["sessionId"]
    rows = []
    for gap in gaps_ms:
        token = random.getrandbits(32)
        texts = [f"owner {n} of {copies}, {gap} ms apart, run {token}" for n in range(copies)]
        seen = events.count
        copy_at_gaps(work, f"owners-{gap}", texts, gap / 1000.0)
        wait_for_quiet(events)
        stored, twice = count_stored(stored_texts(rpc, session), set(texts))
        rows.append((gap, copies, stored, twice, events.count - seen))
        time.sleep(1.0)
    print(f"{copies} copies by {copies} owners (an xclip each) at fixed gaps")
    print("| gap ms | copies | stored | stored twice | clipChanged events |")
    print("|---|---|---|---|---|")
    for gap, n, stored, twice, seen in rows:
        print(f"| {gap:g} | {n} | {stored} | {twice} | {seen} |")
    return rows


def kept_series_run(events, owners, rpc, work, series, copies, gap_ms):
    session = rpc.call("clip.webSession.create")["sessionId"]
    rows = []
    for s in range(series):
        token = random.getrandbits(32)
        path = os.path.join(work, f"kept-{s}")
        with open(path, "w") as out:
            out.write(f"the owner that ends, series {s}, run {token}")
        seen = events.count
        # In the foreground (-quiet): it is ended here once its copy is stored.
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t",
                                  "UTF8_STRING", "-i", path], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        stored_first = events.wait_beyond(seen, 10.0) is not None
        owners_seen = owners.count
        owner.terminate()
        owner.wait()
        # The program takes the clipboard it kept: an owner change of its own.
        kept = owners.wait_beyond(owners_seen, 5.0) is not None
        time.sleep(0.2)
        texts = [f"copy {n} after the kept clipboard, series {s}, run {token}"
                 for n in range(copies)]
        copy_at_gaps(work, f"kept-{s}", texts, gap_ms / 1000.0)
        wait_for_quiet(events)
        now_stored = stored_texts(rpc, session)
        stored, twice = count_stored(now_stored, set(texts))
        rows.append((s + 1, stored_first, kept, texts[0] in now_stored, copies, stored, twice))
        time.sleep(1.0)
    print(f"series of {copies} copies {gap_ms:g} ms apart, each after an owner that ended "
          "and whose clipboard the program then kept")
    print("| series | ended owner's copy stored | program kept its clipboard "
          "| first copy after it stored | copies | stored | stored twice |")
    print("|---|---|---|---|---|---|---|")
    yes = {True: "yes", False: "no"}
    for s, ended, kept, first, n, stored, twice in rows:
        print(f"| {s} | {yes[ended]} | {yes[kept]} | {yes[first]} | {n} | {stored} | {twice} |")
    whole = sum(1 for row in rows if row[5] == row[4])
    print(f"series stored whole: {whole} of {len(rows)}")
    return rows


HELD_MS = "held_ms="


def held_ms_lines(log, offset):
    """The held_ms of each slow clipboard read logged after offset."""
    if not log:
        return []
    with open(log, "rb") as lines:
        lines.seek(offset)
        found = []
        for line in lines.read().decode(errors="replace").splitlines():
            if "Clipboard read scope returned slowly" in line and HELD_MS in line:
                tail = line.split(HELD_MS, 1)[1]
                digits = "".join(ch for ch in tail[:12] if ch.isdigit())
                if digits:
                    found.append(int(digits))
        return found


def incr_run(events, owners, work, count, log):
    offset = os.path.getsize(log) if log else 0
    times = []
    lost = 0
    for n in range(count):
        path = os.path.join(work, f"incr-{n}.png")
        with open(path, "wb") as out:
            out.write(png_bytes(1920, 1080, 1_000_000 + n))
        seen = events.count
        owners_seen = owners.count
        copy(path, "image/png")
        changed = owners.wait_beyond(owners_seen, 10.0)
        arrival = events.wait_beyond(seen, 10.0)
        if arrival is None or changed is None:
            lost += 1
        else:
            times.append((arrival - changed) * 1000.0)
        time.sleep(1.0 + random.uniform(0.0, 0.2))
    held = held_ms_lines(log, offset)
    size = os.path.getsize(os.path.join(work, "incr-0.png"))
    print(f"{count} PNG copies of about {size / 1e6:.1f} MB by xclip (INCR), about 1 s apart")
    print("| copies | stored | owner change to event p50 / max ms | slow reads logged "
          "| longest held_ms | reads held >= 500 ms |")
    print("|---|---|---|---|---|---|")
    p50 = percentile(times, 50)
    longest = max(times) if times else float("nan")
    print(f"| {count} | {count - lost} | {p50:.0f} / {longest:.0f} | {len(held)} "
          f"| {max(held) if held else 0} | {sum(1 for h in held if h >= 500)} |")
    return held


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--copies", type=int, default=100)
    parser.add_argument("--long", type=int, default=0)
    parser.add_argument("--spacing-ms", type=float, default=250.0)
    parser.add_argument("--kinds", default="text,html,png",
                        help="which kinds to copy, comma-separated (text, html, png; none)")
    parser.add_argument("--rival", action="store_true",
                        help="another clipboard reader takes each PNG copy too")
    parser.add_argument("--owners-gaps", default="",
                        help="gaps in ms for the copies by owners of their own, e.g. 20,100,300")
    parser.add_argument("--owners-copies", type=int, default=200)
    parser.add_argument("--kept-series", type=int, default=0)
    parser.add_argument("--kept-copies", type=int, default=5)
    parser.add_argument("--kept-gap-ms", type=float, default=300.0)
    parser.add_argument("--incr", type=int, default=0)
    parser.add_argument("--log", default="", help="the program's log, for --incr")
    args = parser.parse_args()

    events = EventStream(args.port)
    owners = OwnerChanges()
    rpc = Rpc(args.port)
    rival = Rival("image/png") if args.rival else None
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

    if args.owners_gaps:
        owners_run(events, rpc, args.work, [float(g) for g in args.owners_gaps.split(",")],
                   args.owners_copies)
    if args.kept_series:
        kept_series_run(events, owners, rpc, args.work, args.kept_series, args.kept_copies,
                        args.kept_gap_ms)
    if args.incr:
        incr_run(events, owners, args.work, args.incr, args.log)
    if runs:
        print(f"clipboard owner change -> clipChanged on /api/events, {args.copies} copies per kind, "
              f"250-300 ms apart (the capture settles for {SETTLE_MS:.0f} ms)")
        if rival:
            print(f"another reader took {rival.taken} of the PNG copies in the meantime")
        print(f"{'kind':<22}{'bytes':>10}{'p50 ms':>10}{'p95 ms':>10}{'p99 ms':>10}{'max ms':>10}"
              f"{'p50-180':>10}{'p99-180':>10}{'lost':>6}")
        for run in runs:
            p50 = percentile(run["times"], 50)
            p95 = percentile(run["times"], 95)
            p99 = percentile(run["times"], 99)
            longest = max(run["times"], default=float("nan"))
            print(f"{run['kind']:<22}{run['size']:>10}{p50:>10.1f}{p95:>10.1f}{p99:>10.1f}"
                  f"{longest:>10.1f}{p50 - SETTLE_MS:>10.1f}{p99 - SETTLE_MS:>10.1f}{run['lost']:>6}")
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
