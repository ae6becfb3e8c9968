#pragma once
// The file dialogs of a live process on a Linux desktop. Each dialog goes, in this order, to the
// desktop portal's file chooser when a portal answers on the session bus, else to zenity, else
// to kdialog when one of them is on PATH (run directly with an argument list, never through a
// shell); with none of them the dialog fails with a text saying that no file dialog is
// available. The interface's answer of a failed dialog is that of a cancel; the reason goes to
// the warning sink.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/file_dialogs.h"
#include "platform/api/system_info.h"
#include "platform/linux/portal_file_chooser.h"
#include "platform/linux/warning_sink.h"

namespace qm::platform {

// The session bus address of an environment: DBUS_SESSION_BUS_ADDRESS when set and not empty,
// else the "bus" socket in XDG_RUNTIME_DIR when it exists; none without either.
std::optional<std::string> session_bus_address(const SystemInfo& system);

// The program's file in the absolute folders of PATH (a relative entry would run whatever the
// working folder holds); none when no folder has it as an executable file.
std::optional<std::string> find_program(std::string_view path_variable, std::string_view name);

// The dialogs, reading the environment (DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, PATH,
// DISPLAY, WAYLAND_DISPLAY) from `system` at each call.
class DesktopFileDialogs final : public FileDialogs {
public:
    // `portal_call_limit`: how long the portal may take to take a call (run_portal_open_file).
    DesktopFileDialogs(std::shared_ptr<const SystemInfo> system, WarningSink warn,
                       std::chrono::milliseconds portal_call_limit = kPortalCallLimit);

    std::optional<std::vector<DialogItem>> show_open_dialog(
        const OpenDialogRequest& request) override;
    // run's answer; a failure goes to the warning sink too. No portal and no dialog program is
    // the failure NoDialog.
    OpenDialogOutcome open_dialog(const OpenDialogRequest& request) override;
    std::optional<std::string> browse_for_folder(const FolderBrowserRequest& request) override;

    // Shows the dialog: the chosen items (none: cancelled), or why no dialog could be shown.
    Expected<DialogAnswer, std::string> run(const OpenDialogRequest& request) const;

private:
    Expected<DialogAnswer, FileDialogFailure> run_dialog(const OpenDialogRequest& request) const;

    std::shared_ptr<const SystemInfo> system_;
    WarningSink warn_;
    std::chrono::milliseconds portal_call_limit_;
};

}  // namespace qm::platform
