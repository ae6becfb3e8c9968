#pragma once
// The favorite panel's commands on the host: showing the panel window on a folder, hiding it,
// showing it for a verb's argument, moving a favorite into another folder, and keeping the saved
// order of the panel roots (FavorConfig.json's RootChildren) in step with the stored folders;
// with the request helpers and the favorites read that the other favorites commands share. Each
// runs on its caller's thread. Lock order: the favorites drag lock, then the HostState lock,
// then the store's; the store's is never held while the HostState lock is taken.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/favorites/records/favorite_records_cache.h"
#include "core/model/favor_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;
struct HostCore;

// The name of the panel's surface in the window request queue.
inline constexpr std::string_view kPanelSurfaceName = "panel";
inline constexpr std::string_view kPanelNotFound = "Panel not found.";
// The refusals of a move into the folder itself or one of its folders, and into a folder
// structure with a loop, in the UI language.
std::string_view move_into_itself_message();
std::string_view move_cycle_message();

// The saved panel root order brought in step with the records (every top-level folder once:
// the saved ones in saved order, then the others by name). When it differs from the saved list
// it is written to FavorConfig.json and, once written, replaces the host's copy; a failed write
// is logged and leaves the copy. Holds the favorites drag lock. Never fails.
std::vector<std::string> load_panel_root_order(const FavoritesContext& favorites,
                                               std::span<const FavorRecord> records);

// Opens the panel on {favorId?, folderId?} (trimmed, blank ignored): the panel root above
// folderId and that favorite, else the folder favorId names, else the first panel root. Marks
// the panel shown, stores the folder, the route "/panel?favorId=<id>&embed=1" and the show
// location, and queues the show request. {ok, shown, favorId, folderId}; "Panel not found."
// without a panel root; the window layer's refusal when the process has no panel window.
OperationResult<Json> show_favor_panel(const HostCore& host, const Json& params);

// Marks the panel hidden and queues the hide request (dropped where no panel window exists).
void hide_favor_panel(const HostCore& host);

// The favorite a verb's argument names: the trimmed argument; for an empty one, or a whole
// number that names no stored favorite, the default favorites folder (empty when none).
std::string resolve_verb_favorite_id(const FavoritesContext& favorites, std::string_view argument);

// Shows the panel for a verb's argument; when that fails, a warning toast "页面不存在" and
// {ok: true, shown: false}.
Json show_panel_for_verb(const HostCore& host, std::string_view argument);

// Moves {itemId, targetFolderId (or parentId), beforeItemId?} into the folder, before the given
// sibling or at the end, in one store transaction (old parent, target, item), then announces
// the written ids. {ok: true}.
OperationResult<Json> move_favor_item(const FavoritesContext& favorites, const Json& params);

// The trimmed "parentId" of an object (or its "favorId" when it has no "parentId"); none when
// the member taken is missing, not a text or blank.
std::optional<std::string> read_parent_or_favor_id(const Json& params);

// What a writer of the top-level order does first, with the favorites drag lock held: a pending
// root-order journal is settled (one that recovery refuses gives way to the order about to be
// written) and the host's cached FavorSettings take FavorConfig.json's. The failure's text.
OperationResult<void> settle_root_order_journal(const FavoritesContext& favorites);

// Every stored favorite through the favorites' record cache; "the store is not open" when the
// context has no store.
Result<FavoriteRecords> read_stored_favorites(const FavoritesContext& favorites);

}  // namespace qm
