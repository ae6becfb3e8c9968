// A stand-in desktop file manager for tests of the reveal: it owns org.freedesktop.FileManager1
// on the session bus named by DBUS_SESSION_BUS_ADDRESS, records each ShowItems and ShowFolders
// call as one JSON line {"method", "uris", "startup"} in the file argv[1], answers it, and
// prints "ready" once it owns its name. It runs until it is ended.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

const char* g_record = nullptr;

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
    if (std::FILE* out = std::fopen(g_record, "a")) {
        std::fputs((line.dump() + "\n").c_str(), out);
        std::fclose(out);
    }
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ShowItems", "ass", "", record_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ShowFolders", "ass", "", record_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: qm_fake_file_manager RECORD\n", stderr);
        return 2;
    }
    g_record = argv[1];
    sd_bus* bus = nullptr;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        std::fputs("cannot connect to the session bus\n", stderr);
        return 1;
    }
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/FileManager1",
                                 "org.freedesktop.FileManager1", kVtable, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0) < 0) {
        std::fputs("cannot own org.freedesktop.FileManager1\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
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
