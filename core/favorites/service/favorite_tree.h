#pragma once
// The favorites as the favorites window, the panel window and API clients read them: the whole
// tree with its drag revision, and one page of a folder or a search.

#include <optional>
#include <string>
#include <string_view>

#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// The tree snapshot (build_favorite_tree) of the stored favorites and the root order of
// FavorConfig.json, under the favorites drag lock so that its dragRevision is that of the
// records it lists. Fails with the configuration reader's text or the store error's text;
// nothing partial is returned.
OperationResult<Json> get_favor_tree(const FavoritesContext& favorites);
// The same tree written straight to text at the end of `out` (the bytes dump_json_compact
// gives for get_favor_tree's value); nothing is written when it fails.
OperationResult<void> write_favor_tree(const FavoritesContext& favorites, std::string& out);

// The same, unless the tree's drag revision equals `known_revision` (not empty): then none, and
// no reply is built. The revision covers every record and the top-level order, so a caller
// holding the tree of that revision holds this one.
OperationResult<std::optional<Json>> get_favor_tree_if_changed(const FavoritesContext& favorites,
                                                               std::string_view known_revision);

// The same tree as values (build_favorite_tree_rows), for a window of this process: none when
// its drag revision equals `known_revision` (not empty), as above.
OperationResult<std::optional<FavoriteTreeRows>> get_favor_tree_rows_if_changed(
    const FavoritesContext& favorites, std::string_view known_revision);

// One page of favorite items (search_favorite_records) for the request's query, parentId, skip,
// take and projection; malformed parameters take their defaults. Fails only when the store read
// fails.
OperationResult<Json> search_favor_items(const FavoritesContext& favorites, const Json& params);

}  // namespace qm
