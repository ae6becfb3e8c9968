#pragma once
// The snapshot a favorites drag works on, and the pure steps that decide where dragged ids go:
// folder references, the children of a folder, insertion at a drop placement, subtree tests
// that keep a folder out of itself, the plan of a tree copy and the ids of the copies. Nothing
// here touches the store or the disk; failures are the Chinese messages the drag returns.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/favorites/tree/favorite_tree_order.h"
#include "core/model/favor_record.h"
#include "core/util/expected.h"

namespace qm {

// All favorites of one drag: the top-level entries in display order, every record by id (the
// later of two stored records with one id; the records the index was built from, which must
// outlive it), and each record's ordered child ids.
struct FavoriteIndex {
    std::vector<std::string> roots;
    std::unordered_map<std::string_view, const FavorRecord*> records;
    FavoriteChildrenMap children;

    const FavorRecord* find(std::string_view id) const;
};

// The records changed by a drag, by id in ascending byte order.
using ChangedRecords = std::map<std::string, FavorRecord, std::less<>>;

// Old id to new id for every favorite of a copy plan.
using CopyIdMap = std::map<std::string, std::string, std::less<>>;

// `records` in store order (oldest first), `saved_root_order` the RootChildren of
// FavorConfig.json. Roots: the ordered top-level folders that no folder lists, then every other
// parentless record that no folder lists, in canonical order.
FavoriteIndex build_favorite_index(std::span<const FavorRecord> records,
                                   std::span<const std::string> saved_root_order);

// The folder's child ids (the roots for the top level); "目标或来源收藏夹已不存在。" when the
// id names no folder.
Expected<std::vector<std::string>, std::string> folder_children(
    const FavoriteIndex& index, const std::optional<std::string>& folder);

// The reference unchanged when it is absent (the top level) or a usable folder id; an empty or
// padded id, the detached-orphans page and "root" in any ASCII case are refused.
Expected<std::optional<std::string>, std::string> parse_folder_ref(
    const std::optional<std::string>& folder);

// `list` with `ids` inserted before or after the first occurrence of `anchor`, or appended
// ("into", which takes no anchor).
Expected<std::vector<std::string>, std::string> insert_at_placement(
    const std::vector<std::string>& list, std::span<const std::string> ids,
    const std::optional<std::string>& anchor, std::string_view placement);

// Whether `target_id` is `start_id` or reachable from it through the children lists; cycles end
// the walk.
bool is_in_subtree(const FavoriteChildrenMap& children, std::string_view start_id,
                   std::string_view target_id);

// Removes every id that lies below another (different) id of the list; the rest keep their order.
void drop_nested_selection(std::vector<std::string>& ids, const FavoriteChildrenMap& children);

// The ids to copy for the selected ids: each subtree in pre-order, each id once. Fails on a
// cycle or on a listed child that names no record.
Expected<std::vector<std::string>, std::string> plan_subtree_copy(const FavoriteIndex& index,
                                                                  std::span<const std::string> ids);

// A fresh random id for every planned id.
CopyIdMap build_copy_id_map(std::span<const std::string> plan);

// The new ids of `ids`, in order; every id must be in the map.
std::vector<std::string> map_copied_ids(std::span<const std::string> ids, const CopyIdMap& id_map);

// The new parent of a copied favorite that was not itself dragged: its copied stored parent,
// else the first planned id whose children list holds it, else none.
std::optional<std::string> resolve_copy_parent(const std::optional<std::string>& mapped_parent,
                                               std::span<const std::string> plan,
                                               const FavoriteChildrenMap& children,
                                               std::string_view old_id, const CopyIdMap& id_map);

// The ids of `list` that `other` does not hold, in order.
std::vector<std::string> remove_listed_ids(std::span<const std::string> list,
                                           std::span<const std::string> other);

// The stored versions (before the drag) of the changed records, in ascending id order.
std::vector<FavorRecord> collect_prior_records(const ChangedRecords& changed,
                                               const FavoriteIndex& index);

// The ids of the changed records in ascending order.
std::vector<std::string> collect_changed_ids(const ChangedRecords& changed);

}  // namespace qm
