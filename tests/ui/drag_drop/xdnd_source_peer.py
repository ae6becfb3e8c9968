#!/usr/bin/python3
"""Another program's side of a drag onto a window of the tests (XDND through GTK 3).

    xdnd_source_peer.py --offer MIME=FILE [--offer MIME=FILE ...] [--at X,Y] [--size W,H]

A window whose whole client area is a drag source offering each MIME type with the bytes of its
file (copy and move allowed). The test presses the left button in it and moves the pointer onto
the window that takes the drop. Lines on stdout, flushed at once: "mapped X Y W H" once the
window is mapped (root coordinates of its client area), "begin" when the drag starts, "sent MIME"
for each type the target asked for, "status ACTION" when the target's answer changes (copy,
move, link or none), "failed REASON" when the drag was refused or cancelled, "end" when it is
over.
"""

import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def pair(text):
    a, b = text.split(",", 1)
    return int(a), int(b)


def action_name(action):
    if action & Gdk.DragAction.COPY:
        return "copy"
    if action & Gdk.DragAction.MOVE:
        return "move"
    if action & Gdk.DragAction.LINK:
        return "link"
    return "none"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--offer", action="append", default=[])
    parser.add_argument("--at", default="400,60")
    parser.add_argument("--size", default="200,160")
    args = parser.parse_args()

    offers = []
    for offer in args.offer:
        mime, path = offer.split("=", 1)
        with open(path, "rb") as f:
            offers.append((mime, f.read()))

    window = Gtk.Window(title="xdnd source peer")
    window.set_default_size(*pair(args.size))
    window.move(*pair(args.at))
    window.connect("destroy", Gtk.main_quit)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag from here"))
    window.add(area)

    targets = [Gtk.TargetEntry.new(mime, 0, index) for index, (mime, _) in enumerate(offers)]
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets,
                         Gdk.DragAction.COPY | Gdk.DragAction.MOVE)

    def on_begin(_widget, context):
        say("begin")
        context.connect("action-changed", lambda _c, action: say("status " + action_name(action)))

    def on_data_get(_widget, _context, selection, info, _time):
        mime, data = offers[info]
        selection.set(selection.get_target(), 8, data)
        say("sent " + mime)

    def on_failed(_widget, _context, result):
        say("failed " + result.value_nick)
        return True

    area.connect("drag-begin", on_begin)
    area.connect("drag-data-get", on_data_get)
    area.connect("drag-failed", on_failed)
    area.connect("drag-end", lambda _w, _c: say("end"))

    def on_map(_widget, _event):
        def report():
            gdk_window = area.get_window()
            if gdk_window is None:
                return True
            _, x, y = gdk_window.get_origin()
            alloc = area.get_allocation()
            say("mapped %d %d %d %d" % (x, y, alloc.width, alloc.height))
            return False

        GLib.timeout_add(50, report)
        return False

    window.connect("map-event", on_map)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
