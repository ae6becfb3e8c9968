#!/usr/bin/env bash
# A flood of the loopback API: many HTTP/2 clients, each with many concurrent streams of
# clip.items.search, for a fixed time. Reports the process's resident memory at rest, at its
# peak and after the flood (once the blocking pool's idle threads have ended), the replies by
# status, and how a fresh client's host.ping fares during the flood (its status and time).
# Needs h2load (apt-get install nghttp2-client). The open-file limit must allow the clients.
#   bench/http_flood.sh [clients] [streams] [seconds] [binary]
# e.g. bench/http_flood.sh 2000 100 20 build/quillmarsh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
clients="${1:-2000}"
streams="${2:-100}"
seconds="${3:-20}"
binary="${4:-$build/quillmarsh}"
history_clips="${QM_FLOOD_HISTORY:-10000}"
command -v h2load >/dev/null || { echo "h2load is not installed (apt-get install nghttp2-client)" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

data="$root/.tmp/http-flood-$$"
# Below the range the system hands out for outgoing connections (32768 and up), which a flood
# of its own fills with sockets that linger.
port="$(( 20000 + RANDOM % 10000 ))"
"$build/bench/qm_make_bench_history" "$data" "$history_clips" >/dev/null
STOWLARK_TEST_ROOT="$root/.tmp" "$binary" --headless --data-root "$data" --api-port "$port" 2>"$data.log" &
pid=$!
trap 'kill -0 "$pid" 2>/dev/null || { echo "the program ended:" >&2; tail -n 5 "$data.log" >&2; }; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$data" "$data.log" "$data.body"' EXIT

url="http://127.0.0.1:$port/api/rpc"
for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/api/health" && break
    sleep 0.1
done
rss_mb() { awk -v field="$1:" '$1 == field { printf "%.0f", $2 / 1024 }' "/proc/$pid/status"; }
threads() { awk '$1 == "Threads:" { print $2 }' "/proc/$pid/status"; }
# A fresh connection each time: status, seconds until the reply, and the envelope's code.
ping() {
    curl -s -o "$data.ping" -w '%{http_code} %{time_total}s' --max-time 120 -X POST \
        --data-binary '{"id":"p","method":"host.ping"}' "$url" || true
    printf ' %s\n' "$(grep -o '"ok":[a-z]*\|"code":"[A-Z_]*"' "$data.ping" 2>/dev/null | tr '\n' ' ')"
}

session="$(curl -s -X POST --data-binary '{"id":"s","method":"clip.webSession.create"}' "$url" |
    sed -E 's/.*"sessionId":"([0-9a-f]+)".*/\1/')"
search="{\"id\":\"f\",\"method\":\"clip.items.search\",\"params\":{\"webSessionId\":\"$session\",\"query\":\"report\",\"take\":50}}"
# The searches load the history's in-memory copies on first use: load them before measuring.
curl -s -X POST --data-binary "$search" "$url" | grep -q '"ok":true' || { echo "search failed" >&2; exit 1; }
echo "history: $history_clips clips; flood: $clients clients x $streams streams, ${seconds}s"
echo "at rest: RSS $(rss_mb VmRSS) MB, $(threads) threads; ping $(ping)"

printf '%s' "$search" >"$data.body"
# Bounded: a client whose connections the server closed may wait for replies that never come.
timeout "$(( seconds + 30 ))" h2load -c "$clients" -m "$streams" -t 4 -D "$seconds" -d "$data.body" \
    -H 'Content-Type: application/json' "$url" >"$data.h2load" 2>&1 &
flood=$!
# Pings from fresh clients while the flood runs.
sleep $(( seconds / 4 + 1 ))
for i in 1 2 3; do
    echo "during the flood: ping $i $(ping); RSS $(rss_mb VmRSS) MB, $(threads) threads"
    sleep 1
done
wait "$flood" || true
grep -E '^(requests|status codes|finished in)' "$data.h2load" || tail -n 5 "$data.h2load"
echo "peak RSS $(rss_mb VmHWM) MB; just after: RSS $(rss_mb VmRSS) MB, $(threads) threads"
# The blocking pool's idle threads end after 10 s idle; memory a flood held is handed back
# after 10 s to 20 s without refusals.
sleep 25
echo "25 s after: RSS $(rss_mb VmRSS) MB, $(threads) threads; ping $(ping)"
rm -f "$data.h2load" "$data.ping"
