/*
 * Carries out a favorites drop, its undo, and the reading of the revision that drops are checked
 * against. Each operation first recovers a drag left unfinished and loads the settings again. A
 * drop or an undo then answers a repeated operation from its receipt, or opens a transaction,
 * compares revisions, writes rows, works out the new revision, and saves receipt and undo slot
 * before the rows and the settings are committed together. A drop is planned in memory before its
 * first row is written, though payload files are copied during planning. An error before the
 * commit returns with transaction and file guard uncommitted.
 */
#include "core/favorites/drag/favorite_drag_transaction.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/config/files/global_config_set.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/drag/drag_files.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/drag/drag_state.h"
#include "core/favorites/drag/favorite_index.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/tree/favorites_revision.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/store/legacy_write_back.h"
#include "core/store/store_execution.h"
#include "core/util/time.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

using Ids = std::vector<std::string>;

// A favorite the drop creates, with the row it was made from.
struct NewFavorite {
    FavorRecord record;
    // Both origin members are there for write_back_favor_document, which gets them once the new
    // rows are written.
    std::string origin_table;  // "clip_item" or "favor_item"
    std::string origin_id;
};

std::string core_text(const CoreError& error) {
    return display_core_error(error);
}

// Every stored favorite, through the cache when there is one.
Expected<FavoriteRecords, std::string> read_all(StoreConnection& store,
                                                FavoriteRecordsCache* cache) {
    auto records = read_favorite_records(store, cache);
    if (!records) {
        return std::unexpected(core_text(records.error()));
    }
    return std::move(*records);
}

// The favorites after the transaction's writes, which touched only the rows of `rewritten`,
// with their revision items and revision under `root_order`.
struct AfterWrites {
    FavoriteRecords records;
    // Stays null when a drop wrote no rows, as the revision is then worked out from the records
    // read at the start.
    FavoriteRevisionItems items;
    std::string revision;
};

// `before` (every stored favorite before the writes) with the rewritten rows read again, and
// only their revision items written again.
Expected<AfterWrites, std::string> read_after_writes(StoreConnection& store,
                                                     const FavoriteRecords& before,
                                                     const Ids& rewritten,
                                                     std::span<const std::string> root_order,
                                                     FavoriteRecordsCache* cache) {
    QM_ASSIGN_OR_RETURN(const FavoriteRevisionItems items_before,
                        favorite_revision_items(before, cache));
    // `rewritten` has to name each row inserted, updated or deleted. Rows not named are carried
    // over from `before`, so a forgotten one would leave a stale record and a wrong revision,
    // which the cache would then keep.
    auto records = reread_favorite_rows(store, before, rewritten);
    if (!records) {
        return std::unexpected(core_text(records.error()));
    }
    QM_ASSIGN_OR_RETURN(FavoritesRevisionItems items, items_before->changed(**records, rewritten));
    // The items were built from the records in the step above, so the records can be moved out now
    // and not earlier.
    AfterWrites after{.records = std::move(*records),
                      .items = std::make_shared<const FavoritesRevisionItems>(std::move(items))};
    after.revision = after.items->revision(root_order);
    return after;
}

// After a commit: the favorites read after the transaction's last favorites write are what the
// store holds, so the next read need not go to the store.
void keep_committed(StoreConnection& store, FavoriteRecordsCache* cache, FavoriteRecords after,
                    const FavorSettings& next, const std::string& revision,
                    FavoriteRevisionItems items = nullptr) {
    // To be called after a successful commit alone, or the cache would hold favorites the store
    // does not have. The revision has to be the one worked out for these records under
    // `next.root_children`, since the three are adopted together.
    if (cache != nullptr) {
        cache->adopt(store, std::move(after), next.root_children, revision, std::move(items));
    }
}

