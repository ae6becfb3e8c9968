#!/usr/bin/env python3
"""The super menu of a live process, timed from outside (started by bench/super_menu_bench.sh on
a private Xvfb with openbox): the super-menu hotkey (Super+grave, through XTEST) to the overlay's
first frame and to its first frame with the root column, cold (the first press of a process, which makes the window) and with the window made
before (a later press, after Escape closed the menu). The overlay window is the one whose title
names the super menu; the X Damage extension reports its frames, each with its arrival time.

Needs python3-xlib (Debian's interpreter). Shares the X and process helpers of
history_window_bench.py.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_window_bench as hw  # noqa: E402

TITLES = ("Super menu", "超级菜单")


class MenuScreen(hw.Screen):
    """The overlay window's maps and frames (the title is set with its first frame, so a window
    without a title yet is taken once it has one)."""

    def _is_history_window(self, window):
        try:
            name = window.get_full_property(self.events.get_atom("_NET_WM_NAME"), 0)
            text = name.value.decode("utf-8", "replace") if name else ""
            if not text:
                text = window.get_wm_name() or ""
        except Exception:
            return False
        return any(title in text for title in TITLES)


def press_and_time(screen, keys, maps_before, timeout_s=5):
    """The press to the overlay mapped, to its first frame and to its first frame that shows
    the settled menu (the root column drawn: 97% of the settled picture's pixels), in ms; None
    when no map came."""
    pressed = time.perf_counter()
    screen.press(keys)
    if not screen.wait(lambda: len(screen.maps) > maps_before, timeout_s):
        return None
    map_at = screen.maps[maps_before]
    like, first, _ = hw.first_frame_like_final(screen, pressed, 0.3)
    def since(at):
        return 1000 * (at - pressed) if at is not None else None
    return since(map_at), since(first), since(like)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--processes", type=int, default=5)
    parser.add_argument("--presses", type=int, default=10)
    args = parser.parse_args()
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    hotkey = ["Super_L", "grave"]
    cold_map, cold_frame, cold_content, warm_map, warm_frame, warm_content = [], [], [], [], [], []
    failures = 0
    for attempt in range(args.processes):
        screen = MenuScreen()
        screen.pointer_away()
        home = hw.new_home(args.work, f"menu-{attempt}")
        program = hw.Program(args, home, ["--background"])
        if not program.wait_listening():
            print("super menu: the program did not start", file=sys.stderr)
            print(open(program.log_path).read()[-3000:], file=sys.stderr)
            return 1
        time.sleep(1.0)
        for press in range(args.presses + 1):
            timed = press_and_time(screen, hotkey, len(screen.maps))
            if timed is None:
                failures += 1
                break
            mapped, framed, content = timed
            (cold_map if press == 0 else warm_map).append(mapped)
            if framed is not None:
                (cold_frame if press == 0 else warm_frame).append(framed)
            if content is not None:
                (cold_content if press == 0 else warm_content).append(content)
            time.sleep(0.3)
            unmaps = len(screen.unmaps)
            screen.press(["Escape"])
            if not screen.wait(lambda: len(screen.unmaps) > unmaps, 5):
                print("super menu: Escape did not close the overlay", file=sys.stderr)
                failures += 1
                break
            time.sleep(0.3)
        program.stop()
    print("super-menu hotkey (Super+grave through XTEST) to the overlay")
    print(hw.row("cold: to the window mapped", cold_map))
    print(hw.row("cold: to its first frame", cold_frame))
    print(hw.row("cold: to the frame with the root column", cold_content))
    print(hw.row("made before: to the window mapped", warm_map))
    print(hw.row("made before: to its first frame", warm_frame))
    print(hw.row("made before: to the frame with the root column", warm_content))
    if failures:
        print(f"  {failures} presses showed no overlay or were not closed by Escape")
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
