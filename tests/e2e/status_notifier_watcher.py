#!/usr/bin/python3
"""The notification host of a desktop, as far as a tray icon sees it, on the session bus.

Usage:
  status_notifier_watcher.py watch
      Owns org.kde.StatusNotifierWatcher with a host registered, prints "ready" once it does,
      then one line per icon that registers ("registered BUS_NAME OBJECT_PATH") or whose owner
      leaves the bus ("unregistered BUS_NAME OBJECT_PATH"), until it is ended.
  status_notifier_watcher.py menu BUS_NAME OBJECT_PATH
      Reads the icon's menu (its Menu property, then the menu's whole layout) and prints it as
      one JSON line: {"menu": PATH, "items": [{"id", "label", "type", "enabled", "visible",
      "children"}...]}.
  status_notifier_watcher.py event BUS_NAME MENU_PATH ID
      Sends the menu a "clicked" event for the item, as a desktop does when the user picks it.
  status_notifier_watcher.py activate BUS_NAME OBJECT_PATH
      Calls the icon's Activate(0, 0), as a desktop does on a left click.
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus")

    def say(self, *words):
        print(" ".join(words), flush=True)

    def owner_changed(self, name, old, new):
        if new:
            return
        for item in [item for item in self.items if item[0] in (name, old)]:
            self.items.remove(item)
            self.StatusNotifierItemUnregistered(item[0] + item[1])
            self.say("unregistered", item[0], item[1])

    @dbus.service.method(WATCHER, in_signature="s", out_signature="",
                         sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An icon names its object path (the sender is its bus name) or its bus name (the
        # object is at the usual path).
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        self.items.append((str(name), str(path)))
        self.StatusNotifierItemRegistered(name + path)
        self.say("registered", name, path)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems":
                dbus.Array([name + path for name, path in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


def watch():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    # The host is there before the name is, so an icon that sees the name sees a host.
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    watcher.StatusNotifierHostRegistered()
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


def plain(value):
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, dbus.Dictionary):
        return {str(key): plain(entry) for key, entry in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(entry) for entry in value]
    return value


def menu_item(layout):
    item_id, properties, children = layout
    properties = plain(properties)
    return {
        "id": int(item_id),
        "label": properties.get("label", ""),
        "type": properties.get("type", "standard"),
        "enabled": properties.get("enabled", True),
        "visible": properties.get("visible", True),
        "children": [menu_item(child) for child in children],
    }


def menu(name, path):
    bus = dbus.SessionBus()
    item = bus.get_object(name, path)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu_object = bus.get_object(name, menu_path)
    _, layout = menu_object.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
    print(json.dumps({"menu": str(menu_path), "items": menu_item(layout)["children"]}),
          flush=True)


def event(name, menu_path, item_id):
    bus = dbus.SessionBus()
    menu_object = bus.get_object(name, menu_path)
    menu_object.Event(dbus.Int32(int(item_id)), "clicked", dbus.Int32(0, variant_level=1),
                      dbus.UInt32(int(time.time()) & 0xFFFFFFFF), dbus_interface=MENU)


def activate(name, path):
    bus = dbus.SessionBus()
    bus.get_object(name, path).Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "watch":
        watch()
    elif command == "menu" and len(sys.argv) == 4:
        menu(sys.argv[2], sys.argv[3])
    elif command == "event" and len(sys.argv) == 5:
        event(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "activate" and len(sys.argv) == 4:
        activate(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
