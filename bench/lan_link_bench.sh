#!/usr/bin/env bash
# bench/qm_lan_link_bench across a veth link: the listener stays in a private network namespace
# of its own (10.77.1.1) and the client joins a second one (10.77.1.2) joined to it by a veth
# pair, so that every byte crosses the link and none leaves this machine. Needs the rights to
# make network namespaces (root, or `unshare -rn`); any further arguments go to the benchmark.
#
#   bench/lan_link_bench.sh [--benchmark_filter=...]
#
# Uses build/ (QM_BUILD_DIR to choose another build).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
bench="$build/bench/qm_lan_link_bench"
[ -x "$bench" ] || { echo "$bench is missing: build qm_lan_link_bench first" >&2; exit 1; }

if [ "${QM_LAN_BENCH_INSIDE:-}" != 1 ]; then
    exec env QM_LAN_BENCH_INSIDE=1 unshare -n -- "$0" "$@"
fi

# Inside the listener's namespace.
ip link set lo up
unshare -n -- sleep infinity &
client=$!
trap 'kill "$client" 2>/dev/null || true' EXIT
# Wait until the client's namespace exists (the sleep runs in it).
while [ "$(readlink "/proc/$client/ns/net")" = "$(readlink /proc/self/ns/net)" ]; do
    sleep 0.01
done
ip link add qmlan0 type veth peer name qmlan1
ip link set qmlan1 netns "$client"
ip addr add 10.77.1.1/24 dev qmlan0
ip link set qmlan0 up
nsenter -t "$client" -n ip link set lo up
nsenter -t "$client" -n ip addr add 10.77.1.2/24 dev qmlan1
nsenter -t "$client" -n ip link set qmlan1 up

QM_LAN_BENCH_CLIENT_NETNS="/proc/$client/ns/net" QM_LAN_BENCH_SERVER_ADDRESS=10.77.1.1 \
    "$bench" "$@"
