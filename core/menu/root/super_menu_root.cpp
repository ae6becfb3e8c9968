#include "core/menu/root/super_menu_root.h"

#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/context/favor_menu_rules.h"
#include "core/menu/favorite_nodes/builtin_launcher_menus.h"
#include "core/menu/favorite_nodes/favorite_nodes.h"
#include "core/menu/file_nodes/file_menu_root.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/nodes/menu_settings_node.h"
#include "core/menu/window_nodes/window_menu_nodes.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The first favorite with exactly this id; null for a blank id or when none has it.
const FavorRecord* favorite_with_id(std::span<const FavorRecord> favorites, std::string_view id) {
    if (is_blank(id)) {
        return nullptr;
    }
    for (const FavorRecord& favorite : favorites) {
        if (favorite.id == id) {
            return &favorite;
        }
    }
    return nullptr;
}

// The favorite a rule leads to: the one it names, else the automatic folder.
const FavorRecord* favorite_of_rule(std::span<const FavorRecord> favorites,
                                    const FavorMenuConfigItem& rule) {
    if (const FavorRecord* named = favorite_with_id(favorites, favor_menu_rule_folder_id(rule))) {
        return named;
    }
    return pick_default_favorite_folder(favorites);
}

// "打开的文件夹" of the dialog layout, described by the first open folder's path, else by the
// first recently closed folder.
MenuNode build_dialog_opened_folders_node(const MenuBuildContext& context) {
    MenuNode node =
        new_folder_node(process_ui_text("打开的文件夹", "Open folders"), "opened-folder",
                        Json::object(), "fa:Light_FolderOpen", menu_loaders::OpenedFolders{});
    if (context.explorer_folders && !context.explorer_folders->empty()) {
        node.description = context.explorer_folders->front().path;
    } else if (!context.recently_closed_folders.empty()) {
        node.description = context.recently_closed_folders.front();
    }
    return node;
}

void append(std::vector<MenuNode>& items, std::vector<MenuNode>&& nodes) {
    for (MenuNode& node : nodes) {
        items.push_back(std::move(node));
    }
}

void append(MenuBuildResult& result, MenuBuildResult&& part) {
    append(result.items, std::move(part.items));
    for (auto& [id, node] : part.extra_nodes) {
        result.extra_nodes.insert_or_assign(id, std::move(node));
    }
}

// The favorites section when two or more rules matched: for each rule, the contents of its
// folder in place (AlwaysExpand) or one folder node with its contents built at once, or the
// nodes of the one favorite it names.
void append_favorites_of_rules(MenuBuildResult& result, const MenuBuildContext& context,
                               std::span<const FavorMenuConfigItem> matched_rules,
                               const FavoriteNodeFacts& facts) {
    const FavoriteParentIndex index = build_favorite_parent_index(context.favorites);
    for (const FavorMenuConfigItem& rule : matched_rules) {
        const FavorRecord* favorite = favorite_of_rule(context.favorites, rule);
        if (favorite == nullptr) {
            continue;
        }
        if (!favorite->is_folder) {
            append(result.items, build_favorite_item_nodes(*favorite, context, facts));
            continue;
        }
        std::vector<MenuNode> contents =
            build_favorite_subtree(index, favorite->id, result.extra_nodes, context, facts);
        if (rule.always_expand) {
            append(result.items, std::move(contents));
            continue;
        }
        std::vector<std::string> child_ids;
        child_ids.reserve(contents.size());
        for (MenuNode& child : contents) {
            child_ids.push_back(child.id);
            std::string id = child.id;
            result.extra_nodes.insert_or_assign(std::move(id), std::move(child));
        }
        result.items.push_back(
            build_favorite_folder_node(*favorite, std::move(child_ids), context.favorite_icons));
    }
}

}  // namespace

const FavorRecord* pick_root_favorite_folder(std::span<const FavorRecord> favorites,
                                             std::string_view default_favorite,
                                             std::span<const FavorMenuConfigItem> matched_rules) {
    if (!matched_rules.empty()) {
        if (const FavorRecord* folder = favorite_of_rule(favorites, matched_rules.front())) {
            return folder;
        }
    }
    if (const FavorRecord* named = favorite_with_id(favorites, default_favorite)) {
        return named;
    }
    return pick_default_favorite_folder(favorites);
}

MenuBuildResult build_super_menu_root_for_rules(const MenuBuildContext& context,
                                                std::span<const FavorMenuConfigItem> matched_rules,
                                                const WindowDesktop& desktop,
                                                const menu_files::FileFacts& files) {
    const MenuGlobalSettings& settings = context.menu;
    const FavorRecord* root_folder = pick_root_favorite_folder(
        context.favorites, context.favor_menu.default_favorite1, matched_rules);
    FavoriteNodeFacts facts{.foreground_window = desktop.windows->foreground_window(),
                            .files = files};
    MenuBuildResult result;
    auto& items = result.items;

    if (context.target_is_file_dialog) {
        items.push_back(build_dialog_opened_folders_node(context));
        items.push_back(build_recent_files_node());
    } else {
        if (settings.show_adder_menu_item) {
            Json payload = Json::object();
            payload["parentId"] = root_folder != nullptr ? Json(root_folder->id) : Json(nullptr);
            items.push_back(build_add_selection_node(std::move(payload)));
        }
        if (settings.show_window_menu_item) {
            if (settings.expand_window_menu) {
                append(items, build_window_menu_nodes(context, desktop, false));
            } else {
                items.push_back(build_window_management_node(facts.foreground_window));
            }
        }
    }

    if (settings.show_book_marks_menu) {
        items.push_back(build_bookmarks_root_node(context.bookmark_tree.get()));
    }

    if (root_folder != nullptr) {
        if (matched_rules.size() < 2) {
            append(result, build_favorite_folder_contents(context.favorites, root_folder->id,
                                                          context, facts));
        } else {
            append_favorites_of_rules(result, context, matched_rules, facts);
        }
    }

    if (settings.show_setting_item) {
        items.push_back(new_separator_node());
        items.push_back(build_menu_settings_node("menu_global"));
    }
    return result;
}

MenuBuildResult build_super_menu_root(const MenuBuildContext& context,
                                      const WindowDesktop& desktop) {
    const std::vector<FavorMenuConfigItem> matched_rules = match_favor_menu_rules(
        context.favor_menu, target_window_context(context), context.favorites);
    return build_super_menu_root_for_rules(context, matched_rules, desktop, read_live_file_facts());
}

}  // namespace qm
