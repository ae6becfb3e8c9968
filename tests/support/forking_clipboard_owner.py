#!/usr/bin/python3
"""Takes CLIPBOARD and then forks into the background as xclip does, after starting GAP short
processes, so that the child's pid lies that far past its parent's.

Usage: forking_clipboard_owner.py GAP

The parent prints the child's pid and exits; the child keeps the connection (and so the
selection) until another client takes the selection or a guard runs out, so that a forgotten
owner never outlives its test run.
"""

import os
import signal
import subprocess
import sys

from Xlib import X, display

GUARD_SECONDS = 60


def main():
    gap = int(sys.argv[1])
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    window.set_selection_owner(d.intern_atom("CLIPBOARD"), X.CurrentTime)
    d.sync()
    for _ in range(gap):
        subprocess.run(["/bin/true"], check=True)
    child = os.fork()
    if child:
        print(child, flush=True)
        os._exit(0)
    # The reader of the parent's output waits for every copy of it to close.
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    signal.alarm(GUARD_SECONDS)
    while True:
        if d.next_event().type == X.SelectionClear:
            return


if __name__ == "__main__":
    main()
