#include "core/menu/file_nodes/file_node_loaders.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/file_nodes/file_action_nodes.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/file_nodes/reopen_nodes.h"
#include "core/menu/files/bounded_probe.h"
#include "core/menu/files/folder_listing.h"
#include "core/menu/files/path_presentation.h"

namespace qm {

namespace {

// The last non-empty component once trailing separators are gone; the whole path without one.
std::string adder_name(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/')) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/') {
        --start;
    }
    return start == end ? std::string(path) : std::string(path.substr(start, end - start));
}

}  // namespace

MenuBuildResult load_folder_listing_children(std::string_view folder,
                                             const MenuBuilderContext& context,
                                             const FileNodeSources& sources) {
    const bool show_extension = context.context.file_menu.show_extension;
    MenuBuildResult result;
    auto entries = menu_files::list_folder_entries(folder, context.context.file_menu);
    result.items.reserve(entries.size());
    for (const menu_files::FolderEntry& entry : entries) {
        // The listing followed each link to see whether it leads to a folder.
        result.items.push_back(
            build_listed_path_node(entry, entry.leads_to_directory, show_extension, sources.facts));
    }
    return result;
}

MenuBuildResult load_drive_children(const MenuBuilderContext& context,
                                    const FileNodeSources& sources) {
    MenuBuildResult result;
    for (const std::string& root : menu_files::list_drive_roots(sources.facts.drives)) {
        result.items.push_back(
            build_path_node(root, context.context.file_menu.show_extension, sources.facts));
    }
    return result;
}

MenuBuildResult load_recent_files_children(const MenuBuilderContext& context,
                                           const FileNodeSources& sources) {
    MenuBuildResult result;
    if (!sources.recent_files) {
        return result;
    }
    sources.recent_files->wait_for_recent_files(sources.recent_files_wait);
    for (const std::string& path : sources.recent_files->get_recent_files()) {
        result.items.push_back(
            build_path_node(path, context.context.file_menu.show_extension, sources.facts));
    }
    return result;
}

MenuBuildResult load_opened_folder_children(const MenuBuilderContext& context,
                                            const FileNodeSources& sources) {
    MenuBuildResult result;
    if (context.context.explorer_folders) {
        for (const ExplorerWindowEntry& entry : *context.context.explorer_folders) {
            result.items.push_back(build_opened_folder_node(
                entry, context.context.file_menu.show_extension, sources.facts));
        }
    }
    if (!result.items.empty()) {
        result.items.push_back(new_separator_node());
    }
    result.items.push_back(build_reopen_root_node(context.context.recently_closed_folders));
    return result;
}

MenuBuildResult load_add_opened_folder_children(const MenuBuilderContext& context) {
    MenuBuildResult result;
    const auto& folders = context.context.explorer_folders;
    if (!folders || folders->empty()) {
        MenuNode node = new_command_node_with_icon(
            process_ui_text("（当前没有打开的文件夹）", "(No folder is open)"),
            "file-add-opened-empty", Json::object(), "fa:Light_InfoCircle");
        node.invoke_mode = MenuInvokeMode::None;
        node.keep_open_on_invoke = true;
        result.items.push_back(std::move(node));
        return result;
    }
    for (const ExplorerWindowEntry& entry : *folders) {
        const bool added = is_custom_file_menu_path(entry.path, context.context.custom_paths);
        std::string name = adder_name(entry.path);
        MenuNode node = new_command_node_owned_with_icon(
            added ? std::string(process_ui_text("已添加 · ", "Added · ")) + name : std::move(name),
            "file-add-opened", opened_folder_payload(entry),
            added ? "fa:Light_Check" : "fa:Light_FolderPlus");
        node.description = entry.path;
        node.keep_open_on_invoke = true;
        result.items.push_back(std::move(node));
    }
    return result;
}

MenuBuildResult load_file_action_children(std::string_view path, FileVerbOffers offers) {
    return build_file_action_nodes(
        path, {}, std::nullopt,
        menu_files::probe_is_directory(path, menu_files::kExistenceProbeBound),
        menu_files::probe_is_file(path, menu_files::kExistenceProbeBound), offers);
}

MenuBuildResult load_reopen_history_children(const MenuBuilderContext& context) {
    MenuBuildResult result;
    result.items = build_reopen_nodes(context.context.recently_closed_folders);
    return result;
}

std::optional<MenuBuildResult> load_file_node_children(const MenuNodeLoader& loader,
                                                       const MenuBuilderContext& context,
                                                       const FileNodeSources& sources) {
    if (const auto* listing = std::get_if<menu_loaders::FolderListing>(&loader)) {
        return load_folder_listing_children(listing->path, context, sources);
    }
    if (const auto* actions = std::get_if<menu_loaders::FileActions>(&loader)) {
        return load_file_action_children(actions->path, context.context.file_verbs);
    }
    switch (menu_node_loader_kind(loader)) {
        case MenuNodeLoaderKind::Drives:
            return load_drive_children(context, sources);
        case MenuNodeLoaderKind::RecentFiles:
            return load_recent_files_children(context, sources);
        case MenuNodeLoaderKind::OpenedFolders:
            return load_opened_folder_children(context, sources);
        case MenuNodeLoaderKind::AddOpenedFolder:
            return load_add_opened_folder_children(context);
        case MenuNodeLoaderKind::ReopenHistory:
            return load_reopen_history_children(context);
        default:
            return std::nullopt;
    }
}

}  // namespace qm
