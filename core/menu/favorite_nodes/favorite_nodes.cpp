#include "core/menu/favorite_nodes/favorite_nodes.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/panel_presentation.h"
#include "core/launcher/steps/action_steps_summary.h"
#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/bookmark_nodes/open_tabs_nodes.h"
#include "core/menu/favorite_nodes/builtin_launcher_menus.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/file_nodes/reopen_nodes.h"
#include "core/menu/nodes/menu_favorite_target.h"
#include "core/menu/nodes/menu_settings_node.h"
#include "core/model/favor_item_views.h"
#include "core/model/launcher_action_data.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kLinkIcon = "fa:Light_Link";

Json favorite_id_payload(const FavorRecord& favorite) {
    Json payload = Json::object();
    payload["favorId"] = favorite.id;
    return payload;
}

// The icon of a link favorite, first rule that applies: its own icon as stored; the link icon
// for an address without a scheme separator (or with nothing before or after the first one);
// the site's icon on the favicon service; the link icon.
std::string link_favorite_icon(const FavorRecord& favorite, std::string_view address) {
    if (!is_blank(favorite.icon)) {
        return favorite.icon;
    }
    const std::size_t separator = address.find("://");
    if (separator == std::string_view::npos || separator == 0 || separator + 3 == address.size()) {
        return std::string(kLinkIcon);
    }
    if (const std::optional<std::string> host = extract_url_host(address)) {
        return favicon_icon_spec(*host);
    }
    return std::string(kLinkIcon);
}

MenuNode build_link_favorite_node(const FavorRecord& favorite) {
    std::string address = favorite.body_text.value_or("");
    std::string title = favorite_display_title(favorite);
    Json payload = favorite_id_payload(favorite);
    payload["url"] = address;
    payload["title"] = title;
    MenuNode node = new_command_node_owned_with_icon(
        std::move(title), "favor-link", std::move(payload), link_favorite_icon(favorite, address));
    node.description = std::move(address);
    node.has_context_menu = true;
    return node;
}

std::vector<MenuNode> build_file_favorite_nodes(const FavorRecord& favorite,
                                                const MenuBuildContext& context,
                                                const FavoriteNodeFacts& facts) {
    const bool show_extension = context.file_menu.show_extension;
    std::vector<MenuNode> nodes;
    if (!favorite.file_paths.empty()) {
        nodes.reserve(favorite.file_paths.size());
        for (const std::string& path : favorite.file_paths) {
            nodes.push_back(build_path_node(path, show_extension, facts.files));
        }
        return nodes;
    }
    if (favorite.body_text && !is_blank(*favorite.body_text)) {
        nodes.push_back(
            build_path_node(trim_unicode(*favorite.body_text), show_extension, facts.files));
        return nodes;
    }
    nodes.push_back(build_favorite_node(favorite, context.favorite_icons));
    return nodes;
}

// The favorite's name when it is not blank (as stored), else the given title.
// What a favorite's row says under its title, in the UI language: the mark of a folder and of a
// command, a launcher action's name and parameter, a step list's preview, else the favorite's
// own content.
std::string favorite_node_description(const FavorRecord& favorite) {
    const bool chinese = process_ui_is_chinese();
    const std::string folder = chinese ? "【收藏夹】" : "[Folder]";
    if (favorite.is_folder) {
        return folder;
    }
    switch (favorite.kind) {
        case ClipKind::CmdClipItem:
            return chinese ? "【命令】" : "[Command]";
        case ClipKind::StepClipItem:
            return step_preview_text(favorite.body_text.value_or(""),
                                     chinese ? StepWording::Chinese : StepWording::English);
        case ClipKind::ActionClipItem:
            return std::string(chinese ? "动作：" : "Action: ") + favorite_action_title(favorite) +
                   (chinese ? "\r\n参数：" : "\r\nParameter: ") + favorite.execute_param + "\r\n";
        case ClipKind::FavoriteClipItem:
            return folder;
        default:
            return derive_favorite_display_text(favorite);
    }
}

std::string name_or(const FavorRecord& favorite, std::string fallback) {
    return is_blank(favorite.name) ? std::move(fallback) : favorite.name;
}

Json root_payload() {
    Json payload = Json::object();
    payload["root"] = true;
    return payload;
}

