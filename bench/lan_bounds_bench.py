#!/usr/bin/env python3
"""Two paired PCs of this program on a veth LAN, measured from outside.

Started by bench/lan_bounds_bench.sh, which wires the namespaces and starts a live `quillmarsh`
in the sender's and in the receiver's. This client drives both over their loopback APIs (one
keep-alive HTTP/1.1 connection each, opened inside the instance's namespace), switches LAN
sharing on, lets the sender find the receiver through discovery and pairs them through
`lan.peer.pair` with the receiver's current code, then runs the cases in this order:

  rss       one 1 GiB file sent to the receiver: the receiver's VmRSS (its own process, so the
            sender's memory does not count) read every 10 ms from the send until the delivery
            has ended; idle is the median of 1 s of readings just before the send; printed:
            idle, peak and peak above idle, and the process's VmHWM (its peak since start)
  file      one 200 MB file (200,000,000 random bytes) sent, per round: the send call (the copy
            into the outbox and its SHA-256), the delivery (the send's answer until the sender
            records the delivery as delivered: prepare, upload, the receiver's check and commit)
            and the whole; throughput in MB/s (10^6 bytes a second) of the delivery alone and
            of the whole
  messages  1,000 texts of 32 bytes sent one after another to the receiver: from the first send
            until the receiver holds all 1,000 (its unread count for the sender's conversation);
            the time of the 1,000 send calls alone is printed beside it
  flood     a stranger (the idle host, with 32 more addresses, 10.77.0.40 to .71) starts
            pairings it never finishes from every address at once, each address as often as the
            receiver takes them (tests/e2e/lan_rogue.py `starts`: one honours a refusal's
            Retry-After); meanwhile the sender pairs with the receiver's code 10 times (each
            time forgotten on both sides first; told that it tried too often, it tries again
            a moment later, as a user would). Printed: the receiver's CPU seconds per second
            (utime + stime from /proc) over the pairings, over 5 s of the flood alone and over
            3 s before it, the starts answered and
            refused per second, and the pairings that succeeded
  send3g    a 3 GiB sparse file (no disk behind it) sent to the receiver, whose limit (the
            default 2 GiB) it is over, then a 1.5 GiB one with the receiver's limit at 1 GiB,
            then the 3 GiB one with the limit at 4 GiB: the sender's VmRSS read every 10 ms
            from the send until
            the send is refused or its delivery has ended, the sender's VmHWM after it, and
            what the Outbox held at the end (the message is then cancelled)
  idle      one text sent while the port is quiet, then a third host (10.77.0.3) opens 2,000
            TCP connections to the receiver's LAN port and holds them without a byte sent (one
            that the receiver closes is opened again at once) and one more text is sent: each
            from the send call until the receiver holds it (its unread count), within
            --patience seconds, else "not within"; the connections established are counted

Delivered states are polled (every 20 ms for a file, 50 ms for texts), so a time is at most one
poll late. Only the standard library is used.
"""

import argparse
import ctypes
import errno
import http.client
import json
import os
import resource
import select
import socket
import statistics
import subprocess
import sys
import threading
import time

CLONE_NEWNET = 0x40000000
API_PORT = 28965
LAN_PORT = 29766
FILE_BYTES = 200_000_000
UPLOAD_BYTES = 1 << 30
MESSAGES = 1000
IDLE_CONNECTIONS = 2000

_libc = ctypes.CDLL(None, use_errno=True)


def enter_netns(fd):
    """Moves the calling thread into the network namespace open as `fd`."""
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


class InNamespace:
    """Runs a block with the calling thread in another network namespace; sockets made inside
    stay in it afterwards."""

    def __init__(self, path):
        self.target = os.open(path, os.O_RDONLY | os.O_CLOEXEC)

    def __enter__(self):
        self.own = os.open("/proc/thread-self/ns/net", os.O_RDONLY | os.O_CLOEXEC)
        enter_netns(self.target)
        return self

    def __exit__(self, *exc):
        enter_netns(self.own)
        os.close(self.own)
        return False


