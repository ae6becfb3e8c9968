#!/usr/bin/env bash
# A paste asked over the loopback API (clip.items.paste) of a live process started as the
# whole-process tests start it (--test-instance on a data root of its own), timed from the
# request to the text in a focused xterm's file: p50 and p99, split at the program's clipboard
# write and the paste chord's first key, so that the paste delay before the chord shows
# (bench/paste_bench.py does the measuring).
#
#   bench/paste_bench.sh [--pastes N] [--text TEXT]
#
#   --pastes N   pastes to time (default 100)
#   --text TEXT  the item pasted (default a short text)
#
# Runs on a private Xvfb with openbox (scripts/with-xvfb), with a home folder of its own; uses
# build/ (QM_BUILD_DIR picks another build). Run it on a quiet machine (`uptime`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="$build/quillmarsh"
[ -x "$binary" ] || { echo "$binary is missing: build first (scripts/build)" >&2; exit 1; }
for cmd in xterm xdotool; do
    command -v "$cmd" >/dev/null || { echo "$cmd is not installed (scripts/setup)" >&2; exit 1; }
done

if [ -z "${QM_PASTE_INSIDE_XVFB:-}" ]; then
    QM_PASTE_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
[ -n "${DISPLAY:-}" ] || { echo "paste_bench: no DISPLAY" >&2; exit 1; }

. "$root/bench/live_process.sh"
make_live_home paste-bench
# A test instance keeps its data root inside the test root.
env HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" STOWLARK_TEST_ROOT="$scratch" \
    "$binary" --test-instance --data-root "$scratch/data" --api-port "$port" >"$log" 2>&1 &
pid=$!
wait_for_live_start

# The Debian interpreter: python3-xlib is a Debian package.
/usr/bin/python3 -u "$root/bench/paste_bench.py" --port "$port" --work "$scratch" "$@"
