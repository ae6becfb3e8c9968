#pragma once
// The peers of a tray icon on a private session bus: a stand-in StatusNotifierWatcher in
// python3-dbus that prints one line per thing it sees ("ready", "registered NAME",
// "unregistered NAME", "refused NAME"), and a panel's side of the conversation over sd-bus:
// reading the item's properties and its D-Bus menu, clicking entries and the icon.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/sd_bus_helpers.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

// argv[1]: "accept", "refuse" or "silent" (never answers). An accepted name is watched: when it
// leaves the bus the watcher prints "unregistered NAME" and forgets it, as a panel's watcher drops
// the icon.
inline constexpr std::string_view kFakeWatcherScript = R"PY(
import os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

mode = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
watches = {}

def say(text):
    print(text, flush=True)

class Watcher(dbus.service.Object):
    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="",
                         sender_keyword="sender", async_callbacks=("reply", "fail"))
    def RegisterStatusNotifierItem(self, service, sender, reply, fail):
        name = str(service)
        if mode == "silent":
            say("silent " + name)
            return
        if mode == "refuse":
            say("refused " + name)
            fail(dbus.exceptions.DBusException(
                "no icons here", name="org.kde.StatusNotifierWatcher.Error.Refused"))
            return
        if bus.get_name_owner(name) != sender:
            say("foreign " + name)
            reply()
            return
        say("registered " + name)
        if name not in watches:
            def changed(owner, name=name):
                if not owner and name in watches:
                    watches.pop(name).cancel()
                    say("unregistered " + name)
            watches[name] = bus.watch_name_owner(name, changed)
        reply()

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

name = dbus.service.BusName("org.kde.StatusNotifierWatcher", bus)
watcher = Watcher(bus, "/StatusNotifierWatcher")
say("ready")
GLib.MainLoop().run()
)PY";

// The stand-in watcher, running until dropped.
class FakeWatcher {
public:
    FakeWatcher(const std::filesystem::path& folder, const std::string& address,
                std::string_view mode = "accept") {
        const std::filesystem::path script = folder / "fake_watcher.py";
        write_test_file(script, kFakeWatcherScript);
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", script.string(), std::string(mode)},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address});
        EXPECT_EQ(child_->read_line(), "ready");
    }
    // The next thing the watcher saw; waits for it.
    std::string next_line() { return child_->read_line(); }

private:
    std::unique_ptr<ChildProcess> child_;
};

// One entry of the menu as a panel reads it with GetLayout: id, the "label" (or "-" for a
// separator) and how many children it has.
struct LayoutEntry {
    std::int32_t id = 0;
    std::string label;
    bool operator==(const LayoutEntry&) const = default;
};
struct MenuLayout {
    std::uint32_t revision = 0;
    std::vector<LayoutEntry> entries;
};

// The panel's connection to the bus.
class PanelClient {
public:
    explicit PanelClient(const std::string& address) {
        auto connected = platform::connect_bus(address);
        EXPECT_TRUE(connected) << (connected ? "" : connected.error());
        if (connected) {
            bus_ = std::move(*connected);
        }
    }

    std::string string_property(const std::string& destination, const char* path,
                                const char* interface, const char* name) {
        platform::BusError error;
        char* value = nullptr;
        const int r = sd_bus_get_property_string(bus_.get(), destination.c_str(), path, interface,
                                                 name, error.get(), &value);
        EXPECT_GE(r, 0) << name << ": " << error.text(r);
        std::string text = value ? value : "";
        free(value);
        return text;
    }

    std::string item_property(const std::string& item, const char* name) {
        return string_property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
    }

    // The item's property `name` of type `signature`, as a message to read it from (a failed read
    // fails the test and leaves the message empty).
    platform::MessageHandle item_property_message(const std::string& item, const char* name,
                                                  const char* signature) {
        platform::BusError error;
        sd_bus_message* raw = nullptr;
        const int r =
            sd_bus_get_property(bus_.get(), item.c_str(), "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", name, error.get(), &raw, signature);
        EXPECT_GE(r, 0) << name << ": " << error.text(r);
        return platform::MessageHandle(raw);
    }

    // The object path of the item's menu.
    std::string menu_path(const std::string& item) {
        const platform::MessageHandle reply = item_property_message(item, "Menu", "o");
        const char* path = nullptr;
        EXPECT_GE(sd_bus_message_read(reply.get(), "o", &path), 0);
        return path ? path : "";
    }

    // The ToolTip's title.
    std::string tooltip_title(const std::string& item) {
        const platform::MessageHandle reply =
            item_property_message(item, "ToolTip", "(sa(iiay)ss)");
        const char* icon = nullptr;
        const char* title = nullptr;
        const char* body = nullptr;
        int q = sd_bus_message_enter_container(reply.get(), 'r', "sa(iiay)ss");
        q = q < 0 ? q : sd_bus_message_read(reply.get(), "s", &icon);
        q = q < 0 ? q : sd_bus_message_skip(reply.get(), "a(iiay)");
        q = q < 0 ? q : sd_bus_message_read(reply.get(), "ss", &title, &body);
        EXPECT_GE(q, 0);
        return title ? title : "";
    }

