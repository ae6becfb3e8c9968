/*
 * Builds the top column of the file menu: adding entries, open folders, custom lines, handed-in
 * paths, drive roots, recent files and the settings entry. The custom lines are parsed before the
 * open folders are listed, so that a folder in both shows once. While rows are appended, the index
 * and path of those that stand for a path are noted; these notes later serve to tell equal titles
 * apart and to skip drives already shown. Titles are changed only after the custom and handed-in
 * rows are in place. Paths are compared exactly here, apart from trailing slashes.
 */
#include "core/menu/file_nodes/file_menu_root.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/files/path_presentation.h"
#include "core/menu/files/recent_files.h"
#include "core/menu/nodes/menu_settings_node.h"

namespace qm {

namespace {

// An unset variable reads as empty, because a string view must not be built from a null pointer.
// The view points into the process environment and holds only while that variable is left
// unchanged.
std::string_view env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view(value);
}

// The size check keeps the root itself: "/mnt/data//" becomes "/mnt/data", while "/" and "//" both
// end as "/". The result is a view into the argument and must not outlive it.
std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

// The open window of the first folder entry that names the path (Linux paths compare exactly,
// trailing slashes aside); null when no open folder shows it.
const ExplorerWindowEntry* open_window_of(
    std::string_view path, const std::shared_ptr<const std::vector<ExplorerWindowEntry>>& open) {
    // The list may be absent altogether, which is treated like a list with no open folders.
    if (!open) {
        return nullptr;
    }
    const std::string_view wanted = without_trailing_slashes(path);
    for (const ExplorerWindowEntry& entry : *open) {
        // Windows without a path are passed over. The returned pointer points into the shared
        // list, so it is good only as long as that list is held.
        if (!entry.path.empty() && without_trailing_slashes(entry.path) == wanted) {
            return &entry;
        }
    }
    return nullptr;
}

// Whether one of the custom lines names the folder.
bool listed_as_custom_line(std::string_view folder,
                           const std::vector<menu_files::CustomPathEntry>& entries) {
    const std::string_view wanted = without_trailing_slashes(folder);
    return std::any_of(entries.begin(), entries.end(), [&](const menu_files::CustomPathEntry& e) {
        // An entry holds either a path or something else, such as a separator line; for the latter
        // this is null and the entry cannot match.
        const auto* path = std::get_if<std::string>(&e);
        return path != nullptr && without_trailing_slashes(*path) == wanted;
    });
}

// The folder a path sits in, as a user reads it: the home folder as "~".
std::string parent_folder_text(std::string_view path) {
    // Trimming comes first, or "/mnt/data/" would give "/mnt/data" as its own parent instead of
    // "/mnt".
    path = without_trailing_slashes(path);
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // A slash at position 0 means the parent is the root, which an empty substring would lose:
    // "/etc" gives "/".
    std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    std::string_view home = without_trailing_slashes(env_or_empty("HOME"));
    // An unset, relative or root home is not shortened; with "/" as home, nearly every path would
    // otherwise start with "~".
    if (home.size() > 1 && home.starts_with('/')) {
        if (parent == home) {
            return "~";
        }
        // The slash after the prefix makes sure a whole folder name matched. With home "/home/u",
        // "/home/u/docs" becomes "~/docs", but "/home/user/x" stays as it is; without the check it
        // would read "~ser/x".
        if (parent.size() > home.size() && parent.starts_with(home) &&
            parent[home.size()] == '/') {
            return "~" + std::string(parent.substr(home.size()));
        }
    }
    return std::string(parent);
}

// One row of the root column that stands for a path.
struct PathRow {
    // A position rather than a pointer or reference, because the item vector keeps growing and may
    // move its nodes.
    std::size_t index;
    std::string path;
};

// Rows that would read the same but stand for different paths say which folder each is in.
void tell_same_names_apart(std::vector<MenuNode>& items, const std::vector<PathRow>& rows) {
    // Two passes: the first gathers the distinct paths behind each title, the second renames. The
    // set holds trimmed paths, so one folder listed twice, with and without a trailing slash,
    // counts once and keeps its plain title.
    std::map<std::string, std::set<std::string>> paths_of_title;
    for (const PathRow& row : rows) {
        paths_of_title[items[row.index].title].insert(
            std::string(without_trailing_slashes(row.path)));
    }
    for (const PathRow& row : rows) {
        MenuNode& node = items[row.index];
        // The lookup uses the node's still unchanged title, which holds because each row is noted
        // once. With home "/home/u", two rows titled "src" for "/mnt/a/src" and "/home/u/src"
        // become "src (/mnt/a)" and "src (~)".
        if (paths_of_title[node.title].size() < 2) {
            continue;
        }
        if (const std::string parent = parent_folder_text(row.path); !parent.empty()) {
            node.title += " (" + parent + ")";
        }
    }
}

}  // namespace

