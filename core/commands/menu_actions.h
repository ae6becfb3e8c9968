#pragma once
// What the menus share: the one reply every super-menu and context-menu node action gives the
// window that invoked it, and the favorites folder tree flattened into the folder choices of a
// collect draft. Both are plain JSON builders; they take no lock and touch no state.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

// A node action's reply: {"closeMenu", "refresh", "patchedItem", "message": ""} in that order.
// The window ends the menu when "closeMenu" is true; otherwise it reloads by "refresh" ("None",
// "Node", "Root": the whole menu) and puts "patchedItem" (null: none) in the invoked item's place.
using MenuActionResult = Json;

// The menu reloads nothing, only the invoked node, or the whole menu.
inline constexpr std::string_view kMenuRefreshNone = "None";
inline constexpr std::string_view kMenuRefreshNode = "Node";
inline constexpr std::string_view kMenuRefreshRoot = "Root";

MenuActionResult build_menu_action_result(bool close_menu, std::string_view refresh,
                                          Json patched_item);

// One child folder of a parent in the tree `append_folder_choices` reads.
struct FolderTreeChild {
    std::string id;
    std::string title;
};

// Each parent folder's id with its child folders in order; the top level is under "".
using FolderTree = std::map<std::string, std::vector<FolderTreeChild>, std::less<>>;

// Appends the subtree under `parent` to `out`, depth first (each folder followed at once by its
// own subtree): {"id", "title", "depth", "pathLabel"}, where "pathLabel" is null at the top
// level and below it the titles from the top-level ancestor down to the folder joined with
// " / ". The caller starts with "", depth 0 and an empty path.
void append_folder_choices(std::string_view parent, std::int32_t depth,
                           const std::vector<std::string>& path, const FolderTree& tree,
                           std::vector<Json>& out);

}  // namespace qm
