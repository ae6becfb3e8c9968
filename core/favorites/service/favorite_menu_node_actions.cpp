#include "core/favorites/service/favorite_menu_node_actions.h"

#include <sys/stat.h>

#include <array>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/commands/service/menu_helpers/menu_action_helpers.h"
#include "core/commands/service/selection/selection_text_actions.h"
#include "core/commands/surface_commands.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/favorites_service.h"
#include "core/favorites/panel/service/favor_panel_page.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_copy_paste.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_menu_adding.h"
#include "core/favorites/service/favorite_usage.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/notice_toasts.h"
#include "core/input/service/paste_target_service.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/super_menu_path_names.h"
#include "core/menu/windows/window_commands.h"
#include "core/model/launcher_action_data.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/file_menu_directories.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/pickers.h"
#include "core/shell/service/reveal_paths.h"
#include "core/shell/service/shell_file_operations.h"
#include "core/surface/service/text_actions/surface_text_actions.h"
#include "core/text_actions/service/text_action_methods.h"
#include "core/text_actions/text_actions.h"
#include "core/util/core_error.h"
#include "core/util/json_params.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"

namespace qm {

std::string no_favorite_files_text() {
    return process_ui_string("没有可打开的文件。", "There is no file to open.");
}

std::string open_tabs_missing_text() {
    return open_tabs_unavailable_text();
}

std::string bookmark_delete_unavailable_text() {
    return process_ui_string(
        "当前宿主尚未接通浏览器书签删除；书签未删除。",
        "Deleting browser bookmarks is not available here; the bookmark was not deleted.");
}

// The helpers have a namespace of their own: the library's sources are compiled in batches.
namespace menu_node_actions {
namespace {

using Reply = Expected<MenuActionResult, std::string>;
using Step = Expected<void, std::string>;

Json reply(bool close_menu, std::string_view refresh = kMenuRefreshNone) {
    return build_menu_action_result(close_menu, refresh, nullptr);
}

// A step's failure as the invocation's.
template <typename T>
Expected<T, std::string> as_text(OperationResult<T> result) {
    return with_error_text(std::move(result));
}

// Everything one invocation reads: the host, the node, its ids and windows, the payload as an
// object, and the check of the native session (none from the loopback route).
struct Invocation {
    const HostCore& host;
    std::string_view session_id;
    std::string_view node_id;
    const MenuNodeFields& node;
    std::uint64_t source_window;
    std::uint64_t target_window;
    const MenuSession* native_session;
    Json payload;
    std::string path;

