#include "core/menu/service/window_actions/super_menu_folders.h"

#include "core/commands/menu_actions.h"
#include "core/input/target/paste_target.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/service/window_actions/super_menu_node_values.h"
#include "core/menu/windows/window_commands.h"
#include "core/shell/service/open_in_window.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

Json closed_folder_menu() {
    return build_menu_action_result(true, kMenuRefreshNone, nullptr);
}

bool blank(std::string_view text) {
    return trim_unicode(text).empty();
}

// Restores a minimized window and brings it forward; nothing headless.
Expected<void, std::string> activate_menu_window(const SuperMenuActionHost& host,
                                                 WindowHandle window) {
    if (host.headless()) {
        return {};
    }
    if (!host.platform().windows->activate_window(window) ||
        !wait_for_target_foreground(host.target_desktop(), window)) {
        return std::unexpected(window_focus_failed_text());
    }
    return {};
}

Expected<Json, std::string> reopen_and_close(const SuperMenuActionHost& host,
                                             std::string_view path) {
    QM_TRY(reopen_closed_folder(host.shell(), host.opener(), path));
    return closed_folder_menu();
}

// Role "opened-folder" on the open-folders entry itself (no window of its own).
Expected<Json, std::string> open_first_open_folder(const SuperMenuActionHost& host,
                                                   const MenuSession& session) {
    const MenuOpenFolders folders =
        host.menu_sessions().menu_session_open_folders(session.session_id);
    QM_TRY(validate_menu_session(host, session));
    std::string candidate;
    for (const MenuOpenFolder& entry : folders.entries) {
        if (!blank(entry.path)) {
            candidate = entry.path;
            break;
        }
    }
    if (candidate.empty()) {
        for (const std::string& path : folders.folder_paths) {
            if (!blank(path)) {
                candidate = path;
                break;
            }
        }
    }
    if (!candidate.empty()) {
        QM_ASSIGN_OR_RETURN(const bool handled,
                            open_path_in_menu_file_dialog(host, candidate, session));
        if (handled) {
            return closed_folder_menu();
        }
    }
    QM_TRY(validate_menu_session(host, session));
    for (const MenuOpenFolder& entry : folders.entries) {
        if (entry.window && *entry.window != 0) {
            QM_TRY(activate_menu_window(host, *entry.window));
            return closed_folder_menu();
        }
    }
    return reopen_and_close(host, "");
}

}  // namespace

Expected<void, std::string> run_target_focus_check(const SuperMenuActionHost& host,
                                                   const MenuActionGuard& guard,
                                                   const InputTarget& target) {
    QM_TRY(guard());
    return host.ensure_target_focused(target);
}

Expected<void, std::string> drive_file_dialog_to_path(const SuperMenuActionHost& host,
                                                      const FileDialogDrive& drive) {
    QM_TRY(run_target_focus_check(host, drive.guard, drive.target));
    if (drive.target.window == 0 || host.headless()) {
        return {};
    }
    QM_TRY(run_target_focus_check(host, drive.guard, drive.target));
    // locate_path_in_dialog_window resolves the path's folder and steers the dialog; it answers
    // false, touching nothing, when the path gives no folder or the window is no file dialog.
    QM_ASSIGN_OR_RETURN(const bool navigated, locate_path_in_dialog_window(
                                                  host.shell(), drive.target.window, drive.path));
    if (!navigated) {
        QM_TRY(run_target_focus_check(host, drive.guard, drive.target));
    }
    drive.handled->store(navigated, std::memory_order_release);
    return {};
}

Expected<bool, std::string> open_path_in_menu_file_dialog(const SuperMenuActionHost& host,
                                                          std::string_view path,
                                                          const MenuSession& session) {
    QM_TRY(validate_menu_session(host, session));
    // The dialog is the application the menu was opened over, its paste target: a menu opened
    // by its hotkey or verb records no source window, and the target is the window that is
    // activated and typed into below.
    if (!session.target || session.target->window == 0 || host.headless() ||
        !is_file_dialog_window(host.shell(), session.target->window)) {
        return false;
    }
    QM_ASSIGN_OR_RETURN(const InputTarget target, host.activate_menu_target(session));
    const FileDialogDrive drive{std::string(path),
                                MenuActionGuard(share_menu_action_context(host.share(), session),
                                                MenuActionGuard::Mode::Target),
                                target};
    QM_TRY(host.run_input_operation(
        [&host, &drive]() { return drive_file_dialog_to_path(host, drive); }));
    return drive.handled->load(std::memory_order_acquire);
}

Expected<Json, std::string> open_menu_folder_path(const SuperMenuActionHost& host,
                                                  const MenuNodeFields& node,
                                                  const MenuSession& session) {
    const std::string path = string_member(node.payload, "path").value_or("");
    const WindowHandle window = payload_window_handle(node.payload);
    if (node.role == "opened-folder" && window == 0) {
        return open_first_open_folder(host, session);
    }
    if (blank(path)) {
        if (node.role == "reopen") {
            return reopen_and_close(host, "");
        }
        return closed_folder_menu();
    }
    QM_ASSIGN_OR_RETURN(const bool handled, open_path_in_menu_file_dialog(host, path, session));
    if (handled) {
        return closed_folder_menu();
    }
    QM_TRY(validate_menu_session(host, session));
    if (session.target) {
        QM_TRY(ensure_target_alive(host.target_desktop(), *session.target));
        QM_TRY(validate_menu_session(host, session));
        if (navigate_explorer_window(host.shell(), session.target->window, path)) {
            return closed_folder_menu();
        }
    }
    QM_TRY(validate_menu_session(host, session));
    if (node.role == "reopen") {
        return reopen_and_close(host, path);
    }
    if (window != 0 && !host.headless() && activate_menu_window(host, window)) {
        return closed_folder_menu();
    }
    QM_TRY(open_external_target(host.shell(), host.opener(), path));
    return closed_folder_menu();
}

}  // namespace qm
