#!/usr/bin/env python3
"""The stand-in launcher of the tests: connects to the program's launcher socket and speaks the
link's frames (a 4-byte little-endian length, then one JSON message) both ways.

It answers "ulvoran.ping" with "pong" and every other method of the program's calls from its
script: a fixed result, an error, or "hang" (never answered). It sends the program the requests
of its script, once the program's first ping has been answered. Everything it receives and
every event (connected, closed) is written as one JSON object a line, to the record file and to
standard output (flushed), so that a test can wait for a line and then read the record.

Script (a JSON file, --script), every member optional:
  {"answers": {"<method>": {"result": <json>} | {"error": {"code": "...", "message": "..."}}
                          | {"hang": true}, optionally with "answered_before_hang": N
                          (the first N requests of the method get "result", later ones hang)},
   "actions": [{"Id": "...", ...}, ...],
   "requests": [{"id": <int>, "method": "...", "payload": <json>}, ...],
   "raw": ["<hex bytes sent as they are, after the requests>", ...],
   "close_after_requests": false}
"actions" are the launcher's own actions: "ulvoran.getActionMetadataBatch", when "answers" has no
rule for it, is answered with those whose Id is among the request's Items (none for an id it does
not know).
Command-line options add to the script: --answer METHOD=JSON, --error METHOD=CODE:MESSAGE,
--hang METHOD, --request ID:METHOD=JSON.
"""

import argparse
import json
import socket
import struct
import sys
import threading


class Peer:
    def __init__(self, path, script, record):
        self.script = script
        self.answers = dict(script.get("answers", {}))
        self.answers.setdefault("ulvoran.ping", {"result": "pong"})
        self.record_file = open(record, "a", encoding="utf-8") if record else None
        self.write_lock = threading.Lock()
        self.record_lock = threading.Lock()
        self.requests_sent = False
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.record({"event": "connected"})

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=False, separators=(",", ":"))
        with self.record_lock:
            if self.record_file:
                self.record_file.write(line + "\n")
                self.record_file.flush()
            sys.stdout.write(line + "\n")
            sys.stdout.flush()

    def send(self, message):
        body = json.dumps(message, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
        self.send_bytes(struct.pack("<I", len(body)) + body)

    def send_bytes(self, data):
        with self.write_lock:
            self.sock.sendall(data)

    def read_exact(self, count):
        data = bytearray()
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                return None
            data.extend(chunk)
        return bytes(data)

    def answer(self, message):
        method = message.get("Method")
        rule = self.answers.get(method)
        if rule is None and method == "ulvoran.getActionMetadataBatch" and "actions" in self.script:
            payload = message.get("Payload")
            items = payload.get("Items", []) if isinstance(payload, dict) else []
            rule = {"result": [action for action in self.script["actions"]
                               if action.get("Id") in items]}
        if rule is None:
            self.send({"Version": 1, "Type": "error", "Id": message["Id"],
                       "ErrorCode": "method_not_found",
                       "ErrorMessage": "no answer for %s" % method})
        elif rule.get("hang"):
            before = rule.get("answered_before_hang", 0)
            if before <= 0:
                return
            rule["answered_before_hang"] = before - 1
            self.send({"Version": 1, "Type": "response", "Id": message["Id"],
                       "Payload": rule.get("result")})
        elif "error" in rule:
            error = rule["error"]
            reply = {"Version": 1, "Type": "error", "Id": message["Id"]}
            if "code" in error:
                reply["ErrorCode"] = error["code"]
            if "message" in error:
                reply["ErrorMessage"] = error["message"]
            self.send(reply)
        else:
            self.send({"Version": 1, "Type": "response", "Id": message["Id"],
                       "Payload": rule.get("result")})
        if method == "ulvoran.ping" and not self.requests_sent:
            self.requests_sent = True
            threading.Thread(target=self.send_requests, daemon=True).start()

    def send_requests(self):
        for request in self.script.get("requests", []):
            message = {"Version": 1, "Type": request.get("type", "request"),
                       "Id": request["id"]}
            if "method" in request:
                message["Method"] = request["method"]
            if "payload" in request:
                message["Payload"] = request["payload"]
            self.send(message)
        for raw in self.script.get("raw", []):
            self.send_bytes(bytes.fromhex(raw))
        if self.script.get("close_after_requests"):
            self.sock.shutdown(socket.SHUT_WR)

    def run(self):
        try:
            while True:
                header = self.read_exact(4)
                if header is None:
                    break
                (length,) = struct.unpack("<I", header)
                body = self.read_exact(length)
                if body is None:
                    break
                message = json.loads(body.decode("utf-8"))
                self.record({"received": message})
                if message.get("Type") == "request":
                    self.answer(message)
        except OSError as error:
            self.record({"event": "error", "text": str(error)})
        self.record({"event": "closed"})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--socket", required=True)
    parser.add_argument("--record")
    parser.add_argument("--script")
    parser.add_argument("--answer", action="append", default=[])
    parser.add_argument("--error", action="append", default=[])
    parser.add_argument("--hang", action="append", default=[])
    parser.add_argument("--request", action="append", default=[])
    options = parser.parse_args()
    script = {}
    if options.script:
        with open(options.script, encoding="utf-8") as file:
            script = json.load(file)
    answers = script.setdefault("answers", {})
    for text in options.answer:
        method, value = text.split("=", 1)
        answers[method] = {"result": json.loads(value)}
    for text in options.error:
        method, value = text.split("=", 1)
        code, message = value.split(":", 1)
        answers[method] = {"error": {"code": code, "message": message}}
    for method in options.hang:
        answers[method] = {"hang": True}
    requests = script.setdefault("requests", [])
    for text in options.request:
        head, value = text.split("=", 1)
        request_id, method = head.split(":", 1)
        requests.append({"id": int(request_id), "method": method, "payload": json.loads(value)})
    try:
        peer = Peer(options.socket, script, options.record)
    except OSError as error:
        sys.stdout.write(json.dumps({"event": "refused", "text": str(error)}) + "\n")
        sys.stdout.flush()
        return 1
    peer.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
