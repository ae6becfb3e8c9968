#include "platform/linux/desktop_file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/unique_fd.h"
#include "platform/linux/desktop_file_dialogs.h"
#include "platform/linux/quiet_program.h"
#include "platform/linux/sd_bus_helpers.h"

namespace qm::platform {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";

constexpr std::string_view kNoPortalText =
    "no desktop portal (org.freedesktop.portal.Desktop) answers on the session bus, and the "
    "choice of an application is the portal's";
constexpr const char* kOpenUriPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kOpenUriPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kOpenUriInterface = "org.freedesktop.portal.OpenURI";

std::uint64_t microseconds(std::chrono::milliseconds limit) {
    return static_cast<std::uint64_t>(limit.count()) * 1000u;
}

// A connection whose every call (the bus's own greeting included) waits at most `limit`.
Expected<BusHandle, std::string> connect_session_bus(const SystemInfo& system,
                                                     std::chrono::milliseconds limit) {
    const std::optional<std::string> address = session_bus_address(system);
    if (!address) {
        return std::unexpected(std::string("no session bus"));
    }
    QM_ASSIGN_OR_RETURN(BusHandle bus, connect_bus(*address));
    if (const int r = sd_bus_set_method_call_timeout(bus.get(), microseconds(limit)); r < 0) {
        return std::unexpected("cannot limit the bus calls: " + os_error_text(-r));
    }
    return bus;
}

// How a started program was left: it ended well, or it still ran when the wait was over (its
// exit is collected later, so it leaves no zombie).
enum class ProgramEnd { Succeeded, StillRunning };

// How long moving a file to the trash may take (a move across volumes copies it).
constexpr std::chrono::seconds kTrashLimit{30};

// Starts the program (argv[0] an absolute path) with the arguments, never through a shell, its
// standard streams on /dev/null, and waits for it at most `limit`. A program that ended with a
// status other than 0 or by a signal is an error naming how it ended.
Expected<ProgramEnd, std::string> run_program(std::vector<std::string> argv,
                                              std::chrono::milliseconds limit) {
    const std::string name = std::filesystem::path(argv.front()).filename().string();
    const auto started = spawn_quiet_program(std::move(argv));
    if (!started) {
        return std::unexpected(os_error_text(started.error()));
    }
    const pid_t pid = *started;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                return ProgramEnd::Succeeded;
            }
            return std::unexpected(WIFEXITED(status) ? name + " ended with status " +
                                                           std::to_string(WEXITSTATUS(status))
                                                     : name + " was stopped by a signal");
        }
        if (ended < 0 && errno != EINTR) {
            return std::unexpected(os_error_text(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap_in_background(pid);
    return ProgramEnd::StillRunning;
}

}  // namespace

std::string file_uri_for_path(std::string_view path) {
    constexpr std::string_view kPlain = "-._~/";
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || kPlain.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

DesktopFileManager::DesktopFileManager(std::shared_ptr<const SystemInfo> system,
                                       std::chrono::milliseconds bus_limit,
                                       std::chrono::milliseconds opener_limit,
                                       std::chrono::milliseconds name_limit)
    : system_(std::move(system)),
      bus_limit_(bus_limit),
      opener_limit_(opener_limit),
      name_limit_(name_limit) {}

Expected<void, std::string> DesktopFileManager::show_folders(std::span<const std::string> folders) {
    return call_file_manager("ShowFolders", folders);
}

Expected<void, std::string> DesktopFileManager::show_items(std::span<const std::string> items) {
    return call_file_manager("ShowItems", items);
}

Expected<void, std::string> DesktopFileManager::show_item_properties(
    std::span<const std::string> items) {
    return call_file_manager("ShowItemProperties", items);
}

Expected<void, std::string> DesktopFileManager::choose_application(std::string_view path) {
    const UniqueFd file(::open(std::string(path).c_str(), O_PATH | O_CLOEXEC));
    if (!file) {
        return std::unexpected(os_error_text(errno));
    }
    QM_ASSIGN_OR_RETURN(const BusHandle bus, connect_session_bus(*system_, bus_limit_));
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &raw, kOpenUriPortalName, kOpenUriPortalPath,
                                           kOpenUriInterface, "OpenFile");
    const MessageHandle call(raw);
    // No parent window: the chooser is the portal's own window. "ask" makes the portal show
    // the list of applications even when the file's type has a default one.
    r = r < 0 ? r : sd_bus_message_append(call.get(), "sha{sv}", "", file.get(), 1, "ask", "b", 1);
    if (r < 0) {
        return std::unexpected("cannot build the portal call: " + os_error_text(-r));
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), microseconds(bus_limit_), error.get(), &raw_reply);
    const MessageHandle reply(raw_reply);
    if (r < 0) {
        if (sd_bus_error_has_name(error.get(), SD_BUS_ERROR_SERVICE_UNKNOWN) ||
            sd_bus_error_has_name(error.get(), SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
            return std::unexpected(std::string(kNoPortalText));
        }
        return std::unexpected(error.text(r));
    }
    return {};
}

Expected<void, std::string> DesktopFileManager::call_file_manager(
    const char* method, std::span<const std::string> paths) const {
    QM_ASSIGN_OR_RETURN(const BusHandle bus, connect_session_bus(*system_, bus_limit_));
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &raw, kFileManagerName, kFileManagerPath,
                                           kFileManagerInterface, method);
    const MessageHandle call(raw);
    std::vector<std::string> uris;
    for (const std::string& path : paths) {
        uris.push_back(file_uri_for_path(path));
    }
    std::vector<char*> strv;
    for (std::string& uri : uris) {
        strv.push_back(uri.data());
    }
    strv.push_back(nullptr);
    r = r < 0 ? r : sd_bus_message_append_strv(call.get(), strv.data());
    // No start-up notification id: the file manager raises its window as for any request.
    r = r < 0 ? r : sd_bus_message_append(call.get(), "s", "");
    if (r < 0) {
        return std::unexpected("cannot build the file manager call: " + os_error_text(-r));
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), microseconds(bus_limit_), error.get(), &raw_reply);
    const MessageHandle reply(raw_reply);
    if (r < 0) {
        return std::unexpected(error.text(r));
    }
    return {};
}

