#!/usr/bin/env bash
# The super menu of a live process, timed from outside on a private Xvfb with openbox: the
# super-menu hotkey to the overlay's first frame, cold (the first press of a process) and with
# the window made before (later presses, each after Escape closed the menu), and the first open
# (a press as soon as the process listens), each to the frame mapped, the root column drawn and
# the menu fully drawn. p50/p90 over the presses; the X server's Damage events are the frames
# (bench/super_menu_bench.py measures).
#
#   bench/super_menu_bench.sh [--processes N] [--presses N] [--clips N] [--windows N]
#
#   --processes N  processes started with --background, one cold press each (default 5)
#   --presses N    presses after the cold one in each process (default 10)
#   --clips N      clips in the history (default 1000)
#   --windows N    xterms open on the desktop, which the menu lists (default 3)
#   --cpus LIST    the program pinned to these cores with taskset (default QM_BENCH_CPUS, else
#                  unpinned), e.g. 8,9
#
# Uses build/ (QM_BUILD_DIR picks another build); the history is written by
# build/bench/qm_make_bench_history. Run it on a quiet machine (`uptime`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="$build/quillmarsh"
maker="$build/bench/qm_make_bench_history"
for file in "$binary" "$maker"; do
    [ -x "$file" ] || { echo "$file is missing: build quillmarsh and qm_make_bench_history" >&2; exit 1; }
done

if [ -z "${QM_MENU_INSIDE_XVFB:-}" ]; then
    QM_MENU_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
[ -n "${DISPLAY:-}" ] || { echo "super_menu_bench: no DISPLAY" >&2; exit 1; }

clips=1000
args=()
[ -n "${QM_BENCH_CPUS:-}" ] && args+=(--cpus "$QM_BENCH_CPUS")
while [ $# -gt 0 ]; do
    case "$1" in
        --clips) clips="$2"; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/qm-menu-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
data="$scratch/data/StowLark"
"$maker" "$data" "$clips" >/dev/null
port="$((20000 + RANDOM % 10000))"

# The Debian interpreter: python3-xlib is a Debian package.
/usr/bin/python3 -u "$root/bench/super_menu_bench.py" --binary "$binary" --data "$data" \
    --work "$scratch" --port "$port" ${args[@]+"${args[@]}"}
