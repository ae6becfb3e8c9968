#pragma once
// The file and folder entries of the super menu ("file", "reopen", "opened-folder") open a path
// in the most useful place: the open/save dialog the menu was opened over is driven to it; the
// file manager window that is the menu's target opens it; an open folder's entry brings its
// window forward; otherwise the shell opens it. The dialog step also serves file favorites.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/commands/menu_sessions.h"
#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// What the dialog operation shares with its caller; `handled` is written by the operation and
// read after it returned.
struct FileDialogDrive {
    std::string path;
    MenuActionGuard guard;  // in target mode
    InputTarget target;
    std::shared_ptr<std::atomic<bool>> handled = std::make_shared<std::atomic<bool>>(false);
};

// The guard, then the target still holding the focus.
Expected<void, std::string> run_target_focus_check(const SuperMenuActionHost& host,
                                                   const MenuActionGuard& guard,
                                                   const InputTarget& target);

// Drives the target dialog to the path's folder (a file: its folder with the file filled in),
// checking the guard and the focus between the steps; leaves in `handled` whether it did.
Expected<void, std::string> drive_file_dialog_to_path(const SuperMenuActionHost& host,
                                                      const FileDialogDrive& drive);

// When the menu was opened over an open/save dialog (the session's paste target), drives it to
// the path: true when the dialog took it; false when there is no such dialog (or headless).
Expected<bool, std::string> open_path_in_menu_file_dialog(const SuperMenuActionHost& host,
                                                          std::string_view path,
                                                          const MenuSession& session);

// The roles "file", "reopen" and "opened-folder" of the node; a MenuActionResult with
// closeMenu true.
Expected<Json, std::string> open_menu_folder_path(const SuperMenuActionHost& host,
                                                  const MenuNodeFields& node,
                                                  const MenuSession& session);

}  // namespace qm
