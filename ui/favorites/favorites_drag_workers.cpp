/*
 * Runs the write of an accepted drop, and its undo, in the background and brings the outcome back
 * to the view. Both go the same way: reserve_view marks the view busy and issues a key, a
 * background body writes and finishes its ticket, and a coroutine awaits the body and enters the
 * window and the view to apply the result. The key is compared on return, so an outcome overtaken
 * by a newer write or by changed generations leads to a reload instead of touching selection or
 * notice. A successful drop leaves its result in last_drag_result, from which the undo takes its
 * id.
 */
#include "ui/favorites/favorites_drag_workers.h"

#include <utility>
#include <vector>

#include "core/favorites/service/favorite_drag.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_menus.h"
#include "uikit/executor.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

// What the background half sends: the outcome, or none when it could not make one.
using WorkerMessage = std::optional<FavoritesDragOutcome>;

// The ticket needs just success or the error text; the result itself stays in the outcome for the
// view.
Expected<void, std::string> write_outcome(const FavoritesDragOutcome& outcome) {
    if (outcome)
        return {};
    return std::unexpected(outcome.error());
}

// Reserves the view for one write: busy, and a new key that the write keeps a copy of.
FavoritesOperationKey reserve_view(View& view) {
    view.busy = true;
    view.write_failure.reset();
    view.operation_pending = true;
    // The counter grows with each reservation, so two writes started under equal generations still
    // differ: after a key of 4 with generations 7 and 3 comes 5 with 7 and 3.
    view.operation_key = FavoritesOperationKey{view.operation_key.counter + 1, view.rows_generation,
                                               view.interaction_generation};
    return view.operation_key;
}

// The write's outcome is the view's to apply: no newer write started (then the view is
// released), the page is still active and its generations are those the write started under.
// Otherwise the view reloads, or waits with it while a drag is live.
bool take_current_outcome(View& view, const FavoritesOperationKey& key, Window& window,
                          Context<View>& cx) {
    // First question: does this outcome belong to the latest reservation? If not, busy and
    // operation_pending belong to another write and must stay as they are.
    bool current = view.operation_pending && view.operation_key == key;
    if (current) {
        // Released before the page and generations are checked. Otherwise a write that ends after
        // the page changed would leave the view busy with no later outcome to free it.
        view.operation_pending = false;
        view.busy = false;
        current = view.page_active && view.rows_generation == key.rows_generation &&
                  view.interaction_generation == key.interaction_generation;
    }
    if (!current) {
        // If a newer write holds the view, busy is still set and the reload is deferred; if just
        // the page or a generation changed, busy was cleared above and the reload can be asked for
        // now, unless a drag is live.
        reload_unless_dragging(view, window, cx);
        cx.notify();
    }
    return current;
}

// Looks at the first entry alone: ["a","b"] gives "a", while [3,"b"] gives none, as do an empty
// array, a missing key and a result that is no object.
std::optional<std::string> first_text(const Json& result, std::string_view key) {
    if (!result.is_object())
        return std::nullopt;
    const auto found = result.find(std::string(key));
    if (found == result.end() || !found->is_array() || found->empty() ||
        !found->front().is_string())
        return std::nullopt;
    return found->front().get<std::string>();
}

// The parameters are taken by value because the coroutine lives on after its caller returns. The
// view is held weakly and the window by handle; if either update cannot run, the outcome goes
// unapplied, though the write and its ticket were already dealt with in the body.
uikit::Task<void> run_drag_worker(uikit::WeakEntity<View> weak, uikit::AnyWindowHandle window,
                                  FavoritesOperationKey key, std::optional<std::string> folder,
                                  uikit::BackgroundTask<WorkerMessage> body, uikit::AsyncApp cx) {
    WorkerMessage message = co_await body;
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](View& view, Context<View>& vcx) {
            apply_drag_worker_outcome(view, key, std::move(message), folder, w, vcx);
        });
    });
}