class Instance:
    """One instance's loopback API, on a keep-alive connection made in its namespace."""

    def __init__(self, name, netns):
        self.name = name
        self.namespace = InNamespace(netns)
        self.connection = None

    def _connect(self):
        with self.namespace:
            self.connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=120)
            self.connection.connect()

    def rpc(self, method, params=None):
        body = json.dumps({"id": "bench", "method": method, "params": params or {}})
        for attempt in range(2):
            if self.connection is None:
                self._connect()
            try:
                self.connection.request("POST", "/api/rpc", body,
                                        {"Content-Type": "application/json"})
                reply = self.connection.getresponse()
                return json.loads(reply.read())
            except (http.client.HTTPException, OSError):
                self.connection.close()
                self.connection = None
                if attempt == 1:
                    raise
        raise RuntimeError("unreachable")

    def ok(self, method, params=None):
        reply = self.rpc(method, params)
        if not reply.get("ok"):
            raise RuntimeError(f"{self.name} {method}: {json.dumps(reply, ensure_ascii=False)}")
        return reply.get("result")


def poll_until(check, timeout, interval):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def share(instance):
    instance.ok("lan.config.update", {"enabled": True})
    if not poll_until(lambda: instance.ok("lan.status.get").get("running"), 30, 0.1):
        raise RuntimeError(f"{instance.name}: the LAN listener did not start")


def peer_row(instance, device_id):
    for row in instance.ok("lan.peers.list") or []:
        if row.get("deviceId") == device_id:
            return row
    return None


def pair_once(sender, receiver, receiver_id):
    """Pairs with the receiver's current code as a user does: told that this device tried too
    often, tries again a moment later. The last answer."""
    reply = {}

    def attempt():
        code = receiver.ok("lan.status.get")["pairingCode"]["code"]
        reply.clear()
        reply.update(sender.rpc("lan.peer.pair", {"deviceId": receiver_id, "pairingCode": code}))
        return "too often" not in ((reply.get("error") or {}).get("message") or "")

    poll_until(attempt, 60, 0.2)
    return reply


def pair(sender, receiver, receiver_id, sender_id):
    """The sender hears the receiver through discovery, then pairs with its current code."""
    found = poll_until(lambda: (sender.ok("lan.peers.discover"),
                                peer_row(sender, receiver_id))[1], 90, 0.5)
    if not found:
        raise RuntimeError("the sender never heard the receiver")
    reply = pair_once(sender, receiver, receiver_id)
    if not reply.get("ok"):
        raise RuntimeError(f"sender lan.peer.pair: {json.dumps(reply, ensure_ascii=False)}")
    if not poll_until(lambda: (peer_row(receiver, sender_id) or {}).get("paired"), 30, 0.2):
        raise RuntimeError("the receiver does not hold the pairing")


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def delivery_status(sender, conversation, message_id):
    messages = sender.ok("lan.messages.list", {"conversationId": conversation, "limit": 20})
    for message in messages or []:
        if message.get("id") == message_id:
            deliveries = message.get("deliveries") or [{}]
            return deliveries[0].get("status"), deliveries[0].get("lastError", "")
    return None, ""


def wait_delivered(sender, conversation, message_id, patience):
    """Waits until the delivery has ended; returns (status, last error, time it ended)."""
    final = {"delivered", "failed", "canceled"}
    deadline = time.monotonic() + patience
    while True:
        status, error = delivery_status(sender, conversation, message_id)
        if status in final:
            return status, error, time.monotonic()
        if time.monotonic() > deadline:
            return status, error, None
        time.sleep(0.02)


def random_file(path, size):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            chunk = os.urandom(min(left, 1 << 20))
            out.write(chunk)
            left -= len(chunk)


def send_file(sender, conversation, path, patience):
    started = time.monotonic()
    sent = sender.ok("lan.message.send",
                     {"filePaths": [path], "conversationId": conversation})
    answered = time.monotonic()
    status, error, ended = wait_delivered(sender, conversation, sent["id"], patience)
    return started, answered, ended, status, error


