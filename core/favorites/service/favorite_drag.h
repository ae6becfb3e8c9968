#pragma once
// The favorites drag transactions on the host, as the windows' drag workers call them: a drop,
// the undo of the last drop, and the drag revision the windows hand back with both. Each holds
// the favorites drag lock for its whole run and works under the store lock; after a commit the
// host's cached FavorSettings are replaced and favoritesChanged is queued.

#include <string>

#include "core/favorites/context/favorites_context.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// Applies one drop ({sourceKind, sourceParentId, itemIds, targetParentId, anchorId, placement,
// copy, expectedRevision, operationId}); the DragResult {ok, createdIds, selectedIds, revision,
// undoId when the drop changed something}. A repeated operation id returns its first result.
OperationResult<Json> apply_favorite_drag(const FavoritesContext& favorites, const Json& params);

// Undoes the last drop ({undoId, expectedRevision optional}); the DragResult of the undo.
OperationResult<Json> undo_favorite_drag(const FavoritesContext& favorites, const Json& params);

// The current drag revision (64 lower-case hex digits), after the journal recovery.
OperationResult<std::string> read_favorite_drag_revision(const FavoritesContext& favorites);

// A message of the drag transactions as an operation error: "WRITE_CONFLICT:" makes a write
// conflict with the explanation after it, anything else a failure.
OperationError favorite_drag_error(std::string message);

}  // namespace qm