// The undo's counterpart of run_drag_worker; it carries no folder because the undo rebuilds no
// selection paths.
uikit::Task<void> run_undo_worker(uikit::WeakEntity<View> weak, uikit::AnyWindowHandle window,
                                  FavoritesOperationKey key,
                                  uikit::BackgroundTask<WorkerMessage> body, uikit::AsyncApp cx) {
    WorkerMessage message = co_await body;
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](View& view, Context<View>& vcx) {
            apply_drag_undo_outcome(view, key, std::move(message), w, vcx);
        });
    });
}

}  // namespace

// Becomes the error when the body delivers no outcome, so that case takes the same failure path as
// a refused write.
std::string drag_worker_interrupted_text() {
    return std::string(process_ui_text("拖拽工作线程意外中止", "The drag worker was interrupted"));
}

std::string undo_worker_interrupted_text() {
    return std::string(process_ui_text("撤销工作线程意外中止", "The undo worker was interrupted"));
}

// The first key holding an array decides, even if that array is empty: with "selectedIds" [] and
// "createdIds" ["a"] the selection is empty. Entries that are not strings are skipped, so
// ["a",3,"b"] gives a and b.
std::vector<std::string> drag_result_selection(const Json& result) {
    if (!result.is_object())
        return {};
    for (std::string_view key : {"selectedIds", "createdIds", "itemIds"}) {
        const auto found = result.find(std::string(key));
        if (found == result.end() || !found->is_array())
            continue;
        std::vector<std::string> ids;
        for (const Json& id : *found) {
            if (id.is_string())
                ids.push_back(id.get<std::string>());
        }
        return ids;
    }
    return {};
}

// The caller brings a ticket already granted and must have checked that the view is free: busy is
// not tested here, and the new key makes the outcome of a write still running stale. No redraw is
// requested here either.
void start_drag_worker(View& view, Json request, AcceptedWriteTicket ticket,
                       std::optional<std::string> receiving_folder, Window& window,
                       Context<View>& cx) {
    const FavoritesOperationKey key = reserve_view(view);
    // The ticket travels with the body: it is finished there, or released as interrupted when
    // the body goes without running, so that a quit waiting for it always ends.
    auto body =
        cx.app().background().spawn([host = view.host, request = std::move(request),
                                     ticket = std::move(ticket)]() mutable -> WorkerMessage {
            FavoritesDragOutcome outcome =
                with_error_text(apply_favorite_drag(host->favorites(), request));
            // Finished on success and on failure alike, and in the body rather than when the
            // outcome is applied, so it does not depend on the view still being there.
            finish_accepted_drop_write(std::move(ticket), write_outcome(outcome));
            return outcome;
        });
    view.worker_task = cx.spawn(
        [handle = window.handle(), key, folder = std::move(receiving_folder),
         body = std::move(body)](uikit::WeakEntity<View> self, uikit::AsyncApp& app) mutable {
            return run_drag_worker(std::move(self), handle, key, std::move(folder), std::move(body),
                                   app);
        });
}

void apply_drag_worker_outcome(View& view, const FavoritesOperationKey& key,
                               std::optional<FavoritesDragOutcome> outcome,
                               const std::optional<std::string>& receiving_folder, Window& window,
                               Context<View>& cx) {
    // The drop's marks (the insertion marker of the accepted target) end with its write.
    if (!favorites_drag_live(view))
        clear_favorites_drag_state(view, cx);
    // The drag marks are cleared before this test, so they go even when the outcome is stale.
    if (!take_current_outcome(view, key, window, cx))
        return;
    // The outcome has two layers: the optional says whether the body delivered anything, the value
    // inside is a result or an error text. Filling the outer layer here makes the dereferences
    // below valid.
    if (!outcome)
        outcome = std::unexpected(drag_worker_interrupted_text());
    // The write is over either way: nothing is being moved any more.
    view.moving_items.clear();
    if (!*outcome) {
        // Copied first and moved second; the other order would leave the notice with a moved-from
        // text.
        view.notice = outcome->error();
        view.write_failure = std::move(outcome->error());
    } else {
        view.write_failure.reset();
        Json& result = **outcome;
        const std::vector<std::string> ids = drag_result_selection(result);
        // Selection entries are whole paths, not bare ids. With a folder path of [A, B] and ids x
        // and y the set becomes [A, B, x] and [A, B, y]; without a receiving folder it is [x] and
        // [y].
        const FavoriteIdPath folder_path =
            receiving_folder ? favorite_context_path(view, *receiving_folder) : FavoriteIdPath{};
        view.selection_set.clear();
        for (const std::string& id : ids) {
            FavoriteIdPath path = folder_path;
            path.push_back(id);
            view.selection_set.insert(std::move(path));
        }
        // With no ids the selection set ends up empty, but selected_id and any pending reveal keep
        // their values.
        if (!ids.empty()) {
            view.selected_id = ids.front();
            view.pending_reveal_id = ids.front();
        }
        // Moved last, since `result` refers into the outcome and the ids were read from it above.
        // start_drag_undo looks here for its undo id.
        view.last_drag_result = std::move(result);
        view.notice.reset();
    }
    // Reloads without delay after a failure too, so the rows are read anew whichever way the write
    // ended.
    reload_favorites_view(view, std::chrono::milliseconds(0), window, cx);
    cx.notify();
}

