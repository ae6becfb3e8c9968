#include "platform/linux/file_manager_bus_locations.h"

#include <systemd/sd-bus.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/linux/desktop_file_dialogs.h"
#include "platform/linux/sd_bus_helpers.h"

namespace qm::platform {
namespace {

constexpr const char* kPublishingName = "org.freedesktop.FileManager1";
constexpr const char* kPublishingPath = "/org/freedesktop/FileManager1";

using LocationsClock = std::chrono::steady_clock;

// What one property read gave.
enum class PropertyReading { Published, NotPublished, NoFileManager };

// The errors by which a bus says that nobody owns the name.
constexpr std::array<std::string_view, 2> kNoOwnerErrors = {
    "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner"};
// The errors by which an owner says that it has no such property (GDBus answers InvalidArgs).
constexpr std::array<std::string_view, 5> kNoPropertyErrors = {
    "org.freedesktop.DBus.Error.UnknownProperty", "org.freedesktop.DBus.Error.InvalidArgs",
    "org.freedesktop.DBus.Error.UnknownInterface", "org.freedesktop.DBus.Error.UnknownMethod",
    "org.freedesktop.DBus.Error.UnknownObject"};

template <std::size_t N>
bool error_among(const sd_bus_error* error, const std::array<std::string_view, N>& names) {
    if (error->name == nullptr) {
        return false;
    }
    for (const std::string_view name : names) {
        if (name == error->name) {
            return true;
        }
    }
    return false;
}

// The time left until `deadline`, at least 1 µs (0 would mean the library's default).
std::uint64_t microseconds_left(LocationsClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - LocationsClock::now())
            .count();
    return left > 0 ? static_cast<std::uint64_t>(left) : 1u;
}

std::vector<std::string> read_strings(sd_bus_message* reply, bool& ok) {
    std::vector<std::string> texts;
    char** strv = nullptr;
    if (sd_bus_message_read_strv(reply, &strv) < 0) {
        ok = false;
        return texts;
    }
    for (char** text = strv; text != nullptr && *text != nullptr; ++text) {
        texts.emplace_back(*text);
        std::free(*text);
    }
    std::free(strv);
    return texts;
}

// The value of a{sas} the reply stands at (inside its variant); false when it is not that.
bool read_windows(sd_bus_message* reply, std::vector<PublishedFolderWindow>& windows) {
    if (sd_bus_message_enter_container(reply, 'v', "a{sas}") <= 0 ||
        sd_bus_message_enter_container(reply, 'a', "{sas}") <= 0) {
        return false;
    }
    while (true) {
        const int r = sd_bus_message_enter_container(reply, 'e', "sas");
        if (r < 0) {
            return false;
        }
        if (r == 0) {
            break;
        }
        const char* id = nullptr;
        if (sd_bus_message_read(reply, "s", &id) < 0) {
            return false;
        }
        bool ok = true;
        PublishedFolderWindow window{id, read_strings(reply, ok)};
        if (!ok || sd_bus_message_exit_container(reply) < 0) {
            return false;
        }
        windows.push_back(std::move(window));
    }
    return true;
}

bool read_flat_list(sd_bus_message* reply, std::vector<PublishedFolderWindow>& windows) {
    if (sd_bus_message_enter_container(reply, 'v', "as") <= 0) {
        return false;
    }
    bool ok = true;
    windows.push_back(PublishedFolderWindow{"", read_strings(reply, ok)});
    return ok;
}

// Reads one property of the file manager into `windows`, never starting a file manager.
Expected<PropertyReading, std::string> read_property(sd_bus* bus, const char* property,
                                                     LocationsClock::time_point deadline,
                                                     std::vector<PublishedFolderWindow>& windows) {
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, kPublishingName, kPublishingPath,
                                           "org.freedesktop.DBus.Properties", "Get");
    const MessageHandle call(raw);
    r = r < 0 ? r : sd_bus_message_append(call.get(), "ss", kPublishingName, property);
    r = r < 0 ? r : sd_bus_message_set_auto_start(call.get(), 0);
    if (r < 0) {
        return std::unexpected("cannot build the file manager call: " + os_error_text(-r));
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus, call.get(), microseconds_left(deadline), error.get(), &raw_reply);
    const MessageHandle reply(raw_reply);
    if (r < 0) {
        if (error_among(error.get(), kNoOwnerErrors)) {
            return PropertyReading::NoFileManager;
        }
        if (error_among(error.get(), kNoPropertyErrors)) {
            return PropertyReading::NotPublished;
        }
        return std::unexpected(error.text(r));
    }
    const bool read = std::string_view(property) == "OpenWindowsWithLocations"
                          ? read_windows(reply.get(), windows)
                          : read_flat_list(reply.get(), windows);
    if (!read) {
        windows.clear();
        return PropertyReading::NotPublished;
    }
    return PropertyReading::Published;
}

ProcessId owner_process(sd_bus* bus, LocationsClock::time_point deadline) {
    sd_bus_message* raw = nullptr;
    int r =
        sd_bus_message_new_method_call(bus, &raw, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    const MessageHandle call(raw);
    r = r < 0 ? r : sd_bus_message_append(call.get(), "s", kPublishingName);
    if (r < 0) {
        return 0;
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus, call.get(), microseconds_left(deadline), error.get(), &raw_reply);
    const MessageHandle reply(raw_reply);
    std::uint32_t pid = 0;
    if (r < 0 || sd_bus_message_read(reply.get(), "u", &pid) < 0) {
        return 0;
    }
    return static_cast<ProcessId>(pid);
}

// A client connection whose own greeting of the bus (Hello) waits at most `limit` too, so a bus
// daemon that stopped answering cannot hold a reading longer.
std::optional<BusHandle> connect_bounded(const std::string& address,
                                         std::chrono::milliseconds limit) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) {
        return std::nullopt;
    }
    BusHandle bus(raw);
    const auto usec = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
    int r = sd_bus_set_address(bus.get(), address.c_str());
    r = r < 0 ? r : sd_bus_set_bus_client(bus.get(), 1);
    r = r < 0 ? r : sd_bus_set_method_call_timeout(bus.get(), usec > 0 ? usec : 1);
    r = r < 0 ? r : sd_bus_start(bus.get());
    if (r < 0) {
        return std::nullopt;
    }
    return bus;
}

}  // namespace

BusFileManagerLocations::BusFileManagerLocations(std::shared_ptr<const SystemInfo> system,
                                                 std::chrono::milliseconds limit)
    : system_(std::move(system)), limit_(limit) {}

Expected<std::optional<PublishedLocations>, std::string>
BusFileManagerLocations::published_locations() const {
    const auto deadline = LocationsClock::now() + limit_;
    const std::optional<std::string> address = session_bus_address(*system_);
    if (!address) {
        return std::nullopt;
    }
    auto bus = connect_bounded(*address, limit_);
    if (!bus) {
        // A bus that cannot be reached has no file manager on it.
        return std::nullopt;
    }
    PublishedLocations published;
    for (const char* property : {"OpenWindowsWithLocations", "OpenLocations"}) {
        QM_ASSIGN_OR_RETURN(const PropertyReading reading,
                            read_property(bus->get(), property, deadline, published.windows));
        if (reading == PropertyReading::NoFileManager) {
            return std::nullopt;
        }
        if (reading == PropertyReading::Published) {
            published.per_window = std::string_view(property) == "OpenWindowsWithLocations";
            published.owner_process = owner_process(bus->get(), deadline);
            return published;
        }
    }
    return std::nullopt;
}

}  // namespace qm::platform