class ResidentPeak:
    """A process's resident memory (KiB): its median over the second before the block, and its
    peak while the block runs."""

    def __init__(self, pid):
        self._pid = pid
        readings = []
        for _ in range(100):
            readings.append(resident_kib(pid))
            time.sleep(0.01)
        self.idle = statistics.median(readings)
        self.peak = self.idle
        self._running = True
        self._sampler = threading.Thread(target=self._sample, daemon=True)

    def _sample(self):
        while self._running:
            self.peak = max(self.peak, resident_kib(self._pid))
            time.sleep(0.01)

    def __enter__(self):
        self._sampler.start()
        return self

    def __exit__(self, *exc):
        self._running = False
        self._sampler.join()


def unread_from(receiver, sender_id):
    for entry in receiver.ok("lan.conversations.list") or []:
        if entry.get("id") == "dm:" + sender_id:
            return entry.get("unreadCount", 0)
    return 0


def case_rss(context):
    sender, receiver, pid = context["sender"], context["receiver"], context["receiver_pid"]
    path = os.path.join(context["work"], "upload-1GiB.bin")
    random_file(path, UPLOAD_BYTES)
    with ResidentPeak(pid) as memory:
        started, answered, ended, status, error = send_file(sender, context["conversation"], path,
                                                            context["patience"])
    idle, peak = memory.idle, memory.peak
    os.remove(path)
    hwm = resident_kib(pid, "VmHWM")
    mib = 1024.0
    print(f"receiver RSS, 1 GiB upload ({status}{': ' + error if error else ''}"
          f"{'' if ended else ', not ended within the patience'}):")
    print(f"  idle {idle / mib:.1f} MiB, peak {peak / mib:.1f} MiB, "
          f"peak above idle {(peak - idle) / mib:.1f} MiB (goal 64 MB), "
          f"VmHWM {hwm / mib:.1f} MiB")
    if ended:
        print(f"  the upload's delivery took {ended - answered:.1f} s "
              f"({UPLOAD_BYTES / 1e6 / (ended - answered):.0f} MB/s)")


def case_file(context):
    sender = context["sender"]
    path = os.path.join(context["work"], "file-200MB.bin")
    random_file(path, FILE_BYTES)
    print(f"200 MB file ({FILE_BYTES:,} bytes), {context['file_rounds']} rounds:")
    print(f"  {'round':<6} {'send call':>10} {'delivery':>10} {'whole':>10} "
          f"{'MB/s delivery':>14} {'MB/s whole':>11}")
    rates = []
    for round_number in range(1, context["file_rounds"] + 1):
        started, answered, ended, status, error = send_file(sender, context["conversation"], path,
                                                            context["patience"])
        if status != "delivered" or ended is None:
            print(f"  {round_number:<6} {status}: {error}")
            continue
        delivery = ended - answered
        whole = ended - started
        rates.append(FILE_BYTES / 1e6 / delivery)
        print(f"  {round_number:<6} {answered - started:>9.2f}s {delivery:>9.2f}s {whole:>9.2f}s "
              f"{FILE_BYTES / 1e6 / delivery:>14.0f} {FILE_BYTES / 1e6 / whole:>11.0f}")
    os.remove(path)
    if rates:
        print(f"  delivery throughput: median {statistics.median(rates):.0f} MB/s, "
              f"range {min(rates):.0f}-{max(rates):.0f} MB/s (goal 200 MB/s)")


def case_messages(context):
    sender, receiver = context["sender"], context["receiver"]
    before = unread_from(receiver, context["sender_id"])
    started = time.monotonic()
    for number in range(MESSAGES):
        sender.ok("lan.message.send", {"text": f"small message number {number:06d} ....",
                                       "conversationId": context["conversation"]})
    sent = time.monotonic()
    arrived = poll_until(
        lambda: unread_from(receiver, context["sender_id"]) - before >= MESSAGES,
        context["patience"], 0.05)
    ended = time.monotonic()
    received = unread_from(receiver, context["sender_id"]) - before
    print(f"{MESSAGES:,} small messages: the sends took {sent - started:.2f} s; "
          + (f"all delivered {ended - started:.2f} s after the first send (goal 10 s)"
             if arrived else
             f"{received} of them delivered within {ended - started:.0f} s"))


