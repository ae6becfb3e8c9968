#pragma once
// The end of a favorites drag's or undo's store transaction. The top-level order lives in
// FavorConfig.json, outside the transaction: when it changes, the root-order journal is written
// first, then the file, then the transaction commits and the journal goes; a failed commit puts
// the old order back.

#include <functional>
#include <string>
#include <string_view>

#include "core/config/data_layout.h"
#include "core/config/records/favor_settings.h"
#include "core/store/store_execution.h"
#include "core/util/expected.h"

namespace qm {

// The refusal of a drag or an undo whose view of the favorites is no longer current: the write
// conflict's code and its message in the UI language.
std::string drag_write_conflict_text();

// How the transaction is committed (tests make it fail).
using StoreCommit = std::function<StoreResult<void>(StoreTransaction&)>;
// The ordinary commit: "COMMIT" on the transaction.
StoreResult<void> commit_store_transaction(StoreTransaction& transaction);

// Commits the transaction together with the change from `start.root_children` to
// `next.root_children`; in every outcome the transaction is finished (committed or rolled back).
// `operation_id` names the receipt that tells recovery whether the commit happened.
Expected<void, std::string> commit_favorite_drag(
    StoreTransaction transaction, const DataLayout& layout, const FavorSettings& start,
    const FavorSettings& next, std::string_view operation_id,
    const StoreCommit& commit = commit_store_transaction);

// After a failed commit: FavorConfig.json gets `start`'s order back when it still holds
// `next`'s; refused when another program changed it meanwhile.
Expected<void, std::string> restore_root_order_after_failed_commit(
    const std::filesystem::path& config_path, const FavorSettings& next,
    const FavorSettings& start);

}  // namespace qm
