#pragma once
// The read side of the favorites as pure record work: the whole tree as one snapshot (every row,
// each record's child list, the two forms of the top level, the drag revision), one page of a
// folder or of a search, and the folder to use when a caller names none. The callers read the
// records (store order: creation time ascending) and the configured root order; nothing here
// touches the store.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/favor_item_views.h"
#include "core/model/favor_record.h"
#include "core/util/json.h"

namespace qm {

// The tree snapshot as one JSON object with exactly the members rootItems (parentless ids,
// byte-wise ascending), items (one row per id in store order; childrenCount counts the records
// naming the id as their parent; a repeated id keeps the first place and the last record),
// orderedRootItems (the top level in display order), childrenById (every id, byte-wise
// ascending, to build_favorite_children_map's list) and dragRevision (given).
Json build_favorite_tree(std::span<const FavorRecord> records,
                         std::span<const std::string> root_order, std::string drag_revision);
// The same snapshot's parts as values, for an in-process reader that would only turn the JSON
// objects back into these: the members of build_favorite_tree in the same orders, the rows as
// they are before favor_item_dto_to_json.
struct FavoriteTreeRows {
    std::vector<std::string> root_items;
    std::vector<FavorItemDto> items;  // the items member's rows in order, each under its id
    std::vector<std::string> ordered_root_items;
    std::vector<std::pair<std::string, std::vector<std::string>>> children_by_id;
    std::string drag_revision;
};
FavoriteTreeRows build_favorite_tree_rows(std::span<const FavorRecord> records,
                                          std::span<const std::string> root_order,
                                          std::string drag_revision);
// The same snapshot written straight to text at the end of `out`: exactly the bytes of
// dump_json_compact(build_favorite_tree(...)), without building the JSON objects.
void write_favorite_tree(std::string& out, std::span<const FavorRecord> records,
                         std::span<const std::string> root_order, std::string_view drag_revision);

// The parameters of a favorites search, each at its default when absent or malformed.
struct FavoriteSearchParams {
    std::string query;                     // trimmed
    std::optional<std::string> parent_id;  // trimmed; none when blank
    std::int64_t skip = 0;                 // 0 or more
    std::int64_t take = 100;               // 1 to 500
    bool ids_projection = false;           // "idsmatch" in any ASCII letter case

    bool operator==(const FavoriteSearchParams&) const = default;
};

// Reads query, parentId, skip, take and projection (keys matched exactly); a value that is not
// an object gives every default. Never fails.
FavoriteSearchParams read_favorite_search_params(const Json& params);

// One page of the favorite items (never folders) that are direct children of the parent when
// one is given and match the query when it is not empty, newest update first: the object
// {items, hits, total, skip, take, hasMore, nextSkip}. Row projection: items are the rows
// (childrenCount the stored children list's length), hits empty; ids projection: items empty,
// hits [{"id": ...}].
Json search_favorite_records(std::span<const FavorRecord> records,
                             const FavoriteSearchParams& params);

// The folder to use when none is named: the first folder (in the given order) that has children
// (a stored child list that is not empty, or a record naming it as parent), else the first
// folder, else none.
const FavorRecord* pick_default_favorite_folder(std::span<const FavorRecord> records);

}  // namespace qm
