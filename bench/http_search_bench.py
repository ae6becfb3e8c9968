#!/usr/bin/env python3
"""clip.items.search over the loopback API of a real process, measured from outside.

Started by bench/http_search_bench.sh, which builds the synthetic history once; this client
copies it for every run, starts `quillmarsh --headless` on the copy (on all cores, or pinned to
two with taskset), talks to it over one keep-alive HTTP/1.1 connection and prints one table:

  cold start      process start to the first reply of the empty query (the first page a
                  history window shows), and the first typed search after it; once on the copy
                  of the history, and once more after the first start wrote its index file
  typing          a new query on every keystroke ("r", "re", "rep", ..., "z", "zh", ...,
                  "中", "中国", "zg"), each query sent once: p50 and p95
  keystrokes      "r", "re", ..., "report" and "z", "zg", "zgr" typed in turn, after a query
                  none of them extends, each keystroke timed: p50 per keystroke over the rounds
  same query      a query asked once, then asked again and again (page 1 of 50): p50
  empty query     page 1 of the history without a query: p50
  after a write   clip.items.addText (not timed), then a new typed query: p50 over the rounds;
                  beside it the same kind of new query without a write before it
  memory          VmRSS of the server after the searches and after three write-then-search
                  rounds, right after them and after a 2 s pause (the program trims the
                  memory of searches once they pause); VmHWM (the peak) at the end, and
                  what it was at the first typed reply of a first start and after its typing;
                  with --sample-rss, the highest VmRSS read every 10 ms, by phase

Only the standard library is used. Replies are checked (ok, and every query finds items) after
the timer has stopped, so the check costs nothing that is measured.
"""

import argparse
import http.client
import json
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unicodedata

# Words of the synthetic history (bench/support/mixed_history.cpp): each is typed one key at a
# time. Latin words, the pinyin of Chinese words, the Chinese words themselves, and initials.
TYPED_LATIN = ["report", "invoice", "schedule", "customer", "database", "password", "quarterly",
               "warehouse", "meeting", "delivery", "signature", "clipboard"]
TYPED_PINYIN = ["zhongguo", "shuju", "beijing", "xiangmu", "gongsi", "jishu"]
TYPED_CHINESE = ["中国", "数据", "北京", "项目", "会议", "技术"]
TYPED_INITIALS = ["zg", "sj", "bj", "xm", "hy", "js"]

# One word typed a key at a time, each keystroke timed on its own (after KEYSTROKE_RESET, which
# none of them extends), over KEYSTROKE_ROUNDS rounds.
KEYSTROKES = ["r", "re", "rep", "repo", "repor", "report", "z", "zg", "zgr"]
KEYSTROKE_RESET = "q"
KEYSTROKE_ROUNDS = 7

# The same query again: a Latin word, initials, full pinyin, Chinese characters.
REPEATED = ["report", "zg", "zhongguo", "数据"]

# New queries for the searches right after a write: none of them is typed before, so the
# answer cannot come from a kept ranking of an earlier identical query.
AFTER_WRITE = ["budg", "cale", "cand", "cont", "dead", "disc", "empl", "expe", "feat", "flig",
               "gard", "holi", "hote", "impo", "inte", "inve", "kitc", "lice", "mana", "mess",
               "mont", "netw", "offi", "paym", "pric", "priv", "prof", "purc", "qual", "refu"]

# New queries of the same kind asked without a write before them: what a new four-letter query
# costs on its own, beside the searches after a write.
WITHOUT_WRITE = ["acco", "anal", "answ", "appr", "chan", "docu", "func", "hist", "mark", "morn",
                 "numb", "pict", "prob", "proj", "rele", "requ", "rese", "serv", "ship", "supp"]

TOTAL_AT_END = re.compile(rb'"total":(\d+)')


def keystrokes(words):
    """Every prefix of every word, in typing order, each query once (a prefix that an earlier
    word already produced is not sent again: it would no longer be a new query)."""
    seen = set()
    queries = []
    for word in words:
        for end in range(1, len(word) + 1):
            query = word[:end]
            if query not in seen:
                seen.add(query)
                queries.append(query)
    return queries


