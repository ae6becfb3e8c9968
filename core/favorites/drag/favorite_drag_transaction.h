#pragma once
// A favorites drop and its undo as one store transaction, on a store whose lock the caller
// holds (together with the favorites drag lock): journal recovery, FavorConfig.json read afresh,
// the receipt that makes the operation id single-use, the revision check, the changes, the undo
// slot and the commit with the top-level order. The host operations around it take the locks,
// replace the host's cached settings and announce the change.

#include <optional>
#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/config/records/favor_settings.h"
#include "core/favorites/drag/drag_commit.h"
#include "core/favorites/drag/drag_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class FavoriteRecordsCache;
struct StoreConnection;

// What a drop or an undo did.
struct DragOutcome {
    Json result;  // the DragResult
    // The settings FavorConfig.json holds after the commit; none when a receipt answered.
    std::optional<FavorSettings> settings;
    // The event to queue, when `notify`: changed ids (ascending) then created ids, and removed.
    bool notify = false;
    std::vector<std::string> upsert_ids;
    std::vector<std::string> removed_ids;
};

// Carries out the drop. The message of the first failure, after everything was rolled back and
// the files made for new favorites were deleted. With `records`, the favorites are read through
// that cache, and the ones stored after a commit are kept in it with their revision.
Expected<DragOutcome, std::string> run_favorite_drag(
    StoreConnection& store, const DataLayout& layout, const DragRequest& request,
    const StoreCommit& commit = commit_store_transaction, FavoriteRecordsCache* records = nullptr);

// Takes back the last drop that changed the favorites, while nothing else changed them since.
Expected<DragOutcome, std::string> run_favorite_drag_undo(
    StoreConnection& store, const DataLayout& layout, const DragUndoRequest& request,
    const StoreCommit& commit = commit_store_transaction, FavoriteRecordsCache* records = nullptr);

// The drag revision of the stored favorites and FavorConfig.json's top-level order, after the
// journal recovery; through `records` when given.
Expected<std::string, std::string> read_drag_revision_locked(
    StoreConnection& store, const DataLayout& layout, FavoriteRecordsCache* records = nullptr);

}  // namespace qm
