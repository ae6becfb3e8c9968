#pragma once
// The file and folder pickers shown on behalf of the program's windows and local clients, over
// the platform's file dialogs: the folder and file pickers (several items), the background-image
// picker (one file), the classic folder browser, and the building blocks of pickers that a
// window drives step by step under a pick-session check (the dialog requests, the start folder,
// the collection of the chosen paths, a window's identity).
//
// Every picker takes `dialogs_enabled` (the caller passes native_dialogs_enabled()): when it is
// false nothing is shown and the answer is that of a cancel. Titles and file-type names follow the
// UI language.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/expected.h"
#include "platform/api/file_dialogs.h"
#include "platform/api/window_system.h"

namespace qm {

// The message of a pick whose session has ended while it ran.
inline constexpr UiTextPair kPickSessionExpiredMessage{
    "文件选择会话已失效，已停止选择。", "The file selection has expired and was stopped."};

// The stale-session message as an error text.
std::string pick_session_expired_error();

// Where a file-open dialog starts: a folder, and a file name filled in when the start named an
// existing file.
struct DialogStart {
    std::string folder;
    std::optional<std::string> file_name;

    bool operator==(const DialogStart&) const = default;
};

// The start of a file-open dialog for an optional start path: the path trimmed of white space
// and made absolute; an existing folder is the start; otherwise its parent when that is an
// existing folder, with the last component as file name when the path names an existing file.
// None (the dialog's own default) for no start, a blank one, or when neither exists.
std::optional<DialogStart> create_shell_item_for_path(std::optional<std::string_view> start);

// The file-open dialogs the program shows.
enum class OpenDialogKind : std::uint8_t {
    Folders,          // "选择文件夹" / "Select folders": folders, several
    Files,            // "选择文件" / "Select files": files, several
    BackgroundImage,  // "选择背景图片" / "Select a background image": one file, image file types
};

// The request of a dialog kind, opened at `start` (create_shell_item_for_path) and modal to
// `owner` (0: unowned).
platform::OpenDialogRequest open_dialog_request(OpenDialogKind kind,
                                                std::optional<std::string_view> start,
                                                platform::WindowId owner);

// Which chosen items a collection keeps.
enum class DialogAccept : std::uint8_t { Files, Folders };

// The chosen items as paths, in the dialog's order: each trimmed of white space and made
// absolute; items without a path, not valid UTF-8, blank, missing or of the other kind are
// skipped.
std::vector<std::string> collect_dialog_results(std::span<const platform::DialogItem> items,
                                                DialogAccept accept);

// A pick-session test: none while the session is current, else the message that ends the pick.
using PickSessionCheck = std::function<std::optional<std::string>()>;

// collect_dialog_results with the session tested at the start, after taking the result list and
// after taking its count, before each item, after reading the item's path and after keeping or
// skipping it; the first message ends the collection with that message (the paths gathered so
// far are dropped). An empty check never fails.
Expected<std::vector<std::string>, std::string> collect_dialog_results_guarded(
    std::span<const platform::DialogItem> items, DialogAccept accept,
    const PickSessionCheck& check);

// The folder picker: existing folders chosen (several), empty when cancelled, refused or failed.
std::vector<std::string> pick_folder_dialog(platform::FileDialogs& dialogs, bool dialogs_enabled,
                                            std::optional<std::string_view> start,
                                            platform::WindowId owner);

// The file picker: existing files chosen (several), empty when cancelled, refused or failed.
std::vector<std::string> pick_file_dialog(platform::FileDialogs& dialogs, bool dialogs_enabled,
                                          std::optional<std::string_view> start,
                                          platform::WindowId owner);

// The text that tells the user why no file dialog showed, in the UI language: that none is
// available here and what to install, or that the dialog failed (its reason is in the log).
std::string file_dialog_failure_text(const platform::FileDialogFailure& failure);

// The file picker (Files) or the folder picker (Folders) of a window's own command, as
// pick_file_dialog and pick_folder_dialog, but a dialog that could not be shown is the
// failure's text (file_dialog_failure_text). Refused dialogs answer as cancelled.
Expected<std::vector<std::string>, std::string> pick_paths_for_command(
    platform::FileDialogs& dialogs, bool dialogs_enabled, OpenDialogKind kind,
    platform::WindowId owner);

// The background-image picker: the first chosen existing file; none when cancelled, refused or
// failed.
std::optional<std::string> pick_background_image_dialog(platform::FileDialogs& dialogs,
                                                        bool dialogs_enabled,
                                                        std::optional<std::string_view> start,
                                                        platform::WindowId owner);

// The classic folder browser ("选择文件夹" / "Select a folder", one folder), with the start
// preselected when it is an existing folder: the chosen folder trimmed and made absolute; none
// when cancelled, refused, failed or blank.
std::optional<std::string> browse_for_folder_dialog(platform::FileDialogs& dialogs,
                                                    bool dialogs_enabled,
                                                    std::optional<std::string_view> start,
                                                    platform::WindowId owner);

// The identity of a window that a window-bound pick compares before and after each step.
struct WindowRootProcess {
    platform::WindowId root = 0;
    platform::ProcessId process_id = 0;
    platform::ThreadId thread_id = 0;

    bool operator==(const WindowRootProcess&) const = default;
};

// The window's root window, process id and thread id; none for 0, or when the handle is not a
// live window before or after the queries.
std::optional<WindowRootProcess> get_window_root_process(const platform::WindowSystem& windows,
                                                         platform::WindowId window);

}  // namespace qm
