#include "core/menu/context_menus/node_context_menus.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/favorite_nodes/favorite_nodes.h"
#include "core/menu/file_nodes/file_action_nodes.h"
#include "core/menu/file_nodes/file_menu_root.h"
#include "core/menu/files/bounded_probe.h"
#include "core/menu/nodes/menu_favorite_target.h"
#include "core/menu/nodes/menu_settings_node.h"
#include "core/menu/window_nodes/window_action_nodes.h"

namespace qm {

namespace {

// The value under the key when the payload is an object that has it; null otherwise.
const Json* payload_member(const Json& payload, std::string_view key) {
    if (!payload.is_object()) {
        return nullptr;
    }
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : &*found;
}

bool payload_flag_true(const Json& payload, std::string_view key) {
    const Json* value = payload_member(payload, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// The payload's text under the key; none when it is missing or not a string.
std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
    const Json* value = payload_member(payload, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

MenuBuildResult items_of(std::vector<MenuNode> nodes) {
    MenuBuildResult result;
    result.items = std::move(nodes);
    return result;
}

MenuBuildResult file_actions_of(std::string_view path, const std::vector<std::string>& custom_paths,
                                WindowHandle target_window, const WindowDesktop& desktop,
                                FileVerbOffers offers) {
    return build_file_action_nodes(
        path, custom_paths, target_window,
        menu_files::probe_is_directory(path, menu_files::kExistenceProbeBound),
        menu_files::probe_is_file(path, menu_files::kExistenceProbeBound), desktop, offers);
}

// The adders of the file menu, the clipboard's path when there is one, and the file-menu
// settings.
MenuBuildResult file_root_menu(const std::optional<std::string>& clipboard_path) {
    std::vector<MenuNode> nodes;
    nodes.push_back(build_add_directory_node());
    nodes.push_back(build_add_opened_folder_root_node());
    if (clipboard_path && !clipboard_path->empty()) {
        nodes.push_back(build_add_clipboard_path_node(*clipboard_path));
    }
    nodes.push_back(new_separator_node());
    nodes.push_back(build_menu_settings_node("menu_file"));
    return items_of(std::move(nodes));
}

MenuBuildResult file_context_menu(const Json& payload, const std::vector<std::string>& custom_paths,
                                  WindowHandle target_window,
                                  const std::optional<std::string>& clipboard_path,
                                  const WindowDesktop& desktop, FileVerbOffers offers) {
    const std::optional<std::string> path = payload_text(payload, "path");
    if (payload_flag_true(payload, "root") || !path || path->empty()) {
        return file_root_menu(clipboard_path);
    }
    return file_actions_of(*path, custom_paths, target_window, desktop, offers);
}

MenuBuildResult text_context_menu(const Json& payload) {
    const std::optional<std::string> action = payload_text(payload, "actionId");
    if (action && !action->empty()) {
        return items_of(
            {new_command_node(process_ui_text("编辑", "Edit"), "text-edit", payload),
             new_command_node(process_ui_text("删除", "Delete"), "text-delete", payload)});
    }
    if (payload_member(payload, "group") != nullptr) {
        return {};
    }
    return items_of({new_command_node(process_ui_text("添加", "Add"), "text-add", payload),
                     build_menu_settings_node("textAction")});
}

WindowHandle foreground_window_now(const WindowDesktop& desktop) {
    // A headless process looks at no other program's window.
    return desktop.headless ? 0 : desktop.windows->foreground_window();
}

MenuBuildResult window_context_menu(const Json& payload, const WindowDesktop& desktop) {
    const WindowHandle window = context_menu_window_handle(payload);
    std::vector<MenuNode> nodes;
    if (window == 0 || payload_flag_true(payload, "root")) {
        nodes.push_back(build_menu_settings_node("menu_global"));
    }
    for (MenuNode& action : build_window_more_actions(
             desktop, window != 0 ? window : foreground_window_now(desktop))) {
        nodes.push_back(std::move(action));
    }
    return items_of(std::move(nodes));
}

}  // namespace

WindowHandle context_menu_window_handle(const Json& payload) {
    const Json* value = payload_member(payload, "windowHandle");
    if (value == nullptr) {
        return 0;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    if (value->is_number_integer()) {
        return static_cast<WindowHandle>(value->get<std::int64_t>());
    }
    return 0;
}

MenuBuildResult build_node_context_menu(const std::optional<std::string>& role, const Json& payload,
                                        const std::vector<std::string>& custom_paths,
                                        WindowHandle target_window,
                                        const std::optional<std::string>& clipboard_path,
                                        const WindowDesktop& desktop, FileVerbOffers offers) {
    if (!role) {
        return {};
    }
    const std::string_view name = *role;
    if (name == "file") {
        return file_context_menu(payload, custom_paths, target_window, clipboard_path, desktop,
                                 offers);
    }
    if (name == "reopen" || name == "recent-files" || name == "opened-folder") {
        const std::optional<std::string> path = payload_text(payload, "path");
        return path ? file_actions_of(*path, custom_paths, target_window, desktop, offers)
                    : MenuBuildResult{};
    }
    if (name == "text") {
        return text_context_menu(payload);
    }
    if (name == "favor") {
        return items_of({new_command_node(process_ui_text("删除", "Delete"), "favor-delete",
                                          favorite_target_payload(payload))});
    }
    if (name == "favor-add") {
        return build_favorite_folder_menu_items(payload, false, true);
    }
    if (name == "favor-folder") {
        return build_favorite_folder_menu_items(payload, true, false);
    }
    if (name == "favor-link") {
        return items_of(
            {new_command_node(process_ui_text("复制链接", "Copy link"), "favor-copy-link", payload),
             new_command_node(process_ui_text("复制链接加标题", "Copy link with title"),
                              "favor-copy-link-title", payload)});
    }
    if (name == "bookmark") {
        return build_bookmark_context_menu(payload);
    }
    if (name == "reopen-root") {
        return items_of({build_menu_settings_node("user")});
    }
    if (name == "window") {
        return window_context_menu(payload, desktop);
    }
    if (name == "window-group") {
        const WindowHandle window = context_menu_window_handle(payload);
        return window != 0 ? items_of(build_window_more_actions(desktop, window))
                           : MenuBuildResult{};
    }
    return {};
}

MenuBuildResult build_bookmark_context_menu(const Json& payload) {
    const std::optional<std::string> url = payload_text(payload, "url");
    if (!url || url->empty()) {
        return {};
    }
    MenuNode copy_title = new_command_node(process_ui_text("复制标题+链接", "Copy title + link"),
                                           "bookmark-copy-title", payload);
    copy_title.description = process_ui_string("标题...\n链接...", "Title...\nLink...");
    MenuNode remove = new_command_node_with_icon(process_ui_text("删除", "Delete"),
                                                 "bookmark-delete", payload, "fa:Light_Times:red");
    remove.description =
        process_ui_string("当前未接通，请在浏览器中删除书签。",
                          "Not connected now: delete the bookmark in the browser.");
    remove.is_enabled = false;
    return items_of(
        {new_command_node(process_ui_text("复制链接", "Copy link"), "bookmark-copy", payload),
         std::move(copy_title), std::move(remove)});
}

}  // namespace qm
