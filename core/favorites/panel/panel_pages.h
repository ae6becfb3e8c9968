#pragma once
// The favorite panel's model: the stored favorite records turned into the catalog of panels,
// the panel layout with its navigation tree, one panel page, and two helpers of the panel
// commands (the panel root above a favorite, an id placed in a children list). Every function
// is pure on its inputs: the records in store order (creation time ascending), the saved panel
// root order, the icons of the favorites settings and, for a page, the appearance object. Ids
// compare byte for byte; an id lookup takes the first record in store order.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/records/favor_settings.h"
#include "core/favorites/tree/favorite_tree_order.h"
#include "core/model/favor_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The id of the page that lists the detached favorites (items without a parent); no record
// has it.
inline constexpr std::string_view kDetachedOrphansPage = "__oru:detached-orphans";
// The titles of a layout with several panels and of the detached favorites' page, in the UI
// language.
std::string_view multi_root_title();
std::string_view detached_orphans_title();
inline constexpr std::string_view kPanelPageNotFound = "Panel page not found.";
inline constexpr std::string_view kPanelLayoutNotFound = "Panel layout not found.";

// Whether a favorite sorts before another by name: their lower-cased names compared byte-wise.
bool favorite_name_less(const FavorRecord& a, const FavorRecord& b);

// The panel roots reordered (a stable sort): the ones the root order names by their first
// position there, then the others in name order.
std::vector<const FavorRecord*> sort_panel_roots(std::vector<const FavorRecord*> folders,
                                                 std::span<const std::string> root_order);

// {"panels": [{favorItemId, title, icon}]} for the panel roots in sorted order.
Json build_panel_catalog(std::span<const FavorRecord> records,
                         std::span<const std::string> root_order, const UserIcon& icons);

// The layout {mode, defaultFavorItemId, rootTitle, rootIcon, showPanelHomeNav, navEntries,
// detachedOrphansCount}; none when there is no panel root. With one root the default id is not
// consulted; with several the trimmed default id picks the root it names, else the first.
std::optional<Json> build_panel_layout(std::span<const FavorRecord> records,
                                       std::span<const std::string> root_order,
                                       std::string_view default_panel_id, const UserIcon& icons);

// One page {rootFavorId, currentFavorId, parentFolderId, title, canGoBack, canReorderChildren,
// behavior, appearance, items}: the detached favorites' page when either id names it, else the
// folder `folder_id` names (when given and not empty) or `favor_id` names; "Panel page not
// found." when that is no folder record.
Expected<Json, std::string> build_panel_page(std::span<const FavorRecord> records,
                                             std::string_view favor_id,
                                             const std::optional<std::string>& folder_id,
                                             const Json& appearance, const UserIcon& icons);

// The sub-folders below the folder, each with its own sub-folders. A folder already being
// expanded on the current path shows once more with no children, so cycles end there; a
// folder listed in two folders shows under both.
Json build_nav_entries(std::span<const FavorRecord> records, const FavorRecord& folder,
                       const UserIcon& icons);

// The detached favorites (items without a parent) as page items, in name order (stable).
Json collect_detached_orphans(std::span<const FavorRecord> records, const UserIcon& icons);

// The panel root above the favorite with the id (none when the parent chain breaks, loops or
// ends in an item), and that favorite (none when no record has the id).
std::pair<const FavorRecord*, const FavorRecord*> find_panel_root(
    std::span<const FavorRecord> records, std::string_view id);

// Takes every copy of `id` out of the list and puts it back before the first `before` (when
// given, not empty and present), else at the end.
void reposition_child_id(std::vector<std::string>& children, std::string_view id,
                         const std::optional<std::string>& before);

}  // namespace qm
