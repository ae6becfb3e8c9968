#!/usr/bin/env bash
# clip.items.search over the loopback API on a 100,000-clip history: requests per second and
# p50/p99 latency with one client and with 16 clients (keep-alive, wrk), for a repeated query
# (the ranked-id slot answers) and for a new query on every request; host.ping shows what the
# HTTP layer and the router cost alone. Needs wrk (apt-get install wrk) and a Release build:
#   QM_BUILD_DIR=build-release bench/http_search_bench.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
seconds="${1:-10}"
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

data="$root/.tmp/http-search-bench-$$"
port="$(( 30000 + RANDOM % 20000 ))"
"$build/bench/qm_make_bench_history" "$data" 100000 >/dev/null
"$build/quillmarsh" --headless --data-root "$data" --api-port "$port" 2>"$data.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$data" "$data.log"' EXIT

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
    cat >"$data.ping.lua" <<'LUA'
wrk.method = "POST"
wrk.body = '{"id":"p","method":"host.ping"}'
done = function(summary, latency)
  io.write(string.format("requests/s %.1f  p50 %.2f ms  p99 %.2f ms\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000))
end
LUA
    wrk -c "$2" -t "$3" -d "${seconds}s" --latency -s "$data.ping.lua" "$url" | tail -n 1
    rm -f "$data.ping.lua"
}

ping_run "host.ping, 1 client" 1 1
ping_run "host.ping, 16 clients" 16 4
run "search repeated, 1 client" 1 1 same
run "search repeated, 16 clients" 16 4 same
run "search typed, 1 client" 1 1 typed
run "search typed, 16 clients" 16 4 typed
