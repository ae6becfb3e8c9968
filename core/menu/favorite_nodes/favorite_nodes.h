#pragma once
// The favorites in the super menu: the contents of a favorites folder with every folder below
// it, built whole at once (folder nodes carry their children's ids and no loader; the deeper
// nodes go to the result's extra nodes), the node or nodes of one favorite (files become path
// nodes, links link nodes, favorites of some launcher actions the menus those actions show), and
// the add and delete entries of a favorites folder's context menu.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/favor_settings.h"
#include "core/menu/favorite_nodes/builtin_launcher_menus.h"
#include "core/menu/files/drives.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/model/favor_record.h"
#include "core/util/json.h"

namespace qm {

// What the favorites builders read besides the context, asked once per build by the caller:
// the window in front (the window-management entry carries it) and the mounts the path nodes of
// file favorites are shown with.
struct FavoriteNodeFacts {
    WindowHandle foreground_window = 0;
    menu_files::FileFacts files;
};

// The favorites under each parent id (none: the top level), each list in stored order. The
// entries point into the records the index was built from.
using FavoriteParentIndex = std::map<std::optional<std::string>, std::vector<const FavorRecord*>>;
FavoriteParentIndex build_favorite_parent_index(std::span<const FavorRecord> favorites);

// The folder's direct contents as items, every node built below them as extra nodes; no
// message.
MenuBuildResult build_favorite_folder_contents(std::span<const FavorRecord> favorites,
                                               std::string_view folder_id,
                                               const MenuBuildContext& context,
                                               const FavoriteNodeFacts& facts);

// The nodes of one folder's direct contents, in stored order; the nodes of deeper levels are
// added to `extra_nodes`. A sub-folder that is the folder itself or one of the folders it lies
// in (parent links that loop) is left out. An id without contents gives no nodes.
std::vector<MenuNode> build_favorite_subtree(const FavoriteParentIndex& index,
                                             std::string_view folder_id, MenuNodeTable& extra_nodes,
                                             const MenuBuildContext& context,
                                             const FavoriteNodeFacts& facts);

// The folder's node (role "favor-folder", payload {"favorId"}, a context menu, kept open, not
// invoked) holding the given child ids; with children only when there is at least one.
MenuNode build_favorite_folder_node(const FavorRecord& folder, std::vector<std::string> child_ids,
                                    const UserIcon& icons);

// The node or nodes of one favorite that is not a folder: one path node per file path (or of
// the trimmed body text when there are none), a "favor-link" node for a link, the menu a
// launcher action stands for, else the plain favorite node.
std::vector<MenuNode> build_favorite_item_nodes(const FavorRecord& favorite,
                                                const MenuBuildContext& context,
                                                const FavoriteNodeFacts& facts);

// The menu a launcher-action favorite stands for, as build_favorite_item_nodes decides it: its
// action data parsed, the id accepted, then looked up by the template the action was made from,
// else the shared action, else its own id (builtin_menu_of_launcher_action). None for other
// kinds, data that does not parse, a refused id and an action run with a parameter. (An
// add-selection favorite outside any folder still names that menu here; its node is the plain
// favorite.)
std::optional<BuiltinLauncherMenu> builtin_menu_of_favorite(const FavorRecord& favorite);

// The plain favorite node: a "favor" command with payload {"favorId"} and a context menu,
// titled, described and drawn as the favorite.
MenuNode build_favorite_node(const FavorRecord& favorite, const UserIcon& icons);

// The context items of a favorites folder (or of an adding entry): the five adders, then
// "删除" when `with_delete`, then the "menu" settings entry when `with_settings`. The adders and
// the delete entry carry favorite_target_payload of `payload`. No extra nodes, no message.
MenuBuildResult build_favorite_folder_menu_items(const Json& payload, bool with_delete,
                                                 bool with_settings);

}  // namespace qm