class IdleConnections:
    """Connections opened from the idle host's namespace and held without a byte sent; a thread
    of its own opens again each one that the receiver closes."""

    def __init__(self, netns, address, count):
        self.netns = netns
        self.address = address
        self.count = count
        self.sockets = {}
        self.established = 0
        self.reopened = 0
        self.failed = 0
        self.running = True
        self.ready = threading.Event()
        self.poller = select.poll()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _open(self):
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        connection.setblocking(False)
        code = connection.connect_ex((self.address, LAN_PORT))
        if code not in (0, errno.EINPROGRESS):
            connection.close()
            self.failed += 1
            return
        self.sockets[connection.fileno()] = [connection, False]
        self.poller.register(connection, select.POLLOUT | select.POLLIN)

    def _drop(self, fd):
        connection, connected = self.sockets.pop(fd)
        self.poller.unregister(fd)
        connection.close()
        if connected:
            self.established -= 1

    def _run(self):
        # This thread stays in the idle host's namespace, so every socket it opens is in it.
        enter_netns(os.open(self.netns, os.O_RDONLY | os.O_CLOEXEC))
        for _ in range(self.count):
            self._open()
        deadline = time.monotonic() + 30
        while self.running:
            for fd, events in self.poller.poll(100):
                entry = self.sockets.get(fd)
                if entry is None:
                    continue
                if events & (select.POLLIN | select.POLLHUP | select.POLLERR):
                    # The receiver ended it, or never took it: another takes its place.
                    self._drop(fd)
                    self.reopened += 1
                    self._open()
                elif events & select.POLLOUT and not entry[1]:
                    entry[1] = True
                    self.established += 1
                    self.poller.modify(fd, select.POLLIN)
            if not self.ready.is_set() and (self.established >= self.count
                                            or time.monotonic() > deadline):
                self.ready.set()
        for fd in list(self.sockets):
            self._drop(fd)

    def stop(self):
        self.running = False
        self.thread.join()


def time_one_text(context, text):
    """Sends one text; the seconds until the receiver holds it, or None past the patience."""
    sender, receiver = context["sender"], context["receiver"]
    before = unread_from(receiver, context["sender_id"])
    started = time.monotonic()
    sender.ok("lan.message.send", {"text": text, "conversationId": context["conversation"]})
    arrived = poll_until(lambda: unread_from(receiver, context["sender_id"]) > before,
                         context["patience"], 0.05)
    return time.monotonic() - started if arrived else None


def case_idle(context):
    quiet = time_one_text(context, "sent while the port is quiet")
    held = IdleConnections(context["idle_netns"], context["receiver_address"], IDLE_CONNECTIONS)
    held.ready.wait()
    # The connections settle in the receiver's accept queue and slots before the text goes.
    time.sleep(1)
    established = held.established
    crowded = time_one_text(context, "sent while the port is crowded")
    patience = f"not delivered within {context['patience']:.0f} s"
    print(f"a text with {IDLE_CONNECTIONS:,} idle connections held from one host "
          f"({established} established when sent, {held.reopened} opened again after the "
          f"receiver ended them, {held.failed} failed to open):")
    print("  " + (f"delivered {crowded:.2f} s after the send" if crowded is not None else patience)
          + " (goal 2 s); the same text without them: "
          + (f"{quiet:.2f} s" if quiet is not None else patience))
    held.stop()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cores_over(pid, action):
    """Runs action(); the receiver's CPU seconds per second meanwhile and the seconds taken."""
    cpu, started = cpu_seconds(pid), time.monotonic()
    action()
    elapsed = time.monotonic() - started
    return (cpu_seconds(pid) - cpu) / elapsed, elapsed


FLOOD_SOURCES = [f"10.77.0.{host}" for host in range(40, 72)]
FLOOD_PAIRINGS = 10


