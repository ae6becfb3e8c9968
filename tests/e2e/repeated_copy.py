#!/usr/bin/python3
"""Sets CLIPBOARD several times from one window, as an application does that puts a copy on
the clipboard in steps (each step takes the selection again with the new text).

Usage: repeated_copy.py GAP_MS TEXT [TEXT ...]

Each text is served as UTF8_STRING (and TARGETS, TIMESTAMP) from the moment it is set until the
next one is; GAP_MS apart. Prints "set N" after the N-th taking (from 1), "done" after the
last, "sent TARGET" after each answer, and exits when another client takes the selection over,
or after a guard so that a forgotten owner never outlives its test run.
"""

import select
import sys
import time

from Xlib import X, Xatom, display

# The answer of an owner that serves fixed bytes per target (this script's folder is on the path).
from multi_target_copy import answer as answer_served

GUARD_SECONDS = 60.0


def server_time(d, window, stamp, serve):
    """A timestamp of the server, from a PropertyNotify of our own window (ICCCM forbids
    CurrentTime for ownership); requests meanwhile are answered with the text still set."""
    window.change_property(stamp, Xatom.STRING, 8, b"")
    d.flush()
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify and e.window.id == window.id and e.atom == stamp:
            return e.time
        if e.type == X.SelectionRequest:
            serve(e)


def answer(d, request, window, clipboard, acquired, text, atoms):
    targets_atom, timestamp_atom, utf8_atom = atoms
    answer_served(d, request, window, clipboard, acquired, {utf8_atom: text}, targets_atom,
                  timestamp_atom)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: repeated_copy.py GAP_MS TEXT [TEXT ...]\n")
        return 2
    gap = float(sys.argv[1]) / 1000.0
    texts = [t.encode("utf-8") for t in sys.argv[2:]]
    d = display.Display()
    clipboard = d.intern_atom("CLIPBOARD")
    atoms = (d.intern_atom("TARGETS"), d.intern_atom("TIMESTAMP"), d.intern_atom("UTF8_STRING"))
    stamp = d.intern_atom("QM_REPEATED_COPY_TIME")
    window = d.screen().root.create_window(
        0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)

    deadline = time.monotonic() + GUARD_SECONDS
    step = 0
    acquired = 0
    next_set = time.monotonic()
    while True:
        now = time.monotonic()
        if step < len(texts) and now >= next_set:
            held = (acquired, texts[step - 1] if step else b"")
            acquired = server_time(
                d, window, stamp,
                lambda e: answer(d, e, window, clipboard, held[0], held[1], atoms))
            window.set_selection_owner(clipboard, acquired)
            d.flush()
            step += 1
            next_set = now + gap
            sys.stdout.write("set %d\n" % step)
            if step == len(texts):
                sys.stdout.write("done\n")
            sys.stdout.flush()
            continue
        if d.pending_events() == 0:
            wake = deadline if step == len(texts) else min(deadline, next_set)
            left = wake - time.monotonic()
            if time.monotonic() >= deadline:
                return 0
            readable, _, _ = select.select([d.fileno()], [], [], max(0.0, left))
            if not readable:
                continue
        e = d.next_event()
        if e.type == X.SelectionClear:
            if e.window.id == window.id and e.atom == clipboard:
                return 0
        elif e.type == X.SelectionRequest:
            answer(d, e, window, clipboard, acquired, texts[step - 1], atoms)


if __name__ == "__main__":
    sys.exit(main())
