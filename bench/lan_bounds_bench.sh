#!/usr/bin/env bash
# Two paired PCs of this program on a LAN of their own, measured from outside (bench/
# lan_bounds_bench.py does the measuring): a 200 MB file's throughput, 1,000 small messages
# delivered, the receiver's resident memory during a 1 GiB upload, and a text delivered while a
# third host holds 2,000 idle TCP connections on the receiver's LAN port.
#
#   bench/lan_bounds_bench.sh [--cases rss,file,messages,idle,flood,send3g] [--file-rounds N] [--patience S]
#                             [--work-root DIR] [--keep]
#
#   --cases        the cases to run, in this order (default the first four; flood and send3g
#                  are asked for by name; see the .py for each)
#   --file-rounds  200 MB files sent one after another (default 3)
#   --patience     seconds a case waits for its deliveries (default 120)
#   --work-root    where the data roots and the files sent go (default the test root, .tmp);
#                  /dev/shm keeps the disk's flushes, which every stored message waits for, out
#                  of the figures on a machine whose disk is busy
#   --keep         keeps the data roots and the instances' logs
#
# Each device is a live `quillmarsh` (real LAN listener, outbox and HTTPS client) in a network
# namespace of its own, with one end of a veth pair whose other end is on a bridge in a further
# namespace: the sender at 10.77.0.1, the receiver at 10.77.0.2 and the idle-connection host at
# 10.77.0.3, so every byte crosses veth links and none leaves this machine. The sender finds the
# receiver through discovery and pairs with it through `lan.peer.pair` with the receiver's
# current code. Runs on a private Xvfb with openbox (scripts/with-xvfb), each instance with a home
# and runtime folder of its own; needs root (network namespaces). Uses build/ (QM_BUILD_DIR picks
# another build: a RelWithDebInfo or Release one). The files sent and received (about 4 GB with
# the default cases) are removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
binary="$build/quillmarsh"
[ -x "$binary" ] || { echo "$binary is missing: build first (scripts/build)" >&2; exit 1; }
for cmd in unshare nsenter ip python3; do
    command -v "$cmd" >/dev/null || { echo "$cmd is not installed (scripts/setup)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "lan_bounds_bench: network namespaces need root" >&2; exit 1; }

given=("$@")
driver_args=()
keep=0
work_root="$root/.tmp"
while [ $# -gt 0 ]; do
    case "$1" in
        --cases | --file-rounds | --patience) driver_args+=("$1" "$2"); shift ;;
        --work-root) work_root="$2"; shift ;;
        --keep) keep=1 ;;
        -h | --help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

if [ -z "${QM_LAN_BOUNDS_INSIDE_XVFB:-}" ]; then
    QM_LAN_BOUNDS_INSIDE_XVFB=1 exec "$root/scripts/with-xvfb" "$0" "${given[@]}"
fi
# The bridge's namespace: the script's own from here on.
if [ -z "${QM_LAN_BOUNDS_INSIDE_BRIDGE:-}" ]; then
    QM_LAN_BOUNDS_INSIDE_BRIDGE=1 exec unshare -n -- "$0" "${given[@]}"
fi
[ -n "${DISPLAY:-}" ] || { echo "lan_bounds_bench: no DISPLAY" >&2; exit 1; }

work="$work_root/lan-bounds-bench-$$"
mkdir -p "$work"
holders=()
programs=()
run_folders=()
cleanup() {
    for pid in "${programs[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${programs[@]}"; do wait "$pid" 2>/dev/null || true; done
    for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
    for folder in "${run_folders[@]}"; do rm -rf "$folder"; done
    [ "$keep" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
ip link add qmbr type bridge
ip link set qmbr up

# A network namespace held open by a sleeping process, wired to the bridge with 10.77.0.N.
# Sets holder to the sleeping process.
wire_host() {
    local index="$1"
    unshare -n -- sleep infinity &
    holder=$!
    holders+=("$holder")
    while [ "$(readlink "/proc/$holder/ns/net")" = "$(readlink /proc/self/ns/net)" ]; do
        sleep 0.01
    done
    ip link add "qmlan$index" type veth peer name lan0 netns "$holder"
    ip link set "qmlan$index" master qmbr
    ip link set "qmlan$index" up
    nsenter -t "$holder" -n ip link set lo up
    nsenter -t "$holder" -n ip addr add "10.77.0.$index/24" dev lan0
    nsenter -t "$holder" -n ip link set lan0 up
    # Discovery's broadcasts and multicasts leave by the default route.
    nsenter -t "$holder" -n ip route add default dev lan0
}

# Starts a live instance named NAME in the namespace of HOLDER; sets program to its process.
start_instance() {
    local name="$1" in_holder="$2"
    local home="$work/$name/home"
    mkdir -p "$home" "$work/$name/data"
    # The runtime folder holds sockets, whose paths must stay short.
    local run
    run="$(mktemp -d /tmp/qmlb-XXXXXX)"
    chmod 700 "$run"
    run_folders+=("$run")
    nsenter -t "$in_holder" -n -- env COMPUTERNAME="$name" HOME="$home" XDG_RUNTIME_DIR="$run" \
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-bus" \
        SPDLOG_LEVEL=info NO_COLOR=1 \
        "$binary" --data-root "$work/$name/data" --api-port 28965 >"$work/$name.log" 2>&1 &
    program=$!
    programs+=("$program")
}

wait_for_start() {
    local name="$1" pid="$2"
    for _ in $(seq 600); do
        grep -q 'Loopback API server listening on 127.0.0.1:28965' "$work/$name.log" && return
        kill -0 "$pid" 2>/dev/null || { echo "$name ended:" >&2; cat "$work/$name.log" >&2; exit 1; }
        sleep 0.1
    done
    echo "$name did not start:" >&2
    cat "$work/$name.log" >&2
    exit 1
}

wire_host 1
sender_holder=$holder
wire_host 2
receiver_holder=$holder
wire_host 3
idle_holder=$holder

start_instance Sender "$sender_holder"
sender_pid=$program
start_instance Receiver "$receiver_holder"
receiver_pid=$program
wait_for_start Sender "$sender_pid"
wait_for_start Receiver "$receiver_pid"
# nsenter and env hand over to the program itself, so the pid is the receiver's own process.
[ "$(cat "/proc/$receiver_pid/comm")" = quillmarsh ] && [ "$(cat "/proc/$sender_pid/comm")" = quillmarsh ] ||
    { echo "lan_bounds_bench: $receiver_pid is not the receiver" >&2; exit 1; }

echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg), open files per process $(ulimit -n)"
echo "build: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null)"

python3 -u "$root/bench/lan_bounds_bench.py" \
    --sender-netns "/proc/$sender_holder/ns/net" \
    --receiver-netns "/proc/$receiver_holder/ns/net" \
    --idle-netns "/proc/$idle_holder/ns/net" \
    --receiver-pid "$receiver_pid" --receiver-address 10.77.0.2 \
    --sender-pid "$sender_pid" --sender-data "$work/Sender/data" \
    --rogue "$root/tests/e2e/lan_rogue.py" \
    --work "$work" "${driver_args[@]}"
