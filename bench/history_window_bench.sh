#!/usr/bin/env bash
# The history window of a live process, timed from outside on a private Xvfb with openbox: cold
# start on a 100,000-clip history (exec to the window mapped, to its first frame and to its
# first frame with rows) with the resident memory with the window open, the hotkey on a running
# process (to the window mapped and to its next frame), and a copy made while the window is open
# (its clipChanged on /api/events to the window's next frame). p50/p90 over the repeats; the X
# server's Damage events are the frames (bench/history_window_bench.py does the measuring).
#
#   bench/history_window_bench.sh [--starts N] [--shows N] [--copies N] [--clips N]
#                                 [--new-folder] [--cores LIST]
#
#   --starts N   cold starts counted (default 10; one more before them is not counted)
#   --shows N    hotkey presses, each in a process of its own (default 10)
#   --copies N   copies while the window is open (default 20)
#   --clips N    clips in the history (default 100000)
#   --new-folder each cold start on a copy of the history made just before it (a data folder's
#                first start: no index file, no LAN identity), timed also to the first answer
#                of the loopback API
#   --cores LIST pins the program to those cores (taskset -c LIST), as on a two-core machine
#
# Uses build/ (QM_BUILD_DIR picks another build, e.g. build-rel for figures); the history is
# written by build/bench/qm_make_bench_history. Run it on a quiet machine (`uptime`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="$build/quillmarsh"
maker="$build/bench/qm_make_bench_history"
for file in "$binary" "$maker"; do
    [ -x "$file" ] || { echo "$file is missing: build quillmarsh and qm_make_bench_history" >&2; exit 1; }
done
command -v xclip >/dev/null || { echo "xclip is not installed (scripts/setup)" >&2; exit 1; }

if [ -z "${QM_WINDOW_INSIDE_XVFB:-}" ]; then
    QM_WINDOW_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
[ -n "${DISPLAY:-}" ] || { echo "history_window_bench: no DISPLAY" >&2; exit 1; }

clips=100000
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --clips) clips="$2"; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/qm-window-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
data="$scratch/data/StowLark"
"$maker" "$data" "$clips" >/dev/null
# No pinned clips: a copy becomes the first row, where the window shows it.
/usr/bin/python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("update clip_item set is_top = 0"); c.commit()' \
    "$data/userdata.db"
port="$((20000 + RANDOM % 10000))"

# The Debian interpreter: python3-xlib is a Debian package.
/usr/bin/python3 -u "$root/bench/history_window_bench.py" --binary "$binary" --data "$data" \
    --work "$scratch" --port "$port" ${args[@]+"${args[@]}"}
