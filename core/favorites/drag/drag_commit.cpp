/*
 * Finishes a drag by bringing two stores into line: the database transaction and the top-level
 * order in the config file. When the order is unchanged, only the transaction is committed.
 * Otherwise the config is checked against the order the drag started from, and the journal, the
 * config and the commit follow in that sequence, so an interruption at any point leaves enough on
 * disk for recovery to pick one order. A commit that fails is undone in the config by
 * restore_root_order_after_failed_commit.
 */
#include "core/favorites/drag/drag_commit.h"

#include <optional>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/config/config_batch_writer.h"
#include "core/config/config_writers.h"
#include "core/config/files/global_config_set.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/util/atomic_file.h"
#include "core/util/operation_error.h"

namespace qm {

std::string drag_write_conflict_text() {
    return display_operation_error(OperationError::write_conflict(
        process_ui_string("收藏已在另一窗口中更改，请刷新后重试。",
                          "The favorites were changed in another window; refresh and try again.")));
}

StoreResult<void> commit_store_transaction(StoreTransaction& transaction) {
    return transaction.commit();
}

Expected<void, std::string> commit_favorite_drag(
    StoreTransaction transaction, const DataLayout& layout, const FavorSettings& start,
    const FavorSettings& next, std::string_view operation_id, const StoreCommit& commit) {
    // Dropping the transaction without a commit rolls it back.
    std::optional<StoreTransaction> open(std::move(transaction));
    // With the same order on both sides the config file is neither read nor written, so no journal
    // is needed.
    if (next.root_children == start.root_children) {
        if (auto committed = commit(*open); !committed) {
            open.reset();
            return std::unexpected(display_store_error(committed.error()));
        }
        return {};
    }

    const std::filesystem::path config_path = favor_config_file(layout);
    QM_ASSIGN_OR_RETURN(FavorSettings current, load_favor_config(config_path));
    // The file is read afresh because another window may have saved it since the drag began.
    // Returning here destroys the open transaction, which rolls it back before anything was
    // written.
    if (current.root_children != start.root_children) {
        return std::unexpected(drag_write_conflict_text());
    }
    const std::filesystem::path journal_path = favorite_drag_journal_file(layout.root);
    const RootJournal journal{std::string(operation_id), start.root_children, next.root_children};
    // The journal must be on disk before the config changes; otherwise a crash between the two
    // would leave a new order that nothing ties to an uncommitted operation.
    QM_TRY(save_config_file(journal_path, root_journal_to_json(journal)));
    // Only the order is taken from `next`; the other settings stay as just loaded, so changes
    // saved by others meanwhile survive.
    current.root_children = next.root_children;
    // A failure leaves the journal for the recovery at the next favorites access.
    QM_TRY(save_favor_config(config_path, current));

    if (auto committed = commit(*open); !committed) {
        // The rollback comes before the config is restored, so the database is already back at its
        // old state when the old order returns.
        open.reset();
        std::string message = display_store_error(committed.error());
        if (auto restored = restore_root_order_after_failed_commit(config_path, next, start);
            !restored) {
            return std::unexpected(
                message +
                process_ui_string("; 顶层配置等待恢复：",
                                  "; the top-level order waits to be restored: ") +
                restored.error());
        }
        std::error_code ignored;
        // A journal that stays behind here does no harm to the order: without a receipt recovery
        // chooses `before`, which the config already holds.
        std::filesystem::remove(journal_path, ignored);
        return std::unexpected(std::move(message));
    }
    std::error_code error;
    std::filesystem::remove(journal_path, error);
    // The commit stands, so a leftover journal is only logged. Recovery finds the receipt, sees
    // the config already at `after`, and removes the file.
    if (error) {
        spdlog::warn("favorite drag journal cleanup pending: {}", os_error_text(error.value()));
    }
    return {};
}

Expected<void, std::string> restore_root_order_after_failed_commit(
    const std::filesystem::path& config_path, const FavorSettings& next,
    const FavorSettings& start) {
    QM_ASSIGN_OR_RETURN(FavorSettings current, load_favor_config(config_path));
    // Only the order this drag wrote may be undone. If `next` was [B, A] and the file now says [B,
    // C, A], putting [A, B] back would discard someone else's change.
    if (current.root_children != next.root_children) {
        return std::unexpected(process_ui_string(
            "顶层在提交失败后被另一程序修改，恢复记录已保留。",
            "Another program changed the top level after the failed commit; the recovery record "
            "is kept."));
    }
    current.root_children = start.root_children;
    return save_favor_config(config_path, current);
}

}  // namespace qm
