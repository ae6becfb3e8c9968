#include "core/shell/service/open_in_window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/tables/payload_tables.h"
#include "core/shell/open_paths/local_paths.h"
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
Expected<Attempt, std::string> try_window(const HostCore& host, std::string_view path,
                                          std::optional<WindowHandle> window) {
    if (window && !host_is_headless(host) && is_file_dialog_window(host, *window)) {
        QM_ASSIGN_OR_RETURN(const bool in_given, locate_path_in_dialog_window(host, *window, path));
        if (in_given) {
            return Attempt::Done;
        }
        QM_ASSIGN_OR_RETURN(const bool in_front, locate_path_in_file_dialog(host, path));
        if (in_front) {
            return Attempt::Done;
        }
    }
    if (navigate_explorer_window(host, window, path)) {
        return Attempt::Done;
    }
    return Attempt::NotDone;
}

std::string dialog_stop_text(const HostCore& host, DialogStop stop) {
    const bool chinese = host_ui_language_is_chinese(host);
    switch (stop) {
        case DialogStop::NotAccepted:
            return chinese ? "文件窗口未接受目标路径，已停止跳转。"
                           : "The file dialog did not accept the path. Navigation stopped.";
        case DialogStop::Busy:
            break;
    }
    return chinese ? "文件窗口暂时繁忙，已停止跳转。"
                   : "The file dialog is busy. Navigation stopped.";
}

Expected<bool, std::string> send_to_dialog(const HostCore& host, WindowHandle dialog,
                                           std::string_view path) {
    auto target = resolve_dialog_folder(path);
    if (!target) {
        // The caller's fallback reports what is wrong with the path.
        return false;
    }
    auto sent = host.services->shell_desktop->send_path_to_dialog(dialog, *target);
    if (!sent) {
        return std::unexpected(dialog_stop_text(host, sent.error()));
    }
    return *sent;
}

}  // namespace

Expected<void, std::string> open_checked_uri(const HostCore& host, std::string_view uri) {
    QM_ASSIGN_OR_RETURN(const std::string checked, validate_uri(uri));
    return open_external_target(host, host_opener(host), checked);
}

Expected<void, std::string> open_external_target(const HostCore& host, const Opener& opener,
                                                 std::string_view target) {
    if (opener.hook && *opener.hook) {
        return (*opener.hook)(target);
    }
    return shell_execute_open(host, target);
}

Expected<void, std::string> shell_execute_open(const HostCore& host, std::string_view target) {
    QM_ASSIGN_OR_RETURN(const std::string resolved, resolve_open_target(target));
    return open_resolved_target(host, resolved);
}

Expected<void, std::string> open_resolved_target(
    const HostCore& host, std::string_view resolved,
    const std::function<Expected<void, std::string>()>& check_before_open) {
    if (host_is_headless(host)) {
        return {};
    }
    if (is_shell_namespace_path(resolved)) {
        return std::unexpected("无法打开“" + std::string(resolved) +
                               "”：Linux 桌面没有这个系统位置。");
    }
    if (check_before_open) {
        QM_TRY(check_before_open());
    }
    return host.services->shell_desktop->open_target(resolved);
}

bool is_file_dialog_window(const HostCore& host, WindowHandle window) {
    return window != 0 && host.services->shell_desktop->is_file_dialog_window(window);
}

Expected<bool, std::string> locate_path_in_dialog_window(const HostCore& host, WindowHandle window,
                                                         std::string_view path) {
    if (window == 0 || host_is_headless(host) || !is_file_dialog_window(host, window)) {
        return false;
    }
    return send_to_dialog(host, window, path);
}

Expected<bool, std::string> locate_path_in_file_dialog(const HostCore& host,
                                                       std::string_view path) {
    if (host_is_headless(host) || !resolve_dialog_folder(path)) {
        return false;
    }
    const std::optional<std::uint64_t> dialog = host.services->shell_desktop->find_file_dialog();
    if (!dialog || *dialog == 0) {
        return false;
    }
    return send_to_dialog(host, *dialog, path);
}

bool is_explorer_frame_window(const HostCore& host, WindowHandle window) {
    if (window == 0) {
        return false;
    }
    if (host.services->shell_desktop->is_file_manager_window(window)) {
        return true;
    }
    // A window the folder tracking lists as showing a folder is a file manager's too.
    const auto listed = host.services->explorer_windows->list_explorer_windows();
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

bool navigate_explorer_window(const HostCore& host, std::optional<WindowHandle> window,
                              std::string_view path) {
    if (!window || *window == 0 || host_is_headless(host) ||
        !is_explorer_frame_window(host, *window)) {
        return false;
    }
    const std::optional<std::string> folder = explorer_target_folder(path);
    return folder && host.services->shell_desktop->navigate_shell_window(*window, *folder);
}

Expected<void, std::string> open_path_in_window(const HostCore& host, const Opener& opener,
                                                std::string_view path,
                                                std::optional<WindowHandle> window) {
    if (blank(path)) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const Attempt attempt, try_window(host, path, window));
    if (attempt == Attempt::Done) {
        return {};
    }
    return open_external_target(host, opener, path);
}

Expected<void, std::string> open_folder_in_window(const HostCore& host, const Opener& opener,
                                                  std::string_view path,
                                                  std::optional<WindowHandle> window) {
    if (!blank(path)) {
        QM_ASSIGN_OR_RETURN(const Attempt attempt, try_window(host, path, window));
        if (attempt == Attempt::Done) {
            return {};
        }
    }
    QM_TRY(reopen_closed_folder(host, opener, path));
    return {};
}

Expected<Json, std::string> open_folder_and_reply(const HostCore& host, const Opener& opener,
                                                  std::string_view path) {
    if (blank(path)) {
        return Json{{"ok", true},
                    {"executed", false},
                    {"action", "reopen"},
                    {"reason", "no-closed-folder"},
                    {"visible", false}};
    }
    QM_TRY(open_external_target(host, opener, path));
    return Json{{"ok", true},
                {"executed", true},
                {"action", "reopen"},
                {"path", std::string(path)},
                {"visible", false}};
}

Expected<Json, std::string> reopen_closed_folder(const HostCore& host, const Opener& opener,
                                                 std::string_view path) {
    const std::string_view trimmed = trim_unicode(path);
    if (!trimmed.empty()) {
        return open_folder_and_reply(host, opener, trimmed);
    }
    Result<std::vector<std::string>> recorded = [&]() -> Result<std::vector<std::string>> {
        if (!host.store) {
            return std::vector<std::string>{};
        }
        auto store = host.store->lock();
        return select_explorer_record_paths(*store);
    }();
    if (!recorded) {
        return std::unexpected(display_core_error(recorded.error()));
    }
    // The folders open now are passed over; when they cannot be listed none counts as open.
    std::vector<std::string> open;
    if (auto listed = host.services->explorer_windows->list_explorer_windows()) {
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
    return open_folder_and_reply(host, opener, target);
}

}  // namespace qm
