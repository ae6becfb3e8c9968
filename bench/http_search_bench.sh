#!/usr/bin/env bash
# clip.items.search over the loopback API of a real process on a 100,000-clip history, measured
# from outside with one keep-alive connection: typing (a new query each keystroke), each
# keystroke of "report" and "zgr" on its own, the same query again, the empty query, the first
# search after the program stored a clip, resident memory, and cold start to the first answer;
# on all cores and with the server pinned to two (taskset -c 0,1, or the two of --two-cores).
# Prints one table (bench/http_search_bench.py does the measuring).
#
#   bench/http_search_bench.sh [--cores all|two|both] [--two-cores LIST] [--clips N] [--keep]
#                              [--sample-rss]
#   bench/http_search_bench.sh --wrk [seconds]   # throughput with wrk, 1 and 16 clients
#
# Uses build/ (QM_BUILD_DIR to choose another build: a RelWithDebInfo or Release one). Run it on
# a quiet machine (check `uptime`); every run copies the history, so runs do not see each
# other's writes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
for program in "$build/quillmarsh" "$build/bench/qm_make_bench_history"; do
    [ -x "$program" ] || { echo "$program is missing: build first (scripts/build)" >&2; exit 1; }
done

clips=100000
mode=table
seconds=10
client_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --wrk) mode=wrk; if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then seconds="$2"; shift; fi ;;
        --clips) clips="$2"; shift ;;
        --cores) client_args+=(--cores "$2"); shift ;;
        --two-cores) client_args+=(--two-cores "$2"); shift ;;
        --sample-rss) client_args+=(--sample-rss) ;;
        --keep) client_args+=(--keep) ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

if [ "$mode" = wrk ] && ! command -v wrk >/dev/null; then
    echo "wrk is not installed (apt-get install wrk)" >&2
    exit 1
fi

work="$root/.tmp/http-search-bench-$$"
# The program keeps a headless data root inside its test root: this checkout's .tmp, whichever
# build runs.
export STOWLARK_TEST_ROOT="$root/.tmp"
keep=0
[[ " ${client_args[*]-} " == *" --keep "* ]] && keep=1
cleanup() { [ "$keep" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT
"$build/bench/qm_make_bench_history" "$work/history" "$clips" >/dev/null
# The history limit (100 items by default) would otherwise trim the history to its newest items
# at the first clip the program stores.
mkdir -p "$work/history/Configs"
echo '{"maxItemSize": 1000000}' >"$work/history/Configs/ClipConfig.json"

if [ "$mode" = table ]; then
    python3 "$root/bench/http_search_bench.py" --program "$build/quillmarsh" \
        --template "$work/history" --work "$work" --clips "$clips" "${client_args[@]}"
    exit
fi

# Throughput: requests per second and p50/p99 latency with one client and with 16 clients
# (wrk), for a repeated query and for a new query on every request; host.ping shows what the
# HTTP layer and the router cost alone.
data="$work/history"
port="$(( 30000 + RANDOM % 20000 ))"
"$build/quillmarsh" --headless --data-root "$data" --api-port "$port" 2>"$work/server.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; cleanup' EXIT

url="http://127.0.0.1:$port/api/rpc"
for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/api/health" && break
    sleep 0.1
done
rpc() { curl -s -X POST --data-binary "$1" "$url"; }
session="$(rpc '{"id":"s","method":"clip.webSession.create"}' | sed -E 's/.*"sessionId":"([0-9a-f]+)".*/\1/')"
export SESSION_ID="$session"
# The first searches after start load the in-memory copies of the history (the light rows for
# the empty query, every record with its search texts for a typed one).
for query in "" "warm"; do
    rpc "{\"id\":\"w\",\"method\":\"clip.items.search\",\"params\":{\"query\":\"$query\",\"webSessionId\":\"$session\"}}" >/dev/null
done
reply_bytes="$(rpc "{\"id\":\"w\",\"method\":\"clip.items.search\",\"params\":{\"query\":\"report\",\"take\":50,\"webSessionId\":\"$session\"}}" | wc -c)"
echo "one page of 50 results: $reply_bytes bytes of JSON"

run() {  # label, clients, threads, mode
    printf '%-34s' "$1"
    QUERY_MODE="$4" wrk -c "$2" -t "$3" -d "${seconds}s" --latency -s "$root/bench/wrk/search.lua" \
        "http://127.0.0.1:$port" | tail -n 1
}
ping_run() {  # label, clients, threads
    printf '%-34s' "$1"
    QUERY_MODE=ping wrk -c "$2" -t "$3" -d "${seconds}s" --latency -s "$root/bench/wrk/search.lua" \
        "http://127.0.0.1:$port" | tail -n 1
}

ping_run "host.ping, 1 client" 1 1
ping_run "host.ping, 16 clients" 16 4
run "search repeated, 1 client" 1 1 same
run "search repeated, 16 clients" 16 4 same
run "search typed, 1 client" 1 1 typed
run "search typed, 16 clients" 16 4 typed
