#pragma once
// Dropping a folder's reference to a favorite that no longer exists. A folder lists its items by
// id; when an item was deleted elsewhere and a folder still lists it, the favorites view offers
// to remove the dangling entry. The entry goes only when the item really is gone.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// Removes every entry equal to "childId" from the children of the folder "parentId" (both
// required texts, trimmed) when no favorite with that id exists. Answers {"ok": true,
// "removedMissing": whether an entry was removed}; a removal is written and announced with
// "favoritesChanged" for the folder. Fails with "Missing parentId." / "Missing childId.", with
// "The favorite still exists; it is not a missing reference." when the child exists, with the
// favorite error text when the folder cannot be read, or with a store error's text; the store is
// then unchanged. The check, the read and the rewrite run in one hold of the store lock.
OperationResult<Json> remove_missing_favorite_reference(const FavoritesContext& favorites,
                                                        const Json& params);

}  // namespace qm