bool DesktopFileManager::has_file_manager() const {
    return bus_has_name(kFileManagerName);
}

bool DesktopFileManager::has_application_chooser() const {
    return bus_has_name(kOpenUriPortalName);
}

bool DesktopFileManager::bus_has_name(const char* name) const {
    auto bus = connect_session_bus(*system_, name_limit_);
    if (!bus) {
        return false;
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    int r = sd_bus_call_method(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", error.get(), &raw_reply, "s",
                               name);
    MessageHandle reply(raw_reply);
    int owned = 0;
    if (r >= 0 && sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned != 0) {
        return true;
    }
    BusError listing_error;
    raw_reply = nullptr;
    r = sd_bus_call_method(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListActivatableNames", listing_error.get(),
                           &raw_reply, "");
    const MessageHandle listing(raw_reply);
    char** names = nullptr;
    if (r < 0 || sd_bus_message_read_strv(listing.get(), &names) < 0) {
        return false;
    }
    bool found = false;
    for (char** each = names; each != nullptr && *each != nullptr; ++each) {
        found = found || std::string_view(*each) == name;
        std::free(*each);
    }
    std::free(names);
    return found;
}

std::optional<ProcessId> DesktopFileManager::file_manager_process() const {
    auto bus = connect_session_bus(*system_, name_limit_);
    if (!bus) {
        return std::nullopt;
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    const int r = sd_bus_call_method(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                     error.get(), &raw_reply, "s", kFileManagerName);
    const MessageHandle reply(raw_reply);
    std::uint32_t pid = 0;
    if (r < 0 || sd_bus_message_read(reply.get(), "u", &pid) < 0 || pid == 0) {
        return std::nullopt;
    }
    return static_cast<ProcessId>(pid);
}

Expected<void, std::string> DesktopFileManager::open_default(std::string_view target) {
    const std::string path_variable = system_->environment_variable("PATH").value_or("");
    const std::optional<std::string> program = find_program(path_variable, "xdg-open");
    if (!program) {
        return std::unexpected(std::string(kDefaultOpenerMissing));
    }
    // xdg-open hands the target to an application and ends; on a desktop without one it may run
    // the application itself, so it is waited for only a short while: one still running then
    // has started what it opens.
    auto ran = run_program({*program, std::string(target)}, opener_limit_);
    if (!ran) {
        return std::unexpected(std::move(ran.error()));
    }
    return {};
}

Expected<void, std::string> DesktopFileManager::move_to_trash(std::string_view path) {
    const std::string path_variable = system_->environment_variable("PATH").value_or("");
    const std::optional<std::string> program = find_program(path_variable, "gio");
    if (!program) {
        return std::unexpected(std::string("gio was not found"));
    }
    // "--" ends the options: a path is never read as one.
    auto ran = run_program({*program, "trash", "--", std::string(path)}, kTrashLimit);
    if (!ran) {
        return std::unexpected(std::move(ran.error()));
    }
    if (*ran == ProgramEnd::StillRunning) {
        return std::unexpected(std::string("gio trash did not finish in time"));
    }
    return {};
}

}  // namespace qm::platform