// The node of the menu a launcher-action favorite stands for; none when it stands for the
// add-selection menu but lies in no folder.
std::optional<MenuNode> build_builtin_menu_node(BuiltinLauncherMenu menu,
                                                const FavorRecord& favorite,
                                                const MenuBuildContext& context,
                                                const FavoriteNodeFacts& facts) {
    switch (menu) {
        case BuiltinLauncherMenu::WindowManagement:
            return build_window_management_node(facts.foreground_window);
        case BuiltinLauncherMenu::Bookmarks: {
            MenuNode node = build_bookmarks_root_node(context.bookmark_tree.get());
            node.title = name_or(favorite, std::move(node.title));
            return node;
        }
        case BuiltinLauncherMenu::FileMenu: {
            MenuNode node = new_folder_node_owned(
                name_or(favorite, process_ui_string("文件菜单", "File menu")), "file",
                root_payload(), std::string(kFileMenuEntryIcon), menu_loaders::FileRoot{});
            node.has_context_menu = true;
            return node;
        }
        case BuiltinLauncherMenu::Reopen: {
            MenuNode node = build_reopen_root_node(context.recently_closed_folders);
            node.title = name_or(favorite, std::move(node.title));
            return node;
        }
        case BuiltinLauncherMenu::Text: {
            MenuNode node = new_folder_node_owned(
                name_or(favorite, process_ui_string("文本替换", "Text replace")), "text",
                root_payload(), "fa:Light_Text", menu_loaders::TextActions{});
            node.has_context_menu = true;
            return node;
        }
        case BuiltinLauncherMenu::AddSelection: {
            if (!favorite.parent_id || favorite.parent_id->empty()) {
                return std::nullopt;
            }
            Json payload = Json::object();
            payload["favorId"] = *favorite.parent_id;
            return build_add_selection_node(std::move(payload));
        }
    }
    return std::nullopt;
}

// One level of the subtree. `path` holds the ids of the folders being built, outermost first,
// the folder of this level last; a sub-folder already on it closes a loop of parent links and
// is left out, so every folder is built at most once along any path.
std::vector<MenuNode> build_subtree_level(const FavoriteParentIndex& index,
                                          std::vector<std::string_view>& path,
                                          MenuNodeTable& extra_nodes,
                                          const MenuBuildContext& context,
                                          const FavoriteNodeFacts& facts) {
    std::vector<MenuNode> nodes;
    const auto contents = index.find(std::optional<std::string>(path.back()));
    if (contents == index.end()) {
        return nodes;
    }
    for (const FavorRecord* favorite : contents->second) {
        if (!favorite->is_folder) {
            std::vector<MenuNode> item_nodes = build_favorite_item_nodes(*favorite, context, facts);
            std::move(item_nodes.begin(), item_nodes.end(), std::back_inserter(nodes));
            continue;
        }
        if (std::find(path.begin(), path.end(), favorite->id) != path.end()) {
            continue;
        }
        path.push_back(favorite->id);
        std::vector<MenuNode> children =
            build_subtree_level(index, path, extra_nodes, context, facts);
        path.pop_back();
        std::vector<std::string> child_ids;
        child_ids.reserve(children.size());
        for (MenuNode& child : children) {
            child_ids.push_back(child.id);
            std::string id = child.id;
            extra_nodes.insert_or_assign(std::move(id), std::move(child));
        }
        nodes.push_back(
            build_favorite_folder_node(*favorite, std::move(child_ids), context.favorite_icons));
    }
    return nodes;
}

}  // namespace

FavoriteParentIndex build_favorite_parent_index(std::span<const FavorRecord> favorites) {
    FavoriteParentIndex index;
    for (const FavorRecord& favorite : favorites) {
        index[favorite.parent_id].push_back(&favorite);
    }
    return index;
}

MenuBuildResult build_favorite_folder_contents(std::span<const FavorRecord> favorites,
                                               std::string_view folder_id,
                                               const MenuBuildContext& context,
                                               const FavoriteNodeFacts& facts) {
    const FavoriteParentIndex index = build_favorite_parent_index(favorites);
    MenuBuildResult result;
    result.items = build_favorite_subtree(index, folder_id, result.extra_nodes, context, facts);
    return result;
}

