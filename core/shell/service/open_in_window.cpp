#include "core/shell/service/open_in_window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/model/tables/payload_tables.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/context/shell_host_calls.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "core/shell/service/shell_process.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool blank(std::string_view text) {
    return trim_unicode(text).empty();
}

// How a dialog or file manager attempt ended: done, not possible (go on), or stopped with a
// message.
enum class Attempt { Done, NotDone };

// Steps 2 and 3 of opening a path for a window: the file dialog (given, then the one in front)
// when the window is one, then the file manager window.
Expected<Attempt, std::string> try_window(const ShellContext& shell, std::string_view path,
                                          std::optional<platform::WindowId> window) {
    if (window && !shell_is_headless(shell) && is_file_dialog_window(shell, *window)) {
        QM_ASSIGN_OR_RETURN(const bool in_given,
                            locate_path_in_dialog_window(shell, *window, path));
        if (in_given) {
            return Attempt::Done;
        }
        QM_ASSIGN_OR_RETURN(const bool in_front, locate_path_in_file_dialog(shell, path));
        if (in_front) {
            return Attempt::Done;
        }
    }
    if (navigate_explorer_window(shell, window, path)) {
        return Attempt::Done;
    }
    return Attempt::NotDone;
}

std::string dialog_stop_text(const ShellContext& shell, DialogStop stop) {
    const bool chinese = shell_ui_language_is_chinese(shell);
    switch (stop) {
        case DialogStop::NotAccepted:
            return chinese ? "文件窗口未接受目标路径，已停止跳转。"
                           : "The file dialog did not accept the path. Navigation stopped.";
        case DialogStop::Unconfirmed:
            return chinese ? "已把路径发给文件窗口，但读不到它的位置栏，无法确认它已接受；"
                             "请检查文件窗口。"
                           : "The path was sent to the file dialog, but its location field "
                             "could not be read to confirm it took the path; please check the "
                             "file dialog.";
        case DialogStop::Busy:
            break;
    }
    return chinese ? "文件窗口暂时繁忙，已停止跳转。"
                   : "The file dialog is busy. Navigation stopped.";
}

Expected<bool, std::string> send_to_dialog(const ShellContext& shell, platform::WindowId dialog,
                                           std::string_view path) {
    auto target = resolve_dialog_folder(path);
    if (!target) {
        // The caller's fallback reports what is wrong with the path.
        return false;
    }
    auto sent = shell.desktop->send_path_to_dialog(dialog, *target);
    if (!sent) {
        return std::unexpected(dialog_stop_text(shell, sent.error()));
    }
    return *sent;
}

}  // namespace

Expected<void, std::string> open_checked_uri(const ShellContext& shell, const Opener& opener,
                                             std::string_view uri) {
    QM_ASSIGN_OR_RETURN(const std::string checked, validate_uri(uri));
    return open_external_target(shell, opener, checked);
}

Expected<void, std::string> open_external_target(const ShellContext& shell, const Opener& opener,
                                                 std::string_view target) {
    if (opener.hook && *opener.hook) {
        return (*opener.hook)(target);
    }
    return shell_execute_open(shell, target);
}

Expected<void, std::string> shell_execute_open(const ShellContext& shell, std::string_view target) {
    QM_ASSIGN_OR_RETURN(const std::string resolved, resolve_open_target(target));
    return open_resolved_target(shell, resolved);
}

Expected<void, std::string> open_resolved_target(
    const ShellContext& shell, std::string_view resolved,
    const std::function<Expected<void, std::string>()>& check_before_open) {
    if (shell_is_headless(shell)) {
        return {};
    }
    if (is_shell_namespace_path(resolved)) {
        return std::unexpected(process_ui_is_chinese()
                                   ? "无法打开“" + std::string(resolved) +
                                         "”：Linux 桌面没有这个系统位置。"
                                   : "Could not open \u201c" + std::string(resolved) +
                                         "\u201d: the Linux desktop has no such system location.");
    }
    if (check_before_open) {
        QM_TRY(check_before_open());
    }
    return shell.desktop->open_target(resolved);
}

bool is_file_dialog_window(const ShellContext& shell, platform::WindowId window) {
    return window != 0 && shell.desktop->is_file_dialog_window(window);
}

