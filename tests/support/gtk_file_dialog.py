#!/usr/bin/python3
"""A GTK 3 file dialog of another program, for the desktop tests of steering one from outside.

    gtk_file_dialog.py --witness FILE --start FOLDER [--save NAME]
        Shows a file chooser dialog ("Open File", or "Save File" with NAME typed as the file
        name) in FOLDER. Each time the dialog's current folder changes, FILE is replaced (written
        beside it and renamed, so a reader never sees half of it) with the folder's path; when
        the dialog is answered, FILE holds "response N" (and when it was accepted, a second line
        with the chosen file's path) and the peer ends. Prints
        "mapped XID" once the dialog's window is mapped, flushed at once.

    gtk_file_dialog.py ... --key-delay MS
        A dialog on a busy machine: every key press waits MS milliseconds in the dialog's event
        loop before the dialog handles it, so the keys sent to it are handled well after they
        came.

    gtk_file_dialog.py --witness FILE --plain
        A dialog titled "Open File" as a file dialog is, without a file chooser in it: a program's
        own dialog whose keys go nowhere a path could be read back from. FILE gets "response N"
        when it is answered.
"""

import argparse
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, Gtk  # noqa: E402,F401  (GdkX11 gives get_xid)


def replace(path, text):
    part = path + ".part"
    with open(part, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(part, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--witness", required=True)
    parser.add_argument("--start")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--save")
    parser.add_argument("--key-delay", type=int, default=0)
    args = parser.parse_args()

    save = args.save is not None
    if args.plain:
        dialog = Gtk.Dialog(title="Open File")
        dialog.add_buttons("_Cancel", Gtk.ResponseType.CANCEL, "_Open", Gtk.ResponseType.ACCEPT)
        dialog.get_content_area().add(Gtk.Label(label="Nothing to choose here."))
        return run(dialog, args.witness, args.key_delay)
    dialog = Gtk.FileChooserDialog(
        title="Save File" if save else "Open File",
        action=Gtk.FileChooserAction.SAVE if save else Gtk.FileChooserAction.OPEN,
    )
    dialog.add_buttons("_Cancel", Gtk.ResponseType.CANCEL,
                       "_Save" if save else "_Open", Gtk.ResponseType.ACCEPT)
    # As applications do: Enter in the dialog's fields means its accept button.
    dialog.set_default_response(Gtk.ResponseType.ACCEPT)
    dialog.set_current_folder(args.start)
    if save:
        dialog.set_current_name(args.save)

    def folder_changed(chooser):
        folder = chooser.get_current_folder()
        if folder:
            replace(args.witness, folder)

    dialog.connect("current-folder-changed", folder_changed)
    return run(dialog, args.witness, args.key_delay)


def run(dialog, witness, key_delay):
    def answered(_dialog, response):
        chosen = ""
        if response == Gtk.ResponseType.ACCEPT and isinstance(dialog, Gtk.FileChooser):
            chosen = "\n" + (dialog.get_filename() or "")
        replace(witness, "response %d%s" % (response, chosen))
        Gtk.main_quit()

    def mapped(widget, _event):
        print("mapped %d" % widget.get_window().get_xid(), flush=True)
        return False

    def busy(_widget, _event):
        time.sleep(key_delay / 1000.0)
        return False

    if key_delay > 0:
        dialog.connect("key-press-event", busy)
    dialog.connect("response", answered)
    dialog.connect("map-event", mapped)
    dialog.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
