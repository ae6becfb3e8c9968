#!/usr/bin/env bash
# Idle CPU of a live process: starts build/quillmarsh as scripts/run does (not headless, on an X
# server, so the X11 desktop backend is in use) with a fresh data folder, lets it settle, then
# counts the CPU time (utime + stime of /proc/<pid>/stat) and the wake-ups (context switches) of
# every thread over a window with no activity. A backend that polls shows up as ticks or as a
# steady stream of wake-ups on its thread.
#   bench/idle_cpu.sh [--shown | --on-row] [seconds] [binary]
# The history window stays hidden (the process starts with --background, as at sign-in);
# --shown starts it as a user does, with the window shown, and measures it standing still, the
# pointer wherever the X server has it (not over the window); --on-row starts it hidden, adds one
# clip, shows the window with its hotkey and rests the pointer on that clip's row for the whole
# window (the hover preview shows, and the hover's leave check runs). For --on-row a first start
# with --report finds where the row lies in the window (the report is written on a timer, so the
# measured start runs without it); the measured start then finds the window on the X server and
# moves the pointer there. Beside the CPU ticks each thread's run time from schedstat is printed.
# The last lines are one table: CPU % of one core, run time and wake-ups per second.
# Runs on a private Xvfb with openbox (scripts/with-xvfb); QM_IDLE_DISPLAY=current uses the
# session's DISPLAY instead. QM_IDLE_CPUS=A,B pins the measured process, every thread of it, to
# those cores (taskset -a -p right after its start; the threads it starts later inherit them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
window=hidden
case "${1:-}" in
--shown)
    window=shown
    shift
    ;;
--on-row)
    window=on-row
    shift
    ;;
esac
seconds="${1:-30}"
binary="${2:-$build/quillmarsh}"
settle_seconds="${QM_IDLE_SETTLE:-3}"

if [ "${QM_IDLE_DISPLAY:-}" != current ] && [ -z "${QM_IDLE_INSIDE_XVFB:-}" ]; then
    flag=()
    [ "$window" != hidden ] && flag=("--$window")
    QM_IDLE_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "${flag[@]}" "$seconds" "$binary"
fi
[ -n "${DISPLAY:-}" ] || { echo "idle_cpu: no DISPLAY" >&2; exit 1; }

. "$root/bench/live_process.sh"
make_live_home idle-cpu

# The visible top-level window of the process (the history window): id x y width height.
# Pins the started process ($pid) to QM_IDLE_CPUS, when given.
pin_live_process() {
    [ -n "${QM_IDLE_CPUS:-}" ] || return 0
    taskset -a -p -c "$QM_IDLE_CPUS" "$pid" >/dev/null
}

history_window() {
    local id
    for id in $(xdotool search --pid "$pid" --onlyvisible 2>/dev/null); do
        xdotool getwindowgeometry --shell "$id" | awk -F= -v id="$id" '
            { v[$1] = $2 }
            END { if (v["WIDTH"] > 100) print id, v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
    done | head -1
}

# Shows the history window as a user does, with its hotkey (Ctrl+`), once the hotkey is
# registered (the loopback API listens after it).
show_by_hotkey() {
    sleep 0.5
    xdotool key ctrl+grave
}

if [ "$window" = on-row ]; then
    # The probe: one clip, the window shown, the row's middle (120 px in) from the report.
    start_live_process "$binary" -- --background --report "$scratch/report.json"
    text='the clip under the pointer, with a link https://example.com/rest'
    curl -sf -X POST "http://127.0.0.1:$port/api/rpc" -H 'Content-Type: application/json' \
        -d '{"id":"1","method":"clip.items.addText","params":{"text":"'"$text"'"}}' >/dev/null
    show_by_hotkey
    row=""
    for _ in $(seq 100); do
        row="$(/usr/bin/python3 - "$scratch/report.json" <<'PY' 2>/dev/null || true
import json, sys
r = json.load(open(sys.argv[1]))
b = r["rowBounds"][0]
s = r.get("scaleFactor", 1.0)
print(round((b["x"] + 120) * s), round((b["y"] + b["height"] / 2) * s))
PY
)"
        [ -n "$row" ] && break
        sleep 0.1
    done
    [ -n "$row" ] || { echo "idle_cpu: the probe's report lists no row" >&2; exit 1; }
    read -r probe_id probe_x probe_y probe_w probe_h <<<"$(history_window)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    start_live_process "$binary" -- --background
    pin_live_process
    show_by_hotkey
    placed=""
    for _ in $(seq 100); do
        placed="$(history_window)"
        [ -n "$placed" ] && break
        sleep 0.1
    done
    [ -n "$placed" ] || { echo "idle_cpu: the history window is not shown" >&2; exit 1; }
    read -r _ win_x win_y win_w win_h <<<"$placed"
    [ "$win_w" = "$probe_w" ] && [ "$win_h" = "$probe_h" ] ||
        echo "idle_cpu: the window is ${win_w}x${win_h}, the probe's was ${probe_w}x${probe_h}" >&2
    read -r row_dx row_dy <<<"$row"
    xdotool mousemove "$((win_x + row_dx))" "$((win_y + row_dy))"
    echo "pointer resting on the first row at $((win_x + row_dx)),$((win_y + row_dy))"
