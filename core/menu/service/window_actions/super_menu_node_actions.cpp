#include "core/menu/service/window_actions/super_menu_node_actions.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/commands/menu_actions.h"
#include "core/commands/menu_sessions.h"
#include "core/commands/service/host_toast.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/favorites_service.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/notice_toasts.h"
#include "core/host/service/ui_language_service.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/service/window_actions/super_menu_favorites.h"
#include "core/menu/service/window_actions/super_menu_folders.h"
#include "core/menu/service/window_actions/super_menu_paste.h"
#include "core/menu/super_menu_path_names.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/shell_file_operations.h"
#include "core/surface/service/text_actions/surface_text_actions.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The error toast of a "file-move-selected" whose copy brought nothing.
std::string_view selected_files_missing_text() {
    return process_ui_text("获取选中文件失败", "Could not get the selected files");
}

Json reply(bool close_menu) {
    return build_menu_action_result(close_menu, kMenuRefreshNone, nullptr);
}

// Title, LF, url: the payload's trimmed "title", else the node's title.
std::string title_with_url(const MenuNodeFields& node) {
    const std::string url = string_member(node.payload, "url").value_or("");
    std::string title(trim_unicode(string_member(node.payload, "title").value_or("")));
    if (title.empty()) {
        title = node.title;
    }
    return title + "\n" + url;
}

// Algorithm of the copy roles: under the clipboard write lock, the guard, then the payload
// written with the guard as its last-moment check.
// Writes the payload `build` makes while the session is still current, checked again right
// before the write.
Expected<void, std::string> write_for_session(
    const HostCore& host, const MenuSession& session,
    const std::function<Expected<EncodedClipboardPayload, std::string>(bool headless)>& build) {
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Session);
    const std::lock_guard lock(clipboard_write_lock(host));
    QM_TRY(guard());
    QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload, build(host_is_headless(host)));
    const ClipboardWriter writer = host_clipboard_writer(host);
    return run_clipboard_write_operation(
        host, [&writer, &payload, &guard]() -> Expected<void, std::string> {
            ClipboardWriteJob job;
            job.payload = payload;
            job.write_check = [&guard]() { return guard(); };
            job.written_sequence = std::make_shared<ClipboardSequenceCell>();
            return dispatch_clipboard_write(writer, std::move(job));
        });
}

Expected<void, std::string> copy_to_clipboard(const HostCore& host, const MenuSession& session,
                                              std::string_view text,
                                              std::optional<std::string_view> file) {
    return write_for_session(host, session, [text, file](bool headless) {
        return file ? build_text_and_files_payload("", std::vector<std::string>{std::string(*file)},
                                                   headless)
                    : build_text_clipboard_payload(text, headless);
    });
}

Expected<Json, std::string> copy_and_close(const HostCore& host, const MenuSession& session,
                                           std::string_view text, bool toast) {
    QM_TRY(copy_to_clipboard(host, session, text, std::nullopt));
    if (toast) {
        show_host_toast(host, text, "success", host_ui_language_is_chinese(host) ? "完成" : "Done",
                        std::nullopt);
    }
    return reply(true);
}

Expected<Json, std::string> cut_file(const HostCore& host, const MenuSession& session,
                                     std::string_view path) {
    if (path.empty()) {
        return reply(true);
    }
    QM_TRY(write_for_session(host, session, [path](bool headless) {
        return build_cut_files_payload({std::string(path)}, headless);
    }));
    return reply(true);
}

Expected<Json, std::string> paste_file(const HostCore& host, const MenuSession& session,
                                       std::string_view path) {
    if (path.empty()) {
        return reply(true);
    }
    QM_TRY(validate_menu_target(HostSuperMenuCalls(host), session,
                                read_menu_target_foreground_window(HostSuperMenuCalls(host))));
    if (!session.target) {
        return std::unexpected(std::string(kNoInputTargetText));
    }
    QM_TRY(paste_path_as_file_drop(
        host, PasteOptions{}, *session.target,
        share_menu_action_context(share_host_super_menu_calls(host), session), path));
    return reply(true);
}