    // The native session is still live (nothing to check without one).
    Step validate() const {
        if (native_session == nullptr) {
            return {};
        }
        return validate_menu_session(HostSuperMenuCalls(host), *native_session);
    }
    std::optional<std::uint64_t> target() const {
        return target_window == 0 ? std::nullopt : std::optional<std::uint64_t>(target_window);
    }
    std::optional<std::string> text(std::string_view key) const {
        return string_member(payload, key);
    }
    // The member's text when it is a non-empty string.
    std::optional<std::string> present(std::string_view key) const {
        return non_empty_string_member(payload, key);
    }
};

Step shell_open(const HostCore& host, std::string_view target) {
    return open_external_target(*host.services->shell, host_opener(host), target);
}

// --- Clipboard texts -------------------------------------------------------------------------

Reply copy_text(const HostCore& host, std::string_view text) {
    QM_TRY(write_text_to_clipboard(host, text));
    return reply(true);
}

Reply copy_text_if_present(const HostCore& host, const std::optional<std::string>& text) {
    return text ? copy_text(host, *text) : reply(true);
}

// Title, LF, url: the payload's trimmed "title", else the node's title; url "" when absent.
std::string title_with_url(const Invocation& call) {
    const std::string url = call.text("url").value_or("");
    std::string title(trim_unicode(call.text("title").value_or("")));
    if (title.empty()) {
        title = call.node.title;
    }
    return title + "\n" + url;
}

// --- Windows ---------------------------------------------------------------------------------

WindowDesktop window_desktop(const HostCore& host) {
    return WindowDesktop::of(*host.platform, host_is_headless(host));
}

WindowSessionCheck session_check(const Invocation& call) {
    if (call.native_session == nullptr) {
        return {};
    }
    return [&call]() { return call.validate(); };
}

using WindowToggle = Expected<void, std::string> (*)(const WindowDesktop&, platform::WindowId,
                                                     bool);

// A window toggle: the window gets the opposite of the node's check state, then the node keeps
// the new state in its session and comes back as the patched item.
Reply toggle_window(const Invocation& call, WindowToggle toggle, bool ignore_errors) {
    const std::uint64_t window = read_payload_window_handle(call.payload);
    const bool on = !call.node.is_checked;
    auto done = toggle(window_desktop(call.host), window, on);
    if (!done && !ignore_errors) {
        return std::unexpected(std::move(done.error()));
    }
    QM_ASSIGN_OR_RETURN(Json patched, call.host.services->menu_sessions->set_menu_node_checked(
                                          call.session_id, call.node_id, on));
    return build_menu_action_result(false, kMenuRefreshNode, std::move(patched));
}

Reply focus_or_launch(const Invocation& call) {
    const std::uint64_t window = read_payload_window_handle(call.payload);
    if (window == 0) {
        QM_TRY(shell_open(call.host, call.path));
        return reply(true);
    }
    const HostCore& host = call.host;
    const WindowLaunchOpener open = [&host](std::string_view target) {
        return shell_open(host, target);
    };
    QM_TRY(activate_or_launch_window(window_desktop(host), window, trim_unicode(call.path), open));
    return reply(true);
}

// --- Folders ---------------------------------------------------------------------------------

// The path offered to the target file dialog, then to the one the user works in: true when one
// of them took it.
Expected<bool, std::string> offer_to_file_dialogs(const HostCore& host, std::uint64_t target,
                                                  std::string_view path) {
    QM_ASSIGN_OR_RETURN(const bool taken,
                        locate_path_in_dialog_window(*host.services->shell, target, path));
    if (taken) {
        return true;
    }
    return locate_path_in_file_dialog(*host.services->shell, path);
}

Reply open_opened_folder(const Invocation& call) {
    const HostCore& host = call.host;
    const std::uint64_t window = read_payload_window_handle(call.payload);
    if (window != 0) {
        if (call.target_window != 0 && !host_is_headless(host) &&
            is_file_dialog_window(*host.services->shell, call.target_window)) {
            QM_ASSIGN_OR_RETURN(const bool taken,
                                offer_to_file_dialogs(host, call.target_window, call.path));
            if (taken) {
                return reply(true);
            }
        }
        if (navigate_explorer_window(*host.services->shell, call.target(), call.path)) {
            return reply(true);
        }
        if (!host_is_headless(host) && activate_window(window_desktop(host), window)) {
            return reply(true);
        }
        QM_TRY(shell_open(host, call.path));
        return reply(true);
    }
    const MenuOpenFolders folders =
        host.services->menu_sessions->menu_session_open_folders(call.session_id);
    std::optional<std::string> first;
    for (const MenuOpenFolder& entry : folders.entries) {
        if (!is_blank(entry.path)) {
            first = entry.path;
            break;
        }
    }
    if (!first) {
        for (const std::string& path : folders.folder_paths) {
            if (!is_blank(path)) {
                first = path;
                break;
            }
        }
    }
    if (first) {
        QM_ASSIGN_OR_RETURN(const bool taken,
                            offer_to_file_dialogs(host, call.target_window, *first));
        if (taken) {
            return reply(true);
        }
    }
    for (const MenuOpenFolder& entry : folders.entries) {
        if (entry.window && *entry.window != 0) {
            QM_TRY(activate_window(window_desktop(host), *entry.window));
            return reply(true);
        }
    }
    QM_TRY(reopen_closed_folder(*host.services->shell, host_opener(host), ""));
    return reply(true);
}

// --- Pickers ---------------------------------------------------------------------------------

// The picked "paths": the string items that are not empty.
std::vector<std::string> picked_paths(const Json& picked) {
    std::vector<std::string> paths;
    if (const Json* list = json_member(picked, "paths"); list != nullptr && list->is_array()) {
        for (const Json& item : *list) {
            if (item.is_string() && !item.get_ref<const std::string&>().empty()) {
                paths.push_back(item.get<std::string>());
            }
        }
    }
    return paths;
}

Reply move_to_picked_folder(const Invocation& call) {
    const Json picked = pick_folder(*call.host.services->shell, Json::object());
    QM_TRY(call.validate());
    const auto folder = call.present("path").has_value() ? non_empty_string_member(picked, "path")
                                                         : std::optional<std::string>();
    if (folder) {
        QM_TRY(move_file_into_folder(*call.host.services->shell, call.path, *folder));
    }
    return reply(true);
}

Reply add_picked_favorites(const Invocation& call, bool files) {
    const Json picked = files ? pick_files(*call.host.services->shell, Json::object())
                              : pick_directories(*call.host.services->shell, Json::object());
    QM_TRY(call.validate());
    return add_picked_favor_paths(call.host, call.payload, Expected<Json, std::string>(picked));
}

// --- Favorites -------------------------------------------------------------------------------

Reply add_browser_link(const Invocation& call, bool toast_failure) {
    const Json request = call.host.services->favorites->read_insert_index(call.payload);
    auto added = as_text(add_favor_browser_link(favorites_context(call.host), request));
    if (!added) {
        if (!toast_failure) {
            return std::unexpected(std::move(added.error()));
        }
        show_warning_toast(call.host, added.error());
    }
    return reply(true);
}

Reply delete_favorite(const Invocation& call) {
    const Json* id = first_json_member(call.payload, {"favorId", "parentId", "id"});
    if (id != nullptr && id->is_string()) {
        const std::string_view trimmed = trim_unicode(id->get_ref<const std::string&>());
        if (!trimmed.empty()) {
            QM_TRY(as_text(delete_favor_item(favorites_context(call.host), Json{{"id", trimmed}})));
        }
    }
    return reply(true, kMenuRefreshRoot);
}

Reply open_favorite_role(const Invocation& call, bool close_without_id) {
    const auto id = call.text("favorId");
    if (!id) {
        return reply(close_without_id);
    }
    return open_favorite_item(call.host, *id, call.target(), call.source_window);
}

// --- Text actions and settings ---------------------------------------------------------------

Reply show_text_action_page(const Invocation& call, const std::string& route) {
    QM_TRY(call.validate());
    QM_TRY(call.host.services->surface_commands->show_management_window(call.host, route, false));
    emit_host_event(*call.host.state, "navigate", Json{{"route", route}, {"page", "textaction"}});
    return reply(true);
}

Reply edit_text_action(const Invocation& call) {
    const std::string id(trim_unicode(call.text("actionId").value_or("")));
    if (id.empty()) {
        return std::unexpected(std::string(kTextActionNotFoundText));
    }
    const bool found = find_text_action(call.host.state->lock()->text_actions, id) != nullptr;
    if (!found) {
        return std::unexpected(std::string(kTextActionNotFoundText));
    }
    return show_text_action_page(
        call, settings_route("textaction") + "?actionId=" + percent_encode_component(id));
}

Reply run_text_role(const Invocation& call) {
    if (call.node.has_children) {
        return reply(false);
    }
    if (call.native_session != nullptr) {
        return run_surface_text_action(call.host, call.payload, *call.native_session);
    }
    return run_selection_text_action(call.host, call.payload, call.source_window);
}

Reply open_settings_page(const Invocation& call) {
    const std::string page = call.text("page").value_or("menu_global");
    const std::string route = settings_route(page);
    QM_TRY(call.host.services->surface_commands->remember_paste_target(call.host, false, false, 0));
    emit_host_event(*call.host.state, "navigate", Json{{"route", route}, {"page", page}});
    return reply(true);
}

// --- The role table --------------------------------------------------------------------------

using RoleAction = std::function<Reply(const Invocation&)>;

struct Role {
    std::string_view name;
    RoleAction run;
};

// Runs `step` when the path is present; the reply either way.
RoleAction with_path(std::function<Step(const Invocation&)> step, bool close_menu = true,
                     std::string_view refresh = kMenuRefreshNone) {
    return [step = std::move(step), close_menu, refresh](const Invocation& call) -> Reply {
        if (!call.path.empty()) {
            QM_TRY(step(call));
        }
        return reply(close_menu, refresh);
    };
}

RoleAction always(std::function<Step(const Invocation&)> step, bool close_menu = true,
                  std::string_view refresh = kMenuRefreshNone) {
    return [step = std::move(step), close_menu, refresh](const Invocation& call) -> Reply {
        QM_TRY(step(call));
        return reply(close_menu, refresh);
    };
}

RoleAction nothing(bool close_menu) {
    return [close_menu](const Invocation&) -> Reply { return reply(close_menu); };
}

// Replies from a path-list service are dropped: the menu reloads its root instead.
template <typename T>
Step drop_value(Expected<T, std::string> result) {
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return {};
}

const std::vector<Role>& role_table() {
    static const std::vector<Role> roles = {
        {"file", always([](const Invocation& c) {
             return open_path_in_window(*c.host.services->shell, host_opener(c.host), c.path,
                                        c.target());
         })},
        {"reopen", always([](const Invocation& c) {
             return open_folder_in_window(*c.host.services->shell, host_opener(c.host), c.path,
                                          c.target());
         })},
        {"reopen-root", always([](const Invocation& c) {
             return drop_value(
                 reopen_closed_folder(*c.host.services->shell, host_opener(c.host), ""));
         })},
        {"this-pc",
         always([](const Invocation& c) { return shell_open(c.host, kThisPcLocation); })},
        {"opened-folder", open_opened_folder},
        {"file-locate", always([](const Invocation& c) {
             return drop_value(
                 reveal_path_in_explorer(*c.host.services->shell, host_opener(c.host), c.path));
         })},
        {"window-locate", with_path([](const Invocation& c) {
             return reveal_in_explorer(*c.host.services->shell, c.path);
         })},
        {"file-copy", with_path([](const Invocation& c) {
             return write_text_and_files_to_clipboard(c.host, "", {c.path});
         })},
        {"file-cut", with_path([](const Invocation& c) {
             return write_cut_files_to_clipboard(c.host, {c.path});
         })},
        {"file-copy-paste", with_path([](const Invocation& c) {
             return paste_text_and_files_to_target(c.host, "", {c.path});
         })},
        {"file-paste-on-window",
         [](const Invocation& c) -> Reply {
             refocus_paste_target(c.host, c.source_window);
             if (!c.path.empty()) {
                 QM_TRY(paste_text_and_files_to_target(c.host, "", {c.path}));
             }
             return reply(true);
         }},
        {"file-copy-path",
         [](const Invocation& c) { return copy_text_if_present(c.host, c.present("path")); }},
        {"file-copy-name",
         [](const Invocation& c) { return copy_text(c.host, menu_path_file_name(c.path)); }},
        {"file-copy-stem",
         [](const Invocation& c) { return copy_text(c.host, menu_path_file_stem(c.path)); }},
        {"file-copy-parent",
         [](const Invocation& c) { return copy_text(c.host, menu_path_parent(c.path)); }},
        {"file-copy-quoted",
         [](const Invocation& c) { return copy_text(c.host, quote_path_as_json(c.path)); }},
        {"file-copy-more", nothing(false)},
        {"file-open-as", always([](const Invocation& c) {
             return shell_execute_verb(*c.host.services->shell, c.path, "openas");
         })},
        {"file-properties", always([](const Invocation& c) {
             return shell_execute_verb(*c.host.services->shell, c.path, "properties");
         })},
        {"file-recycle",
         always([](const Invocation& c) { return delete_to_recycle_bin(c.host, c.path); })},
        {"file-open-in-process", always([](const Invocation& c) {
             return open_path_with_program(c.host, c.text("exe").value_or(""), c.path);
         })},
        {"file-move-to", move_to_picked_folder},
        {"file-move-selected", always([](const Invocation& c) {
             return move_selected_files_to_folder(c.host, c.path, c.source_window);
         })},
        {"file-add-dir",
         [](const Invocation& c) -> Reply {
             const Json picked = pick_directories(*c.host.services->shell, Json::object());
             QM_TRY(c.validate());
             const std::vector<std::string> paths = picked_paths(picked);
             QM_TRY(drop_value(add_file_menu_custom_paths(*c.host.services->shell, paths)));
             return reply(false, kMenuRefreshRoot);
         }},
        {"file-add-opened", with_path(
                                [](const Invocation& c) {
                                    return drop_value(add_file_menu_custom_path_action(
                                        *c.host.services->shell, c.path));
                                },
                                false, kMenuRefreshRoot)},
        {"file-add-custom", with_path(
                                [](const Invocation& c) {
                                    return drop_value(add_file_menu_custom_path_action(
                                        *c.host.services->shell, c.path));
                                },
                                false, kMenuRefreshRoot)},
        {"file-add-clipboard", always(
                                   [](const Invocation& c) {
                                       return drop_value(add_file_menu_path_from_clipboard_action(
                                           *c.host.services->shell));
                                   },
                                   false, kMenuRefreshRoot)},
        {"file-remove-custom", with_path(
                                   [](const Invocation& c) {
                                       return drop_value(remove_file_menu_custom_path(
                                           *c.host.services->shell, c.path));
                                   },
                                   false, kMenuRefreshRoot)},
        {"file-add-opened-root", nothing(false)},
        {"recent-files", nothing(false)},
        {"window", focus_or_launch},
        {"window-group", focus_or_launch},
        {"window-open-exe", always([](const Invocation& c) { return shell_open(c.host, c.path); })},
        {"window-topmost",
         [](const Invocation& c) { return toggle_window(c, &set_window_topmost, true); }},
        {"window-min",
         [](const Invocation& c) { return toggle_window(c, &set_window_minimized, false); }},
        {"window-max",
         [](const Invocation& c) { return toggle_window(c, &set_window_maximized, false); }},
        {"window-penetrate",
         [](const Invocation& c) { return toggle_window(c, &set_window_click_through, false); }},
        {"window-center", always(
                              [](const Invocation& c) {
                                  return center_window_on_work_area(
                                      window_desktop(c.host),
                                      read_payload_window_handle(c.payload));
                              },
                              false)},
        {"window-close",
         [](const Invocation& c) -> Reply {
             // A close request the window does not take is no failure of the menu's.
             (void)close_window(window_desktop(c.host), read_payload_window_handle(c.payload));
             return reply(true);
         }},
        {"window-kill", always([](const Invocation& c) {
             return kill_window_process(window_desktop(c.host),
                                        read_payload_window_handle(c.payload));
         })},
        {"window-close-class", always([](const Invocation& c) {
             return close_windows_of_class(window_desktop(c.host), c.text("className").value_or(""),
                                           session_check(c));
         })},
        {"window-kill-all", always([](const Invocation& c) {
             return kill_processes_by_name(window_desktop(c.host),
                                           c.text("processName").value_or(""), session_check(c));
         })},
        {"window-copy",
         [](const Invocation& c) { return copy_text_if_present(c.host, c.present("text")); }},
        {"favor", [](const Invocation& c) { return open_favorite_role(c, true); }},
        {"favor-folder", [](const Invocation& c) { return open_favorite_role(c, false); }},
        {"favor-add",
         [](const Invocation& c) {
             return add_favor_from_selection(c.host, c.payload, c.source_window);
         }},
        {"favor-add-clipboard",
         [](const Invocation& c) {
             return add_favor_from_selection(c.host, c.payload, c.source_window);
         }},
        {"favor-add-dirs", [](const Invocation& c) { return add_picked_favorites(c, false); }},
        {"favor-add-files", [](const Invocation& c) { return add_picked_favorites(c, true); }},
        {"favor-add-folder",
         [](const Invocation& c) {
             return create_favor_folder_from_menu(c.host, c.payload, c.native_session);
         }},
        {"favor-add-link", [](const Invocation& c) { return add_browser_link(c, true); }},
        {"favor-add-open-tab", [](const Invocation& c) { return add_browser_link(c, false); }},
        {"favor-add-open-tabs-empty",
         [](const Invocation& c) -> Reply {
             show_warning_toast(c.host, c.text("message").value_or(open_tabs_missing_text()));
             return reply(true);
         }},
        {"favor-delete", delete_favorite},
        {"favor-link",
         [](const Invocation& c) -> Reply {
             if (const auto url = c.present("url")) {
                 QM_TRY(shell_open(c.host, *url));
             }
             return reply(true);
         }},
        {"bookmark",
         [](const Invocation& c) -> Reply {
             if (const auto url = c.present("url")) {
                 QM_TRY(shell_open(c.host, *url));
             }
             return reply(true);
         }},
        {"favor-copy-link",
         [](const Invocation& c) { return copy_text_if_present(c.host, c.present("url")); }},
        {"favor-copy-link-title",
         [](const Invocation& c) { return copy_text(c.host, title_with_url(c)); }},
        {"bookmark-copy",
         [](const Invocation& c) -> Reply {
             if (const auto url = c.present("url")) {
                 QM_TRY(copy_text_with_done_toast(c.host, *url));
             }
             return reply(true);
         }},
        {"bookmark-copy-title",
         [](const Invocation& c) -> Reply {
             QM_TRY(copy_text_with_done_toast(c.host, title_with_url(c)));
             return reply(true);
         }},
        {"bookmark-folder",
         [](const Invocation& c) -> Reply {
             if (const auto id = c.present("id")) {
                 QM_TRY(shell_open(c.host, format_bookmark_manager_url(*id)));
             }
             return reply(!c.node.has_children);
         }},
        {"bookmark-delete",
         [](const Invocation&) -> Reply {
             return std::unexpected(bookmark_delete_unavailable_text());
         }},
        {"text", run_text_role},
        {"text-add",
         [](const Invocation& c) {
             return show_text_action_page(c, settings_route("textaction") + "?create=1");
         }},
        {"text-edit", edit_text_action},
        {"text-delete",
         [](const Invocation& c) -> Reply {
             if (const auto id = c.present("actionId")) {
                 QM_TRY(as_text(delete_host_text_action(c.host, Json{{"id", *id}})));
             }
             return reply(false, kMenuRefreshRoot);
         }},
        {"setting", open_settings_page},
    };
    return roles;
}

// A signed decimal integer text ("+" or "-" allowed); none otherwise.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    if (value > limit) {
        return std::nullopt;
    }
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// The first present key of the pair: a JSON integer or a signed decimal text; else 0.
std::uint64_t read_window_handle_field(const Json& request, std::string_view key,
                                       std::string_view other) {
    const Json* value = first_json_member(request, {key, other});
    if (value == nullptr) {
        return 0;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    if (value->is_string()) {
        const auto parsed = parse_signed_decimal(value->get_ref<const std::string&>());
        return parsed ? static_cast<std::uint64_t>(*parsed) : 0;
    }
    return 0;
}

Step open_favorite_files(const HostCore& host, const FavorRecord& favorite,
                         std::optional<std::uint64_t> target_window) {
    const std::vector<std::string> paths = favorite_paths(favorite);
    if (paths.empty()) {
        return std::unexpected(no_favorite_files_text());
    }
    const std::string first(trim_unicode(paths.front()));
    QM_ASSIGN_OR_RETURN(const bool taken,
                        offer_to_file_dialogs(host, target_window.value_or(0), first));
    if (taken) {
        return {};
    }
    return open_paths_in_order(host, paths);
}

bool path_metadata_readable(const std::string& path, struct stat& entry) {
    return ::stat(path.c_str(), &entry) == 0;
}

}  // namespace
}  // namespace menu_node_actions

std::uint64_t read_payload_window_handle(const Json& payload) {
    const Json* value = json_member(payload, "windowHandle");
    if (value == nullptr) {
        return 0;
    }
    if (value->is_number_unsigned()) {
        const std::uint64_t handle = value->get<std::uint64_t>();
        return handle < (std::uint64_t{1} << 63) ? handle : 0;
    }
    if (value->is_number_integer()) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return 0;
}

std::string quote_path_as_json(std::string_view path) {
    return quote_path(path);
}

Expected<MenuActionResult, std::string> invoke_menu_node(
    const HostCore& host, std::string_view session_id, std::string_view node_id,
    const MenuNodeFields& node, std::uint64_t source_window, std::uint64_t target_window,
    const MenuSession* native_session) {
    using namespace menu_node_actions;
    Json payload = node.payload.is_object() ? node.payload : Json::object();
    std::string path = string_member(payload, "path").value_or("");
    const Invocation call{
        .host = host,
        .session_id = session_id,
        .node_id = node_id,
        .node = node,
        .source_window = source_window,
        .target_window = target_window,
        .native_session = native_session,
        .payload = std::move(payload),
        .path = std::move(path),
    };
    QM_TRY(call.validate());
    const auto& roles = role_table();
    const auto found = std::ranges::find(roles, std::string_view(node.role), &Role::name);
    if (node.role.empty() || found == roles.end()) {
        return reply(true);
    }
    return found->run(call);
}

Expected<MenuActionResult, std::string> invoke_menu_node_by_id(const HostCore& host,
                                                               std::string_view session_id,
                                                               std::string_view node_id,
                                                               const Json& request) {
    using namespace menu_node_actions;
    const MenuSessions& sessions = *host.services->menu_sessions;
    const std::uint64_t source =
        read_window_handle_field(request, "sourceWindowHandle", "SourceWindowHandle");
    std::uint64_t target =
        read_window_handle_field(request, "targetWindowHandle", "TargetWindowHandle");
    if (source != 0 || target != 0) {
        sessions.set_menu_session_windows(session_id, source, target);
    }
    if (target == 0) {
        target = sessions.lookup_menu_node_handle(session_id);
    }
    QM_ASSIGN_OR_RETURN(const MenuNodeFields node,
                        sessions.find_menu_session_node(session_id, node_id));
    return invoke_menu_node(host, session_id, node_id, node, source, target, nullptr);
}

Expected<MenuActionResult, std::string> open_favorite_item(
    const HostCore& host, std::string_view favorite_id, std::optional<std::uint64_t> target_window,
    std::uint64_t source_window) {
    using namespace menu_node_actions;
    QM_ASSIGN_OR_RETURN(const FavorRecord favorite, read_favorite_by_id(host, favorite_id));
    if (favorite.is_folder || favorite.kind == ClipKind::FavoriteClipItem) {
        open_favor_panel_page(host, favorite.id);
        return reply(true);
    }
    refocus_paste_target(host, source_window);
    switch (favorite.kind) {
        case ClipKind::FileClipItem:
            QM_TRY(open_favorite_files(host, favorite, target_window));
            break;
        case ClipKind::LinkClipItem:
            QM_TRY(shell_open(host, trim_unicode(favorite.body_text.value_or(""))));
            break;
        case ClipKind::ActionClipItem: {
            QM_ASSIGN_OR_RETURN(const std::string action_id,
                                parse_launcher_action_id(favorite.body_text.value_or("")));
            QM_TRY(host.services->launcher_actions->invoke_launcher_action(
                host_opener(host), action_id, favorite.execute_param));
            break;
        }
        default:
            QM_TRY(as_text(paste_favor_item(
                host, Json{{"id", favorite.id},
                           {"sourceHandle", static_cast<std::int64_t>(source_window)}})));
            break;
    }
    record_favor_item_usage(favorites_context(host), favorite.id);
    return reply(true);
}

Expected<void, std::string> delete_to_recycle_bin(const HostCore& host, std::string_view path) {
    using namespace menu_node_actions;
    const std::string_view trimmed = trim_unicode(path);
    if (trimmed.empty() || host_is_headless(host)) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const std::string checked, validate_local_path(trimmed));
    struct stat entry {};
    if (::lstat(checked.c_str(), &entry) != 0) {
        return {};
    }
    auto trashed = host.services->shell_desktop->move_to_trash(checked);
    if (!trashed) {
        return std::unexpected(
            process_ui_string("无法删除到回收站（", "Cannot move it to the trash (") +
            trashed.error() + process_ui_string("）", ")"));
    }
    return {};
}

