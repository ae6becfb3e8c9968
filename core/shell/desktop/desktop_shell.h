#pragma once
// The shell desktop of a live process, over the platform: file dialogs of other applications are
// recognised by how their windows describe themselves and are sent a path as the user would type
// it; the file manager is the process that owns the desktop's file-manager service, and the
// desktop's opener opens everything else.
//
// Typing into a dialog: Ctrl+L (GTK's file chooser shows and focuses its location field; Qt's
// dialog keeps the focus in its file-name field), Ctrl+A (the field's text is replaced), the
// path, and for a folder a final "/" and Enter, which opens the folder in the dialog; a file's
// path is only filled in. The typed file name of a save dialog cannot be read from outside the
// dialog, so it is not put back after a folder change.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/open_paths/shell_desktop.h"
#include "platform/api/desktop_opener.h"
#include "platform/api/handles.h"
#include "platform/api/input_sender.h"
#include "platform/api/window_descriptions.h"
#include "platform/api/window_system.h"

namespace qm {

// Whether a window's description is that of a file open or save dialog: GTK's file chooser (its
// role), a desktop portal's dialog (its class), or a dialog whose title is one of the file
// dialogs' usual titles (English or Chinese, ASCII letter case ignored).
bool is_file_dialog_description(const platform::WindowDescription& description);

// The text typed into a dialog's field for the target: a file's path as it is, a folder's path
// with one "/" at the end.
std::string dialog_field_text(const DialogTarget& target);

// What the desktop shell works with.
struct DesktopShellParts {
    std::shared_ptr<platform::WindowSystem> windows;
    std::shared_ptr<platform::InputSender> input;
    std::shared_ptr<const platform::WindowDescriptions> descriptions;
    std::shared_ptr<platform::DesktopOpener> opener;
    // The program's own process: its windows are never dialogs to steer.
    platform::ProcessId own_process = 0;
};

class DesktopShell final : public ShellDesktop {
public:
    explicit DesktopShell(DesktopShellParts parts);

    bool is_file_dialog_window(std::uint64_t window) const override;
    std::optional<std::uint64_t> find_file_dialog() const override;
    Expected<bool, DialogStop> send_path_to_dialog(std::uint64_t dialog,
                                                   const DialogTarget& target) const override;
    bool is_file_manager_window(std::uint64_t window) const override;
    bool show_folder_in_file_manager(std::string_view folder) const override;
    // A folder goes to the file manager, else (and for everything else) to the default opener.
    Expected<void, std::string> open_target(std::string_view target) const override;
    // The file manager's ShowItems; the reason when no file manager answered or it refused.
    Expected<void, std::string> reveal_item(std::string_view path) const override;
    // The desktop's trash; the reason when the file stayed.
    Expected<void, std::string> move_to_trash(std::string_view path) const override;

private:
    DesktopShellParts parts_;
};

}  // namespace qm
