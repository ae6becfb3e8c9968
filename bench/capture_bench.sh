#!/usr/bin/env bash
# Clipboard capture of a live process, measured from outside: another program (xclip) copies,
# and the time runs until the program announces the stored item ("clipChanged" on
# /api/events). A short text, a 200 KiB HTML document and a 1920x1080 PNG: p50 and p99, and what
# is left above the 180 ms the capture waits for a change to settle. Optionally a long run that
# counts lost copies and follows the resident memory (bench/capture_bench.py does the measuring).
#
#   bench/capture_bench.sh [--copies N] [--long N] [--spacing-ms MS] [--kinds LIST] [--rival]
#
#   --copies N      copies per kind for the latency table (default 100)
#   --long N        then N short-text copies SPACING apart: how many were stored, and VmRSS
#                   every 1,000 captures (default 0: no long run)
#   --spacing-ms    the pause between the copies of the long run (default 250)
#   --kinds LIST    the kinds to copy (default text,html,png; none skips the latency table)
#   --rival         another clipboard reader takes each PNG copy too, holding xclip's INCR
#                   transfer to it open until the program's read begins
#   --owners-gaps LIST  series of --owners-copies N copies (default 200), each by an xclip of
#                   its own, the gaps apart (ms): what was stored, and what twice
#   --kept-series N N series: an owner that ends once its copy is stored (the program then
#                   keeps the clipboard), then --kept-copies N (default 5) copies --kept-gap-ms
#                   apart (default 300): how many of each series were stored
#   --incr N        N big PNGs through xclip's INCR: the time to the stored item and the longest
#                   clipboard read the program logged (held_ms)
#
# The runs of the copy measurements, each printing one table (on two cores: taskset -c 0,1 in
# front):
#   bench/capture_bench.sh --kinds none --owners-gaps 20,100,300
#   bench/capture_bench.sh --kinds none --kept-series 3
#   bench/capture_bench.sh --kinds none --incr 30
#
# Runs on a private Xvfb with openbox (scripts/with-xvfb), with a home folder of its own; uses
# build/ (QM_BUILD_DIR picks another build, QM_BENCH_BINARY another program, e.g. a build of the
# commit before a change); QM_CAPTURE_CPUS=0,1 pins the program to two cores. Run it on a quiet
# machine (`uptime`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="${QM_BENCH_BINARY:-$build/quillmarsh}"
[ -x "$binary" ] || { echo "$binary is missing: build first (scripts/build)" >&2; exit 1; }
command -v xclip >/dev/null || { echo "xclip is not installed (scripts/setup)" >&2; exit 1; }

if [ -z "${QM_CAPTURE_INSIDE_XVFB:-}" ]; then
    QM_CAPTURE_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
[ -n "${DISPLAY:-}" ] || { echo "capture_bench: no DISPLAY" >&2; exit 1; }

. "$root/bench/live_process.sh"
make_live_home capture-bench
# Every copy of the run is to be kept: the history limit would otherwise trim it to its newest
# items.
data="$scratch/data/StowLark"
mkdir -p "$data/Configs"
echo '{"maxItemSize": 1000000}' >"$data/Configs/ClipConfig.json"
start_live_process "$binary" STOWLARK_HOST_DATA_ROOT="$data"
# QM_CAPTURE_CPUS pins the program (every thread) to those cores, the copiers and the script
# staying where they run.
if [ -n "${QM_CAPTURE_CPUS:-}" ]; then
    taskset -a -p -c "$QM_CAPTURE_CPUS" "$pid" >/dev/null
fi

# The Debian interpreter: python3-xlib is a Debian package.
/usr/bin/python3 -u "$root/bench/capture_bench.py" --port "$port" --pid "$pid" --work "$scratch" \
    --log "$log" "$@"