Expected<void, std::string> open_path_with_program(const HostCore& host, std::string_view program,
                                                   std::string_view path) {
    using namespace menu_node_actions;
    QM_ASSIGN_OR_RETURN(const std::string checked_program, validate_local_path(program));
    struct stat entry {};
    if (!path_metadata_readable(checked_program, entry) || S_ISDIR(entry.st_mode)) {
        return std::unexpected(
            process_ui_string("程序不存在或无法访问：",
                              "The program does not exist or cannot be reached: ") +
            checked_program);
    }
    QM_ASSIGN_OR_RETURN(const std::string checked_path, validate_local_path(path));
    if (!path_metadata_readable(checked_path, entry)) {
        return std::unexpected(process_ui_string("路径不存在或无法访问：",
                                                 "The path does not exist or cannot be reached: ") +
                               checked_path);
    }
    if (host_is_headless(host)) {
        return {};
    }
    const std::array<std::string, 1> arguments{checked_path};
    auto started = host.platform->processes->start_program(checked_program, arguments);
    if (!started) {
        return std::unexpected(process_ui_is_chinese()
                                   ? "无法使用“" + std::string(program) + "”打开“" +
                                         std::string(path) + "”：" + started.error()
                                   : "Cannot open \"" + std::string(path) + "\" with \"" +
                                         std::string(program) + "\": " + started.error());
    }
    return {};
}