    struct Pixmap {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::string argb;
    };
    std::vector<Pixmap> icon_pixmaps(const std::string& item) {
        const platform::MessageHandle reply = item_property_message(item, "IconPixmap", "a(iiay)");
        std::vector<Pixmap> pixmaps;
        if (sd_bus_message_enter_container(reply.get(), 'a', "(iiay)") < 0) {
            return pixmaps;
        }
        while (sd_bus_message_enter_container(reply.get(), 'r', "iiay") > 0) {
            Pixmap pixmap;
            const void* data = nullptr;
            std::size_t size = 0;
            EXPECT_GE(sd_bus_message_read(reply.get(), "ii", &pixmap.width, &pixmap.height), 0);
            EXPECT_GE(sd_bus_message_read_array(reply.get(), 'y', &data, &size), 0);
            pixmap.argb.assign(static_cast<const char*>(data), size);
            sd_bus_message_exit_container(reply.get());
            pixmaps.push_back(std::move(pixmap));
        }
        return pixmaps;
    }

    // GetLayout(0, -1, []) of the item's menu, flattened to the root's children.
    MenuLayout layout(const std::string& item) {
        MenuLayout result;
        platform::BusError error;
        sd_bus_message* raw = nullptr;
        const std::string path = menu_path(item);
        const int r =
            sd_bus_call_method(bus_.get(), item.c_str(), path.c_str(), "com.canonical.dbusmenu",
                               "GetLayout", error.get(), &raw, "iias", 0, -1, 0);
        const platform::MessageHandle reply(raw);
        EXPECT_GE(r, 0) << error.text(r);
        if (r < 0) {
            return result;
        }
        sd_bus_message* m = reply.get();
        std::int32_t root = -1;
        int q = sd_bus_message_read(m, "u", &result.revision);
        q = q < 0 ? q : sd_bus_message_enter_container(m, 'r', "ia{sv}av");
        q = q < 0 ? q : sd_bus_message_read(m, "i", &root);
        q = q < 0 ? q : sd_bus_message_skip(m, "a{sv}");
        q = q < 0 ? q : sd_bus_message_enter_container(m, 'a', "v");
        EXPECT_GE(q, 0);
        EXPECT_EQ(root, 0);
        while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
            LayoutEntry entry;
            EXPECT_GE(sd_bus_message_enter_container(m, 'r', "ia{sv}av"), 0);
            EXPECT_GE(sd_bus_message_read(m, "i", &entry.id), 0);
            EXPECT_GE(sd_bus_message_enter_container(m, 'a', "{sv}"), 0);
            while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                const char* key = nullptr;
                EXPECT_GE(sd_bus_message_read(m, "s", &key), 0);
                const std::string_view name(key);
                if (name == "label" || name == "type") {
                    const char* value = nullptr;
                    EXPECT_GE(sd_bus_message_read(m, "v", "s", &value), 0);
                    entry.label = name == "type" && std::string_view(value) == "separator"
                                      ? "-"
                                      : std::string(value);
                } else {
                    sd_bus_message_skip(m, "v");
                }
                sd_bus_message_exit_container(m);
            }
            sd_bus_message_exit_container(m);  // a{sv}
            sd_bus_message_skip(m, "av");      // no grandchildren
            sd_bus_message_exit_container(m);  // (ia{sv}av)
            sd_bus_message_exit_container(m);  // v
            result.entries.push_back(std::move(entry));
        }
        return result;
    }

    // AboutToShow(id): whether the menu says it changed; a negative value when refused.
    int about_to_show(const std::string& item, std::int32_t id) {
        platform::BusError error;
        sd_bus_message* raw = nullptr;
        const std::string path = menu_path(item);
        const int r =
            sd_bus_call_method(bus_.get(), item.c_str(), path.c_str(), "com.canonical.dbusmenu",
                               "AboutToShow", error.get(), &raw, "i", id);
        const platform::MessageHandle reply(raw);
        if (r < 0) {
            return r;
        }
        int changed = 0;
        EXPECT_GE(sd_bus_message_read(reply.get(), "b", &changed), 0);
        return changed;
    }

    // Event(id, event, "", 0); the call's result (negative when refused).
    int menu_event(const std::string& item, std::int32_t id, const char* event) {
        platform::BusError error;
        const std::string path = menu_path(item);
        return sd_bus_call_method(bus_.get(), item.c_str(), path.c_str(), "com.canonical.dbusmenu",
                                  "Event", error.get(), nullptr, "isvu", id, event, "s", "", 0U);
    }

    // A click on the icon (Activate) or another of its methods taking a position.
    int item_call(const std::string& item, const char* method, std::int32_t x, std::int32_t y) {
        platform::BusError error;
        const int r = sd_bus_call_method(bus_.get(), item.c_str(), "/StatusNotifierItem",
                                         "org.kde.StatusNotifierItem", method, error.get(), nullptr,
                                         "ii", x, y);
        EXPECT_GE(r, 0) << method << ": " << error.text(r);
        return r;
    }

private:
    platform::BusHandle bus_;
};

}  // namespace qm::test
