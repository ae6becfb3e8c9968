#!/usr/bin/python3
"""Plays a desktop's settings manager: owns _XSETTINGS_S0 and publishes integer settings.

Usage: settings_manager.py NAME=VALUE...   (e.g. Xft/DPI=147456, the DPI in 1024ths; a value
that is no integer is published as a string, e.g. Net/ThemeName=Adwaita-dark)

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
    """The XSETTINGS property bytes (least significant byte first) of (name, value) pairs, each
    value an integer or a string."""
    out = struct.pack("<B3xII", 0, 1, len(pairs))
    for name, value in pairs:
        encoded = name.encode("ascii")
        kind = 1 if isinstance(value, str) else 0
        out += struct.pack("<BxH", kind, len(encoded)) + encoded + b"\0" * (-len(encoded) % 4)
        if kind == 1:
            text = value.encode("utf-8")
            out += struct.pack("<II", 0, len(text)) + text + b"\0" * (-len(text) % 4)
        else:
            out += struct.pack("<Ii", 0, value)
    return out


def setting_value(text):
    """An integer when the text is one, else the text."""
    try:
        return int(text)
    except ValueError:
        return text


def main():
    pairs = []
    for argument in sys.argv[1:]:
        name, value = argument.split("=", 1)
        pairs.append((name, setting_value(value)))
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
