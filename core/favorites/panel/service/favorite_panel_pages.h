#pragma once
// What the favorite panel window shows, read from the stored favorites: the list of panels, the
// panel layout with its navigation, one page of a panel, and the acknowledgement of a
// context-menu request. The HostState lock is held only for copies, the store's only for the
// read; the builders run on the copies without a lock.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// panel.catalog.get: {"panels": [...]} in panel root order.
OperationResult<Json> get_panel_catalog(const FavoritesContext& favorites);

// panel.layout.get: the layout; "Panel layout not found." without a panel root.
OperationResult<Json> get_panel_layout(const FavoritesContext& favorites);

// panel.page.get {favorId?, folderId?}: one page. A request with only "folderId" uses it as
// both ids; a member that is not a text counts as empty (favorId) or absent (folderId).
OperationResult<Json> get_panel_page(const FavoritesContext& favorites, const Json& params);

// panel.contextMenu {favorId (or FavorId)}: {"ok": true}; changes nothing.
OperationResult<Json> acknowledge_panel_context_menu(const FavoritesContext& favorites, const Json& params);

}  // namespace qm
