#!/usr/bin/env bash
# Dragging a history item out to another program: from the loopback API's drag route
# (POST /api/clip/ole-drag, the button held down over the history window by XTEST) to the first
# XdndPosition the drop target receives and answers; p50 and p95 over the drags
# (bench/drag_out_bench.py does the measuring, with tests/support/xdnd_drop_peer.py as the
# drop target).
#
#   bench/drag_out_bench.sh [--drags N]
#
#   --drags N   drags to time (default 50; one more before them is not counted)
#
# Runs on a private Xvfb with openbox (scripts/with-xvfb) with a home folder of its own; uses
# build/ (QM_BUILD_DIR picks another build). Run it on a quiet machine (`uptime`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="$build/quillmarsh"
[ -x "$binary" ] || { echo "$binary is missing: build first (scripts/build)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is not installed (scripts/setup)" >&2; exit 1; }

if [ -z "${QM_DRAG_INSIDE_XVFB:-}" ]; then
    QM_DRAG_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
[ -n "${DISPLAY:-}" ] || { echo "drag_out_bench: no DISPLAY" >&2; exit 1; }

. "$root/bench/live_process.sh"
make_live_home drag-out-bench
# A test instance keeps its data root inside the test root.
env HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" STOWLARK_TEST_ROOT="$scratch" \
    "$binary" --test-instance --background --data-root "$scratch/data" --api-port "$port" \
    >"$log" 2>&1 &
pid=$!
wait_for_live_start

# The Debian interpreter: python3-xlib is a Debian package.
/usr/bin/python3 -u "$root/bench/drag_out_bench.py" --port "$port" --work "$scratch" \
    --peer "$root/tests/support/xdnd_drop_peer.py" "$@"
