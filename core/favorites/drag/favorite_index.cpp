/*
 * Pure in-memory work on the favorites tree, with no storage access. The records and the saved
 * root order are turned into an index (records by id, child lists by folder, ordered roots), and
 * the other functions answer questions about it or compute new id lists from it. A move can be
 * built by checking the folder, taking its children, removing the dragged ids and inserting them
 * at the placement. A copy first plans the subtree, then gives each planned id a fresh one, and
 * the later steps translate old ids through that map. Expected failures come back as localized
 * messages, not as exceptions.
 */
#include "core/favorites/drag/favorite_index.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

// Null means the folder has no entry in the map, which callers treat as having no children. The
// pointer refers into the map, so it holds only while that entry stays in place.
const std::vector<std::string>* children_of(const FavoriteChildrenMap& children,
                                            std::string_view id) {
    const auto found = children.find(std::string(id));
    return found == children.end() ? nullptr : &found->second;
}

}  // namespace

const FavorRecord* FavoriteIndex::find(std::string_view id) const {
    const auto found = records.find(id);
    return found == records.end() ? nullptr : found->second;
}

// The index keeps pointers to the given records, so the span's storage must outlive it and must
// not be reallocated. When two records share an id, the later one wins the lookup.
FavoriteIndex build_favorite_index(std::span<const FavorRecord> records,
                                   std::span<const std::string> saved_root_order) {
    FavoriteIndex index;
    index.records.reserve(records.size());
    for (const FavorRecord& record : records) {
        index.records.insert_or_assign(record.id, &record);
    }
    index.children = build_favorite_children_map(records);

    // Views into the child lists just built; index.children must not change while this set is in
    // use.
    std::unordered_set<std::string_view> listed;
    for (const auto& [id, list] : index.children) {
        listed.insert(list.begin(), list.end());
    }
    // Keeps an id from becoming a root twice, since both passes below can offer it. If the ordered
    // folders are B, A and the parentless records sort as A, B, C, the roots become B, A, C.
    std::unordered_set<std::string> placed;
    for (std::string& id : ordered_root_folders(records, saved_root_order)) {
        // An id that some folder lists as its child is never a root, even if the saved order names
        // it. The insert copies the id before it is moved into the roots.
        if (!listed.contains(id) && placed.insert(id).second) {
            index.roots.push_back(std::move(id));
        }
    }
    // The parentless records in canonical order: sorting only them keeps the order the whole
    // canonical order gives them (the sort is stable).
    std::vector<const FavorRecord*> parentless;
    for (const FavorRecord& record : records) {
        if (!record.parent_id || record.parent_id->empty()) {
            parentless.push_back(&record);
        }
    }
    std::ranges::stable_sort(parentless, [](const FavorRecord* a, const FavorRecord* b) {
        return favor_canonical_less(*a, *b);
    });
    for (const FavorRecord* record : parentless) {
        if (!listed.contains(record->id) && placed.insert(record->id).second) {
            index.roots.push_back(record->id);
        }
    }
    return index;
}

// No folder means the top level. An id that names a plain item is refused just like an unknown
// one, while an existing folder without children gives an empty list.
Expected<std::vector<std::string>, std::string> folder_children(
    const FavoriteIndex& index, const std::optional<std::string>& folder) {
    if (!folder) {
        return index.roots;
    }
    const FavorRecord* record = index.find(*folder);
    if (record == nullptr || !record->is_folder) {
        return std::unexpected(process_ui_string("目标或来源收藏夹已不存在。",
                                                 "The target or source folder no longer exists."));
    }
    const std::vector<std::string>* list = children_of(index.children, *folder);
    return list ? *list : std::vector<std::string>{};
}

Expected<std::optional<std::string>, std::string> parse_folder_ref(
    const std::optional<std::string>& folder) {
    if (!folder) {
        return folder;
    }
    const std::string& id = *folder;
    // Surrounding whitespace is refused rather than trimmed away: " abc" fails instead of becoming
    // "abc". "root" fails in any ASCII case, so the top level has a single spelling, null.
    if (id.empty() || trim_unicode(id).size() != id.size() || id == kDetachedOrphansFolder ||
        equals_ascii_ci(id, "root")) {
        return std::unexpected(process_ui_string(
            "收藏目录身份无效；顶层必须使用 null。",
            "The favorites folder's identity is not valid; the top level must use null."));
    }
    return folder;
}

