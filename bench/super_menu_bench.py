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
import subprocess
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
    """The press to the overlay mapped, to its first frame, to its first frame that shows the
    settled menu (the root column drawn: 97% of the settled picture's pixels) and to its last
    frame before the picture settled (fully drawn: the columns' entry at its end, the icons
    and previews as they stay; no frame follows for 0.3 s), in ms; None when no map came."""
    pressed = time.perf_counter()
    screen.press(keys)
    if not screen.wait(lambda: len(screen.maps) > maps_before, timeout_s):
        return None
    map_at = screen.maps[maps_before]
    like, first, _ = hw.first_frame_like_final(screen, pressed, 0.3)
    frames = screen.frames_after(pressed)
    full = frames[-1] if frames else None
    def since(at):
        return 1000 * (at - pressed) if at is not None else None
    return since(map_at), since(first), since(like), since(full)


def open_xterms(count):
    """`count` xterms, each with its own title, mapped before the program starts: the windows
    the menu lists (and whose pictures the windows hub shows)."""
    terms = []
    for number in range(count):
        terms.append(subprocess.Popen(["xterm", "-title", f"menu-bench-{number}", "-geometry",
                                       f"60x10+{40 + 80 * number}+{60 + 60 * number}"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    give_up = time.time() + 10
    while time.time() < give_up:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^menu-bench-"],
                               capture_output=True, text=True).stdout.split()
        if len(found) >= count:
            break
        time.sleep(0.05)
    return terms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--processes", type=int, default=5)
    parser.add_argument("--presses", type=int, default=10)
    parser.add_argument("--windows", type=int, default=3)
    parser.add_argument("--cpus", default="")
    args = parser.parse_args()
    if args.cpus:
        # The program alone on the given cores, as a user's machine runs it; this script, the X
        # server and the xterms stay where they were started.
        program_binary = args.binary
        args.binary = "/usr/bin/taskset"
        launch = ["-c", args.cpus, program_binary, "--background"]
        print(f"the program pinned to cores {args.cpus}")
    else:
        launch = ["--background"]
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    hotkey = ["Super_L", "grave"]
    cold_map, cold_frame, cold_content, warm_map, warm_frame, warm_content = [], [], [], [], [], []
    cold_full, warm_full, first_map, first_full = [], [], [], []
    failures = 0
    terms = open_xterms(args.windows)
    # The first open: the press as soon as the program listens, before anything had time to be
    # made in the background (a user's first press after the tray icon appears).
    for attempt in range(args.processes):
        screen = MenuScreen()
        screen.pointer_away()
        home = hw.new_home(args.work, f"first-{attempt}")
        program = hw.Program(args, home, launch)
        if not program.wait_listening():
            print("super menu: the program did not start", file=sys.stderr)
            print(open(program.log_path).read()[-3000:], file=sys.stderr)
            return 1
        timed = press_and_time(screen, hotkey, len(screen.maps))
        if timed is None:
            failures += 1
        else:
            first_map.append(timed[0])
            if timed[3] is not None:
                first_full.append(timed[3])
        program.stop()
    for attempt in range(args.processes):
        screen = MenuScreen()
        screen.pointer_away()
        home = hw.new_home(args.work, f"menu-{attempt}")
        program = hw.Program(args, home, launch)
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
            mapped, framed, content, full = timed
            (cold_map if press == 0 else warm_map).append(mapped)
            if full is not None:
                (cold_full if press == 0 else warm_full).append(full)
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
    for term in terms:
        term.terminate()
        term.wait()
    print(f"super-menu hotkey (Super+grave through XTEST) to the overlay, {args.windows} xterms open")
    print(hw.row("first open: to the window mapped", first_map))
    print(hw.row("first open: to the frame fully drawn", first_full))
    print(hw.row("cold: to the window mapped", cold_map))
    print(hw.row("cold: to its first frame", cold_frame))
    print(hw.row("cold: to the frame with the root column", cold_content))
    print(hw.row("cold: to the frame fully drawn", cold_full))
    print(hw.row("made before: to the window mapped", warm_map))
    print(hw.row("made before: to its first frame", warm_frame))
    print(hw.row("made before: to the frame with the root column", warm_content))
    print(hw.row("made before: to the frame fully drawn", warm_full))
    if failures:
        print(f"  {failures} presses showed no overlay or were not closed by Escape")
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
