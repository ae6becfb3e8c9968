#pragma once
// The host's modal pickers for local clients and windows: one folder (the classic folder
// browser), several files, several folders, and a background image that is staged into the data
// folder. Each blocks its calling thread while the dialog is open; the dialog is owned by the
// history window (unowned while it is closed). A process that may not show native dialogs
// answers every picker at once as cancelled, never with an error.

#include <optional>
#include <span>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/handles.h"

namespace qm {

struct ShellContext;

namespace platform {
class FileDialogs;
}  // namespace platform

// The file dialogs a picker may show now; null when the process may not show native dialogs or
// has no dialog backend (the picker then answers as cancelled without showing anything).
platform::FileDialogs* allowed_file_dialogs(const ShellContext& shell);

// The initial folder of a picker's parameters: `initialPath` of an object (`InitialPath` only
// when that key is absent), a string trimmed of Unicode white space and not empty. None
// otherwise; the key that is present decides even when its value is not a string.
std::optional<std::string> read_initial_path_param(const Json& params);

// {"path": the path or null, "cancelled": true exactly when there is no path}.
Json single_path_reply(const std::optional<std::string>& path);
// The single-path reply of a staged image's path, or the staging error.
Expected<Json, std::string> staged_path_reply(Expected<std::string, std::string> staged);
// {"paths": [...], "cancelled": true exactly when the list is empty}.
Json multi_path_reply(std::span<const std::string> paths);

// "clip.ui.pickFolder": the classic folder browser, the initial folder preselected.
Json pick_folder(const ShellContext& shell, const Json& params);
// "clip.ui.pickFiles": the file-open dialog, several files.
Json pick_files(const ShellContext& shell, const Json& params);
// "clip.ui.pickDirectories": the file-open dialog in folder mode, several folders.
Json pick_directories(const ShellContext& shell, const Json& params);
// The pickers of a window's own "Add files" and "Add directories": the file-open dialog (several
// files, or several folders) owned by `owner`, the window that asked, so that it shows above it;
// the reply of pick_files and pick_directories. A dialog that could not be shown is the text
// that tells the user why (file_dialog_failure_text); a process that may not show native
// dialogs answers as cancelled.
Expected<Json, std::string> pick_files_for_window_command(const ShellContext& shell,
                                                          platform::WindowId owner);
Expected<Json, std::string> pick_directories_for_window_command(const ShellContext& shell,
                                                                platform::WindowId owner);

// The background-image dialog; the chosen image is staged and the staged copy's path answered.
// The staging error is the only error.
Expected<Json, std::string> pick_background_image(const ShellContext& shell, const Json& params);

}  // namespace qm