def case_flood(context):
    sender, receiver, pid = context["sender"], context["receiver"], context["receiver_pid"]
    sender_id, receiver_id = context["sender_id"], context["receiver_id"]
    netns = context["idle_netns"]
    for source in FLOOD_SOURCES:
        subprocess.run(["nsenter", f"--net={netns}", "ip", "addr", "add", source + "/24", "dev",
                        "lan0"], check=False, capture_output=True)
    quiet, _ = cores_over(pid, lambda: time.sleep(3))
    rogue = subprocess.Popen(
        ["nsenter", f"--net={netns}", "python3", context["rogue"], "starts",
         context["receiver_address"], str(LAN_PORT)] + FLOOD_SOURCES,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    counts = {"starts": 0, "refused": 0, "at": time.monotonic(), "ready": threading.Event()}

    def read_rogue():
        for line in rogue.stdout:
            words = line.split()
            if words[:1] == ["starting"]:
                counts["ready"].set()
            elif words[:1] == ["starts"] and len(words) == 4:
                counts["starts"], counts["refused"] = int(words[1]), int(words[3])
                counts["at"] = time.monotonic()

    reader = threading.Thread(target=read_rogue, daemon=True)
    reader.start()
    try:
        if not counts["ready"].wait(60):
            print("flood: the stranger's starts were never answered")
            return
        flood_started = time.monotonic()
        flood_only, _ = cores_over(pid, lambda: time.sleep(5))
        outcomes = []

        def pairings():
            for _ in range(FLOOD_PAIRINGS):
                sender.rpc("lan.peer.forget", {"deviceId": receiver_id})
                receiver.rpc("lan.peer.forget", {"deviceId": sender_id})
                poll_until(lambda: peer_row(sender, receiver_id), 90, 0.2)
                reply = pair_once(sender, receiver, receiver_id)
                outcomes.append(reply.get("ok") is True
                                or ((reply.get("error") or {}).get("message") or "?"))

        during, took = cores_over(pid, pairings)
        answered_at = counts["at"]
        rate = (counts["starts"] + counts["refused"]) / max(answered_at - flood_started, 1e-9)
        starts_rate = counts["starts"] / max(answered_at - flood_started, 1e-9)
    finally:
        rogue.kill()
        rogue.wait()
    succeeded = sum(1 for outcome in outcomes if outcome is True)
    print(f"pair/start flood from {len(FLOOD_SOURCES)} addresses at the rate the receiver takes:")
    print(f"  receiver CPU: {quiet:.2f} cores before the flood, {flood_only:.2f} with the flood "
          f"alone, {during:.2f} during the pairings (goal 0.5)")
    print(f"  starts: {starts_rate:.0f} taken and {rate - starts_rate:.0f} refused a second "
          f"({counts['starts']} and {counts['refused']} in all)")
    print(f"  pairings with the right code: {succeeded} of {len(outcomes)} succeeded in "
          f"{took:.1f} s (goal 9 of 10)")
    for outcome in sorted({o for o in outcomes if o is not True}):
        print(f"    refused: {outcome}")
    # The later cases expect the two paired.
    if not (peer_row(sender, receiver_id) or {}).get("paired"):
        sender.rpc("lan.peer.forget", {"deviceId": receiver_id})
        receiver.rpc("lan.peer.forget", {"deviceId": sender_id})
        pair(sender, receiver, receiver_id, sender_id)


def send_sparse_file(context, size, limit):
    """Sends a sparse file of `size` bytes to the receiver with its limit at `limit`."""
    sender, receiver, pid = context["sender"], context["receiver"], context["sender_pid"]
    receiver.ok("lan.config.update", {"maxIncomingFileSizeBytes": limit})
    # The sender asks again, so that the receiver's answer (its announce) carries the new limit.
    sender.rpc("lan.peers.discover")
    time.sleep(1)
    path = os.path.join(context["work"], f"send-{size}.bin")
    with open(path, "wb") as out:
        out.truncate(size)
    outbox = os.path.join(context["sender_data"], "LanShare", "Outbox")
    hwm_before = resident_kib(pid, "VmHWM")
    with ResidentPeak(pid) as memory:
        started = time.monotonic()
        reply = sender.rpc("lan.message.send", {"filePaths": [path],
                                                "conversationId": context["conversation"]})
        answered = time.monotonic()
        if reply.get("ok"):
            message_id = reply["result"]["id"]
            status, error, ended = wait_delivered(sender, context["conversation"], message_id,
                                                  context["patience"])
            outcome = f"taken, delivery {status}{': ' + error if error else ''}"
        else:
            message_id = None
            ended = answered
            outcome = "refused: " + ((reply.get("error") or {}).get("message") or "?")
    idle, peak = memory.idle, memory.peak
    staged = 0
    for folder, _, names in os.walk(outbox):
        for name in names:
            try:
                staged += os.path.getsize(os.path.join(folder, name))
            except OSError:
                pass
    hwm = resident_kib(pid, "VmHWM")
    mib = 1024.0
    print(f"sender RSS, a {size / (1 << 30):g} GiB sparse file to a receiver whose limit is "
          f"{limit / (1 << 30):g} GiB ({outcome}):")
    print(f"  idle {idle / mib:.1f} MiB, peak {peak / mib:.1f} MiB, "
          f"peak above idle {(peak - idle) / mib:.1f} MiB (goal 64 MB), "
          f"VmHWM {hwm_before / mib:.1f} MiB before, {hwm / mib:.1f} MiB after")
    print(f"  the send call answered in {answered - started:.1f} s, the whole took "
          f"{(ended or time.monotonic()) - started:.1f} s; the Outbox holds "
          f"{staged / 1e6:.0f} MB after it")
    if message_id:
        sender.rpc("lan.message.cancel", {"messageId": message_id})
    os.remove(path)


def case_send3g(context):
    # 3 GiB over the default limit; 1.5 GiB over a lowered one; 3 GiB to a receiver that takes
    # it (staged, uploaded and delivered).
    send_sparse_file(context, 3 << 30, 2 << 30)
    send_sparse_file(context, 3 << 29, 1 << 30)
    send_sparse_file(context, 3 << 30, 4 << 30)
    context["receiver"].ok("lan.config.update", {"maxIncomingFileSizeBytes": 2 << 30})


CASES = {"rss": case_rss, "file": case_file, "messages": case_messages, "idle": case_idle,
         "flood": case_flood, "send3g": case_send3g}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sender-netns", required=True)
    parser.add_argument("--receiver-netns", required=True)
    parser.add_argument("--idle-netns", required=True)
    parser.add_argument("--receiver-pid", type=int, required=True)
    parser.add_argument("--sender-pid", type=int, required=True)
    parser.add_argument("--sender-data", required=True)
    parser.add_argument("--rogue", required=True, help="tests/e2e/lan_rogue.py")
    parser.add_argument("--receiver-address", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cases", default="rss,file,messages,idle")
    parser.add_argument("--file-rounds", type=int, default=3)
    parser.add_argument("--patience", type=float, default=120,
                        help="seconds a case waits for its deliveries (default 120)")
    args = parser.parse_args()
    cases = [name.strip() for name in args.cases.split(",") if name.strip()]
    unknown = [name for name in cases if name not in CASES]
    if unknown:
        parser.error(f"unknown cases: {', '.join(unknown)} (known: {', '.join(CASES)})")
    # The idle connections need more descriptors than a shell's usual 1,024.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = IDLE_CONNECTIONS + 256
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))

    sender = Instance("sender", args.sender_netns)
    receiver = Instance("receiver", args.receiver_netns)
    share(sender)
    share(receiver)
    sender_id = sender.ok("lan.status.get")["deviceId"]
    receiver_id = receiver.ok("lan.status.get")["deviceId"]
    paired_at = time.monotonic()
    pair(sender, receiver, receiver_id, sender_id)
    print(f"paired in {time.monotonic() - paired_at:.1f} s (discovery included)")
    context = {
        "sender": sender,
        "receiver": receiver,
        "sender_id": sender_id,
        "receiver_pid": args.receiver_pid,
        "receiver_id": receiver_id,
        "sender_pid": args.sender_pid,
        "sender_data": args.sender_data,
        "rogue": args.rogue,
        "receiver_address": args.receiver_address,
        "idle_netns": args.idle_netns,
        "conversation": "dm:" + receiver_id,
        "work": args.work,
        "file_rounds": args.file_rounds,
        "patience": args.patience,
    }
    for name in cases:
        CASES[name](context)
        # The machine is shared: the load beside each case tells a noisy figure apart.
        with open("/proc/loadavg") as load:
            print(f"  (load after the case: {' '.join(load.read().split()[:3])})")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
