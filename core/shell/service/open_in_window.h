#pragma once
// Opening a path for the window the user came from: a file dialog is steered to the path (the
// file name typed in it stays), a file manager window is sent to the path's folder, and only
// when neither works is the path opened on its own. Also the shell open behind every opener,
// and reopening the folder closed last.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/context/shell_context.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/handles.h"

namespace qm {

// Opens a path or URL through the opener's hook when it has one, else with the shell
// (shell_execute_open); success or the text for the user.
Expected<void, std::string> open_external_target(const ShellContext& shell, const Opener& opener,
                                                 std::string_view target);

// A link the user opens (a clicked web address or file URL): checked with validate_uri, then
// opened through the opener (the calling handle's); the check's or the opener's text on failure.
Expected<void, std::string> open_checked_uri(const ShellContext& shell, const Opener& opener,
                                             std::string_view uri);

// The shell open: the target is checked (resolve_open_target, whose message is the failure);
// then open_resolved_target.
Expected<void, std::string> shell_execute_open(const ShellContext& shell, std::string_view target);

// Opens a target resolve_open_target gave: a headless process succeeds without opening
// anything; a shell location, which the Linux desktop has no place for, is refused with
// "无法打开“TARGET”：Linux 桌面没有这个系统位置。"; otherwise `check_before_open` (when given) runs
// last and its failure opens nothing, and the desktop opens the target.
Expected<void, std::string> open_resolved_target(
    const ShellContext& shell, std::string_view resolved,
    const std::function<Expected<void, std::string>()>& check_before_open = {});

// Whether the window is a file open or save dialog; false for 0.
bool is_file_dialog_window(const ShellContext& shell, platform::WindowId window);

// Steers the given file dialog to the path (a folder: opened, keeping the typed file name; a
// file: its path filled in). False for window 0, in a headless process, when the path does not
// resolve (resolve_dialog_folder) or the window is no file dialog; the dialog's answer
// otherwise.
Expected<bool, std::string> locate_path_in_dialog_window(const ShellContext& shell,
                                                         platform::WindowId window,
                                                         std::string_view path);
// The same for the file dialog the user works in (the foreground one, else the topmost open
// one); false when none is open.
Expected<bool, std::string> locate_path_in_file_dialog(const ShellContext& shell,
                                                       std::string_view path);

// Whether the window is a file manager's window showing folders: the desktop says so (its
// process or class), or the folder tracking lists it; false for 0.
bool is_explorer_frame_window(const ShellContext& shell, platform::WindowId window);

// Steers the given file manager window to the path's folder (explorer_target_folder: a file's
// parent, the file not selected) without opening another window, and leaves it in front. False
// when no window is given, in a headless process, when the window is no file manager window,
// when the path names no file or folder, or when the window was not seen showing the folder.
bool navigate_explorer_window(const ShellContext& shell, std::optional<platform::WindowId> window,
                              std::string_view path);

// Opens `path` for `window`: nothing for a blank path; a file dialog, then the file manager
// window, then open_external_target. Errors of the dialog drivers and the opener pass unchanged.
Expected<void, std::string> open_path_in_window(const ShellContext& shell, const Opener& opener,
                                                std::string_view path,
                                                std::optional<platform::WindowId> window);

// The same for a folder, ending in reopen_closed_folder instead of the opener; a blank path
// reopens the folder closed last. The reply of the reopening is dropped.
Expected<void, std::string> open_folder_in_window(const ShellContext& shell, const Opener& opener,
                                                  std::string_view path,
                                                  std::optional<platform::WindowId> window);

// Opens the folder (unchanged, when not blank) and replies {"ok": true, "executed": true,
// "action": "reopen", "path", "visible": false}; a blank path opens nothing and replies
// {"ok": true, "executed": false, "action": "reopen", "reason": "no-closed-folder",
// "visible": false}. The opener's failure text is the error.
Expected<Json, std::string> open_folder_and_reply(const ShellContext& shell, const Opener& opener,
                                                  std::string_view path);

// Reopens a folder: a non-blank path (trimmed) goes to open_folder_and_reply; a blank one picks
// the newest folder of the closed-folder history that is not open now (list_explorer_windows;
// when the windows cannot be listed none counts as open), or the empty path when there is none.
// A store failure is its display text.
Expected<Json, std::string> reopen_closed_folder(const ShellContext& shell, const Opener& opener,
                                                 std::string_view path);

}  // namespace qm