// Does nothing, without a notice, while the view is busy, the page is inactive or the last drop
// left no undo id.
void start_drag_undo(View& view, Window& window, Context<View>& cx) {
    if (view.busy || !view.page_active)
        return;
    const std::optional<std::string> undo_id = favorite_drag_undo_id(view.last_drag_result);
    if (!undo_id)
        return;
    // The ticket is asked for before the view is reserved: a refusal then just sets the notice and
    // leaves busy and the operation key untouched.
    Expected<AcceptedWriteTicket, std::string> ticket = begin_accepted_drop_write();
    if (!ticket) {
        view.notice = std::move(ticket.error());
        cx.notify();
        return;
    }
    const FavoritesOperationKey key = reserve_view(view);
    auto body =
        cx.app().background().spawn([host = view.host, undo_id = *undo_id,
                                     ticket = std::move(*ticket)]() mutable -> WorkerMessage {
            Json params = Json::object();
            params["undoId"] = undo_id;
            FavoritesDragOutcome outcome =
                with_error_text(undo_favorite_drag(host->favorites(), params));
            finish_accepted_drop_write(std::move(ticket), write_outcome(outcome));
            return outcome;
        });
    view.worker_task = cx.spawn([handle = window.handle(), key, body = std::move(body)](
                                    uikit::WeakEntity<View> self, uikit::AsyncApp& app) mutable {
        return run_undo_worker(std::move(self), handle, key, std::move(body), app);
    });
    cx.notify();
}

// Follows apply_drag_worker_outcome, with a smaller selection update. A failed undo keeps
// last_drag_result, so the same undo can be started again.
void apply_drag_undo_outcome(View& view, const FavoritesOperationKey& key,
                             std::optional<FavoritesDragOutcome> outcome, Window& window,
                             Context<View>& cx) {
    // The drop's marks (the insertion marker of the accepted target) end with its write.
    if (!favorites_drag_live(view))
        clear_favorites_drag_state(view, cx);
    if (!take_current_outcome(view, key, window, cx))
        return;
    if (!outcome)
        outcome = std::unexpected(undo_worker_interrupted_text());
    if (!*outcome) {
        view.notice = outcome->error();
        view.write_failure = std::move(outcome->error());
    } else {
        view.write_failure.reset();
        // There is no second undo.
        view.last_drag_result.reset();
        // Takes just the first selected id and leaves selection_set alone; without one, the
        // current selection stays. The id is copied to selected_id before it is moved into the
        // reveal.
        if (std::optional<std::string> id = first_text(**outcome, "selectedIds")) {
            view.selected_id = *id;
            view.pending_reveal_id = std::move(*id);
        }
        view.notice.reset();
    }
    reload_favorites_view(view, std::chrono::milliseconds(0), window, cx);
    cx.notify();
}

// A drag counts as live if either the routed drag or the view's own drag state says so. A write in
// progress holds the reload back as well.
void reload_unless_dragging(View& view, Window& window, Context<View>& cx) {
    const bool drag_live = live_routed_drag(cx.app()).has_value() || favorites_drag_live(view);
    if (!view.busy && !drag_live) {
        reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
        return;
    }
    // Records the wish and nothing more; no reload is scheduled on this path.
    view.reload_deferred = true;
}

}  // namespace qm
