#!/usr/bin/python3
"""Owns CLIPBOARD with several targets at once, as a browser or a password manager does.

Usage: multi_target_copy.py [--answer-when-replaced TARGET] TARGET FILE [TARGET FILE ...]

Each target is served with the bytes of its file, as 8-bit data typed as the target itself.
TARGETS and TIMESTAMP are answered too; any other target is refused. Prints "ready" once it
owns the selection, then "sent TARGET" or "refused TARGET" after each answer, and exits when
another client takes the selection over, or after a guard so that a forgotten owner never
outlives its test run.
With --answer-when-replaced, the requests for that target are answered only once another client
took the selection over, as the answer of an owner that was asked while it held the selection
and is still on its way when the next copy is made; "asked TARGET" is printed as each comes.
Contents must fit into one request: there are no INCR transfers.
"""

import select
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

GUARD_SECONDS = 60.0


def fail(message):
    sys.stderr.write("multi_target_copy: %s\n" % message)
    sys.exit(2)


def read_options(args):
    """The target whose answers wait for the next owner (None for none), and the rest."""
    if args[:1] == ["--answer-when-replaced"]:
        if len(args) < 2:
            fail("--answer-when-replaced needs a TARGET")
        return args[1], args[2:]
    return None, args


def read_offers(args):
    if not args or len(args) % 2 != 0:
        fail("expected pairs of TARGET FILE")
    offers = []
    for i in range(0, len(args), 2):
        with open(args[i + 1], "rb") as f:
            offers.append((args[i], f.read()))
    return offers


def server_time(d, window):
    """A timestamp of the server, from a PropertyNotify of our own window (ICCCM forbids
    CurrentTime for ownership)."""
    stamp = d.intern_atom("QM_MULTI_TARGET_COPY_TIME")
    window.change_property(stamp, Xatom.STRING, 8, b"")
    d.flush()
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify and e.window.id == window.id and e.atom == stamp:
            return e.time


def main():
    held_target, args = read_options(sys.argv[1:])
    offers = read_offers(args)
    d = display.Display()
    # Room for the request header of ChangeProperty (24 bytes) within the server's maximum.
    max_bytes = d.display.info.max_request_length * 4 - 24
    for target, data in offers:
        if len(data) > max_bytes:
            fail("%s holds %d bytes, more than one request carries" % (target, len(data)))

    clipboard = d.intern_atom("CLIPBOARD")
    targets_atom = d.intern_atom("TARGETS")
    timestamp_atom = d.intern_atom("TIMESTAMP")
    served = {}
    for target, data in offers:
        atom = d.intern_atom(target)
        if atom in (targets_atom, timestamp_atom):
            fail("%s is answered by the owner itself" % target)
        served[atom] = data

    window = d.screen().root.create_window(
        0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    acquired = server_time(d, window)
    window.set_selection_owner(clipboard, acquired)
    owner = d.get_selection_owner(clipboard)
    if owner == X.NONE or owner.id != window.id:
        fail("could not take CLIPBOARD")
    sys.stdout.write("ready\n")
    sys.stdout.flush()

    held_atom = d.intern_atom(held_target) if held_target else None
    held = []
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
        if e.type == X.SelectionClear:
            if e.window.id == window.id and e.atom == clipboard:
                for request in held:
                    answer(d, request, window, clipboard, acquired, served, targets_atom,
                           timestamp_atom)
                return 0
        elif e.type == X.SelectionRequest:
            if e.target == held_atom:
                held.append(e)
                sys.stdout.write("asked %s\n" % held_target)
                sys.stdout.flush()
            else:
                answer(d, e, window, clipboard, acquired, served, targets_atom, timestamp_atom)


def answer(d, request, window, clipboard, acquired, served, targets_atom, timestamp_atom):
    # Obsolete clients name no property: the target is the property then.
    prop = request.property if request.property != X.NONE else request.target
    # A request older than our ownership (its time, unless CurrentTime) is not ours to answer.
    too_old = request.time != X.CurrentTime and request.time < acquired
    refused = too_old or request.owner.id != window.id or request.selection != clipboard
    requestor = request.requestor
    if not refused:
        if request.target == targets_atom:
            atoms = [targets_atom, timestamp_atom] + list(served.keys())
            requestor.change_property(prop, Xatom.ATOM, 32, atoms)
        elif request.target == timestamp_atom:
            requestor.change_property(prop, Xatom.INTEGER, 32, [acquired])
        elif request.target in served:
            requestor.change_property(prop, request.target, 8, served[request.target])
        else:
            refused = True
    notify = event.SelectionNotify(
        time=request.time,
        requestor=requestor,
        selection=request.selection,
        target=request.target,
        property=X.NONE if refused else prop)
    requestor.send_event(notify, event_mask=0)
    d.flush()
    # Tells a test which conversions another client has asked for, and when.
    sys.stdout.write("%s %s\n" % ("refused" if refused else "sent", d.get_atom_name(request.target)))
    sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
