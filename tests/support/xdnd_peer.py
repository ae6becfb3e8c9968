#!/usr/bin/python3
"""Another program's side of a drag and drop with the X desktop (XDND through GTK 3), for the
desktop tests.

    xdnd_peer.py source --offer MIME=FILE [--offer MIME=FILE ...] [--title T] [--at X,Y]
                 [--size W,H] [--action copy|move]
        A window whose whole client area is a drag source offering each MIME type with the
        bytes of its file. The test presses the left button in it and moves the pointer onto
        the window that takes the drop. Lines on stdout: "mapped XID X Y W H" once the window is
        mapped (root coordinates of its client area), "begin" when a drag starts, "sent MIME"
        for each type a target asked for, "status ACTION" when the target's answer changes
        (copy, move, link or none), "finished accepted" or "finished refused" for what the
        target's XdndFinished said of a drop it was given, "end" when the drag is over ("failed
        REASON" first when it was refused or cancelled).

    xdnd_peer.py target --out FILE [--title T] [--at X,Y] [--size W,H] [--want MIME ...]
                 [--refuse]
        A window that takes every drop (with --refuse: that refuses every one, answering each
        position that it takes nothing): on the drop it asks for every type the source offers
        (or only those of --want, in that order), writes what it received to FILE as JSON
        {"offered": [...], "action": "copy"|"move"|..., "data": {MIME: {"text": ...} or
        {"base64": ...}}}, finishes the drop and prints "dropped". A second drop rewrites FILE.
        "mapped XID X Y W H" as above; "enter" and "leave" as drags cross the window, and
        "motion" for every position the source sends.

Everything the peer prints is flushed at once, so a test can wait for each line.
"""

import argparse
import base64
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401  (GdkX11 gives get_xid)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def pair(text, what):
    try:
        a, b = text.split(",", 1)
        return int(a), int(b)
    except ValueError:
        raise SystemExit("xdnd_peer: %s must be A,B, not %r" % (what, text))


def make_window(title, at, size):
    window = Gtk.Window(title=title)
    window.set_default_size(*size)
    window.move(*at)
    window.connect("destroy", Gtk.main_quit)
    area = Gtk.EventBox()
    label = Gtk.Label(label=title)
    area.add(label)
    window.add(area)

    def on_map(widget, _event):
        # The client area's place on the screen once the window manager placed the frame.
        def report():
            gdk_window = area.get_window()
            if gdk_window is None:
                return True
            _, x, y = gdk_window.get_origin()
            alloc = area.get_allocation()
            say("mapped %d %d %d %d %d" % (window.get_window().get_xid(), x, y, alloc.width,
                                           alloc.height))
            return False

        GLib.timeout_add(50, report)
        return False

    window.connect("map-event", on_map)
    return window, area


def run_source(args):
    offers = []
    for spec in args.offer:
        mime, sep, path = spec.partition("=")
        if not sep or not mime:
            raise SystemExit("xdnd_peer: --offer takes MIME=FILE, not %r" % spec)
        with open(path, "rb") as f:
            offers.append((mime, f.read()))
    if not offers:
        raise SystemExit("xdnd_peer: a source offers at least one type")
    window, area = make_window(args.title, pair(args.at, "--at"), pair(args.size, "--size"))
    targets = [Gtk.TargetEntry.new(mime, 0, i) for i, (mime, _) in enumerate(offers)]
    action = Gdk.DragAction.MOVE if args.action == "move" else Gdk.DragAction.COPY
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, action)

    def on_get(_widget, _context, selection, info, _time):
        mime, data = offers[info]
        selection.set(selection.get_target(), 8, data)
        say("sent " + mime)

    def on_failed(_widget, _context, result):
        say("failed " + result.value_nick)
        return False

    def on_begin(_widget, context):
        say("begin")

        # The target's answers: "status ACTION" each time the action it accepts changes
        # ("status none" when it refuses), so a test releases only once the drop is taken.
        def on_action(ctx, action):
            names = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move",
                     Gdk.DragAction.LINK: "link"}
            say("status " + names.get(action, "none" if not int(action) else str(int(action))))

        context.connect("action-changed", on_action)

    area.connect("drag-begin", on_begin)
    area.connect("drag-data-get", on_get)
    area.connect("drag-failed", on_failed)
    def on_end(_widget, context):
        # GTK tells a drop the target finished apart from one it refused only through the
        # context (a drag that failed before any drop says "failed" first).
        say("finished " + ("accepted" if Gdk.drag_drop_succeeded(context) else "refused"))
        say("end")

    area.connect("drag-end", on_end)
    window.show_all()
    Gtk.main()