Expected<bool, std::string> locate_path_in_dialog_window(const ShellContext& shell,
                                                         platform::WindowId window,
                                                         std::string_view path) {
    if (window == 0 || shell_is_headless(shell) || !is_file_dialog_window(shell, window)) {
        return false;
    }
    return send_to_dialog(shell, window, path);
}

Expected<bool, std::string> locate_path_in_file_dialog(const ShellContext& shell,
                                                       std::string_view path) {
    if (shell_is_headless(shell) || !resolve_dialog_folder(path)) {
        return false;
    }
    const std::optional<std::uint64_t> dialog = shell.desktop->find_file_dialog();
    if (!dialog || *dialog == 0) {
        return false;
    }
    return send_to_dialog(shell, *dialog, path);
}

bool is_explorer_frame_window(const ShellContext& shell, platform::WindowId window) {
    if (window == 0) {
        return false;
    }
    if (shell.desktop->is_file_manager_window(window)) {
        return true;
    }
    // A window the folder tracking lists as showing a folder is a file manager's too.
    const auto listed = shell.explorer_windows->list_explorer_windows();
    if (!listed) {
        return false;
    }
    for (const ExplorerWindowEntry& entry : *listed) {
        if (entry.handle == window) {
            return true;
        }
    }
    return false;
}

bool navigate_explorer_window(const ShellContext& shell, std::optional<platform::WindowId> window,
                              std::string_view path) {
    if (!window || *window == 0 || shell_is_headless(shell) ||
        !is_explorer_frame_window(shell, *window)) {
        return false;
    }
    const std::optional<std::string> folder = explorer_target_folder(path);
    return folder && shell.desktop->navigate_shell_window(*window, *folder);
}

Expected<void, std::string> open_path_in_window(const ShellContext& shell, const Opener& opener,
                                                std::string_view path,
                                                std::optional<platform::WindowId> window) {
    if (blank(path)) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const Attempt attempt, try_window(shell, path, window));
    if (attempt == Attempt::Done) {
        return {};
    }
    return open_external_target(shell, opener, path);
}

Expected<void, std::string> open_folder_in_window(const ShellContext& shell, const Opener& opener,
                                                  std::string_view path,
                                                  std::optional<platform::WindowId> window) {
    if (!blank(path)) {
        QM_ASSIGN_OR_RETURN(const Attempt attempt, try_window(shell, path, window));
        if (attempt == Attempt::Done) {
            return {};
        }
    }
    QM_TRY(reopen_closed_folder(shell, opener, path));
    return {};
}

Expected<Json, std::string> open_folder_and_reply(const ShellContext& shell, const Opener& opener,
                                                  std::string_view path) {
    if (blank(path)) {
        return Json{{"ok", true},
                    {"executed", false},
                    {"action", "reopen"},
                    {"reason", "no-closed-folder"},
                    {"visible", false}};
    }
    QM_TRY(open_external_target(shell, opener, path));
    return Json{{"ok", true},
                {"executed", true},
                {"action", "reopen"},
                {"path", std::string(path)},
                {"visible", false}};
}

Expected<Json, std::string> reopen_closed_folder(const ShellContext& shell, const Opener& opener,
                                                 std::string_view path) {
    const std::string_view trimmed = trim_unicode(path);
    if (!trimmed.empty()) {
        return open_folder_and_reply(shell, opener, trimmed);
    }
    Result<std::vector<std::string>> recorded = [&]() -> Result<std::vector<std::string>> {
        if (!shell.store) {
            return std::vector<std::string>{};
        }
        auto store = shell.store->lock();
        return select_explorer_record_paths(*store);
    }();
    if (!recorded) {
        return std::unexpected(display_core_error(recorded.error()));
    }
    // The folders open now are passed over; when they cannot be listed none counts as open.
    std::vector<std::string> open;
    if (auto listed = shell.explorer_windows->list_explorer_windows()) {
        for (ExplorerWindowEntry& entry : *listed) {
            open.push_back(std::move(entry.path));
        }
    }
    std::string target;
    for (const std::string& candidate : *recorded) {
        if (!candidate.empty() && std::find(open.begin(), open.end(), candidate) == open.end()) {
            target = candidate;
            break;
        }
    }
    return open_folder_and_reply(shell, opener, target);
}

}  // namespace qm