Expected<Json, std::string> move_selected_files(const HostCore& host, const MenuSession& session,
                                                std::string_view folder) {
    QM_ASSIGN_OR_RETURN(const InputTarget target, activate_menu_target(host, session));
    QM_ASSIGN_OR_RETURN(const std::optional<CapturedSelection> captured,
                        capture_selection_by_copy(host, target.window, target.process_id, session));
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    if (!captured) {
        show_error_toast(host, selected_files_missing_text());
        return reply(true);
    }
    for (const std::string& file : captured->snapshot.files) {
        QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
        QM_TRY(move_file_into_folder(*host.services->shell, file, folder));
    }
    return reply(true);
}

Expected<Json, std::string> invoke_in_service(const HostCore& host, std::string_view node_id,
                                              const MenuNodeFields& node,
                                              const MenuSession& session) {
    MenuNodeInvocation invocation;
    invocation.session_id = session.session_id;
    invocation.node_id = std::string(node_id);
    invocation.node = node;
    invocation.menu_window = session.menu_window;
    invocation.source_window = session.source_window;
    invocation.session = clone_menu_session(session);
    invocation.guard =
        MenuActionGuard(share_menu_action_context(
                            share_host_super_menu_calls(clone_host_handle(host)), session),
                        MenuActionGuard::Mode::Session)
            .as_session_guard();
    return host.services->favorites->invoke_menu_node(invocation);
}

Expected<Json, std::string> run_favor_role(const HostCore& host, const MenuNodeFields& node,
                                           const MenuSession& session, bool close_without_id) {
    const auto favor_id = string_member(node.payload, "favorId");
    if (!favor_id) {
        return reply(close_without_id);
    }
    return invoke_favorite_for_menu(host, *favor_id, session);
}

}  // namespace

Expected<Json, std::string> run_menu_node_action(const HostCore& host, std::string_view node_id,
                                                 const MenuSession& session) {
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    QM_ASSIGN_OR_RETURN(
        const MenuNodeFields node,
        host.services->menu_sessions->find_menu_session_node(session.session_id, node_id));
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    const HostCore action = guard_host_for_menu_action(host, session);
    const std::string path = string_member(node.payload, "path").value_or("");
    const std::string& role = node.role;

    if (role == "text") {
        if (node.has_children) {
            return invoke_in_service(action, node_id, node, session);
        }
        return run_surface_text_action(action, node.payload, session);
    }
    if (role == "favor") {
        return run_favor_role(action, node, session, true);
    }
    if (role == "favor-folder") {
        return run_favor_role(action, node, session, false);
    }
    if (role == "favor-add" || role == "favor-add-clipboard") {
        return add_selection_to_favorites(action, node.payload, session);
    }
    if (role == "file" || role == "reopen" || role == "opened-folder") {
        return open_menu_folder_path(HostSuperMenuCalls(action), node, session);
    }
    if (role == "window-copy") {
        const auto text = string_member(node.payload, "text");
        return text ? copy_and_close(action, session, *text, false) : reply(true);
    }
    if (role == "file-copy") {
        if (path.empty()) {
            return reply(true);
        }
        QM_TRY(copy_to_clipboard(action, session, "", path));
        return reply(true);
    }
    if (role == "file-copy-path") {
        return path.empty() ? reply(true) : copy_and_close(action, session, path, false);
    }
    if (role == "file-copy-quoted") {
        return copy_and_close(action, session, quote_path(path), false);
    }
    if (role == "file-copy-name") {
        return copy_and_close(action, session, menu_path_file_name(path), false);
    }
    if (role == "file-copy-stem") {
        return copy_and_close(action, session, menu_path_file_stem(path), false);
    }
    if (role == "file-copy-parent") {
        return copy_and_close(action, session, menu_path_parent(path), false);
    }
    if (role == "bookmark-copy" || role == "favor-copy-link") {
        const auto url = string_member(node.payload, "url");
        return url ? copy_and_close(action, session, *url, role == "bookmark-copy") : reply(true);
    }
    if (role == "bookmark-copy-title" || role == "favor-copy-link-title") {
        return copy_and_close(action, session, title_with_url(node), role == "bookmark-copy-title");
    }
    if (role == "file-cut") {
        return cut_file(action, session, path);
    }
    if (role == "file-copy-paste" || role == "file-paste-on-window") {
        return paste_file(action, session, path);
    }
    if (role == "file-move-selected") {
        return move_selected_files(action, session, path);
    }
    return invoke_in_service(action, node_id, node, session);
}

}  // namespace qm
