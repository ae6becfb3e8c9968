#pragma once
// The writes of an accepted drop and of the undo of the last drop: each runs the core's
// favorites drag transaction on the background executor, records the outcome on its accepted
// write ticket (so that a quit waits for it) and sends it through a one-shot channel to a UI
// task, which applies it to the view only while nothing newer happened: no newer write started,
// the page is still active and its rows and interaction generations are those the write started
// under. A stale outcome is dropped and the view reloads (or waits for the drag to end).
//
// What the view calls: accept_favorites_drop (favorites_drop.h) starts start_drag_worker;
// the "Undo drag" menu entry and Ctrl+Z call start_drag_undo; apply_drag_worker_outcome and
// apply_drag_undo_outcome are the UI halves' last steps.

#include <optional>
#include <string>

#include "core/drop/accepted_drop_writes.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/favorites/favorites_view.h"

namespace qm {

// A write's outcome: the core's result, or the error text.
using FavoritesDragOutcome = Expected<Json, std::string>;

// The failures of a worker that went without an outcome.
std::string drag_worker_interrupted_text();
std::string undo_worker_interrupted_text();

// Starts the write of an accepted drop: `request` from build_drag_request, the ticket granted
// for it, and the folder that receives the items (none for the top level).
void start_drag_worker(NativeFavoritesView& view, Json request, AcceptedWriteTicket ticket,
                       std::optional<std::string> receiving_folder, uikit::Window& window,
                       uikit::Context<NativeFavoritesView>& cx);
// Undoes the last drop when its result carries an undo id and the view is active and idle.
void start_drag_undo(NativeFavoritesView& view, uikit::Window& window,
                     uikit::Context<NativeFavoritesView>& cx);
// Reloads after 70 ms, or marks the reload deferred while a write runs or a drag is live.
void reload_unless_dragging(NativeFavoritesView& view, uikit::Window& window,
                            uikit::Context<NativeFavoritesView>& cx);

// The ids a drop result selects: its "selectedIds" when that is an array, else "createdIds",
// else "itemIds"; only the text elements; none without any of the three.
std::vector<std::string> drag_result_selection(const Json& result);

// The UI halves' last steps, once their outcome arrived (none: the worker went without one).
void apply_drag_worker_outcome(NativeFavoritesView& view, const FavoritesOperationKey& key,
                               std::optional<FavoritesDragOutcome> outcome,
                               const std::optional<std::string>& receiving_folder,
                               uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void apply_drag_undo_outcome(NativeFavoritesView& view, const FavoritesOperationKey& key,
                             std::optional<FavoritesDragOutcome> outcome, uikit::Window& window,
                             uikit::Context<NativeFavoritesView>& cx);

}  // namespace qm