MenuNode build_add_directory_node() {
    MenuNode node =
        new_command_node_with_icon(process_ui_text("添加目录…", "Add folder…"), "file-add-dir",
                                   Json::object(), "fa:Light_FolderPlus");
    node.description =
        process_ui_string("选择文件夹写入文件菜单自定义列表（与收藏无关）",
                          "Pick a folder for the file menu's own list (not a favorite)");
    node.keep_open_on_invoke = true;
    return node;
}

// Carries a loader instead of child ids, so the open folders are not listed while the root column
// is built.
MenuNode build_add_opened_folder_root_node() {
    MenuNode node = new_folder_node(process_ui_text("添加已打开的文件夹…", "Add an open folder…"),
                                    "file-add-opened-root", Json::object(), "fa:Light_Folders",
                                    menu_loaders::AddOpenedFolder{});
    node.description = process_ui_string("从打开的文件管理器窗口挑选目录加入自定义列表",
                                         "Pick a folder open in a file manager for the list");
    return node;
}

MenuNode build_add_clipboard_path_node(std::string_view path) {
    MenuNode node = new_command_node_with_icon(
        process_ui_text("粘贴路径添加", "Add the copied path"), "file-add-clipboard",
        menu_path_payload(path), "fa:Light_Clipboard");
    node.description = process_ui_string("将剪贴板中的路径加入文件菜单自定义列表",
                                         "Add the path on the clipboard to the file menu's list");
    node.keep_open_on_invoke = true;
    return node;
}

MenuNode build_recent_files_node(std::string_view recent_list_path) {
    MenuNode node = new_folder_node(process_ui_text("最近使用的文件", "Recent files"),
                                    "recent-files", menu_path_payload(recent_list_path),
                                    "fa:Light_History", menu_loaders::RecentFiles{});
    node.description =
        process_ui_string("最近使用的文件或者文件夹", "Recently used files and folders");
    // Set after the node is made, to replace what the folder helper chose: this row is not invoked
    // itself and its contents come from the loader.
    node.invoke_mode = MenuInvokeMode::None;
    node.keep_open_on_invoke = false;
    return node;
}

MenuNode build_recent_files_node() {
    return build_recent_files_node(
        menu_files::recent_files_xbel_path(env_or_empty("XDG_DATA_HOME"), env_or_empty("HOME")));
}

