#!/usr/bin/env python3
"""The history window of a live process, timed from outside (started by
bench/history_window_bench.sh on a private Xvfb with openbox).

What the X server tells another client is the clock: the history window (WM_CLASS
"quillmarsh") is found when the program creates it, its MapNotify is the moment it is mapped,
and the X Damage extension reports every frame the program puts into it, each with the time it
arrived here. A frame "with content" is one whose picture matches the window's settled picture
(taken after a quiet second) in at least 97% of its pixels, so that a frame without rows does
not count.

  cold start   from starting the process to the window mapped, to its first frame and to its
               first frame with content (rows), on the data root the script prepared, and to
               the first answer of its loopback API (host.ping, asked every millisecond from
               the start); then the resident memory (VmRSS, VmHWM) with the window open. With
               --new-folder every start is on a copy of that data root made just before it:
               the first start of a data folder (no index file, no LAN identity yet).
  hotkey       a process started with --background; the hotkey (ctrl+grave, through XTEST) to
               the window mapped and to its next frame; the hotkey again hides it.
  new clip     with the window open, a text copied by xclip; from its "clipChanged" on
               /api/events (the host publishes it to the window and to the event stream at once)
               to the next frame of the window.

Needs python3-xlib (Debian's interpreter).
"""

import argparse
import http.client
import json
import math
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

from Xlib import X, XK, display
from Xlib.ext import damage, xfixes, xtest

CONTENT_MATCH = 0.97


def percentile(values, q):
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, min(len(ordered), math.ceil(q / 100.0 * len(ordered))))
    return ordered[rank - 1]


def row(name, values, unit="ms"):
    if not values:
        return f"  {name:<44} (none)"
    return (f"  {name:<44} p50 {percentile(values, 50):8.1f} {unit}   p90 "
            f"{percentile(values, 90):8.1f} {unit}   max {max(values):8.1f} {unit}   n={len(values)}")


