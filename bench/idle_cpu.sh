#!/usr/bin/env bash
# Idle CPU of a live process: starts build/quillmarsh as scripts/run does (not headless, on an X
# server, so the X11 desktop backend is in use) with a fresh data folder, lets it settle, then
# counts the CPU time (utime + stime of /proc/<pid>/stat) and the wake-ups (context switches) of
# every thread over a window with no activity. A backend that polls shows up as ticks or as a
# steady stream of wake-ups on its thread.
#   bench/idle_cpu.sh [--shown] [seconds] [binary]
# The history window stays hidden (the process starts with --background, as at sign-in);
# --shown starts it as a user does, with the window shown, adds three texts through the loopback
# API and rests the pointer on the newest row (xdotool), then measures it standing still, the
# row's preview shown.
# Runs on a private Xvfb with openbox (scripts/with-xvfb); QM_IDLE_DISPLAY=current uses the
# session's DISPLAY instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
window=hidden
if [ "${1:-}" = --shown ]; then
    window=shown
    shift
fi
seconds="${1:-30}"
binary="${2:-$build/quillmarsh}"
settle_seconds="${QM_IDLE_SETTLE:-3}"

if [ "${QM_IDLE_DISPLAY:-}" != current ] && [ -z "${QM_IDLE_INSIDE_XVFB:-}" ]; then
    flag=()
    [ "$window" = shown ] && flag=(--shown)
    QM_IDLE_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "${flag[@]}" "$seconds" "$binary"
fi
[ -n "${DISPLAY:-}" ] || { echo "idle_cpu: no DISPLAY" >&2; exit 1; }

. "$root/bench/live_process.sh"
make_live_home idle-cpu
if [ "$window" = shown ]; then
    start_live_process "$binary"
    for text in "an idle row" "another idle row" "the row under the pointer"; do
        curl -s -o /dev/null -X POST "http://127.0.0.1:$port/api/rpc" --data-binary \
            "{\"id\":\"a\",\"method\":\"clip.items.addText\",\"params\":{\"text\":\"$text\"}}"
    done
    sleep 1
    # The newest row is the list's first: 120 pixels in, 110 down from the window's top.
    read -r wx wy < <(for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xdotool getwindowgeometry --shell "$id" |
            awk -F= '{ v[$1] = $2 } END { if (v["WIDTH"] > 200) print v["X"], v["Y"] }'
    done | head -n 1)
    [ -n "${wx:-}" ] || { echo "idle_cpu: no shown window" >&2; exit 1; }
    xdotool mousemove "$((wx + 120))" "$((wy + 110))"
else
    start_live_process "$binary" -- --background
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

echo "quillmarsh idle for ${seconds} s, window $window (pid $pid, live on $DISPLAY, after ${settle_seconds} s to settle)"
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
awk -v ticks="$total_ticks" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle CPU: %.2f %% of one core (%d ticks of 1/%d s in %d s)\n", ticks * 100 / (hz * s), ticks, hz, s }'
total_run_ns="$(join <(sort <<<"$before") <(sort <<<"$after") | awk '{ n += $9 - $5 } END { printf "%.0f", n }')"
awk -v ns="$total_run_ns" -v s="$seconds" \
    'BEGIN { printf "run time: %.3f %% of one core (%.2f ms in %d s, from schedstat)\n", ns / (s * 1e7), ns / 1e6, s }'
