#pragma once
// The orders of the favorites tree that every reader shares: the canonical order of records,
// each record's child list (stored list first, then the records that name it as their parent),
// and the order of the top-level folders (the configured root order first, then by name).

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/model/favor_record.h"

namespace qm {

// subIndex ascending, then createTime ascending, then id ascending byte by byte.
bool favor_canonical_less(const FavorRecord& a, const FavorRecord& b);

// The records in canonical order (a stable sort, so records equal in all three keep their
// given order).
std::vector<const FavorRecord*> in_canonical_order(std::span<const FavorRecord> records);

// From every record id (ordered byte-wise) to its child ids: the record's stored children list
// as it is (repeats kept; among records sharing an id the last one's list), then, walking the
// records in canonical order, each record whose parentId names a folder record appended to
// that folder's list unless already in it. A parentId naming a non-folder or no record adds
// nothing.
using FavoriteChildrenMap = std::map<std::string, std::vector<std::string>>;
FavoriteChildrenMap build_favorite_children_map(std::span<const FavorRecord> records);

// A top-level folder: a folder record without any parentId (an empty text is a parentId).
bool is_top_level_folder(const FavorRecord& record);

// The top-level folders among the records, in the given order.
std::vector<const FavorRecord*> list_top_level_folders(std::span<const FavorRecord> records);

// The ids of the top-level folders: first those the root order names, in its order and each
// once (ids that are not top-level folders are skipped), then the rest sorted by their name
// lower-cased (Unicode rules) compared byte-wise; the sort is stable.
std::vector<std::string> ordered_root_folders(std::span<const FavorRecord> records,
                                              std::span<const std::string> root_order);

}  // namespace qm
