#!/usr/bin/python3
"""A desktop panel for the live tests: a dock window along the bottom (or the top) of the screen
that reserves its height (_NET_WM_STRUT_PARTIAL), so the window manager's work area
(_NET_WORKAREA) is smaller than the screen, as on a desktop with a taskbar or a top panel. Prints
"ready" once mapped and stays until killed.

    strut_panel.py HEIGHT [bottom|top]
"""
import sys

from Xlib import X, Xatom, display


def main():
    height = int(sys.argv[1])
    at_top = len(sys.argv) > 2 and sys.argv[2] == "top"
    d = display.Display()
    screen = d.screen()
    width = screen.width_in_pixels
    top = 0 if at_top else screen.height_in_pixels - height
    panel = screen.root.create_window(0, top, width, height, 0, screen.root_depth,
                                      X.InputOutput, X.CopyFromParent,
                                      background_pixel=screen.black_pixel)
    panel.change_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                          [d.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
    # left, right, top, bottom, then the start and end of each side's span
    if at_top:
        partial = [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0]
    else:
        partial = [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1]
    panel.change_property(d.intern_atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32, partial)
    panel.change_property(d.intern_atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, partial[:4])
    panel.set_wm_name("qm-strut-panel")
    panel.map()
    d.sync()
    print("ready", flush=True)
    while True:
        d.next_event()


if __name__ == "__main__":
    main()