def status_field(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


class Screen:
    """The X side: the history window's creation, mapping and frames, each with its arrival
    time, read on a thread of its own (its own connection); pictures and XTEST on another."""

    def __init__(self):
        self.events = display.Display()
        # Windows made and gone before they are watched answer BadWindow: nothing to report.
        self.events.set_error_handler(lambda *_: None)
        self.events.damage_query_version()
        self.root = self.events.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.events.xfixes_query_version()
        self.events.xfixes_select_selection_input(
            self.root, self.events.get_atom("CLIPBOARD"), xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.events.flush()
        self.owner_changes = []  # arrival times of the clipboard's owner changes
        self.control = display.Display()
        self.condition = threading.Condition()
        self.window = None  # the history window's id, once seen
        self.maps = []  # arrival times of its MapNotify
        self.unmaps = []
        self.frames = []  # arrival times of its damage
        self.watched = set()
        self.damage = None
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _is_history_window(self, window):
        try:
            wm_class = window.get_wm_class()
        except Exception:
            return False
        return bool(wm_class) and "quillmarsh" in wm_class

    def _watch(self, window):
        if window.id in self.watched:
            return
        self.watched.add(window.id)
        try:
            window.change_attributes(event_mask=X.StructureNotifyMask | X.PropertyChangeMask)
        except Exception:
            pass

    def _adopt(self, window, at):
        if self.window is not None or not self._is_history_window(window):
            return
        self.window = window.id
        self.damage = window.damage_create(damage.DamageReportNonEmpty)
        self.events.flush()
        with self.condition:
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    self.maps.append(at)
            except Exception:
                pass
            self.condition.notify_all()

    def _read(self):
        while True:
            event = self.events.next_event()
            at = time.perf_counter()
            kind = type(event).__name__
            if event.type == X.CreateNotify:
                self._watch(event.window)
            elif event.type == X.MapNotify:
                window = event.window
                if self.window is None:
                    self._adopt(window, at)
                    continue
                if window.id != self.window and self._is_history_window(window):
                    # The window shown again on an X window of its own (the toolkit makes a
                    # new one when a window flag changed): follow it.
                    self.window = window.id
                    self.damage = window.damage_create(damage.DamageReportNonEmpty)
                    self.events.flush()
                if window.id == self.window:
                    with self.condition:
                        self.maps.append(at)
                        self.condition.notify_all()
            elif event.type == X.UnmapNotify:
                if self.window is not None and event.window.id == self.window:
                    with self.condition:
                        self.unmaps.append(at)
                        self.condition.notify_all()
            elif event.type == X.PropertyNotify and self.window is None:
                self._adopt(event.window, at)
            elif kind == "SetSelectionOwnerNotify":
                with self.condition:
                    self.owner_changes.append(at)
                    self.condition.notify_all()
            elif kind == "DamageNotify":
                self.events.damage_subtract(self.damage)
                self.events.flush()
                with self.condition:
                    self.frames.append(at)
                    self.condition.notify_all()

    def wait(self, predicate, timeout_s):
        give_up = time.perf_counter() + timeout_s
        with self.condition:
            while not predicate():
                left = give_up - time.perf_counter()
                if left <= 0:
                    return False
                self.condition.wait(left)
            return True

    def frames_after(self, at):
        with self.condition:
            return [t for t in self.frames if t >= at]

    def picture(self):
        """The window's pixels; None while it is not viewable."""
        try:
            window = self.control.create_resource_object("window", self.window)
            geometry = window.get_geometry()
            return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                    0xFFFFFFFF).data
        except Exception:
            return None

    def press(self, keysyms):
        codes = [self.control.keysym_to_keycode(XK.string_to_keysym(k)) for k in keysyms]
        for code in codes:
            xtest.fake_input(self.control, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.control, X.KeyRelease, code)
        self.control.sync()

    def pointer_away(self):
        xtest.fake_input(self.control, X.MotionNotify, x=1, y=1)
        self.control.sync()


def match(a, b):
    if not a or not b or len(a) != len(b):
        return 0.0
    pixels = len(a) // 4
    view_a = memoryview(a).cast("I")
    view_b = memoryview(b).cast("I")
    # A sample of every 7th pixel is plenty to tell a frame with rows from one without.
    same = sum(1 for i in range(0, pixels, 7) if view_a[i] == view_b[i])
    return same / len(range(0, pixels, 7))


class EventStream:
    """/api/events read on a thread of its own; the arrival time of each clipChanged."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                          "Accept: text/event-stream\r\n\r\n".encode())
        self.condition = threading.Condition()
        self.arrivals = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                return
            at = time.perf_counter()
            buffer += chunk
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                if line.startswith(b"data: ") and b'"clipChanged"' in line:
                    with self.condition:
                        self.arrivals.append(at)
                        self.condition.notify_all()

    def wait_beyond(self, count, timeout_s):
        give_up = time.perf_counter() + timeout_s
        with self.condition:
            while len(self.arrivals) <= count:
                left = give_up - time.perf_counter()
                if left <= 0:
                    return None
                self.condition.wait(left)
            return self.arrivals[count]


class Program:
    def __init__(self, args, home, extra, data=None):
        self.log_path = os.path.join(home, "quillmarsh.log")
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "GALVORINE_STOWLARK_API_PORT": str(args.port),
            "STOWLARK_HOST_DATA_ROOT": data or args.data,
        })
        # A bench's --cores pins the program (taskset -c), as on a machine with that many cores.
        cores = getattr(args, "cores", None)
        pin = ["taskset", "-c", cores] if cores else []
        self.started = time.perf_counter()
        self.process = subprocess.Popen(pin + [args.binary] + extra, env=env,
                                        stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT)

    def wait_listening(self, timeout_s=30):
        give_up = time.time() + timeout_s
        while time.time() < give_up:
            with open(self.log_path, errors="replace") as log:
                if "Loopback API server listening" in log.read():
                    return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.02)
        return False

    def stop(self):
        """SIGTERM, then SIGKILL after 5 s; how long it took and whether it had to be killed."""
        began = time.perf_counter()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(5)
            return time.perf_counter() - began, False
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return time.perf_counter() - began, True


def rpc(port, method, params=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("POST", "/api/rpc",
                       body=json.dumps({"id": "1", "method": method, "params": params}).encode(),
                       headers={"Content-Type": "application/json"})
    reply = json.loads(connection.getresponse().read())
    connection.close()
    if not reply.get("ok"):
        raise RuntimeError(f"{method}: {reply}")
    return reply.get("result")


def first_answer(port, started, answers, give_up_s=30):
    """Asks host.ping every millisecond until the program answers; appends the time from
    `started` to that answer (ms) to `answers`."""
    give_up = time.perf_counter() + give_up_s
    while time.perf_counter() < give_up:
        try:
            rpc(port, "host.ping")
        except (OSError, http.client.HTTPException, RuntimeError, ValueError):
            time.sleep(0.001)
            continue
        answers.append(1000 * (time.perf_counter() - started))
        return


def logged_ms(log_path, line_start):
    """The elapsed_ms of the program's log line that begins with `line_start`, or None."""
    with open(log_path, errors="replace") as log:
        for line in log:
            at = line.find(line_start + " elapsed_ms=")
            if at >= 0:
                return float(line[at + len(line_start) + len(" elapsed_ms="):].split()[0])
    return None


def new_home(work, name):
    home = os.path.join(work, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    return home


def settled_picture(screen, quiet_s=1.0, timeout_s=10):
    """The window's picture once no frame came for `quiet_s`."""
    give_up = time.perf_counter() + timeout_s
    while time.perf_counter() < give_up:
        count = len(screen.frames)
        time.sleep(quiet_s)
        if len(screen.frames) == count:
            return screen.picture()
    return screen.picture()


def first_frame_like_final(screen, since, quiet_s=0.6, timeout_s=5, threshold=CONTENT_MATCH):
    """The frames after `since` with their pictures, taken as their damage arrives, until none
    came for `quiet_s`; then the arrival of the first one whose picture matches the settled
    picture, the first frame's arrival, and the settled picture."""
    pictures = []
    give_up = time.perf_counter() + timeout_s
    seen = 0
    while time.perf_counter() < give_up:
        frames = screen.frames_after(since)
        while seen < len(frames):
            pictures.append((frames[seen], screen.picture()))
            seen += 1
        if seen and time.perf_counter() - frames[-1] > quiet_s:
            break
        time.sleep(0.002)
    final = settled_picture(screen, quiet_s)
    like = next((t for t, p in pictures if match(p, final) >= threshold), None)
    return like, (pictures[0][0] if pictures else None), final


def cold_starts(args, screen_factory):
    mapped, first_frame, content, rss, hwm, stops = [], [], [], [], [], []
    answered, identity = [], []
    killed = 0
    for attempt in range(args.starts + 1):
        screen = screen_factory()
        screen.pointer_away()
        home = new_home(args.work, f"cold-{attempt}")
        data = None
        if args.new_folder:
            data = os.path.join(home, "data")
            shutil.copytree(args.data, data)
            os.sync()  # the copy's write-back must not run into the start
        answers = []
        program = Program(args, home, [], data)
        asker = threading.Thread(target=first_answer,
                                 args=(args.port, program.started, answers), daemon=True)
        asker.start()
        if not screen.wait(lambda: screen.maps, 30):
            print("cold start: the history window was never mapped", file=sys.stderr)
            print(open(program.log_path).read()[-3000:], file=sys.stderr)
            program.stop()
            return None
        map_at = screen.maps[0]
        with_content, first_at, _ = first_frame_like_final(screen, map_at, 1.0)
        time.sleep(1.0)
        memory = (status_field(program.process.pid, "VmRSS"),
                  status_field(program.process.pid, "VmHWM"))
        asker.join()
        took, was_killed = program.stop()
        killed += was_killed
        identity_ms = logged_ms(program.log_path, "LAN identity initialized")
        if first_at is None:
            print("cold start: no frame after the map", file=sys.stderr)
            return None
        if attempt == 0:
            print(f"  (first start, not counted: mapped {1000 * (map_at - program.started):.0f} ms,"
                  f" first frame {1000 * (first_at - program.started):.0f} ms,"
                  f" first answer {answers[0] if answers else float('nan'):.0f} ms)")
            continue
        answered.extend(answers)
        if identity_ms is not None:
            identity.append(identity_ms)
        mapped.append(1000 * (map_at - program.started))
        first_frame.append(1000 * (first_at - program.started))
        if with_content is not None:
            content.append(1000 * (with_content - program.started))
        rss.append(memory[0])
        hwm.append(memory[1])
        stops.append(1000 * took)
    print("cold start (exec to ...)" + (", each on a new data folder" if args.new_folder else ""))
    print(row("window mapped", mapped))
    print(row("first frame", first_frame))
    print(row("first frame with content (rows)", content))
    print(row("first answer of the loopback API (host.ping)", answered))
    print(row("LAN identity initialized (log's elapsed_ms)", identity))
    print("memory with the window open (1 s after it settled)")
    print(row("VmRSS", rss, "MiB"))
    print(row("VmHWM", hwm, "MiB"))
    print(row("SIGTERM to exit", stops))
    if killed:
        print(f"  {killed} of {args.starts} processes did not end within 5 s of SIGTERM (killed)")
    return True


def hotkey(args):
    """One process per press: started with --background, the hotkey pressed once it settled."""
    mapped, framed, hidden = [], [], []
    failures = 0
    again_shown = 0
    for attempt in range(args.shows):
        screen = Screen()
        screen.pointer_away()
        home = new_home(args.work, f"hotkey-{attempt}")
        program = Program(args, home, ["--background"])
        if not program.wait_listening():
            print("hotkey: the program did not start", file=sys.stderr)
            print(open(program.log_path).read()[-3000:], file=sys.stderr)
            return None
        time.sleep(1.0)
        pressed = time.perf_counter()
        screen.press(["Control_L", "grave"])
        if not screen.wait(lambda: screen.maps, 5):
            failures += 1
            program.stop()
            continue
        map_at = screen.maps[0]
        screen.wait(lambda: screen.frames_after(map_at), 2)
        frames = screen.frames_after(map_at)
        mapped.append(1000 * (map_at - pressed))
        if frames:
            framed.append(1000 * (frames[0] - pressed))
        time.sleep(0.3)
        asked = time.perf_counter()
        rpc(args.port, "clip.window.hide")
        if screen.wait(lambda: screen.unmaps, 5):
            hidden.append(1000 * (screen.unmaps[0] - asked))
        time.sleep(0.3)
        # The hotkey again, on the hidden window.
        screen.press(["Control_L", "grave"])
        if screen.wait(lambda: len(screen.maps) > 1, 2):
            again_shown += 1
        program.stop()
    print("hotkey (ctrl+grave through XTEST), once per process started with --background")
    print(row("to the window mapped", mapped))
    print(row("to its next frame", framed))
    print(row("clip.window.hide to the window unmapped", hidden))
    if failures:
        print(f"  {failures} of {args.shows} presses showed no window within 5 s")
    print(f"  the hotkey after clip.window.hide showed the window again in {again_shown} of "
          f"{len(hidden)} processes")
    return True


def new_clips(args):
    """A process whose window is open (shown at its start); copies made by xclip."""
    screen = Screen()
    screen.pointer_away()
    home = new_home(args.work, "clips")
    program = Program(args, home, [])
    if not program.wait_listening() or not screen.wait(lambda: screen.maps, 10):
        print("new clip: the window did not open", file=sys.stderr)
        print(open(program.log_path).read()[-3000:], file=sys.stderr)
        program.stop()
        return None
    settled_picture(screen, 0.5)
    stream = EventStream(args.port)
    time.sleep(0.3)
    to_frame, to_next, to_event, owner_to_row = [], [], [], []
    copier = None
    missing = 0
    for n in range(args.copies):
        events = len(stream.arrivals)
        owners = len(screen.owner_changes)
        if copier is not None:
            copier.kill()
            copier.wait()
        text = f"window bench copy {n} {time.time_ns()}\n"
        copied = time.perf_counter()
        copier = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        copier.stdin.write(text.encode())
        copier.stdin.close()
        arrived = stream.wait_beyond(events, 5)
        if arrived is None:
            missing += 1
            continue
        # Frames from the copy on: a frame that showed the new row before the event reached
        # this client counts as negative.
        like, _, _ = first_frame_like_final(screen, copied, 0.4, threshold=0.995)
        after = screen.frames_after(arrived)
        if after:
            to_next.append(1000 * (after[0] - arrived))
        if like is not None:
            to_frame.append(1000 * (like - arrived))
        if screen.wait(lambda: len(screen.owner_changes) > owners, 1):
            owner_at = screen.owner_changes[owners]
            to_event.append(1000 * (arrived - owner_at))
            if like is not None:
                owner_to_row.append(1000 * (like - owner_at))
    if copier is not None:
        copier.kill()
        copier.wait()
    print("new clip (xclip) with the window open")
    print(row("owner change to clipChanged on /api/events", to_event))
    print(row("owner change to the frame with the new row", owner_to_row))
    print(row("clipChanged on /api/events to the next frame", to_next))
    print(row("... to the frame with the new row", to_frame))
    if missing:
        print(f"  {missing} of {args.copies} copies gave no clipChanged within 5 s")
    if screen.unmaps:
        print(f"  the window was unmapped {len(screen.unmaps)} times meanwhile")
    program.stop()
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--shows", type=int, default=10)
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--new-folder", action="store_true",
                        help="each cold start on a fresh copy of the data root")
    parser.add_argument("--cores", help="pin the program to these cores (taskset -c LIST)")
    args = parser.parse_args()
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    if args.starts > 0 and cold_starts(args, Screen) is None:
        return 1
    if args.shows > 0 and hotkey(args) is None:
        return 1
    if args.copies > 0 and new_clips(args) is None:
        return 1
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
