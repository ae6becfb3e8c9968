#!/usr/bin/env bash
# What menu sessions that nobody closes cost: a headless process, then sessions opened through
# POST /api/menu/sessions (each one's root browsed once) and never closed, in rounds. Reports the
# process's resident memory at rest, after every round and its growth over all of them; the
# registry keeps a bounded number of sessions, so the growth should level off after the first
# round instead of rising with every one.
#   bench/menu_sessions_bench.sh [sessions] [parallel] [action] [binary]
# e.g. bench/menu_sessions_bench.sh 10000 8 super build/quillmarsh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
sessions="${1:-10000}"
parallel="${2:-8}"
action="${3:-super}"
binary="${4:-$build/quillmarsh}"
rounds=10

data="$root/.tmp/menu-sessions-$$"
mkdir -p "$data"
port="$(( 20000 + RANDOM % 10000 ))"
STOWLARK_TEST_ROOT="$root/.tmp" "$binary" --headless --data-root "$data/root" --api-port "$port" \
    2>"$data/log" &
pid=$!
trap 'kill -0 "$pid" 2>/dev/null || { echo "the program ended:" >&2; tail -n 5 "$data/log" >&2; }; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$data"' EXIT

base="http://127.0.0.1:$port"
for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 5 "$base/api/health" && break
    sleep 0.1
done
rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status"; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

# One session: opened, its first root node's children asked for, left open.
cat >"$data/open" <<EOF
#!/usr/bin/env bash
reply="\$(curl -s --max-time 30 -X POST -H 'Content-Type: application/json' \
    --data-binary '{"action":"$action"}' "$base/api/menu/sessions")"
session="\$(printf '%s' "\$reply" | sed -nE 's/^\\{"sessionId":"([0-9a-f]+)".*/\\1/p')"
node="\$(printf '%s' "\$reply" | sed -nE 's/.*"root":\\{"items":\\[\\{"id":"([0-9a-f]+)".*/\\1/p')"
[ -n "\$session" ] || { echo "no session: \$reply" >&2; exit 1; }
if [ -n "\$node" ]; then
    curl -s -o /dev/null --max-time 30 -X POST -H 'Content-Type: application/json' --data-binary '{}' \
        "$base/api/menu/sessions/\$session/nodes/\$node/children"
fi
EOF
chmod +x "$data/open"

"$data/open"  # the first session loads what every later one shares
start="$(rss_kb)"
echo "sessions: $sessions ($action, $parallel at a time), never closed"
echo "at rest: RSS $(mb "$start") MB"
per_round=$(( (sessions + rounds - 1) / rounds ))
done_count=0
for round in $(seq "$rounds"); do
    count=$(( sessions - done_count < per_round ? sessions - done_count : per_round ))
    [ "$count" -gt 0 ] || break
    seq "$count" | xargs -P "$parallel" -I{} "$data/open"
    done_count=$(( done_count + count ))
    echo "after $done_count: RSS $(mb "$(rss_kb)") MB"
done
echo "growth over $done_count sessions: $(mb $(( $(rss_kb) - start ))) MB"
