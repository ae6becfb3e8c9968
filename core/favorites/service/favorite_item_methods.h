#pragma once
// Reading favorites by id and deleting them, as the router's favorite item methods and the
// windows call them.

#include <span>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// The item id of a favorite request: the first of "id", "itemId", "endId" that is a non-empty
// string, unchanged; else "endId is required.".
OperationResult<std::string> require_favorite_item_id(const Json& params);

// The detail object of the favorite named by the item id; "Favorite not found." (not found)
// for an unknown id.
OperationResult<Json> get_favor_item(const FavoritesContext& favorites, const Json& params);

// The rows of the favorites listed under "ids", in request order with the rows of a repeated id
// together at its first place (A, B, A gives A, A, B); ids that cannot be read are left out.
// Null params fail with "Request body is required.".
OperationResult<Json> get_favor_items_by_ids(const FavoritesContext& favorites, const Json& params);

// Deletes the favorites with their whole subtrees in one store transaction, sparing the default
// favorites folder (pick_default_favorite_folder), whose id is skipped without error. Answers
// every removed id once: the requested ones that existed, then their descendants. Once the
// delete has committed it is answered even when the favorites cannot be read again: the
// descendants are then the ones read before it.
OperationResult<std::vector<std::string>> delete_favor_items(const FavoritesContext& favorites,
                                                             std::span<const std::string> ids);

// Deletes the favorite named by the item id with its subtree: {"ok": true}, and
// "favoritesChanged" listing that id as removed; "Item not found." when nothing was removed.
OperationResult<Json> delete_favor_item(const FavoritesContext& favorites, const Json& params);

// Deletes the favorites listed under "ids" with their subtrees: {"ok": true, "count": N} with N
// the removed ids, descendants included; "favoritesChanged" lists them all, and is not queued
// when nothing was removed.
OperationResult<Json> batch_delete_favor_items(const FavoritesContext& favorites,
                                               const Json& params);

}  // namespace qm