def run_target(args):
    window, area = make_window(args.title, pair(args.at, "--at"), pair(args.size, "--size"))
    # No default behaviour: the peer answers the motions and asks for the data itself.
    area.drag_dest_set(0, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)
    state = {"pending": [], "received": {}, "offered": [], "context": None, "inside": False}

    def on_motion(_widget, context, _x, _y, time):
        if not state["inside"]:
            state["inside"] = True
            say("enter")
        # One line per position the source sent: a source sends the next position only once
        # it has the answer to the last, so a second "motion" says the source knows the drop
        # is taken here.
        say("motion")
        if args.refuse:
            Gdk.drag_status(context, 0, time)
            return True
        suggested = context.get_suggested_action()
        Gdk.drag_status(context, suggested or Gdk.DragAction.COPY, time)
        return True

    def on_leave(_widget, _context, _time):
        if state["inside"]:
            state["inside"] = False
            say("leave")

    def ask_next(time):
        context = state["context"]
        if not state["pending"]:
            selected = context.get_selected_action()
            names = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move",
                     Gdk.DragAction.LINK: "link"}
            result = {"offered": state["offered"],
                      "action": names.get(selected, str(int(selected))),
                      "data": state["received"]}
            tmp = args.out + ".part"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(result, f, ensure_ascii=False)
            os.replace(tmp, args.out)
            Gtk.drag_finish(context, True, False, time)
            state["context"] = None
            say("dropped")
            return
        mime = state["pending"].pop(0)
        area.drag_get_data(context, Gdk.Atom.intern(mime, False), time)

    def on_drop(_widget, context, _x, _y, time):
        state["inside"] = False
        offered = [t.name() for t in context.list_targets()]
        wanted = [m for m in args.want if m in offered] if args.want else offered
        state.update(pending=list(wanted), received={}, offered=offered, context=context)
        ask_next(time)
        return True

    def on_received(_widget, context, _x, _y, selection, _info, time):
        if state["context"] is not context:
            return
        mime = selection.get_target().name()
        data = selection.get_data() or b""
        try:
            entry = {"text": data.decode("utf-8")}
        except UnicodeDecodeError:
            entry = {"base64": base64.b64encode(data).decode("ascii")}
        state["received"][mime] = entry
        ask_next(time)

    area.connect("drag-motion", on_motion)
    area.connect("drag-leave", on_leave)
    area.connect("drag-drop", on_drop)
    area.connect("drag-data-received", on_received)
    window.show_all()
    Gtk.main()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="role", required=True)
    source = sub.add_parser("source")
    source.add_argument("--offer", action="append", default=[])
    source.add_argument("--action", choices=["copy", "move"], default="copy")
    target = sub.add_parser("target")
    target.add_argument("--out", required=True)
    target.add_argument("--want", action="append", default=[])
    target.add_argument("--refuse", action="store_true")
    for p in (source, target):
        p.add_argument("--title", default="qm-xdnd-peer")
        p.add_argument("--at", default="40,40")
        p.add_argument("--size", default="240,160")
    args = parser.parse_args()
    if args.role == "source":
        run_source(args)
    else:
        run_target(args)


if __name__ == "__main__":
    main()
