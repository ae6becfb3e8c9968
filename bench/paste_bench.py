#!/usr/bin/env python3
"""A paste asked over the loopback API, measured from outside (started by bench/paste_bench.sh).

A short text item is pasted with clip.items.paste into a focused xterm whose shell passes every
byte on to `cat > FILE` at once. Each paste is timed from the request to the text's last byte in
the file, and split at two points the X server shows another client: the clipboard's owner change
(XFixes: the program's write is done) and the first key press of the paste chord (XInput 2 raw
key events: the program sent the chord). Between the two lies the paste delay the program waits
before the chord (at least 50 ms); the xterm is in front already, so activating it is one check
without a pause. Every paste must arrive exactly; a lost or changed one ends the run with an
error.
"""

import argparse
import ctypes
import os
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_bench import OwnerChanges, Rpc, percentile  # noqa: E402

from Xlib import display  # noqa: E402
from Xlib.ext import ge  # noqa: E402
from Xlib.ext import xinput  # noqa: E402

PASTE_DELAY_MS = 50.0
TITLE = "qm-paste-bench"


class Stamps:
    """Times at which something happened, as a reading thread records them; a waiter asks for
    the n-th one."""

    def __init__(self):
        self.condition = threading.Condition()
        self.times = []

    def add(self, at):
        with self.condition:
            self.times.append(at)
            self.condition.notify_all()

    def count(self):
        with self.condition:
            return len(self.times)

    def wait_for(self, index, timeout_s):
        give_up = time.perf_counter() + timeout_s
        with self.condition:
            while len(self.times) <= index:
                left = give_up - time.perf_counter()
                if left <= 0:
                    return None
                self.condition.wait(left)
            return self.times[index]


class OwnerStamps(OwnerChanges):
    """The clipboard's owner changes (XFixes), each time kept."""

    def __init__(self):
        self.stamps = Stamps()
        super().__init__()

    def arrived(self, at):
        self.stamps.add(at)


class KeyPresses(Stamps):
    """Every key press the X server sees from any device (XInput 2 raw events on the root)."""

    def __init__(self):
        super().__init__()
        self.display = display.Display()
        self.display.xinput_query_version()
        self.display.screen().root.xinput_select_events(
            [(xinput.AllDevices, xinput.RawKeyPressMask)])
        self.display.flush()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            event = self.display.next_event()
            arrival = time.perf_counter()
            if (event.type & 0x7F == ge.GenericEventCode and
                    getattr(event, "evtype", None) == xinput.RawKeyPress):
                self.add(arrival)


class FileGrowth:
    """The size of a file after each write (inotify), with the time the write was seen."""

    IN_MODIFY = 0x2

    def __init__(self, path):
        self.path = path
        self.condition = threading.Condition()
        self.sizes = []  # (time, size)
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, path.encode(), self.IN_MODIFY) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            os.read(self.fd, 4096)
            arrival = time.perf_counter()
            size = os.path.getsize(self.path)
            with self.condition:
                self.sizes.append((arrival, size))
                self.condition.notify_all()

    def wait_for_size(self, size, timeout_s):
        """The time the file first held at least `size` bytes, or None."""
        give_up = time.perf_counter() + timeout_s
        with self.condition:
            while True:
                for at, seen in self.sizes:
                    if seen >= size:
                        return at
                left = give_up - time.perf_counter()
                if left <= 0:
                    return None
                self.condition.wait(left)


def start_terminal(work):
    """An xterm whose Shift+Insert and Ctrl+V paste the CLIPBOARD, with its shell reading byte by
    byte into a file; activated. Returns the process and the file."""
    path = os.path.join(work, "pasted")
    open(path, "wb").close()
    terminal = subprocess.Popen(
        ["env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-title", TITLE, "-xrm",
         "XTerm*VT100.translations: #override Ctrl <Key>v: insert-selection(CLIPBOARD) \\n "
         "Shift <Key>Insert: insert-selection(CLIPBOARD)",
         "-e", "sh", "-c", f"stty -icanon -echo; exec cat >> '{path}'"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "search", "--sync", "--name", TITLE, "windowactivate", "--sync"],
                   check=True, stdout=subprocess.DEVNULL)
    return terminal, path


def wait_for_cat(path, timeout_s=20.0):
    """Waits until cat reads the terminal (before then the shell's line editing is on)."""
    give_up = time.perf_counter() + timeout_s
    while time.perf_counter() < give_up:
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    if cmdline.read().split(b"\0")[0] == b"cat" and \
                            os.readlink(f"/proc/{pid}/fd/1") == os.path.realpath(path):
                        return
            except OSError:
                pass
        time.sleep(0.01)
    sys.exit("the terminal's cat never started")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--pastes", type=int, default=100)
    parser.add_argument("--text", default="short text to paste ✓")
    args = parser.parse_args()

    rpc = Rpc(args.port)
    owners = OwnerStamps()
    keys = KeyPresses()
    terminal, path = start_terminal(args.work)
    growth = FileGrowth(path)
    wait_for_cat(path)

    item = rpc.call("clip.items.addText", {"text": args.text})["createdIds"][0]
    text = args.text.encode()
    phases = {"write": [], "delay": [], "arrive": [], "total": [], "reply": []}
    expected = 0
    for _ in range(args.pastes):
        owners_seen = owners.stamps.count()
        keys_seen = keys.count()
        start = time.perf_counter()
        rpc.call("clip.items.paste", {"id": item})
        replied = time.perf_counter()
        expected += len(text)
        written = owners.stamps.wait_for(owners_seen, 10.0)
        chord = keys.wait_for(keys_seen, 10.0)
        arrived = growth.wait_for_size(expected, 10.0)
        if None in (written, chord, arrived):
            sys.exit(f"paste {len(phases['total']) + 1}: clipboard write {written}, chord {chord}, "
                     f"text {arrived}: something never happened")
        phases["write"].append((written - start) * 1000.0)
        phases["delay"].append((chord - written) * 1000.0)
        phases["arrive"].append((arrived - chord) * 1000.0)
        phases["total"].append((arrived - start) * 1000.0)
        phases["reply"].append((replied - start) * 1000.0)
        # The program's own clipboard write settles before the next paste writes again.
        time.sleep(0.25)

    terminal.terminate()
    with open(path, "rb") as pasted:
        content = pasted.read()
    if content != text * args.pastes:
        sys.exit(f"the terminal received {len(content)} bytes, not {args.pastes} pastes of "
                 f"{len(text)}: {content[:200]!r}")

    print(f"clip.items.paste of a {len(text)}-byte text into a focused xterm, {args.pastes} "
          f"pastes 250 ms apart (the program waits at least {PASTE_DELAY_MS:.0f} ms before the "
          "chord; the xterm is already in front, so its activation does not pause)")
    print(f"{'phase':<48}{'p50 ms':>10}{'p99 ms':>10}")
    rows = [
        ("request -> clipboard written", "write"),
        ("clipboard written -> chord's first key", "delay"),
        ("chord's first key -> text in the file", "arrive"),
        ("request -> text in the file", "total"),
        ("request -> API reply", "reply"),
    ]
    for label, key in rows:
        print(f"{label:<48}{percentile(phases[key], 50):>10.1f}"
              f"{percentile(phases[key], 99):>10.1f}")
    total = phases["total"]
    print(f"{'request -> text, less the ' + str(int(PASTE_DELAY_MS)) + ' ms paste delay':<48}"
          f"{percentile(total, 50) - PASTE_DELAY_MS:>10.1f}"
          f"{percentile(total, 99) - PASTE_DELAY_MS:>10.1f}")


if __name__ == "__main__":
    main()