// The steps every operation of this file starts with: recovery, then FavorConfig.json afresh.
Expected<FavorSettings, std::string> start_settings(StoreConnection& store,
                                                    const DataLayout& layout) {
    FavorSettings recovered;
    // Recovery comes before the load because it can rewrite the settings file. The settings it
    // hands out are not used; the file is read again, so that the operation starts from what is on
    // disk.
    QM_TRY(recover_favorite_drag_journal(store, layout, recovered));
    return load_favor_config(favor_config_file(layout));
}

// A record that cannot be written counts as different, so it stays among the changes and its error
// surfaces at the write instead of being passed over.
bool same_json_form(const FavorRecord& a, const FavorRecord& b) {
    auto left = serialize_favor_record(a);
    auto right = serialize_favor_record(b);
    return left && right && *left == *right;
}

// The parent a record names, an empty text being the top level.
std::optional<std::string> normalized_parent(const FavorRecord& record) {
    if (record.parent_id && !record.parent_id->empty()) {
        return record.parent_id;
    }
    return std::nullopt;
}

// The record of `id` as the drop has it so far: its changed copy, else a copy of the stored one.
FavorRecord& changed_copy(ChangedRecords& changed, const FavoriteIndex& index,
                          const std::string& id) {
    // Changes to one record add up on a single copy. When an item is reordered within folder F, F
    // first gets its list without the item and later the full new list, both on the same copy. The
    // id has to be in the index, because the look-up is dereferenced without a test.
    auto found = changed.find(id);
    if (found == changed.end()) {
        found = changed.emplace(id, clone_favor_record(*index.find(id))).first;
    }
    return found->second;
}

