#!/usr/bin/python3
"""Plays a desktop's settings manager: owns _XSETTINGS_S0 and publishes integer settings.

Usage: settings_manager.py NAME=VALUE...   (e.g. Xft/DPI=147456, the DPI in 1024ths)

Prints "ready" once it owns the selection with the settings in place; it stays until the test
ends it or a guard runs out, so that a forgotten manager never outlives its test run.
"""

import select
import struct
import sys
import time

from Xlib import X, display

# A server timestamp for the ownership (this script's folder is on the path).
from multi_target_copy import server_time

GUARD_SECONDS = 120.0


def settings_bytes(pairs):
    """The XSETTINGS property bytes (least significant byte first) of (name, integer) pairs."""
    out = struct.pack("<B3xII", 0, 1, len(pairs))
    for name, value in pairs:
        encoded = name.encode("ascii")
        out += struct.pack("<BxH", 0, len(encoded)) + encoded + b"\0" * (-len(encoded) % 4)
        out += struct.pack("<Ii", 0, value)
    return out


def main():
    pairs = []
    for argument in sys.argv[1:]:
        name, value = argument.split("=", 1)
        pairs.append((name, int(value)))
    d = display.Display()
    window = d.screen().root.create_window(
        0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    prop = d.intern_atom("_XSETTINGS_SETTINGS")
    window.change_property(prop, prop, 8, settings_bytes(pairs))
    window.set_selection_owner(d.intern_atom("_XSETTINGS_S0"), server_time(d, window))
    d.sync()
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    deadline = time.monotonic() + GUARD_SECONDS
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return 0
        select.select([d.fileno()], [], [], left)
        while d.pending_events():
            d.next_event()


if __name__ == "__main__":
    sys.exit(main())
