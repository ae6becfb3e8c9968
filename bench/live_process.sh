# Sourced by the benchmarks that measure a live process (not headless, on an X server) started
# as scripts/run starts it, in a home folder of its own: the data folder, the single-instance
# lock and the autostart entry stay out of the user's.
#
#   make_live_home NAME          sets scratch (the home), port and log
#   start_live_process BINARY [VARIABLE=VALUE...] [-- ARGUMENT...]
#                                starts it there with the variables added (and the arguments
#                                after "--"), sets pid, removes the home at exit, and returns
#                                once the loopback API listens
#   live_cores=LIST              set before the start, pins the process to those cores
#                                (taskset -c LIST)

make_live_home() {
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/qm-$1.XXXXXX")"
    mkdir -m 700 "$scratch/run"
    port="$((20000 + RANDOM % 10000))"
    log="$scratch/quillmarsh.log"
    live_name="$1"
}

start_live_process() {
    local binary="$1"
    shift
    local variables=()
    while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
        variables+=("$1")
        shift
    done
    [ "${1:-}" = -- ] && shift
    local pin=()
    [ -n "${live_cores:-}" ] && pin=(taskset -c "$live_cores")
    env HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data" \
        XDG_CONFIG_HOME="$scratch/config" GALVORINE_STOWLARK_API_PORT="$port" "${variables[@]}" \
        "${pin[@]}" "$binary" "$@" >"$log" 2>&1 &
    pid=$!
    wait_for_live_start
    grep -q 'headless=false' "$log" || { echo "$live_name: not a live process" >&2; exit 1; }
}

# Ends the started process ($pid) with the script, and waits until its loopback API listens
# (the last step of the start).
wait_for_live_start() {
    trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
    for _ in $(seq 300); do
        grep -q 'Loopback API server listening' "$log" && break
        kill -0 "$pid" 2>/dev/null ||
            { echo "$live_name: the program ended:" >&2; cat "$log" >&2; exit 1; }
        sleep 0.1
    done
    grep -q 'Loopback API server listening' "$log" || { echo "$live_name: no start" >&2; exit 1; }
}
