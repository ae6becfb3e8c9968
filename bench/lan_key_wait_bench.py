#!/usr/bin/env python3
"""Who waits for the LAN identity's key on a first start, measured from outside.

    scripts/with-xvfb python3 bench/lan_key_wait_bench.py --template HISTORY --cores A,B
        [--runs N] [--mode lock|sharing-on] PROGRAM [PROGRAM ...]

HISTORY is a data folder made by `build/bench/qm_make_bench_history HISTORY 10000` (no LanShare,
no settings). Each run starts PROGRAM as a desktop session does (not headless: an RSA 3072 key)
on a fresh copy, the server and this client pinned to the cores given (the client only waits
and sends a few requests); the programs take turns run by run.

  lock        LAN sharing off: the first lan.status.get makes the key; 30 ms after it is sent,
              lan.peers.list (another user of the LAN state lock) is sent on a second connection
              and timed: ms for the status and for the peer list sent during the making
  sharing-on  LAN sharing on in the copy's LanShare/settings.json (no key yet): ms from exec to
              the first loopback API reply, to the first page of the empty query and to
              identity.json on disk (polled every 5 ms)

Prints each run and the medians. Only the standard library is used.
"""

import argparse
import importlib.util
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("http_search_bench",
                                               os.path.join(_here, "http_search_bench.py"))
bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(bench)


def lock_run(port, process, started):
    first = bench.Client(port, bench.connect_when_listening(port, process))
    first.call("clip.webSession.create")
    second = bench.Client(port, bench.connect_when_listening(port, process))
    second.call("lan.peers.list")  # the connection is open before the key is asked for
    status = {}
    asking = threading.Thread(target=lambda: status.setdefault("ms", first.call("lan.status.get")[0]))
    asking.start()
    time.sleep(0.03)
    peers_ms, _ = second.call("lan.peers.list")
    asking.join()
    return (status["ms"], peers_ms)


def sharing_on_run(port, process, started, data_root):
    client = bench.Client(port, bench.connect_when_listening(port, process))
    _, data = client.call("clip.webSession.create")
    first_reply = (time.perf_counter() - started) * 1000.0
    client.session = json.loads(data)["result"]["sessionId"]
    client.search("")
    first_page = (time.perf_counter() - started) * 1000.0
    identity = os.path.join(data_root, "LanShare", "identity.json")
    while not os.path.exists(identity) and time.perf_counter() - started < 30:
        time.sleep(0.005)
    return (first_reply, first_page, (time.perf_counter() - started) * 1000.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--template", required=True)
    parser.add_argument("--cores", required=True)
    parser.add_argument("--runs", type=int, default=6)
    parser.add_argument("--mode", choices=["lock", "sharing-on"], default="lock")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    os.sched_setaffinity(0, {int(c) for c in args.cores.split(",")})
    columns = (["status", "peers during the making"] if args.mode == "lock"
               else ["first reply", "first page", "identity on disk"])
    results = {program: [] for program in args.programs}
    for index in range(args.runs):
        for program in args.programs:
            home = tempfile.mkdtemp(prefix="qm-lan-key-")
            data_root = os.path.join(home, "data-root")
            shutil.copytree(args.template, data_root)
            if args.mode == "sharing-on":
                os.makedirs(os.path.join(data_root, "LanShare"), exist_ok=True)
                with open(os.path.join(data_root, "LanShare", "settings.json"), "w") as out:
                    json.dump({"enabled": True, "port": bench.free_port()}, out)
            os.makedirs(os.path.join(home, "run"), mode=0o700)
            env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"))
            os.sync()
            port = bench.free_port()
            command = ["taskset", "-c", args.cores, program, "--data-root", data_root,
                       "--api-port", str(port)]
            log = open(home + ".log", "ab")
            started = time.perf_counter()
            process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)
            try:
                row = (lock_run(port, process, started) if args.mode == "lock"
                       else sharing_on_run(port, process, started, data_root))
                results[program].append(row)
                print(f"{index + 1:>3}  {program}  " +
                      "  ".join(f"{name} {value:.1f}" for name, value in zip(columns, row)),
                      flush=True)
            finally:
                bench.stop_process(process)
                log.close()
                shutil.rmtree(home, ignore_errors=True)
                os.remove(home + ".log")
    for program, rows in results.items():
        parts = []
        for k, name in enumerate(columns):
            values = sorted(row[k] for row in rows)
            middle = len(values) // 2
            median = values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2
            parts.append(f"{name} {median:.1f} ({values[0]:.1f}-{values[-1]:.1f})")
        print(f"median  {program}  " + "  ".join(parts))


if __name__ == "__main__":
    main()
