#pragma once
// The snapshot a menu session is built from, taken when the menu opens: copies of the menu's
// settings, the favorites, the open file-manager folders, the recently closed folders, the
// clipboard path, the text actions, the bookmark tree and the window the menu acts on. The
// builders and loaders read only this copy, so one open menu stays consistent however long it
// stays open.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/records/favor_menu.h"
#include "core/config/records/favor_settings.h"
#include "core/config/records/global_config.h"
#include "core/menu/nodes/menu_node_loader.h"
#include "core/menu/windows/window_list.h"
#include "core/model/favor_record.h"
#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/shell/file_menu/explorer_window_entry.h"
#include "core/util/json.h"

namespace qm {

// The file verbs the desktop can carry out, asked when the menu opens: an entry that cannot work
// is not offered.
struct FileVerbOffers {
    bool properties = true;  // a file manager shows an item's properties
    bool open_with = true;   // a desktop portal asks which application opens a file

    bool operator==(const FileVerbOffers&) const = default;
};

// The open folders, the target window's identity and the bookmark tree are held as shared
// snapshots that are never changed after gathering, so a copy of the context shares them
// instead of copying them.
struct MenuBuildContext {
    // The host's custom file-menu lines, and the entries among them (paths only: comments,
    // separators and blank lines left out), filled when the session is made.
    std::vector<std::string> custom_path_lines;
    std::vector<std::string> custom_paths;
    std::vector<std::string> saved_opened_folders;
    FileMenuSettings file_menu;
    MenuGlobalSettings menu;
    std::vector<std::string> extra_paths;
    std::vector<FavorRecord> favorites;
    // The open file-manager folders; null: none gathered.
    std::shared_ptr<const std::vector<ExplorerWindowEntry>> explorer_folders;
    std::vector<std::string> recently_closed_folders;
    std::vector<Json> text_actions;  // as stored, in stored order
    FavorMenuData favor_menu;
    // The window the menu acts on (null: not filled in) and the browser address the
    // favorites-menu rules may test.
    std::shared_ptr<const WindowIdentity> target_identity;
    // Whether that window is another program's open or save dialog (the file dialog layout).
    bool target_is_file_dialog = false;
    std::optional<std::string> target_browser_address;
    UserIcon favorite_icons;
    std::optional<std::string> clipboard_path;
    // Null when the tree could not be fetched or was not gathered.
    std::shared_ptr<const BookmarkNode> bookmark_tree;
    WindowHandle window_to_leave_out = 0;
    WindowHandle source_window = 0;
    WindowHandle target_window = 0;
    FileVerbOffers file_verbs;
};

// The context every session starts from before its sources are gathered: the default file-menu
// settings (default_file_menu_config), the default super-menu settings (menu location "NA",
// font size 12, width 300, batches of 15, the Settings, add-to-favorites and window entries shown
// and the window menu expanded, bookmarks, grouping and quick loading off), every list and text
// empty, every optional absent (the bookmark tree among them) and every window 0. Each call
// gives a record of its own.
MenuBuildContext default_menu_source_snapshot();

// What a child or context-menu builder runs on: a copy of the session's context with the
// node's payload and its current children ids, and the session's windows as they are now (a
// request may have replaced the ones gathered).
struct MenuBuilderContext {
    MenuBuildContext context;
    Json payload;
    std::vector<std::string> children;
    WindowHandle source_window = 0;
    WindowHandle target_window = 0;
};

}  // namespace qm
