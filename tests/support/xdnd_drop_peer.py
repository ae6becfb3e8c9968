#!/usr/bin/python3
"""An X11 drop target of the tests' own (XDND version 5), standing in for a file manager or an
editor that takes drags from other programs.

  xdnd_drop_peer.py --title T --geometry X,Y,W,H --out FILE [--want MIME ...]

Maps a window that announces XdndAware 5 and answers every XdndPosition with an XdndStatus
that accepts the copy action. On XdndDrop it converts the XdndSelection to each offered MIME
type it wants (every offered one without --want), writes FILE as JSON:
  {"types": [offered types], "data": {type: base64 bytes}, "action": action atom name}
sends XdndFinished and goes on. One line on standard output for each step, with the time of
CLOCK_MONOTONIC in nanoseconds, so that a caller can wait for it and time it:
  ready WINDOW | source NS | enter NS TYPES... | position NS | leave NS | drop NS | done NS
("source": a program took the XdndSelection, which a drag source does when its drag starts.)
It runs until it is ended (SIGTERM). Needs python3-xlib (Debian's interpreter).
"""

import argparse
import base64
import json
import os
import select
import sys
import time

from Xlib import X, display, Xatom
from Xlib.ext import xfixes
from Xlib.protocol import event

XDND_VERSION = 5


def say(*parts):
    sys.stdout.write(" ".join(str(p) for p in parts) + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self, args):
        self.d = display.Display()
        self.screen = self.d.screen()
        x, y, w, h = (int(v) for v in args.geometry.split(","))
        self.window = self.screen.root.create_window(
            x, y, w, h, 0, self.screen.root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=self.screen.white_pixel,
            event_mask=X.StructureNotifyMask | X.ExposureMask | X.PropertyChangeMask)
        self.window.set_wm_name(args.title)
        self.window.set_wm_class("xdnd-drop-peer", "XdndDropPeer")
        self.atom = self.d.intern_atom
        self.window.change_property(self.atom("XdndAware"), Xatom.ATOM, 32, [XDND_VERSION])
        # A fixed place: ask the window manager to keep the given position.
        self.window.set_wm_normal_hints(flags=1 | 4, x=x, y=y, width=w, height=h)
        self.d.xfixes_query_version()
        self.d.xfixes_select_selection_input(self.screen.root, self.atom("XdndSelection"),
                                             xfixes.XFixesSetSelectionOwnerNotifyMask)
        self.window.map()
        self.d.flush()
        self.out = args.out
        self.want = args.want
        self.source = 0
        self.types = []
        self.positions = 0

    def name(self, atom):
        try:
            return self.d.get_atom_name(atom)
        except Exception:
            return str(atom)

    def send(self, target, message, data):
        ev = event.ClientMessage(window=target, client_type=self.atom(message),
                                 data=(32, data))
        self.d.send_event(target, ev, event_mask=0, propagate=False)
        self.d.flush()

    def read_types(self, source, first):
        if first[1] & 1:
            prop = self.d.create_resource_object("window", source).get_full_property(
                self.atom("XdndTypeList"), Xatom.ATOM)
            atoms = list(prop.value) if prop else []
        else:
            atoms = [a for a in first[2:5] if a]
        return [self.name(a) for a in atoms]

    def convert(self, target, timestamp):
        prop = self.atom("XDND_PEER_DATA")
        self.window.convert_selection(self.atom("XdndSelection"), self.atom(target), prop,
                                      timestamp)
        self.d.flush()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            while self.d.pending_events():
                ev = self.d.next_event()
                if ev.type == X.SelectionNotify:
                    if ev.property == X.NONE:
                        return None
                    got = self.window.get_full_property(prop, X.AnyPropertyType, sizehint=1 << 24)
                    self.window.delete_property(prop)
                    if got is None:
                        return b""
                    value = got.value
                    if isinstance(value, str):
                        value = value.encode("latin-1")
                    elif not isinstance(value, (bytes, bytearray)):
                        value = bytes(value)
                    return bytes(value)
            select.select([self.d.fileno()], [], [], 0.05)
        return None

    def drop(self, data):
        source, timestamp = data[0], data[2]
        say("drop", time.monotonic_ns())
        wanted = self.want or self.types
        result = {"types": self.types, "data": {}}
        for target in wanted:
            if target not in self.types:
                continue
            value = self.convert(target, timestamp)
            if value is not None:
                result["data"][target] = base64.b64encode(value).decode("ascii")
        tmp = self.out + ".tmp"
        with open(tmp, "w") as f:
            json.dump(result, f)
        os.replace(tmp, self.out)
        self.send(source, "XdndFinished", [self.window.id, 1, self.atom("XdndActionCopy"), 0, 0])
        say("done", time.monotonic_ns())

    def handle(self, ev):
        if ev.type == X.MapNotify and ev.window.id == self.window.id:
            say("ready", self.window.id)
            return
        if type(ev).__name__ == "SetSelectionOwnerNotify":
            if ev.owner != X.NONE:
                say("source", time.monotonic_ns())
            return
        if ev.type != X.ClientMessage:
            return
        kind = self.name(ev.client_type)
        data = ev.data[1]
        if kind == "XdndEnter":
            self.source = data[0]
            self.types = self.read_types(data[0], data)
            self.positions = 0
            say("enter", time.monotonic_ns(), *self.types)
        elif kind == "XdndPosition":
            self.send(data[0], "XdndStatus",
                      [self.window.id, 1 | 2, 0, 0, self.atom("XdndActionCopy")])
            if self.positions == 0:
                say("position", time.monotonic_ns())
            self.positions += 1
        elif kind == "XdndLeave":
            say("leave", time.monotonic_ns())
        elif kind == "XdndDrop":
            self.drop(data)

    def run(self):
        fd = self.d.fileno()
        while True:
            while self.d.pending_events():
                self.handle(self.d.next_event())
            select.select([fd], [], [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="xdnd-drop-peer")
    parser.add_argument("--geometry", default="600,100,300,300")
    parser.add_argument("--out", required=True)
    parser.add_argument("--want", nargs="*", default=[])
    Peer(parser.parse_args()).run()


if __name__ == "__main__":
    main()
