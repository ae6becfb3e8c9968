#!/usr/bin/python3
"""Takes CLIPBOARD and never answers a request, as a hung program that still owns the clipboard.

Usage: silent_owner.py

Prints "ready" once it owns the selection and "asked TARGET" for each request it leaves
unanswered. Like a stopped program it stays connected when another client takes the selection
over; it exits after a guard so that a forgotten owner never outlives its test run.
"""

import select
import sys
import time

from Xlib import X, display

# A server timestamp for the ownership (this script's folder is on the path).
from multi_target_copy import server_time

GUARD_SECONDS = 60.0


def main():
    d = display.Display()
    clipboard = d.intern_atom("CLIPBOARD")
    window = d.screen().root.create_window(
        0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    window.set_selection_owner(clipboard, server_time(d, window))
    d.flush()
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    deadline = time.monotonic() + GUARD_SECONDS
    while True:
        if d.pending_events() == 0:
            left = deadline - time.monotonic()
            if left <= 0:
                return 0
            readable, _, _ = select.select([d.fileno()], [], [], left)
            if not readable:
                return 0
        e = d.next_event()
        if e.type == X.SelectionRequest:
            sys.stdout.write("asked %s\n" % d.get_atom_name(e.target))
            sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
