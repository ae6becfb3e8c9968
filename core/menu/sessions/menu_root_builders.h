#pragma once
// Which root list a session opens on, by action. The builders of the lists belong to the
// categories; the caller fills the table with them, and the choice between them (and what a
// few actions show without a builder) is made here.

#include <functional>
#include <string_view>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"

namespace qm {

// The root message of "bookmarks" when the tree could not be fetched, and when it is empty
// (UI language).
std::string_view menu_bookmarks_unavailable_text();
std::string_view menu_bookmarks_empty_text();

using MenuRootBuilder = std::function<MenuBuildResult(const MenuBuildContext& context)>;

// A builder left empty answers with no items and "Building this menu is not available in this
// process." as its message, so the window shows the failure instead of an empty menu.
struct MenuRootBuilders {
    MenuRootBuilder file;            // "file": the file-menu root
    MenuRootBuilder text;            // "text": the text-action groups
    MenuRootBuilder window;          // "window": the window category's list
    MenuRootBuilder opened_folders;  // "reopen": one node per usable open folder
    MenuRootBuilder closed_folders;  // "reopen": the recently closed folders
    // "bookmarks" with a tree: one node per child of the tree's root.
    MenuRootBuilder bookmarks;
    MenuRootBuilder super_root;  // "super", "favor" and every other action
};

// The root of the action (trimmed and in lower case from the caller):
// - "file", "text": the builder's items and message;
// - "window": the builder's items, no message;
// - "reopen": the open-folder nodes, a separator only when there is at least one, then the
//   closed-folder nodes; no message;
// - "clipboard": nothing (the window draws that category itself);
// - "bookmarks": without a tree nothing and menu_bookmarks_unavailable_text(); a tree whose root
//   gives no nodes menu_bookmarks_empty_text(); otherwise the builder's nodes, no message;
// - anything else: the super menu root with its builder's message.
MenuBuildResult build_menu_root(std::string_view action, const MenuBuildContext& context,
                                const MenuRootBuilders& builders);

}  // namespace qm
