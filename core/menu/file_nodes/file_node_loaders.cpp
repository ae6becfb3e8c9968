#include "core/menu/file_nodes/file_node_loaders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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

// The listed folder opened once, so that the questions about its entries are asked by name
// relative to it instead of walking the whole path again for each.
class ListedFolder {
public:
    explicit ListedFolder(const std::string& folder)
        : fd_(folder.find('\0') == std::string::npos
                  ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : -1) {}
    ~ListedFolder() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;

    // Whether the entry is a directory (links followed), asked by name; by its path when the
    // folder could not be opened again.
    bool is_directory(const std::string& path) const {
        if (fd_ < 0) {
            return menu_files::is_directory_now(path);
        }
        struct stat info {};
        const std::string name = menu_files::path_last_component(path);
        return ::fstatat(fd_, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    // Whether the directory entry yields a first entry of its own.
    bool has_entries(const std::string& path) const {
        if (fd_ < 0) {
            return menu_files::folder_has_entries(path);
        }
        const std::string name = menu_files::path_last_component(path);
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return false;
        }
        bool found = false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view entry_name = entry->d_name;
            if (entry_name != "." && entry_name != "..") {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        return found;
    }

private:
    int fd_;
};

}  // namespace

MenuBuildResult load_folder_listing_children(std::string_view folder,
                                             const MenuBuilderContext& context,
                                             const FileNodeSources& sources) {
    const bool show_extension = context.context.file_menu.show_extension;
    MenuBuildResult result;
    auto entries = menu_files::list_folder_entries(folder, context.context.file_menu);
    result.items.reserve(entries.size());
    // A folder on a share is asked each question under its bound; a local one directly.
    const std::string path(folder);
    const bool network = menu_files::is_network_path(path, sources.facts);
    const ListedFolder listed(network ? std::string() : path);
    for (const menu_files::FolderEntry& entry : entries) {
        // A folder entry is a directory (links are never listed as folders); of the others only
        // a link may lead to one.
        const bool is_directory =
            entry.is_directory || (entry.is_link && (network ? menu_files::menu_path_is_directory(
                                                                   entry.path, sources.facts)
                                                             : listed.is_directory(entry.path)));
        const bool has_entries = is_directory && (network ? menu_files::menu_folder_has_entries(
                                                                entry.path, sources.facts)
                                                          : listed.has_entries(entry.path));
        result.items.push_back(build_listed_path_node(entry, is_directory, has_entries,
                                                      show_extension, sources.facts));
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
        MenuNode node =
            new_command_node_with_icon("（当前没有打开的文件夹）", "file-add-opened-empty",
                                       Json::object(), "fa:Light_InfoCircle");
        node.invoke_mode = MenuInvokeMode::None;
        node.keep_open_on_invoke = true;
        result.items.push_back(std::move(node));
        return result;
    }
    for (const ExplorerWindowEntry& entry : *folders) {
        const bool added = is_custom_file_menu_path(entry.path, context.context.custom_paths);
        std::string name = adder_name(entry.path);
        MenuNode node = new_command_node_owned_with_icon(
            added ? "已添加 · " + name : std::move(name), "file-add-opened",
            opened_folder_payload(entry), added ? "fa:Light_Check" : "fa:Light_FolderPlus");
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