const NewFavorite* find_new(const std::vector<NewFavorite>& created, std::string_view id) {
    for (const NewFavorite& entry : created) {
        if (entry.record.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// RootChildren after a change of the top-level list: its folders in order, then the saved ids
// that were not top-level entries of the index and are neither dragged nor placed yet.
Ids next_root_order(const Ids& top_level, const FavoriteIndex& index,
                    const std::vector<NewFavorite>& created, const Ids& selection,
                    const Ids& start_order) {
    // With folders A and B and a favorite x at the top level, a new list of B, A, x and a saved
    // order of A, G, B, where G is not in the index's top level, the first loop gives B, A and the
    // second adds G. A and B are skipped there as known roots. Keeping G means that a drop does
    // not erase saved ids it knows nothing about.
    Ids order;
    std::unordered_set<std::string> placed;
    for (const std::string& id : top_level) {
        bool folder = false;
        if (const FavorRecord* stored = index.find(id)) {
            folder = stored->is_folder;
        } else if (const NewFavorite* made = find_new(created, id)) {
            folder = made->record.is_folder;
        }
        if (folder) {
            order.push_back(id);
            placed.insert(id);
        }
    }
    const std::unordered_set<std::string_view> roots(index.roots.begin(), index.roots.end());
    const std::unordered_set<std::string_view> selected(selection.begin(), selection.end());
    for (const std::string& id : start_order) {
        // The insert stands last so that an id is marked as placed only when it is really
        // appended; it also drops repeats in the saved order.
        if (!roots.contains(id) && !selected.contains(id) && placed.insert(id).second) {
            order.push_back(id);
        }
    }
    return order;
}

// Whether a folder other than `source` lists one of the ids.
bool listed_elsewhere(const FavoriteIndex& index, const std::optional<std::string>& source,
                      const Ids& ids) {
    const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
    for (const auto& [folder_id, list] : index.children) {
        // The source folder is left out because the move takes the ids off its list. With no
        // source, the items come from the top level and each folder counts.
        if (source && folder_id == *source) {
            continue;
        }
        const FavorRecord* folder = index.find(folder_id);
        if (folder == nullptr || !folder->is_folder) {
            continue;
        }
        for (const std::string& child : list) {
            if (wanted.contains(child)) {
                return true;
            }
        }
    }
    return false;
}

// Shared by drag and undo. The drag adds `undoId` itself, and does so only if the revision
// changed.
Json drag_result(const Ids& created, const Ids& selected, const std::string& revision) {
    Json result = Json::object();
    result["ok"] = true;
    result["createdIds"] = created;
    result["selectedIds"] = selected;
    result["revision"] = revision;
    return result;
}

// Everything a drop decided before it writes.
struct DropPlan {
    // The ids that go into the target list: the dragged ones for a move, the new ones for a copy
    // or a history drop.
    Ids selection;
    // The dragged favorites, kept for the undo answer; stays empty for a history drop.
    Ids selection_before;
    std::vector<NewFavorite> created;
    ChangedRecords changed;
    bool roots_changed = false;
    // Meaningful only while `roots_changed` is set.
    Ids top_level;
};

Expected<void, std::string> select_from_history(StoreConnection& store, const DataLayout& layout,
                                                const DragRequest& request, DragFileGuard& guard,
                                                DropPlan& plan) {
    if (request.source_parent_id) {
        return std::unexpected(process_ui_string(
            "历史来源不能指定收藏目录。", "A history source cannot name a favorites folder."));
    }
    std::unordered_set<std::string> seen;
    for (const std::string& id : request.item_ids) {
        // Sending a, b, a makes two favorites, in the order of first mention. Without this the
        // second a would create another favorite from the same history item.
        if (!seen.insert(id).second) {
            continue;
        }
        auto clip = select_clip_item_by_id(store, id);
        if (!clip) {
            return std::unexpected(process_ui_string("来源历史已不存在。",
                                                     "The history item dragged no longer exists."));
        }
        FavorRecord record = new_favorite_from_clip(*clip, request.target_parent_id);
        record.update_time = record.create_time;
        // Files are copied while planning, before any row is written, and are registered with the
        // guard, which is committed only after the store is. The call gets the record itself, so
        // it has to come before the record is moved into the plan.
        QM_TRY(copy_favorite_payload_files(record, guard, layout.images));
        plan.selection.push_back(record.id);
        plan.created.push_back(NewFavorite{std::move(record), "clip_item", id});
    }
    return {};
}

Expected<void, std::string> copy_favorites(const FavoriteIndex& index, const DataLayout& layout,
                                           const DragRequest& request, DragFileGuard& guard,
                                           DropPlan& plan) {
    QM_ASSIGN_OR_RETURN(const Ids planned, plan_subtree_copy(index, plan.selection));
    // All new ids are settled before the first copy is built, because a folder's list and a
    // child's parent refer to copies that may come later in the loop. Copying folder F with a and
    // b needs the new ids of all three at once.
    const CopyIdMap id_map = build_copy_id_map(planned);
    // These views point into `plan.selection`, which therefore may be replaced only after the
    // loop.
    const std::unordered_set<std::string_view> selected(plan.selection.begin(),
                                                        plan.selection.end());
    // One time for the whole copy, so all the new favorites carry the same creation and update
    // time.
    const Instant now = now_utc();
    for (const std::string& old_id : planned) {
        const FavorRecord& source = *index.find(old_id);
        FavorRecord record = clone_favor_record(source);
        // The clone is about to become a new row, so it must not carry the storage revision of the
        // row it came from.
        record.storage_revision.reset();
        record.id = id_map.at(old_id);
        // The list comes from the index, not from the cloned record, and is translated to the new
        // ids. A favorite with no list in the index gets an empty one.
        const auto listed = index.children.find(old_id);
        record.children =
            listed == index.children.end() ? Ids{} : map_copied_ids(listed->second, id_map);
        // The dragged favorites themselves go to the target, while everything beneath them hangs
        // on a copied parent. `mapped_parent` stays empty when the source's recorded parent is not
        // part of the copy, and resolve_copy_parent then has the child lists to go by.
        if (selected.contains(old_id)) {
            record.parent_id = request.target_parent_id;
        } else {
            std::optional<std::string> mapped_parent;
            if (source.parent_id) {
                if (const auto parent = id_map.find(*source.parent_id); parent != id_map.end()) {
                    mapped_parent = parent->second;
                }
            }
            record.parent_id =
                resolve_copy_parent(mapped_parent, planned, index.children, old_id, id_map);
        }
        record.create_time = now;
        record.update_time = now;
        QM_TRY(copy_favorite_payload_files(record, guard, layout.images));
        plan.created.push_back(NewFavorite{std::move(record), "favor_item", old_id});
    }
    // From here on the plan speaks of the copies, so the target list receives the new ids and the
    // originals stay where they are.
    plan.selection = map_copied_ids(plan.selection, id_map);
    return {};
}

void move_favorites(const FavoriteIndex& index, const DragRequest& request, const Ids& source_list,
                    DropPlan& plan) {
    // The items are taken off the source first: a, b, c, d with b and d dragged leaves a, c. The
    // top level has no record of its own, so its list is kept in the plan instead.
    Ids shortened = remove_listed_ids(source_list, plan.selection);
    if (request.source_parent_id) {
        changed_copy(plan.changed, index, *request.source_parent_id).children =
            std::move(shortened);
    } else {
        plan.top_level = std::move(shortened);
    }
    for (const std::string& id : plan.selection) {
        // A favorite can be listed in one folder and name another as its parent. If it is listed
        // in F and G with G as parent, dragging it from F to H changes the two lists but leaves
        // the parent at G.
        if (normalized_parent(*index.find(id)) == request.source_parent_id) {
            changed_copy(plan.changed, index, id).parent_id = request.target_parent_id;
        }
    }
}

// Steps from the selection to the new target list; the plan holds the drop's changes.
Expected<void, std::string> plan_drop(StoreConnection& store, const DataLayout& layout,
                                      const FavoriteIndex& index, const DragRequest& request,
                                      DragFileGuard& guard, DropPlan& plan) {
    // Read first, so that a target that cannot be resolved fails before any payload file is
    // copied.
    QM_ASSIGN_OR_RETURN(const Ids target_list, folder_children(index, request.target_parent_id));
    // A history drop adds new favorites whatever its `copy` flag says.
    const bool copy = request.from_history() || request.copy;

    if (request.from_history()) {
        QM_TRY(select_from_history(store, layout, request, guard, plan));
    } else {
        QM_ASSIGN_OR_RETURN(const Ids source_list,
                            folder_children(index, request.source_parent_id));
        const std::unordered_set<std::string_view> in_source(source_list.begin(),
                                                             source_list.end());
        for (const std::string& id : request.item_ids) {
            // One stale id refuses the whole drop, so a selection is not moved in part.
            if (index.find(id) == nullptr || !in_source.contains(id)) {
                return std::unexpected(process_ui_string(
                    "来源项目已移动或不属于原收藏夹。",
                    "The items dragged have moved or are no longer in their folder."));
            }
        }
        const std::unordered_set<std::string_view> dragged(request.item_ids.begin(),
                                                           request.item_ids.end());
        std::unordered_set<std::string_view> taken;
        // Walking the source list puts the selection in the order of the folder, not in the order
        // sent: with a, b, c in the folder and c, a, c requested, the selection is a, c.
        for (const std::string& id : source_list) {
            if (dragged.contains(id) && taken.insert(id).second) {
                plan.selection.push_back(id);
            }
        }
        drop_nested_selection(plan.selection, index.children);
        // The request names at least one item and all were found in the source, so an empty
        // selection means that each dragged folder lies inside another dragged one.
        if (plan.selection.empty()) {
            return std::unexpected(
                process_ui_string("来源收藏结构存在循环，无法拖动。",
                                  "The folders dragged form a loop, so they cannot be dragged."));
        }
        // Taken now because copy_favorites replaces the selection with the new ids.
        plan.selection_before = plan.selection;
        if (request.target_parent_id) {
            // Applies to copies as well as moves, and comes before either of them has changed the
            // plan or copied a file. A drop on the top level has no folder that could lie inside a
            // dragged one.
            for (const std::string& id : plan.selection) {
                if (is_in_subtree(index.children, id, *request.target_parent_id)) {
                    return std::unexpected(process_ui_string(
                        "不能将收藏夹移动或复制到自身或子文件夹中。",
                        "A folder cannot be moved or copied into itself or one of its folders."));
                }
            }
        }
        if (copy) {
            QM_TRY(copy_favorites(index, layout, request, guard, plan));
        } else {
            move_favorites(index, request, source_list, plan);
        }
    }

    if (!request.target_parent_id) {
        for (const std::string& id : plan.selection) {
            bool folder = false;
            // After a copy or a history drop the ids exist in the plan alone, after a move in the
            // index alone, so both are asked.
            if (const NewFavorite* made = find_new(plan.created, id)) {
                folder = made->record.is_folder;
            } else if (const FavorRecord* stored = index.find(id)) {
                folder = stored->is_folder;
            }
            if (!folder) {
                return std::unexpected(process_ui_string(
                    "顶层当前仅支持收藏夹，请放到具体收藏夹中。",
                    "Only folders can be at the top level; drop it into a folder."));
            }
        }
        // A move clears the source list only, so a folder that another one still lists would end
        // up in two places. Copies have fresh ids that no stored folder lists.
        if (!copy && listed_elsewhere(index, request.source_parent_id, plan.selection)) {
            return std::unexpected(process_ui_string(
                "该收藏夹仍被其他目录引用，不能移到顶层。",
                "This folder is still held by another folder, so it cannot go to the top level."));
        }
    }

    // Also true when both are absent, which is a reorder of the top level.
    const bool same_folder = !copy && request.source_parent_id == request.target_parent_id;
    Ids list = target_list;
    bool unchanged = false;
    if (same_folder) {
        // Without this the items would be found in their own folder below and the reorder refused
        // as a duplicate.
        list = remove_listed_ids(list, plan.selection);
        // Dropping items next to one of themselves gives no position, as the anchor has just been
        // taken off the list; it counts as no change.
        unchanged = request.anchor_id &&
                    std::ranges::find(plan.selection, *request.anchor_id) != plan.selection.end();
    }
    if (!unchanged) {
        const std::unordered_set<std::string_view> present(list.begin(), list.end());
        for (const std::string& id : plan.selection) {
            // Matters for moves: if a is listed in F and in G, dragging it from F to G would list
            // it twice there. Returning an error is enough to leave everything as it was, since
            // the plan is not yet written.
            if (present.contains(id)) {
                return std::unexpected(process_ui_string(
                    "目标目录已包含所选项目；未改变现有引用。",
                    "The target folder already holds the chosen items; nothing was changed."));
            }
        }
        QM_TRY_ASSIGN(
            list, insert_at_placement(list, plan.selection, request.anchor_id, request.placement));
        // With a, b, c, dragging b before c removes b and inserts it at the same spot, so the list
        // equals the old one and nothing needs writing.
        unchanged = same_folder && list == target_list;
    }
    if (unchanged) {
        // move_favorites has already shortened the source list in the plan. Leaving that in place
        // would write a folder without its items, so all planned changes are dropped. The
        // selection stays, as the answer still names it.
        plan.changed.clear();
        plan.top_level.clear();
        plan.roots_changed = false;
    } else if (!request.target_parent_id) {
        plan.top_level = std::move(list);
        // Replaces the shortened top-level list a move may have left, now with the items at their
        // new place.
        plan.roots_changed = true;
    } else {
        changed_copy(plan.changed, index, *request.target_parent_id).children = std::move(list);
        // A move from the top level into a folder changes both ends: the folder's record here, and
        // the top-level list that move_favorites shortened.
        plan.roots_changed = !copy && !request.source_parent_id;
    }
    return {};
}

// The writes of a drop, in their order: new rows without parent, their parents, the changed
// rows, the older edition's documents of the new favorites.
Expected<void, std::string> write_drop(StoreConnection& store, const DropPlan& plan) {
    for (const NewFavorite& entry : plan.created) {
        FavorRecord row = entry.record;
        // Inserting all the new rows without a parent means no row names a parent that has yet to
        // be inserted, whatever the order of `created`.
        row.parent_id.reset();
        if (auto inserted = insert_favor_item_row(store, row, -1); !inserted) {
            return std::unexpected(core_text(inserted.error()));
        }
    }
    for (const NewFavorite& entry : plan.created) {
        if (!entry.record.parent_id) {
            continue;
        }
        // The row is read back so that the update starts from what the insert stored, not from the
        // planned record.
        auto row = select_favor_item_by_id(store, entry.record.id);
        if (!row) {
            return std::unexpected(core_text(row.error()));
        }
        row->parent_id = entry.record.parent_id;
        if (auto written = update_favor_item_row(store, *row); !written) {
            return std::unexpected(core_text(written.error()));
        }
    }
    // Stored folders come after the new rows, so a target's new list does not name favorites that
    // are not there yet.
    std::vector<FavorRecord> changed;
    changed.reserve(plan.changed.size());
    for (const auto& [id, record] : plan.changed) {
        changed.push_back(record);
    }
    if (auto written = update_favor_items_in_transaction(store, changed); !written) {
        return std::unexpected(core_text(written.error()));
    }
    for (const NewFavorite& entry : plan.created) {
        // Gets the planned record, with its final parent, and not the parentless copy that was
        // inserted.
        if (auto written =
                write_back_favor_document(store, entry.origin_table, entry.origin_id, entry.record);
            !written) {
            return std::unexpected(display_store_error(written.error()));
        }
    }
    return {};
}

}  // namespace

Expected<DragOutcome, std::string> run_favorite_drag(StoreConnection& store,
                                                     const DataLayout& layout,
                                                     const DragRequest& request,
                                                     const StoreCommit& commit,
                                                     FavoriteRecordsCache* records_cache) {
    QM_ASSIGN_OR_RETURN(const FavorSettings start, start_settings(store, layout));
    QM_ASSIGN_OR_RETURN(DragState state, load_drag_state(store));
    QM_ASSIGN_OR_RETURN(
        StoredDragResult stored,
        find_drag_receipt(store, state.receipts, request.operation_id, request.request_hash));
    // Asked before the revision check: a repeated request carries the revision from before its
    // first run and would otherwise be refused as a conflict. The outcome holds the stored result
    // alone, with no changed ids to announce.
    if (stored.found) {
        return DragOutcome{.result = std::move(stored.result)};
    }

    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return std::unexpected(display_store_error(transaction.error()));
    }
    QM_ASSIGN_OR_RETURN(const FavoriteRecords records, read_all(store, records_cache));
    QM_ASSIGN_OR_RETURN(const std::string revision_before,
                        favorite_records_revision(records, start.root_children, records_cache));
    // The window decided the drop from the favorites it was showing. If they or the top-level
    // order have changed since, the positions may mean something else, so the drop is refused
    // before anything is planned.
    if (revision_before != request.expected_revision) {
        return std::unexpected(drag_write_conflict_text());
    }
    const FavoriteIndex index = build_favorite_index(*records, start.root_children);

    // Declared before the plan so that its files outlive every early return's cleanup order.
    DragFileGuard guard;
    DropPlan plan;
    QM_TRY(plan_drop(store, layout, index, request, guard, plan));

    FavorSettings next = start;
    if (plan.roots_changed) {
        next.root_children = next_root_order(plan.top_level, index, plan.created, plan.selection,
                                             start.root_children);
    }
    // Drops the records that ended up as they were. When c is moved to the front of its folder F,
    // both are in the plan, but c gets the parent it had and only F is written. This has to come
    // before the prior records are collected, so that the undo slot and the announced ids match
    // the real writes.
    std::erase_if(plan.changed, [&](const auto& entry) {
        return same_json_form(entry.second, *index.find(entry.first));
    });
    // The old forms of the rows about to be rewritten. New favorites have none; undoing them means
    // deleting them.
    std::vector<FavorRecord> prior = collect_prior_records(plan.changed, index);

    QM_TRY(write_drop(store, plan));
    Ids created_ids;
    for (const NewFavorite& entry : plan.created) {
        created_ids.push_back(entry.record.id);
    }
    // The drop wrote the changed rows and the new ones, nothing else; with nothing written the
    // records read at the start are still the stored ones.
    Ids rewritten = collect_changed_ids(plan.changed);
    rewritten.insert(rewritten.end(), created_ids.begin(), created_ids.end());
    // The starting value serves the case without row writes, such as a reorder of top-level
    // folders, where the revision can still change through the new root order.
    AfterWrites after{.records = records};
    if (!rewritten.empty()) {
        QM_TRY_ASSIGN(
            after, read_after_writes(store, records, rewritten, next.root_children, records_cache));
    } else {
        QM_TRY_ASSIGN(after.revision,
                      favorite_records_revision(records, next.root_children, records_cache));
    }
    // Refers into `after`, which therefore has to stay whole until the function ends.
    const std::string& revision = after.revision;
    Json result = drag_result(created_ids, plan.selection, revision);
    // A drop without effect gets no `undoId` and leaves the slot alone, so the drag before it can
    // still be undone.
    if (revision != revision_before) {
        std::string undo_id = new_uuid_hex();
        result["undoId"] = undo_id;
        // The new revision is stored as the condition for undoing: once the favorites have moved
        // on from it, the slot no longer applies.
        state.undo = DragUndo{std::move(undo_id),  revision,
                              std::move(prior),    created_ids,
                              start.root_children, plan.selection_before};
    }
    // Comes after `undoId` is added, so that a repeated request is given the same undo id, and
    // before the commit, so that the receipt is stored together with the writes it vouches for.
    push_drag_receipt(state, request.operation_id, request.request_hash, result);
    QM_TRY(save_drag_state(store, state));
    // Takes over the transaction and gets the settings before and after, so that rows and root
    // order are brought to the new state in one step.
    QM_TRY(commit_favorite_drag(std::move(*transaction), layout, start, next, request.operation_id,
                                commit));
    // Until this point a return leaves the guard uncommitted, as the copied files then belong to
    // favorites that were not stored.
    guard.commit();
    // Uses `next` and the records before the settings are moved into the outcome.
    keep_committed(store, records_cache, after.records, next, revision, after.items);

    DragOutcome outcome{.result = std::move(result), .settings = std::move(next)};
    outcome.upsert_ids = collect_changed_ids(plan.changed);
    outcome.upsert_ids.insert(outcome.upsert_ids.end(), created_ids.begin(), created_ids.end());
    // A change of the top-level order alone touches no row, so it has to be announced even with an
    // empty id list.
    outcome.notify = !outcome.upsert_ids.empty() || plan.roots_changed;
    return outcome;
}

Expected<DragOutcome, std::string> run_favorite_drag_undo(StoreConnection& store,
                                                          const DataLayout& layout,
                                                          const DragUndoRequest& request,
                                                          const StoreCommit& commit,
                                                          FavoriteRecordsCache* records_cache) {
    // Derived from the undo id, so a repeated undo finds its receipt without the caller sending an
    // operation id: undo id ab12 gives undo:ab12. The same text stands in for the request hash.
    const std::string operation_id = "undo:" + request.undo_id;
    QM_ASSIGN_OR_RETURN(const FavorSettings start, start_settings(store, layout));
    QM_ASSIGN_OR_RETURN(DragState state, load_drag_state(store));
    QM_ASSIGN_OR_RETURN(StoredDragResult stored,
                        find_drag_receipt(store, state.receipts, operation_id, operation_id));
    // Has to come before the slot is tested: the first undo emptied it, and a repeat would be told
    // that nothing can be undone although it succeeded.
    if (stored.found) {
        return DragOutcome{.result = std::move(stored.result)};
    }
    if (!state.undo || state.undo->id != request.undo_id) {
        return std::unexpected(
            process_ui_string("该操作已无法撤销。", "This can no longer be undone."));
    }
    // A copy, because the slot is reset further down while the old records and created ids are
    // still needed for the outcome.
    const DragUndo undo = *state.undo;

    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return std::unexpected(display_store_error(transaction.error()));
    }
    QM_ASSIGN_OR_RETURN(const FavoriteRecords records, read_all(store, records_cache));
    QM_ASSIGN_OR_RETURN(const std::string revision_before,
                        favorite_records_revision(records, start.root_children, records_cache));
    // The stored records replace the rows whole, so the favorites must be exactly as the drag left
    // them; any later change would be overwritten. The caller's own revision, when sent, has to
    // agree as well.
    if (revision_before != undo.after_revision ||
        (request.expected_revision && *request.expected_revision != revision_before)) {
        return std::unexpected(drag_write_conflict_text());
    }
    for (const FavorRecord& before : undo.before) {
        auto current = select_favor_item_by_id(store, before.id);
        if (!current) {
            return std::unexpected(core_text(current.error()));
        }
        FavorRecord restored = before;
        // The contents go back to the old form, but the storage revision is taken from the row as
        // it is now, since the drag's own write came after the saved one.
        restored.storage_revision = current->storage_revision;
        if (auto written = update_favor_item_row(store, restored); !written) {
            return std::unexpected(core_text(written.error()));
        }
    }
    // Done after the restoring, when the folders that listed these favorites already have their
    // old lists back.
    for (const std::string& id : undo.created) {
        if (auto deleted =
                execute_store_statement_text_param(store, "DELETE FROM favor_item WHERE id=?1", id);
            !deleted) {
            return std::unexpected(display_store_error(deleted.error()));
        }
    }
    FavorSettings next = start;
    next.root_children = undo.roots;
    // Deleted ids are listed too, otherwise the records carried over from the start would still
    // contain them and the revision would be wrong.
    Ids rewritten = undo.created;
    for (const FavorRecord& before : undo.before) {
        rewritten.push_back(before.id);
    }
    QM_ASSIGN_OR_RETURN(
        const AfterWrites after,
        read_after_writes(store, records, rewritten, next.root_children, records_cache));
    const std::string& revision = after.revision;

    // No created ids and no `undoId`: an undo cannot itself be undone. The selection goes back to
    // the favorites originally dragged, not to their copies.
    Json result = drag_result({}, undo.selected, revision);
    // Cleared before the save, so that the empty slot is stored with the restored rows.
    state.undo.reset();
    push_drag_receipt(state, operation_id, operation_id, result);
    QM_TRY(save_drag_state(store, state));
    QM_TRY(
        commit_favorite_drag(std::move(*transaction), layout, start, next, operation_id, commit));
    keep_committed(store, records_cache, after.records, next, revision, after.items);

    // Notifies without a test, because a slot is filled only by a drag that changed the revision.
    DragOutcome outcome{.result = std::move(result), .settings = std::move(next), .notify = true};
    for (const FavorRecord& before : undo.before) {
        outcome.upsert_ids.push_back(before.id);
    }
    outcome.removed_ids = undo.created;
    return outcome;
}

Expected<std::string, std::string> read_drag_revision_locked(StoreConnection& store,
                                                             const DataLayout& layout,
                                                             FavoriteRecordsCache* records_cache) {
    // Even this read goes through recovery first, so it can change the settings file. The revision
    // is then worked out in the same way as the one a drop's `expectedRevision` is compared with;
    // any difference between the two would make each drop look like a conflict.
    QM_ASSIGN_OR_RETURN(const FavorSettings settings, start_settings(store, layout));
    QM_ASSIGN_OR_RETURN(const FavoriteRecords records, read_all(store, records_cache));
    return favorite_records_revision(records, settings.root_children, records_cache);
}

}  // namespace qm
