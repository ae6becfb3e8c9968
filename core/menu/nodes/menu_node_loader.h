#pragma once
// Where the children of a folder node come from: a small tagged value that the folder holds
// instead of its children, turned into child nodes only when the user opens the folder. The
// kinds are numbered in a fixed order; the number is the kind's identity wherever loaders are
// compared (the session runs some kinds outside its lock).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/util/json.h"

namespace qm {

// A loader carries the bookmark and tab lists as shared, never-changed snapshots, so copying a
// loader shares what it carries.

using WindowHandle = std::uint64_t;

namespace menu_loaders {
// 0: the entries of a folder.
struct FolderListing {
    std::string path;
    bool operator==(const FolderListing&) const = default;
};
// 1: one path node per logical drive.
struct Drives {
    bool operator==(const Drives&) const = default;
};
// 2: one path node per recent file.
struct RecentFiles {
    bool operator==(const RecentFiles&) const = default;
};
// 3: the open file-manager folders, then the reopen folder.
struct OpenedFolders {
    bool operator==(const OpenedFolders&) const = default;
};
// 4: one adder per open file-manager folder.
struct AddOpenedFolder {
    bool operator==(const AddOpenedFolder&) const = default;
};
// 5: a window's action list.
struct WindowActions {
    WindowHandle window = 0;
    bool operator==(const WindowActions&) const = default;
};
// 6: window nodes of the listed windows; an empty list means every listable window.
struct WindowList {
    std::vector<WindowHandle> windows;
    bool operator==(const WindowList&) const = default;
};
// 7: the three favorites adders.
struct FavorAdd {
    bool operator==(const FavorAdd&) const = default;
};
// 8: the no-tabs placeholder, until the open tabs are fetched.
struct OpenTabsPending {
    bool operator==(const OpenTabsPending&) const = default;
};
// 9: one entry per open tab, or the placeholder with the failure message.
struct OpenTabs {
    std::shared_ptr<const std::vector<BrowserTab>> tabs;  // null: no tabs
    std::optional<std::string> failure_message;
    Json target_folder = Json::object();
    bool operator==(const OpenTabs&) const = default;
};
// 10: the file actions of a path.
struct FileActions {
    std::string path;
    bool operator==(const FileActions&) const = default;
};
// 11: a window's further actions.
struct WindowMoreActions {
    WindowHandle window = 0;
    bool operator==(const WindowMoreActions&) const = default;
};
// 12: nothing.
struct NoChildren {
    bool operator==(const NoChildren&) const = default;
};
// 13: one bookmark node per child of a bookmark folder.
struct BookmarkFolder {
    std::shared_ptr<const std::vector<BookmarkNode>> bookmarks;  // null: none
    bool operator==(const BookmarkFolder&) const = default;
};
// 14: the recently closed folders.
struct ReopenHistory {
    bool operator==(const ReopenHistory&) const = default;
};
// 15: the file menu root.
struct FileRoot {
    bool operator==(const FileRoot&) const = default;
};
// 16: the text-action groups.
struct TextActions {
    bool operator==(const TextActions&) const = default;
};
}  // namespace menu_loaders

// The alternatives in kind order: the variant's index is the kind's number.
using MenuNodeLoader =
    std::variant<menu_loaders::FolderListing, menu_loaders::Drives, menu_loaders::RecentFiles,
                 menu_loaders::OpenedFolders, menu_loaders::AddOpenedFolder,
                 menu_loaders::WindowActions, menu_loaders::WindowList, menu_loaders::FavorAdd,
                 menu_loaders::OpenTabsPending, menu_loaders::OpenTabs, menu_loaders::FileActions,
                 menu_loaders::WindowMoreActions, menu_loaders::NoChildren,
                 menu_loaders::BookmarkFolder, menu_loaders::ReopenHistory, menu_loaders::FileRoot,
                 menu_loaders::TextActions>;

// The kinds by number.
enum class MenuNodeLoaderKind : std::uint8_t {
    FolderListing = 0,
    Drives = 1,
    RecentFiles = 2,
    OpenedFolders = 3,
    AddOpenedFolder = 4,
    WindowActions = 5,
    WindowList = 6,
    FavorAdd = 7,
    OpenTabsPending = 8,
    OpenTabs = 9,
    FileActions = 10,
    WindowMoreActions = 11,
    NoChildren = 12,
    BookmarkFolder = 13,
    ReopenHistory = 14,
    FileRoot = 15,
    TextActions = 16,
};

inline MenuNodeLoaderKind menu_node_loader_kind(const MenuNodeLoader& loader) {
    return static_cast<MenuNodeLoaderKind>(loader.index());
}

// The kinds whose children come from the file system or the window list and are produced
// with the session unlocked: FolderListing, RecentFiles, WindowActions, WindowList and
// WindowMoreActions.
bool is_slow_menu_node_loader(MenuNodeLoaderKind kind);

}  // namespace qm
