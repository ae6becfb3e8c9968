#include "core/favorites/service/favorite_drag.h"

#include <mutex>
#include <utility>

#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/drag/drag_request.h"
#include "core/favorites/drag/favorite_drag_transaction.h"
#include "core/store/store_connection.h"

namespace qm {

namespace {

constexpr std::string_view kWriteConflictPrefix = "WRITE_CONFLICT:";

// Runs one drop or undo under the store lock, then (with the store lock released) replaces the
// cached settings and queues the event. The caller holds the favorites drag lock.
template <typename Run>
OperationResult<Json> run_and_publish(const FavoritesContext& favorites, Run&& run) {
    Expected<DragOutcome, std::string> outcome = [&] {
        auto store = favorites.store->lock();
        return run(*store, *favorites.layout);
    }();
    if (!outcome) {
        return std::unexpected(favorite_drag_error(std::move(outcome.error())));
    }
    if (outcome->settings) {
        favorites.host->replace_favor_settings(std::move(*outcome->settings));
    }
    if (outcome->notify) {
        emit_favorites_changed(favorites, outcome->upsert_ids, outcome->removed_ids);
    }
    return std::move(outcome->result);
}

}  // namespace

OperationError favorite_drag_error(std::string message) {
    if (message.starts_with(kWriteConflictPrefix)) {
        return OperationError::write_conflict(message.substr(kWriteConflictPrefix.size()));
    }
    return OperationError::failed(std::move(message));
}

OperationResult<Json> apply_favorite_drag(const FavoritesContext& favorites, const Json& params) {
    auto request = read_drag_request(params);
    if (!request) {
        return std::unexpected(favorite_drag_error(std::move(request.error())));
    }
    const std::scoped_lock drag(*favorites.drag_lock);
    return run_and_publish(favorites, [&](StoreConnection& store, const DataLayout& layout) {
        return run_favorite_drag(store, layout, *request, commit_store_transaction,
                                 favorites.records.get());
    });
}

OperationResult<Json> undo_favorite_drag(const FavoritesContext& favorites, const Json& params) {
    auto request = read_drag_undo_request(params);
    if (!request) {
        return std::unexpected(favorite_drag_error(std::move(request.error())));
    }
    const std::scoped_lock drag(*favorites.drag_lock);
    return run_and_publish(favorites, [&](StoreConnection& store, const DataLayout& layout) {
        return run_favorite_drag_undo(store, layout, *request, commit_store_transaction,
                                      favorites.records.get());
    });
}

OperationResult<std::string> read_favorite_drag_revision(const FavoritesContext& favorites) {
    const std::scoped_lock drag(*favorites.drag_lock);
    auto store = favorites.store->lock();
    auto revision = read_drag_revision_locked(*store, *favorites.layout, favorites.records.get());
    if (!revision) {
        return std::unexpected(favorite_drag_error(std::move(revision.error())));
    }
    return std::move(*revision);
}

}  // namespace qm
