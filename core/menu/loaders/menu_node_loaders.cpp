#include "core/menu/loaders/menu_node_loaders.h"

#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/bookmark_nodes/open_tabs_nodes.h"
#include "core/menu/context_menus/node_context_menus.h"
#include "core/menu/file_nodes/file_menu_root.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/nodes/menu_favorite_target.h"
#include "core/menu/text_nodes/text_action_groups.h"
#include "core/menu/window_nodes/window_action_nodes.h"

namespace qm {

namespace {

menu_files::FileFacts file_facts_now(const MenuLoaderSources& sources) {
    return sources.read_file_facts ? sources.read_file_facts() : read_live_file_facts();
}

bool is_file_loader(MenuNodeLoaderKind kind) {
    switch (kind) {
        case MenuNodeLoaderKind::FolderListing:
        case MenuNodeLoaderKind::Drives:
        case MenuNodeLoaderKind::RecentFiles:
        case MenuNodeLoaderKind::OpenedFolders:
        case MenuNodeLoaderKind::AddOpenedFolder:
        case MenuNodeLoaderKind::FileActions:
        case MenuNodeLoaderKind::ReopenHistory:
            return true;
        default:
            return false;
    }
}

// The file menu's root from the snapshot, with the session's windows as they are now (a request
// may have replaced the ones gathered).
MenuBuildResult load_file_root_children(const MenuBuilderContext& context,
                                        const MenuLoaderSources& sources) {
    MenuBuildContext rebuilt = context.context;
    rebuilt.source_window = context.source_window;
    rebuilt.target_window = context.target_window;
    return build_file_menu_root(rebuilt, file_facts_now(sources));
}

}  // namespace

MenuBuildResult load_favor_add_children(const Json& payload) {
    const Json target = favorite_target_payload(payload);
    MenuBuildResult result;
    MenuNode clipboard =
        new_command_node_with_icon(process_ui_text("从剪贴板添加", "Add from the clipboard"),
                                   "favor-add-clipboard", target, "fa:Light_Clipboard");
    clipboard.description = process_ui_string("聚焦上一窗口并 Ctrl+C",
                                              "Focuses the previous window and presses Ctrl+C");
    result.items.push_back(std::move(clipboard));
    result.items.push_back(new_command_node_with_icon(add_current_link_title(), "favor-add-link",
                                                      target, "fa:Light_Link"));
    result.items.push_back(build_add_open_tabs_node(target));
    return result;
}

MenuBuildResult load_menu_node_children(const MenuNodeLoader& loader,
                                        const MenuBuilderContext& context,
                                        const MenuLoaderSources& sources) {
    const MenuNodeLoaderKind kind = menu_node_loader_kind(loader);
    if (is_file_loader(kind)) {
        const bool recent = kind == MenuNodeLoaderKind::RecentFiles && sources.recent_files;
        const FileNodeSources files{file_facts_now(sources),
                                    recent ? sources.recent_files() : nullptr,
                                    sources.recent_files_wait};
        return load_file_node_children(loader, context, files).value_or(MenuBuildResult{});
    }
    if (std::optional<MenuBuildResult> windows =
            load_window_node_children(loader, context.context, sources.desktop)) {
        return std::move(*windows);
    }
    if (const auto* tabs = std::get_if<menu_loaders::OpenTabs>(&loader)) {
        return load_open_tabs_children(*tabs);
    }
    if (const auto* bookmarks = std::get_if<menu_loaders::BookmarkFolder>(&loader)) {
        return load_bookmark_folder_children(*bookmarks);
    }
    switch (kind) {
        case MenuNodeLoaderKind::FavorAdd:
            return load_favor_add_children(context.payload);
        case MenuNodeLoaderKind::OpenTabsPending:
            return load_open_tabs_pending_children();
        case MenuNodeLoaderKind::FileRoot:
            return load_file_root_children(context, sources);
        case MenuNodeLoaderKind::TextActions:
            return build_text_action_root(context.context.text_actions);
        default:
            // NoChildren.
            return {};
    }
}

MenuNodeLoadFunction make_menu_node_load_function(MenuLoaderSources sources) {
    return [sources = std::move(sources)](
               const MenuNodeLoad& load) -> Expected<MenuBuildResult, std::string> {
        if (load.purpose == MenuLoadPurpose::ContextMenu) {
            return build_node_context_menu(
                load.node.role, load.node.payload, load.context.context.custom_paths,
                load.context.target_window, load.context.context.clipboard_path, sources.desktop,
                load.context.context.file_verbs);
        }
        if (!load.node.loader) {
            return MenuBuildResult{};
        }
        return load_menu_node_children(*load.node.loader, load.context, sources);
    };
}

}  // namespace qm