elif [ "$window" = shown ]; then
    start_live_process "$binary"
    pin_live_process
else
    start_live_process "$binary" -- --background
    pin_live_process
fi
sleep "$settle_seconds"

# One line per thread: tid name ticks context-switches run-time (ns on a CPU, from schedstat:
# the ticks are 10 ms steps, too coarse for a thread that runs a few microseconds a second).
sample() {
    local task
    for task in /proc/"$pid"/task/*; do
        local tid="${task##*/}"
        local stat name ticks switches
        stat="$(cat "$task/stat" 2>/dev/null)" || continue
        name="${stat#*(}"
        name="${name%)*}"
        # After the name comes field 3 (the state); utime and stime are fields 14 and 15.
        ticks="$(cut -d' ' -f12,13 <<<"${stat##*) }" | awk '{ print $1 + $2 }')"
        switches="$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' \
            "$task/status" 2>/dev/null)"
        local run_ns
        run_ns="$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" || run_ns=0
        printf '%s %s %s %s %s\n' "$tid" "${name// /_}" "$ticks" "$switches" "${run_ns:-0}"
    done
}

before="$(sample)"
sleep "$seconds"
after="$(sample)"
hz="$(getconf CLK_TCK)"

echo "quillmarsh idle for ${seconds} s, window $window (pid $pid, live on $DISPLAY, after ${settle_seconds} s to settle, cores ${QM_IDLE_CPUS:-any})"
printf '%-8s %-16s %8s %10s %8s\n' tid thread cpu_ms wake-ups run_ms
join <(sort <<<"$before") <(sort <<<"$after") | awk -v hz="$hz" '
    {
        # Joined: tid, then name, ticks, switches and run time before, then the same after.
        ms = ($7 - $3) * 1000 / hz
        wakes = $8 - $4
        run = ($9 - $5) / 1e6
        total_ms += ms
        total_wakes += wakes
        total_run += run
        printf "%-8s %-16s %8.0f %10d %8.2f\n", $1, $2, ms, wakes, run
    }
    END {
        printf "%-25s %8.0f %10d %8.2f\n", "total", total_ms, total_wakes, total_run
    }'
total_ticks="$(join <(sort <<<"$before") <(sort <<<"$after") | awk '{ n += $7 - $3 } END { print n }')"
total_wakes="$(join <(sort <<<"$before") <(sort <<<"$after") |
    awk '{ n += $8 - $4 } END { print n }')"
awk -v ticks="$total_ticks" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle CPU: %.2f %% of one core (%d ticks of 1/%d s in %d s)\n", ticks * 100 / (hz * s), ticks, hz, s }'
total_run_ns="$(join <(sort <<<"$before") <(sort <<<"$after") | awk '{ n += $9 - $5 } END { printf "%.0f", n }')"
awk -v ns="$total_run_ns" -v s="$seconds" \
    'BEGIN { printf "run time: %.3f %% of one core (%.2f ms in %d s, from schedstat)\n", ns / (s * 1e7), ns / 1e6, s }'
echo
echo "| window | seconds | CPU % of one core | run time % (schedstat) | wake-ups/s |"
echo "|---|---|---|---|---|"
awk -v ticks="$total_ticks" -v hz="$hz" -v s="$seconds" -v w="$window" -v wakes="$total_wakes" \
    -v ns="$total_run_ns" \
    'BEGIN { printf "| %s | %d | %.2f | %.3f | %.1f |\n", w, s, ticks * 100 / (hz * s), ns / (s * 1e7), wakes / s }'