// Works on a copy and does not look for ids already in the list, so dragged ids must be taken out
// first or they appear twice. With a, b, c, ids x, y and anchor b, "after" gives a, b, x, y, c and
// "before" gives a, x, y, b, c.
Expected<std::vector<std::string>, std::string> insert_at_placement(
    const std::vector<std::string>& list, std::span<const std::string> ids,
    const std::optional<std::string>& anchor, std::string_view placement) {
    std::vector<std::string> result = list;
    if (placement == "into") {
        if (anchor) {
            return std::unexpected(
                process_ui_string("拖动放置方式无效。", "The drop placement is not valid."));
        }
        result.insert(result.end(), ids.begin(), ids.end());
        return result;
    }
    if (placement != "before" && placement != "after") {
        return std::unexpected(
            process_ui_string("拖动放置方式无效。", "The drop placement is not valid."));
    }
    if (!anchor) {
        return std::unexpected(
            process_ui_string("缺少放置位置。", "The drop position is missing."));
    }
    const auto found = std::ranges::find(result, *anchor);
    if (found == result.end()) {
        return std::unexpected(
            process_ui_string("放置位置已不存在。", "The drop position no longer exists."));
    }
    const auto at = placement == "after" ? std::next(found) : found;
    result.insert(at, ids.begin(), ids.end());
    return result;
}

// The start itself counts as part of its subtree, so equal ids give true.
bool is_in_subtree(const FavoriteChildrenMap& children, std::string_view start_id,
                   std::string_view target_id) {
    std::vector<std::string_view> stack = {start_id};
    std::unordered_set<std::string_view> visited;
    while (!stack.empty()) {
        const std::string_view id = stack.back();
        stack.pop_back();
        if (id == target_id) {
            return true;
        }
        // Without the visited set, folders that contain each other would keep this walk going
        // forever.
        if (!visited.insert(id).second) {
            continue;
        }
        if (const std::vector<std::string>* list = children_of(children, id)) {
            stack.insert(stack.end(), list->begin(), list->end());
        }
    }
    return false;
}

void drop_nested_selection(std::vector<std::string>& ids, const FavoriteChildrenMap& children) {
    // One walk per distinct selected id collects what lies below it; an id reached from another
    // id (a different text) goes, the same answer as asking is_in_subtree for every pair.
    std::unordered_set<std::string_view> distinct;
    // Owns its strings because erase_if below moves the elements of ids around, which could
    // invalidate views into them.
    std::unordered_set<std::string> nested;
    for (const std::string& other : ids) {
        if (!distinct.insert(other).second) {
            continue;
        }
        std::vector<std::string_view> stack = {other};
        std::unordered_set<std::string_view> visited;
        while (!stack.empty()) {
            const std::string_view id = stack.back();
            stack.pop_back();
            if (!visited.insert(id).second) {
                continue;
            }
            // The start is not below itself, so a repeated selection of one id survives. If two
            // selected folders contain each other, each is reached from the other and both are
            // dropped.
            if (id != other) {
                nested.emplace(id);
            }
            if (const std::vector<std::string>* list = children_of(children, id)) {
                stack.insert(stack.end(), list->begin(), list->end());
            }
        }
    }
    std::erase_if(ids, [&](const std::string& id) { return nested.contains(id); });
}

