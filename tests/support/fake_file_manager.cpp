// A stand-in desktop file manager for tests of the reveal and of the open-folder listing: it owns
// org.freedesktop.FileManager1 on the session bus named by DBUS_SESSION_BUS_ADDRESS and prints
// "ready" once it owns its name. It runs until it is ended.
//
//   qm_fake_file_manager [--locations FILE] [RECORD]
//       records each ShowItems, ShowItemProperties and ShowFolders call as one JSON line {"method",
//       "uris", "startup"} in the file RECORD (when given) and answers it. With --locations it
//       publishes the properties OpenWindowsWithLocations (a{sas}) and OpenLocations (as) from
//       FILE, a JSON object {"OpenWindowsWithLocations": {"window id": ["file:///..."]},
//       "OpenLocations":
//       ["file:///..."]} the test may rewrite at any time: FILE is read again on each Get and
//       GetAll. A Get of a property whose key is missing from FILE (or a FILE that cannot be read)
//       answers org.freedesktop.DBus.Error.UnknownProperty, and so does a GetAll then.
//   qm_fake_file_manager --hang
//       owns the name and never answers any call (a file manager that hangs).
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

const char* g_record = nullptr;
const char* g_locations = nullptr;

int record_call(sd_bus_message* message, void* /*userdata*/, sd_bus_error* /*error*/) {
    char** uris = nullptr;
    const char* startup = nullptr;
    int r = sd_bus_message_read_strv(message, &uris);
    if (r >= 0) {
        r = sd_bus_message_read(message, "s", &startup);
    }
    if (r < 0) {
        return r;
    }
    nlohmann::ordered_json line;
    line["method"] = sd_bus_message_get_member(message);
    line["uris"] = nlohmann::ordered_json::array();
    for (char** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        line["uris"].push_back(*uri);
        std::free(*uri);
    }
    std::free(uris);
    line["startup"] = startup;
    if (g_record != nullptr) {
        if (std::FILE* out = std::fopen(g_record, "a")) {
            std::fputs((line.dump() + "\n").c_str(), out);
            std::fclose(out);
        }
    }
    return sd_bus_reply_method_return(message, "");
}

// The value under `key` in the locations file, read now; nothing when the file or key is missing.
std::optional<nlohmann::json> published(const char* key) {
    std::ifstream in(g_locations);
    if (!in) {
        return std::nullopt;
    }
    const nlohmann::json all = nlohmann::json::parse(in, nullptr, false);
    if (!all.is_object() || !all.contains(key)) {
        return std::nullopt;
    }
    return all[key];
}

int unknown_property(sd_bus_error* error, const char* property) {
    return sd_bus_error_setf(error, "org.freedesktop.DBus.Error.UnknownProperty",
                             "%s is not published", property);
}

int append_uris(sd_bus_message* reply, const nlohmann::json& uris) {
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& uri : uris) {
        if (r >= 0 && uri.is_string()) {
            r = sd_bus_message_append(reply, "s", uri.get<std::string>().c_str());
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

int get_open_locations(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                       const char* property, sd_bus_message* reply, void* /*userdata*/,
                       sd_bus_error* error) {
    const auto uris = published("OpenLocations");
    if (!uris || !uris->is_array()) {
        return unknown_property(error, property);
    }
    return append_uris(reply, *uris);
}

int get_open_windows(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                     const char* property, sd_bus_message* reply, void* /*userdata*/,
                     sd_bus_error* error) {
    const auto windows = published("OpenWindowsWithLocations");
    if (!windows || !windows->is_object()) {
        return unknown_property(error, property);
    }
    int r = sd_bus_message_open_container(reply, 'a', "{sas}");
    for (auto it = windows->begin(); r >= 0 && it != windows->end(); ++it) {
        r = sd_bus_message_open_container(reply, 'e', "sas");
        if (r >= 0) {
            r = sd_bus_message_append(reply, "s", it.key().c_str());
        }
        if (r >= 0) {
            r = append_uris(reply, it.value());
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(reply);
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ShowItems", "ass", "", record_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ShowItemProperties", "ass", "", record_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ShowFolders", "ass", "", record_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kLocationsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("OpenWindowsWithLocations", "a{sas}", get_open_windows, 0, 0),
    SD_BUS_PROPERTY("OpenLocations", "as", get_open_locations, 0, 0), SD_BUS_VTABLE_END};

int usage() {
    std::fputs(
        "usage: qm_fake_file_manager [--locations FILE] [RECORD]\n"
        "       qm_fake_file_manager --hang\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool hang = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hang") == 0) {
            hang = true;
        } else if (std::strcmp(argv[i], "--locations") == 0 && i + 1 < argc) {
            g_locations = argv[++i];
        } else if (argv[i][0] != '-' && g_record == nullptr) {
            g_record = argv[i];
        } else {
            return usage();
        }
    }
    if (argc < 2 || (hang && (g_record != nullptr || g_locations != nullptr))) {
        return usage();
    }
    sd_bus* bus = nullptr;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        std::fputs("cannot connect to the session bus\n", stderr);
        return 1;
    }
    sd_bus_slot* slot = nullptr;
    sd_bus_slot* locations_slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/FileManager1",
                                 "org.freedesktop.FileManager1", kVtable, nullptr) < 0 ||
        (g_locations != nullptr &&
         sd_bus_add_object_vtable(bus, &locations_slot, "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", kLocationsVtable, nullptr) < 0) ||
        sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0) < 0) {
        std::fputs("cannot own org.freedesktop.FileManager1\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    if (hang) {
        // The name stays owned; the calls queue up unread until the process is ended.
        while (true) {
            ::pause();
        }
    }
    while (true) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
            return 1;
        }
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
            return 1;
        }
    }
}
