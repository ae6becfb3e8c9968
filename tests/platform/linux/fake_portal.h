#pragma once
// A stand-in desktop portal for tests of the file chooser's clients, run with python3-dbus on a
// private session bus (private_bus.h) as: python3 FILE RECORD ANSWER.

#include <string_view>

namespace qm::test {

// The stand-in portal: owns org.freedesktop.portal.Desktop, records each OpenFile call (one
// JSON line per call, every option with its D-Bus type) and answers as argv[2] says:
// {"response": N, "uris": [...], "spoof": bool, "moved": bool, "vanish": bool}. "spoof" first
// sends a forged Response with other URIs to the caller from a second connection; "moved"
// answers on a Request path other than the one the token gives, as older portals did; "vanish"
// leaves the bus instead of answering; "hang" records the call and never answers it.
inline constexpr std::string_view kFakePortal = R"PY(
import json, os, sys
import dbus, dbus.service, dbus.lowlevel, dbus.mainloop.glib
from gi.repository import GLib

record_path, answer = sys.argv[1], json.loads(sys.argv[2])
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
bus = dbus.bus.BusConnection(address)
spoofer = dbus.bus.BusConnection(address)

def plain(value):
    if isinstance(value, dbus.Boolean):
        return ["b", bool(value)]
    if isinstance(value, dbus.String):
        return ["s", str(value)]
    if isinstance(value, dbus.Array) and value.signature == "y":
        return ["ay", [int(b) for b in value]]
    if isinstance(value, dbus.Array) and value.signature == "(sa(us))":
        return ["a(sa(us))", [[str(n), [[int(k), str(g)] for k, g in globs]] for n, globs in value]]
    return [type(value).__name__, str(value)]

def response(path, destination, code, uris):
    message = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
    message.set_destination(destination)
    message.append(dbus.UInt32(code), dbus.Dictionary({"uris": dbus.Array(uris, signature="s")},
                   signature="sv"), signature="ua{sv}")
    return message

class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "fail"))
    def OpenFile(self, parent, title, options, sender, reply, fail):
        token = str(options.get("handle_token", "none"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), token)
        if answer.get("moved"):
            path += "_moved"
        with open(record_path, "a") as out:
            out.write(json.dumps({"parent": str(parent), "title": str(title),
                                  "options": {str(k): plain(v) for k, v in options.items()}},
                                 ensure_ascii=False) + "\n")
        if answer.get("spoof"):
            spoofer.send_message(response(path, sender, 0, ["file:///forged"]))
            spoofer.flush()
        def answer_now():
            if answer.get("vanish"):
                os._exit(0)
            bus.send_message(response(path, sender, answer["response"], answer["uris"]))
            return False
        if answer.get("hang"):
            return
        reply(dbus.ObjectPath(path))
        GLib.idle_add(answer_now)

name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus, "/org/freedesktop/portal/desktop")
print("ready", flush=True)
GLib.MainLoop().run()
)PY";

}  // namespace qm::test