MenuBuildResult build_file_menu_root(const MenuBuildContext& context,
                                     const menu_files::FileFacts& facts) {
    const FileMenuSettings& settings = context.file_menu;
    const bool show_extension = settings.show_extension;
    MenuBuildResult result;
    auto& items = result.items;

    items.push_back(build_add_directory_node());
    items.push_back(build_add_opened_folder_root_node());
    // The clipboard may hold no path, or an empty one; neither gets a row.
    if (context.clipboard_path && !context.clipboard_path->empty()) {
        items.push_back(build_add_clipboard_path_node(*context.clipboard_path));
    }
    items.push_back(new_separator_node());

    const std::vector<menu_files::CustomPathEntry> custom_entries =
        menu_files::parse_custom_path_entries(context.custom_path_lines);
    std::vector<PathRow> path_rows;
    if (settings.expand_opened_folder) {
        // Set only when a row was really added. If every open folder is also a custom line, the
        // block stays empty and no second separator follows the one above.
        bool any = false;
        if (context.explorer_folders) {
            for (const ExplorerWindowEntry& entry : *context.explorer_folders) {
                // A folder that is also a custom line shows once, as that line, marked open.
                if (!entry.path.empty() && listed_as_custom_line(entry.path, custom_entries)) {
                    continue;
                }
                if (!entry.path.empty()) {
                    // The index must be taken before the push, when the current size is the
                    // position the new row will get. The same holds for the notes taken further
                    // down.
                    path_rows.push_back(PathRow{items.size(), entry.path});
                }
                // A window without a path still gets its row, but is not noted, so it takes no
                // part in telling names apart or in hiding drives.
                items.push_back(build_opened_folder_node(entry, show_extension, facts));
                any = true;
            }
        }
        if (any) {
            items.push_back(new_separator_node());
        }
    } else {
        // When not expanded, one folder with a loader stands for all open windows; custom lines
        // are then not marked as open either.
        items.push_back(new_folder_node(process_ui_text("打开的文件夹", "Open folders"),
                                        "opened-folder", Json::object(), "fa:Light_FolderOpen",
                                        menu_loaders::OpenedFolders{}));
    }

    bool any_custom_path = false;
    std::vector<std::size_t> open_rows;
    for (const menu_files::CustomPathEntry& entry : custom_entries) {
        const auto* path = std::get_if<std::string>(&entry);
        if (path == nullptr) {
            // Separators among the custom lines stay where they are listed, but do not count as a
            // path, so a list of separators alone brings no closing separator below.
            items.push_back(new_separator_node());
            continue;
        }
        any_custom_path = true;
        MenuNode node = build_path_node(*path, show_extension, facts);
        // Role and payload are overwritten so that each custom row has the same ones, whatever the
        // path node was built with. The payload must be set before the window handle is added to
        // it below, or the handle would be lost.
        node.role = "file";
        node.payload = menu_path_payload(*path);
        node.has_context_menu = true;
        if (const ExplorerWindowEntry* open =
                settings.expand_opened_folder ? open_window_of(*path, context.explorer_folders)
                                              : nullptr) {
            // Opening it brings that window to the front, as the open folder's row does.
            node.payload["windowHandle"] = open->handle;
            open_rows.push_back(items.size());
        }
        path_rows.push_back(PathRow{items.size(), *path});
        items.push_back(std::move(node));
    }
    // Handed-in paths keep the role and payload the path node came with, unlike the custom rows
    // above.
    for (const std::string& path : context.extra_paths) {
        path_rows.push_back(PathRow{items.size(), path});
        items.push_back(build_path_node(path, show_extension, facts));
    }
    // This must run before the open marks are added. With them, "src · open" and "src" would no
    // longer be equal titles and neither would name its folder; in this order the result reads
    // like "src (~/a) · open".
    tell_same_names_apart(items, path_rows);
    for (const std::size_t row : open_rows) {
        items[row].title += process_ui_text(" · 已打开", " · open");
    }
    if (any_custom_path || !context.extra_paths.empty()) {
        items.push_back(new_separator_node());
    }

    // A drive whose root a row above stands for already (a custom line, an open folder, a path
    // handed in) is shown once, by that row in its place.
    bool any_root = false;
    for (const std::string& root : menu_files::list_drive_roots(facts.drives)) {
        const std::string_view wanted = without_trailing_slashes(root);
        // Trimming on both sides lets a custom line "/mnt/data/" stand for the drive root
        // "/mnt/data".
        if (std::any_of(path_rows.begin(), path_rows.end(), [&](const PathRow& row) {
                return without_trailing_slashes(row.path) == wanted;
            })) {
            continue;
        }
        items.push_back(build_path_node(root, show_extension, facts));
        any_root = true;
    }
    // Drives hidden by rows above do not count, so when all of them are, the separator is left out
    // too.
    if (any_root) {
        items.push_back(new_separator_node());
    }

    items.push_back(build_recent_files_node());
    items.push_back(new_separator_node());
    items.push_back(build_menu_settings_node("menu_file"));
    return result;
}

// Reads the file facts once for the whole build, so that all rows are made from the same state.
MenuBuildResult build_file_menu_root(const MenuBuildContext& context) {
    return build_file_menu_root(context, read_live_file_facts());
}

}  // namespace qm
