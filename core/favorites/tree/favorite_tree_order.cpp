/*
 * Works out the orders of the favorites tree from a flat span of records, which it leaves
 * unchanged. Sorting is done on pointers into that span and the lookup sets mostly hold views of
 * its ids, so the records must stay in place meanwhile. The child map starts from the stored lists
 * and completes them with records found through their parentId. The root order is filtered against
 * the top-level folders, and the folders it leaves out follow by name.
 */
#include "core/favorites/tree/favorite_tree_order.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/search/matching/text_match.h"

namespace qm {

// A later field counts only when the earlier ones are equal: subIndex 1 with createTime 50 comes
// before subIndex 2 with createTime 10.
bool favor_canonical_less(const FavorRecord& a, const FavorRecord& b) {
    if (a.sub_index != b.sub_index) {
        return a.sub_index < b.sub_index;
    }
    if (a.create_time != b.create_time) {
        return a.create_time < b.create_time;
    }
    return a.id < b.id;
}

std::vector<const FavorRecord*> in_canonical_order(std::span<const FavorRecord> records) {
    std::vector<const FavorRecord*> ordered;
    ordered.reserve(records.size());
    for (const FavorRecord& record : records) {
        ordered.push_back(&record);
    }
    std::ranges::stable_sort(ordered, [](const FavorRecord* a, const FavorRecord* b) {
        return favor_canonical_less(*a, *b);
    });
    return ordered;
}

FavoriteChildrenMap build_favorite_children_map(std::span<const FavorRecord> records) {
    // The map is filled in key order from the records sorted by id (the last of an id giving
    // its list), so that each insertion lands at the end without a search; the lists are then
    // found by hashing.
    std::vector<const FavorRecord*> by_id;
    by_id.reserve(records.size());
    std::unordered_set<std::string_view> folders;
    for (const FavorRecord& record : records) {
        by_id.push_back(&record);
        if (record.is_folder) {
            folders.insert(record.id);
        }
    }
    // Stability matters: records sharing an id keep their given order, so the last of a run is the
    // last one given.
    std::ranges::stable_sort(by_id, {}, &FavorRecord::id);
    FavoriteChildrenMap children;
    std::unordered_map<std::string_view, std::vector<std::string>*> lists;
    lists.reserve(by_id.size());
    for (std::size_t i = 0; i < by_id.size(); ++i) {
        // Passes over all but the last record of a run: for the sorted ids a, a, b only places 1
        // and 2 are used.
        if (i + 1 < by_id.size() && by_id[i + 1]->id == by_id[i]->id) {
            continue;
        }
        const auto entry = children.emplace_hint(children.end(), by_id[i]->id, by_id[i]->children);
        // The key's view and the list's address stay valid as the map grows, because std::map does
        // not move its nodes.
        lists.emplace(entry->first, &entry->second);
    }
    // Membership per folder list, so that appending stays linear in the number of records. The
    // members are copies: the lists grow while they are consulted.
    std::unordered_map<std::string_view, std::unordered_set<std::string>> listed;
    for (const FavorRecord* record : in_canonical_order(records)) {
        if (!record->parent_id || !folders.contains(*record->parent_id)) {
            continue;
        }
        // Always found: a folder's id comes from a record, and each record id was given a list
        // above.
        const auto list = lists.find(*record->parent_id);
        auto [members, made] = listed.try_emplace(list->first);
        // The stored list is copied into the set only once a record names this folder, so folders
        // that no record names cost nothing here.
        if (made) {
            members->second.insert(list->second->begin(), list->second->end());
        }
        // With a stored list of x, y and the records y and z naming the folder, the result is x,
        // y, z; y keeps its stored place.
        if (members->second.insert(record->id).second) {
            list->second->push_back(record->id);
        }
    }
    return children;
}

bool is_top_level_folder(const FavorRecord& record) {
    return record.is_folder && !record.parent_id;
}

std::vector<const FavorRecord*> list_top_level_folders(std::span<const FavorRecord> records) {
    std::vector<const FavorRecord*> folders;
    for (const FavorRecord& record : records) {
        if (is_top_level_folder(record)) {
            folders.push_back(&record);
        }
    }
    return folders;
}

std::vector<std::string> ordered_root_folders(std::span<const FavorRecord> records,
                                              std::span<const std::string> root_order) {
    const std::vector<const FavorRecord*> folders = list_top_level_folders(records);
    std::unordered_set<std::string_view> top_level;
    for (const FavorRecord* folder : folders) {
        top_level.insert(folder->id);
    }
    std::vector<std::string> ordered;
    std::unordered_set<std::string_view> placed;
    for (const std::string& id : root_order) {
        // The order of the tests keeps unknown ids out of `placed`. With folders a, b, c and a
        // root order of b, q, b, a, this places b and a, and c is left for the rest.
        if (top_level.contains(id) && placed.insert(id).second) {
            ordered.push_back(id);
        }
    }
    std::vector<std::pair<std::string, const FavorRecord*>> rest;
    for (const FavorRecord* folder : folders) {
        if (!placed.contains(folder->id)) {
            // Lower-cased once per folder here, not again in each comparison of the sort.
            rest.emplace_back(lower_case_chars(folder->name), folder);
        }
    }
    std::ranges::stable_sort(rest, {}, &std::pair<std::string, const FavorRecord*>::first);
    for (const auto& [name, folder] : rest) {
        // A second record with an id already placed is the same top-level entry.
        if (placed.insert(folder->id).second) {
            ordered.push_back(folder->id);
        }
    }
    return ordered;
}

}  // namespace qm