std::vector<MenuNode> build_favorite_subtree(const FavoriteParentIndex& index,
                                             std::string_view folder_id, MenuNodeTable& extra_nodes,
                                             const MenuBuildContext& context,
                                             const FavoriteNodeFacts& facts) {
    std::vector<std::string_view> path{folder_id};
    return build_subtree_level(index, path, extra_nodes, context, facts);
}

MenuNode build_favorite_folder_node(const FavorRecord& folder, std::vector<std::string> child_ids,
                                    const UserIcon& icons) {
    MenuNode node = new_menu_node();
    node.kind = MenuNodeKind::Folder;
    node.title = favorite_display_title(folder);
    node.description = favorite_node_description(folder);
    node.icon = favorite_item_icon(folder, icons);
    node.is_enabled = true;
    node.invoke_mode = MenuInvokeMode::None;
    node.keep_open_on_invoke = true;
    node.has_context_menu = true;
    node.has_children = !child_ids.empty();
    node.role = "favor-folder";
    node.payload = favorite_id_payload(folder);
    node.children = std::move(child_ids);
    node.page_offset = 0;
    return node;
}

std::vector<MenuNode> build_favorite_item_nodes(const FavorRecord& favorite,
                                                const MenuBuildContext& context,
                                                const FavoriteNodeFacts& facts) {
    switch (favorite.kind) {
        case ClipKind::FileClipItem:
            return build_file_favorite_nodes(favorite, context, facts);
        case ClipKind::LinkClipItem: {
            std::vector<MenuNode> nodes;
            nodes.push_back(build_link_favorite_node(favorite));
            return nodes;
        }
        case ClipKind::ActionClipItem:
            if (const std::optional<BuiltinLauncherMenu> menu =
                    builtin_menu_of_favorite(favorite)) {
                if (std::optional<MenuNode> node =
                        build_builtin_menu_node(*menu, favorite, context, facts)) {
                    std::vector<MenuNode> nodes;
                    nodes.push_back(*std::move(node));
                    return nodes;
                }
            }
            break;
        default:
            break;
    }
    std::vector<MenuNode> nodes;
    nodes.push_back(build_favorite_node(favorite, context.favorite_icons));
    return nodes;
}

std::optional<BuiltinLauncherMenu> builtin_menu_of_favorite(const FavorRecord& favorite) {
    if (favorite.kind != ClipKind::ActionClipItem) {
        return std::nullopt;
    }
    const Expected<ActionItemData, std::string> action =
        parse_action_item_data(favorite.body_text.value_or(""));
    if (!action || !validate_action_id(action->id)) {
        return std::nullopt;
    }
    const std::string& looked_up =
        action->template_id ? *action->template_id
                            : (action->shared_action_id ? *action->shared_action_id : action->id);
    return builtin_menu_of_launcher_action(looked_up, !favorite.execute_param.empty());
}

MenuNode build_favorite_node(const FavorRecord& favorite, const UserIcon& icons) {
    MenuNode node = new_command_node_owned(favorite_display_title(favorite), "favor",
                                           favorite_id_payload(favorite));
    node.icon = favorite_item_icon(favorite, icons);
    node.description = favorite_node_description(favorite);
    node.has_context_menu = true;
    return node;
}

MenuBuildResult build_favorite_folder_menu_items(const Json& payload, bool with_delete,
                                                 bool with_settings) {
    const Json target = favorite_target_payload(payload);
    MenuBuildResult result;
    auto& items = result.items;
    items.push_back(new_command_node(process_ui_text("添加收藏夹", "New favorites folder"),
                                     "favor-add-folder", target));
    items.push_back(new_command_node_with_icon(process_ui_text("添加文件夹", "Add folders"),
                                               "favor-add-dirs", target, "fa:Light_Folder"));
    items.push_back(new_command_node_with_icon(process_ui_text("添加文件", "Add files"),
                                               "favor-add-files", target, "fa:Light_File"));
    items.push_back(new_command_node(add_current_link_title(), "favor-add-link", target));
    items.push_back(build_add_open_tabs_node(target));
    if (with_delete) {
        items.push_back(
            new_command_node(process_ui_text("删除", "Delete"), "favor-delete", target));
    }
    if (with_settings) {
        items.push_back(build_menu_settings_node("menu"));
    }
    return result;
}

}  // namespace qm
