#!/usr/bin/env bash
# The window thumbnails of a live process on a private Xvfb with openbox and 50 xterms, asked
# over the loopback API as a drawing client asks them: the window menu opened
# (POST /api/menu/sessions with action "window"), then the picture of each of the 50 windows in
# turn (GET /api/menu/window-thumbnail), timed from the open to the last picture; the first
# time (nothing kept yet), again right after, and once more after the pictures grew stale
# (bench/window_thumbnails_bench.py measures). Goal: the 50 pictures within 0.5 s.
#
#   bench/window_thumbnails_bench.sh [--windows N] [--rounds N]
#
# Uses build/ (QM_BUILD_DIR picks another build). Run it on a quiet machine (`uptime`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="$build/quillmarsh"
[ -x "$binary" ] || { echo "$binary is missing: build quillmarsh" >&2; exit 1; }
for program in xterm xdotool; do
    command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done

if [ -z "${QM_THUMBNAILS_INSIDE_XVFB:-}" ]; then
    QM_THUMBNAILS_INSIDE_XVFB=1 QM_XVFB_SCREEN=1920x1080 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
[ -n "${DISPLAY:-}" ] || { echo "window_thumbnails_bench: no DISPLAY" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/qm-thumbnails-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
port="$((20000 + RANDOM % 10000))"
python3 -u "$root/bench/window_thumbnails_bench.py" --binary "$binary" \
    --data "$scratch/data/StowLark" --port "$port" "$@"