def percentile(values, q):
    """Nearest-rank percentile of `values` (milliseconds)."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, min(len(ordered), math.ceil(q / 100.0 * len(ordered))))
    return ordered[rank - 1]


# The program gives the memory of its searches back once they have paused for a second; a
# reading after this pause is what an idle program holds.
SETTLE_SECONDS = 2.0


def settled_rss(pid):
    """VmRSS of `pid` in MB, right now and after SETTLE_SECONDS of quiet."""
    now = proc_status(pid)[0]
    time.sleep(SETTLE_SECONDS)
    return now, proc_status(pid)[0]


def proc_status(pid):
    """VmRSS and VmHWM of `pid` in MB (from /proc)."""
    values = {}
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0]) / 1024.0
    return values.get("VmRSS", float("nan")), values.get("VmHWM", float("nan"))


class RssSampler:
    """Reads VmRSS (and its anonymous, file and shared memory parts) of a process every 10 ms on a thread of
    its own, so that a peak between two of the table's readings is seen too. `phase` names what
    the client is doing; the highest reading is kept for each phase."""

    PERIOD_S = 0.010

    def __init__(self, pid):
        self.pid = pid
        self.phase = "start"
        # phase -> (VmRSS, RssAnon, RssFile, RssShmem) at that phase's highest VmRSS
        self.peaks = {}
        self.order = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def read(self):
        values = {}
        try:
            with open(f"/proc/{self.pid}/status", encoding="ascii") as status:
                for line in status:
                    name, _, rest = line.partition(":")
                    if name in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
                        values[name] = int(rest.split()[0]) / 1024.0
        except (OSError, ValueError):
            return None
        if "VmRSS" not in values:
            return None
        return (values["VmRSS"], values.get("RssAnon", 0.0), values.get("RssFile", 0.0),
                values.get("RssShmem", 0.0))

    def sample(self):
        while not self.stopping.is_set():
            reading = self.read()
            if reading is not None:
                phase = self.phase
                if phase not in self.peaks:
                    self.order.append(phase)
                if reading[0] > self.peaks.get(phase, (-1.0,))[0]:
                    self.peaks[phase] = reading
            self.stopping.wait(self.PERIOD_S)

    def stop(self):
        self.stopping.set()
        self.thread.join()

    def peak(self):
        """The highest reading of all, with its phase: (phase, (VmRSS, RssAnon, RssFile,
        RssShmem))."""
        if not self.peaks:
            return "-", (float("nan"),) * 4
        phase = max(self.peaks, key=lambda p: self.peaks[p][0])
        return phase, self.peaks[phase]


class Client:
    """One keep-alive connection to /api/rpc."""

    def __init__(self, port, sock):
        self.port = port
        self.connection = http.client.HTTPConnection("127.0.0.1", port)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.connection.sock = sock
        self.headers = {"Content-Type": "application/json", "Connection": "keep-alive"}
        self.session = None
        self.counter = 0

    def call(self, method, params=None):
        """One RPC: (milliseconds, reply bytes). The time covers sending the request and reading
        the whole reply."""
        self.counter += 1
        envelope = {"id": str(self.counter), "method": method}
        if params is not None:
            envelope["params"] = params
        body = json.dumps(envelope, ensure_ascii=False).encode("utf-8")
        start = time.perf_counter()
        self.connection.request("POST", "/api/rpc", body=body, headers=self.headers)
        response = self.connection.getresponse()
        data = response.read()
        elapsed = (time.perf_counter() - start) * 1000.0
        if response.status != 200:
            raise RuntimeError(f"{method}: HTTP {response.status}: {data[:200]!r}")
        return elapsed, data

    def search(self, query, take=50):
        """One page-1 search: (milliseconds, total items found, reply bytes)."""
        elapsed, data = self.call("clip.items.search",
                                  {"query": query, "skip": 0, "take": take,
                                   "webSessionId": self.session})
        if not data.startswith(b'{"id"') or b'"ok":true' not in data[:64]:
            raise RuntimeError(f"search {query!r} failed: {data[:300]!r}")
        found = TOTAL_AT_END.findall(data[-400:])
        total = int(found[-1]) if found else -1
        return elapsed, total, len(data)


def connect_when_listening(port, process, deadline_s=60.0):
    """A socket connected to the port as soon as the server accepts; polls every millisecond."""
    give_up = time.perf_counter() + deadline_s
    while time.perf_counter() < give_up:
        if process.poll() is not None:
            raise RuntimeError(f"the server ended early (exit code {process.returncode})")
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=120)
        except OSError:
            time.sleep(0.001)
    raise RuntimeError("the server did not listen in time")


def stop_process(process):
    """Ends the server with SIGTERM, and with SIGKILL if it is still there 30 s later."""
    process.terminate()
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Run:
    """One server process on a fresh copy of the history, and everything measured on it."""

    def __init__(self, args, label, cpus):
        self.args = args
        self.label = label
        self.cpus = cpus  # None: all cores; else the cores the server is pinned to
        self.rows = {}
        self.misses = []  # queries that found nothing

    def phase(self, name):
        """Names what the client does from now on, for the 10 ms sampler."""
        if getattr(self, "sampler", None) is not None:
            self.sampler.phase = name

    def check(self, query, total):
        if total <= 0:
            self.misses.append(query)

    def execute(self):
        data_root = os.path.join(self.args.work, "run-" + self.label.replace(" ", "-"))
        shutil.rmtree(data_root, ignore_errors=True)
        shutil.copytree(self.args.template, data_root)
        try:
            # The first start finds no index file; it writes one once its first typed search
            # has indexed the rows, and the second start reads it (with the clips the first one
            # stored after it written on top).
            self.start(data_root, self.measure)
            self.start(data_root, self.measure_start_with_index_file)
        finally:
            if not self.args.keep:
                shutil.rmtree(data_root, ignore_errors=True)
                os.remove(data_root + ".log")

    def start(self, data_root, measure):
        """Starts the server on the data root, runs one measuring step on it and stops it."""
        os.sync()  # the copy's (and the last run's) write-back must not run into the start
        port = free_port()
        command = [self.args.program, "--headless", "--data-root", data_root,
                   "--api-port", str(port)]
        client_cpus = os.sched_getaffinity(0)
        if self.cpus is not None:
            command = ["taskset", "-c", self.cpus] + command
            # Keep the client off the server's cores when the machine has others.
            pinned = {int(c) for c in self.cpus.split(",")}
            others = os.sched_getaffinity(0) - pinned
            if others:
                os.sched_setaffinity(0, others)
        log = open(data_root + ".log", "ab")
        started = time.perf_counter()
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        # With taskset the process is taskset until it executes the program: the sampler reads
        # the same pid, which is the program's from then on.
        self.sampler = RssSampler(process.pid) if self.args.sample_rss else None
        try:
            measure(process, port, started, data_root)
        finally:
            if self.sampler is not None:
                self.sampler.stop()
                self.rows.setdefault("sampled", {})[measure.__name__] = (
                    self.sampler.peak(), [(p, self.sampler.peaks[p]) for p in self.sampler.order])
            stop_process(process)
            log.close()
            os.sched_setaffinity(0, client_cpus)

    def cold_start(self, process, port, started):
        """The session a window opens, then its first page and the first typed search."""
        client = Client(port, connect_when_listening(port, process))
        listening = (time.perf_counter() - started) * 1000.0
        _, data = client.call("clip.webSession.create")
        first_rpc = (time.perf_counter() - started) * 1000.0
        client.session = json.loads(data)["result"]["sessionId"]
        _, history_size, _ = client.search("")
        cold_empty = (time.perf_counter() - started) * 1000.0
        self.check("", history_size)
        first_typed, total, _ = client.search("report")
        self.check("report", total)
        return client, history_size, (cold_empty, first_typed, cold_empty + first_typed,
                                      listening, first_rpc)

    def measure_start_with_index_file(self, process, port, started, data_root):
        self.phase("start with the file")
        client, _, cold = self.cold_start(process, port, started)
        self.rows["cold_file"] = cold
        self.phase("pause after the start with the file")
        self.rows["cold_file_memory"] = (settled_rss(process.pid), proc_status(process.pid)[1])
        client.connection.close()

    def measure(self, process, port, started, data_root):
        args = self.args
        self.phase("cold start")
        client, history_size, self.rows["cold"] = self.cold_start(process, port, started)
        self.phase("typing")
        # VmHWM only grows: read at these points it is each phase's peak, up to it.
        self.rows["hwm_reload"] = proc_status(process.pid)[1]

        # What the HTTP layer and this client cost alone.
        pings = [client.call("host.ping")[0] for _ in range(50)]
        self.rows["ping"] = percentile(pings, 50)

        # Typing: a new query each keystroke.
        groups = {"latin": keystrokes(TYPED_LATIN), "pinyin": keystrokes(TYPED_PINYIN),
                  "chinese": keystrokes(TYPED_CHINESE), "initials": keystrokes(TYPED_INITIALS)}
        sent = {"report"}  # already asked at start: not a new query any more
        typed_all = []
        typed_by_group = {}
        for group, queries in groups.items():
            times = []
            for query in queries:
                if query in sent:
                    continue
                sent.add(query)
                elapsed, total, _ = client.search(query)
                self.check(query, total)
                times.append(elapsed)
            typed_by_group[group] = times
            typed_all.extend(times)
        self.rows["typing"] = (percentile(typed_all, 50), percentile(typed_all, 95),
                               len(typed_all))
        self.rows["hwm_typing"] = proc_status(process.pid)[1]
        self.rows["typing_groups"] = {g: (percentile(t, 50), percentile(t, 95), len(t))
                                      for g, t in typed_by_group.items()}

        self.phase("keystrokes")
        # Each keystroke of a word on its own.
        keyed = {query: [] for query in KEYSTROKES}
        for _ in range(KEYSTROKE_ROUNDS):
            client.search(KEYSTROKE_RESET)
            for query in KEYSTROKES:
                elapsed, total, _ = client.search(query)
                self.check(query, total)
                keyed[query].append(elapsed)
        self.rows["keystrokes"] = {q: percentile(t, 50) for q, t in keyed.items()}

        self.phase("same query, empty query")
        # The same query again.
        repeated = {}
        for query in REPEATED:
            _, total, size = client.search(query)
            self.check(query, total)
            times = [client.search(query)[0] for _ in range(args.repeats)]
            repeated[query] = (percentile(times, 50), total, size)
        self.rows["repeated"] = repeated

        # The empty query (browsing): its first call after the typed ones is not timed.
        client.search("")
        times = [client.search("")[0] for _ in range(args.repeats)]
        self.rows["empty"] = percentile(times, 50)
        self.phase("pause after the searches")
        self.rows["rss_searches"] = settled_rss(process.pid)
        self.phase("queries without a write")

        # The same kind of new query without a write, each after the empty query as below.
        fresh = []
        for query in WITHOUT_WRITE:
            elapsed, total, _ = client.search(query)
            self.check(query, total)
            fresh.append(elapsed)
            client.search("")
        self.rows["fresh_query"] = (percentile(fresh, 50), percentile(fresh, 95), len(fresh))

        # The program stores one clip itself, then the next typed search; the window's empty
        # page after it is timed too (an extra line).
        self.phase("write-then-search rounds")
        after_typed = []
        after_empty = []
        for round_number in range(1, args.write_rounds + 1):
            _, data = client.call("clip.items.addText",
                                  {"text": f"bench note {round_number} written {time.time()}"})
            if b'"ok":true' not in data:
                raise RuntimeError(f"clip.items.addText failed: {data[:300]!r}")
            query = AFTER_WRITE[(round_number - 1) % len(AFTER_WRITE)]
            elapsed, total, _ = client.search(query)
            self.check(query, total)
            after_typed.append(elapsed)
            elapsed, total, _ = client.search("")
            after_empty.append(elapsed)
            if total != history_size + round_number:
                raise RuntimeError(f"the history holds {total} items after {round_number} "
                                   f"writes, not {history_size + round_number}: was it trimmed?")
            if round_number == 3:
                self.phase("pause after three rounds")
                self.rows["rss_three_writes"] = settled_rss(process.pid)
                self.phase("write-then-search rounds")
        self.rows["after_write"] = (percentile(after_typed, 50), percentile(after_typed, 95),
                                    len(after_typed))
        self.rows["after_write_empty"] = percentile(after_empty, 50)
        self.phase("pause at the end")
        self.rows["rss_end"] = settled_rss(process.pid)
        self.rows["hwm_end"] = proc_status(process.pid)[1]
        client.connection.close()
        # The index file of the first typed search's rows (written in the background).
        index_file = os.path.join(data_root, "search.index")
        deadline = time.monotonic() + 60
        while not os.path.exists(index_file):
            if time.monotonic() > deadline:
                raise RuntimeError("the server wrote no index file within a minute")
            time.sleep(0.1)


def print_table(runs, clips):
    labels = [run.label for run in runs]
    width = 13
    print()
    print(f"clip.items.search, loopback API, one keep-alive connection, {clips:,} clips")
    header = f"{'case':<48}" + "".join(f"{label:>{width}}" for label in labels)
    print(header)
    print("-" * len(header))

    def row(name, cells):
        # Chinese characters take two columns in a terminal.
        wide = sum(1 for c in name if unicodedata.east_asian_width(c) in ("W", "F"))
        print(f"{name:<{48 - wide}}" + "".join(f"{cell:>{width}}" for cell in cells))

    def ms(value):
        return f"{value:.1f} ms" if value >= 10 else f"{value:.2f} ms"

    def mb(value):
        return f"{value:.0f} MB"

    def mb_pair(values):
        return f"{values[0]:.0f}/{values[1]:.0f} MB"

    typing = [run.rows["typing"] for run in runs]
    row(f"typing, new query each key ({typing[0][2]} queries) p50",
        [ms(t[0]) for t in typing])
    row("  p95", [ms(t[1]) for t in typing])
    for group in runs[0].rows["typing_groups"]:
        stats = [run.rows["typing_groups"][group] for run in runs]
        row(f"  {group} ({stats[0][2]} queries) p50 / p95",
            [f"{s[0]:.0f}/{s[1]:.0f} ms" for s in stats])
    for query in KEYSTROKES:
        row(f"keystroke \"{query}\" ({KEYSTROKE_ROUNDS} rounds) p50",
            [ms(run.rows["keystrokes"][query]) for run in runs])
    for query in REPEATED:
        stats = [run.rows["repeated"][query] for run in runs]
        row(f"same query again \"{query}\" p50", [ms(s[0]) for s in stats])
    row("empty query, page 1 p50", [ms(run.rows["empty"]) for run in runs])
    after = [run.rows["after_write"] for run in runs]
    row(f"first typed search after addText ({after[0][2]} rounds) p50", [ms(a[0]) for a in after])
    row("  p95", [ms(a[1]) for a in after])
    row("  then the empty query, page 1 p50",
        [ms(run.rows["after_write_empty"]) for run in runs])
    fresh = [run.rows["fresh_query"] for run in runs]
    row(f"the same kind of query without a write ({fresh[0][2]}) p50", [ms(f[0]) for f in fresh])
    row("  p95", [ms(f[1]) for f in fresh])
    row("VmRSS after the searches (right after / idle)",
        [mb_pair(run.rows["rss_searches"]) for run in runs])
    row("VmRSS after three write-then-search rounds",
        [mb_pair(run.rows["rss_three_writes"]) for run in runs])
    row(f"VmRSS after {after[0][2]} rounds", [mb_pair(run.rows["rss_end"]) for run in runs])
    row("VmHWM (peak) at the end", [mb(run.rows["hwm_end"]) for run in runs])
    row("  VmHWM at the first typed reply (the reload)",
        [mb(run.rows["hwm_reload"]) for run in runs])
    row("  VmHWM after the typing (beside the index build)",
        [mb(run.rows["hwm_typing"]) for run in runs])
    row("cold start to the first reply (empty query)", [ms(run.rows["cold"][0]) for run in runs])
    row("  then the first typed search", [ms(run.rows["cold"][1]) for run in runs])
    row("  start to that typed reply", [ms(run.rows["cold"][2]) for run in runs])
    row("  start to the port accepting", [ms(run.rows["cold"][3]) for run in runs])
    row("  start to the first reply (webSession.create)",
        [ms(run.rows["cold"][4]) for run in runs])
    row("start with the index file, to the first reply", [ms(run.rows["cold_file"][0]) for run in runs])
    row("  then the first typed search", [ms(run.rows["cold_file"][1]) for run in runs])
    row("  start to that typed reply", [ms(run.rows["cold_file"][2]) for run in runs])
    row("  then VmRSS (right after / idle); VmHWM",
        [f"{mb_pair(run.rows['cold_file_memory'][0])}; {mb(run.rows['cold_file_memory'][1])}"
         for run in runs])
    row("host.ping p50 (HTTP, router and this client)", [ms(run.rows["ping"]) for run in runs])
    if "sampled" in runs[0].rows:
        row("VmRSS sampled every 10 ms, highest of the first start",
            [mb(run.rows["sampled"]["measure"][0][1][0]) for run in runs])
        row("  of the start with the index file",
            [mb(run.rows["sampled"]["measure_start_with_index_file"][0][1][0]) for run in runs])
    print()
    for run in runs:
        for step, (_, phases) in run.rows.get("sampled", {}).items():
            print(f"  {run.label}, {'first start' if step == 'measure' else 'start with the file'}:"
                  " highest VmRSS (anonymous + files + shared memory) by phase")
            for phase, (rss, anon, mapped, shared) in phases:
                print(f"    {phase:<40}{rss:6.0f} MB ({anon:.0f} + {mapped:.0f} + {shared:.0f})")
    for query in REPEATED:
        total = runs[0].rows["repeated"][query][1]
        size = runs[0].rows["repeated"][query][2]
        print(f"  \"{query}\": {total:,} items found, page 1 reply {size / 1024:.0f} kB")
    for run in runs:
        if run.misses:
            print(f"  WARNING ({run.label}): found nothing for {run.misses}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the quillmarsh executable")
    parser.add_argument("--template", required=True, help="a data root holding the history")
    parser.add_argument("--work", required=True, help="folder for the runs' copies")
    parser.add_argument("--clips", type=int, default=100000)
    parser.add_argument("--cores", choices=["all", "two", "both"], default="both")
    parser.add_argument("--two-cores", default="0,1", help="the cores of the pinned run")
    parser.add_argument("--repeats", type=int, default=30,
                        help="timed repeats of the same query and of the empty query")
    parser.add_argument("--write-rounds", type=int, default=20)
    parser.add_argument("--keep", action="store_true", help="keep the copies and logs")
    parser.add_argument("--sample-rss", action="store_true",
                        help="read the server's VmRSS every 10 ms and print the highest reading "
                             "of each phase")
    args = parser.parse_args()
    if args.write_rounds < 3:
        parser.error("--write-rounds must be at least 3")

    runs = []
    if args.cores in ("all", "both"):
        runs.append(Run(args, f"{len(os.sched_getaffinity(0))} cores", None))
    if args.cores in ("two", "both"):
        runs.append(Run(args, "2 cores", args.two_cores))
    for run in runs:
        print(f"running on {run.label}...", file=sys.stderr, flush=True)
        run.execute()
    print_table(runs, args.clips)
    return 1 if any(run.misses for run in runs) else 0


if __name__ == "__main__":
    sys.exit(main())