// Depth-first walk that lists each id once, parents before the children reached through them and
// siblings in list order. Any loop or missing record fails the whole plan, so no partial plan is
// returned.
Expected<std::vector<std::string>, std::string> plan_subtree_copy(
    const FavoriteIndex& index, std::span<const std::string> ids) {
    // InProgress means the id is on the path now being walked, Done that its whole subtree is
    // planned. With A holding B and B holding A, A is met again while InProgress, which reveals
    // the loop; meeting a Done id is only a repeat and is skipped.
    enum class Visit { InProgress, Done };
    std::unordered_map<std::string, Visit> visits;
    std::vector<std::string> plan;
    for (const std::string& selected : ids) {
        std::vector<std::pair<std::string, bool>> stack = {{selected, false}};
        while (!stack.empty()) {
            auto [id, expanded] = std::move(stack.back());
            stack.pop_back();
            if (expanded) {
                visits[id] = Visit::Done;
                continue;
            }
            if (const auto seen = visits.find(id); seen != visits.end()) {
                if (seen->second == Visit::Done) {
                    continue;
                }
                return std::unexpected(
                    process_ui_string("收藏结构存在循环，无法复制。",
                                      "The folders form a loop, so they cannot be copied."));
            }
            if (index.find(id) == nullptr) {
                return std::unexpected(process_ui_string(
                    "收藏夹包含缺失条目，无法完整复制。",
                    "The folder holds missing items, so it cannot be copied whole."));
            }
            visits.emplace(id, Visit::InProgress);
            plan.push_back(id);
            const std::vector<std::string>* list = children_of(index.children, id);
            // The closing marker goes under the children, so it is popped only after all of them
            // are finished. The id is moved here, so the plan entry and the child lookup have to
            // come first.
            stack.emplace_back(std::move(id), true);
            if (list) {
                // Pushed in reverse because the stack pops the last one first; this keeps the
                // children's order in the plan.
                for (auto child = list->rbegin(); child != list->rend(); ++child) {
                    stack.emplace_back(*child, false);
                }
            }
        }
    }
    return plan;
}

CopyIdMap build_copy_id_map(std::span<const std::string> plan) {
    CopyIdMap id_map;
    for (const std::string& id : plan) {
        id_map.insert_or_assign(id, new_uuid_hex());
    }
    return id_map;
}

// Each id must be in the map, as at() throws otherwise.
std::vector<std::string> map_copied_ids(std::span<const std::string> ids, const CopyIdMap& id_map) {
    std::vector<std::string> mapped;
    mapped.reserve(ids.size());
    for (const std::string& id : ids) {
        mapped.push_back(id_map.at(id));
    }
    return mapped;
}

// A parent that is already mapped wins. Otherwise the first planned folder listing the old id
// supplies its copy as the parent, and no value means that no planned folder holds it.
std::optional<std::string> resolve_copy_parent(const std::optional<std::string>& mapped_parent,
                                               std::span<const std::string> plan,
                                               const FavoriteChildrenMap& children,
                                               std::string_view old_id, const CopyIdMap& id_map) {
    if (mapped_parent) {
        return mapped_parent;
    }
    for (const std::string& planned : plan) {
        const std::vector<std::string>* list = children_of(children, planned);
        if (list && std::ranges::find(*list, old_id) != list->end()) {
            return id_map.at(planned);
        }
    }
    return std::nullopt;
}

// Keeps the order of what remains: a, b, c, b without b gives a, c.
std::vector<std::string> remove_listed_ids(std::span<const std::string> list,
                                           std::span<const std::string> other) {
    const std::unordered_set<std::string_view> removed(other.begin(), other.end());
    std::vector<std::string> kept;
    kept.reserve(list.size());
    for (const std::string& id : list) {
        if (!removed.contains(id)) {
            kept.push_back(id);
        }
    }
    return kept;
}

// Clones the records as the index holds them, one for each changed id. Every changed id must be in
// the index, because the lookup result is dereferenced directly.
std::vector<FavorRecord> collect_prior_records(const ChangedRecords& changed,
                                               const FavoriteIndex& index) {
    std::vector<FavorRecord> prior;
    prior.reserve(changed.size());
    for (const auto& [id, record] : changed) {
        prior.push_back(clone_favor_record(*index.find(id)));
    }
    return prior;
}

// Walks the map in the same order as collect_prior_records, so for an unmodified map both results
// line up by position.
std::vector<std::string> collect_changed_ids(const ChangedRecords& changed) {
    std::vector<std::string> ids;
    ids.reserve(changed.size());
    for (const auto& [id, record] : changed) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace qm
