#pragma once
// The desktop's file manager and default opener on a Linux desktop: the file manager is the
// owner of org.freedesktop.FileManager1 on the session bus (ShowFolders, ShowItems,
// ShowItemProperties), reached over sd-bus; the application chooser is the desktop portal's
// (org.freedesktop.portal.OpenURI); the default opener is xdg-open, found in the absolute folders
// of PATH and started with an argument list (never through a shell: the target is outside input).
// The trash is the freedesktop trash, through GIO's "gio trash" (which picks the home trash or the
// volume's own).

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "platform/api/desktop_opener.h"
#include "platform/api/system_info.h"

namespace qm::platform {

// How long a call to the file manager may take: it starts the file manager when none runs (bus
// activation), which takes a moment on a cold start. Callers run it on workers, never on a UI
// thread.
inline constexpr std::chrono::milliseconds kFileManagerCallLimit{2000};
// How long the bus may take to say which process owns a name (it answers from its own table).
inline constexpr std::chrono::milliseconds kBusNameQueryLimit{250};

// The "file://" URI of an absolute path, bytes other than letters, digits, "-._~/" as %XX.
std::string file_uri_for_path(std::string_view path);

class DesktopFileManager final : public DesktopOpener {
public:
    // Reads the session bus address (DBUS_SESSION_BUS_ADDRESS, else XDG_RUNTIME_DIR's "bus")
    // and PATH from `system` (never null) at each call. A call to the file manager waits at most
    // `bus_limit` (a file manager that hangs costs no more: the call fails with the bus's time-out
    // error); the question to the bus which process owns the file manager's name, at most
    // `name_limit`; xdg-open is waited for at most `opener_limit` (one still running then is
    // taken as started, and its exit is collected later).
    explicit DesktopFileManager(std::shared_ptr<const SystemInfo> system,
                                std::chrono::milliseconds bus_limit = kFileManagerCallLimit,
                                std::chrono::milliseconds opener_limit = std::chrono::seconds(2),
                                std::chrono::milliseconds name_limit = kBusNameQueryLimit);

    Expected<void, std::string> show_folders(std::span<const std::string> folders) override;
    Expected<void, std::string> show_items(std::span<const std::string> items) override;
    Expected<void, std::string> show_item_properties(std::span<const std::string> items) override;
    // The portal's OpenURI.OpenFile with "ask", the file handed over as an O_PATH descriptor (the
    // portal opens what the descriptor names, never a path text it would resolve again).
    Expected<void, std::string> choose_application(std::string_view path) override;
    std::optional<ProcessId> file_manager_process() const override;
    // The bus's own answer (NameHasOwner, else ListActivatableNames), at most `name_limit` each.
    bool has_file_manager() const override;
    bool has_application_chooser() const override;
    Expected<void, std::string> open_default(std::string_view target) override;
    Expected<void, std::string> move_to_trash(std::string_view path) override;

private:
    bool bus_has_name(const char* name) const;
    Expected<void, std::string> call_file_manager(const char* method,
                                                  std::span<const std::string> paths) const;

    std::shared_ptr<const SystemInfo> system_;
    std::chrono::milliseconds bus_limit_;
    std::chrono::milliseconds opener_limit_;
    std::chrono::milliseconds name_limit_;
};

}  // namespace qm::platform