Expected<FavorRecord, std::string> read_favorite_by_id(const HostCore& host,
                                                       std::string_view favorite_id) {
    const SharedStore store = host.store;
    if (!store) {
        return std::unexpected(display_core_error(CoreError::io("the store is not open")));
    }
    Result<FavorRecord> read = [&] {
        auto connection = store->lock();
        return select_favor_item_by_id(*connection, favorite_id);
    }();
    if (!read) {
        return std::unexpected(display_core_error(read.error()));
    }
    return std::move(*read);
}

std::vector<std::string> favorite_paths(const FavorRecord& favorite) {
    std::vector<std::string> paths = favorite.file_paths;
    if (paths.empty() && favorite.body_text && !is_blank(*favorite.body_text)) {
        paths.push_back(*favorite.body_text);
    }
    std::erase_if(paths, [](const std::string& path) { return is_blank(path); });
    return paths;
}

Expected<void, std::string> open_paths_in_order(const HostCore& host,
                                                std::span<const std::string> paths) {
    const Opener opener = host_opener(host);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto opened = open_external_target(*host.services->shell, opener, paths[i]);
        if (!opened) {
            if (i == 0) {
                return opened;
            }
            return std::unexpected(
                process_ui_is_chinese()
                    ? "已打开 " + std::to_string(i) + " 项，后续打开失败：" + opened.error()
                    : "Opened " + process_ui_count_text(i, "项", "item", "items") +
                          "; the next one failed: " + opened.error());
        }
    }
    return {};
}

}  // namespace qm
