/*
 * Takes one native drag-and-drop event and lets the handler for its type change the view. A
 * handler first tests whether the event still belongs to the page shown, by the active flag, the
 * presentation generation or the drag's ticket, and returns without a change when it does not; a
 * plain message is shown untested. Handlers that report a failure take the event by mutable
 * reference, so that the error text can be moved into the notice.
 */
#include "ui/favorites/favorites_native_events.h"

#include <chrono>
#include <type_traits>
#include <utility>

#include "core/drop/service/native_drop_import.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_view.h"

namespace qm {

using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

namespace {

void apply_imported(View& view, native_events::DropImported& imported, Window& window,
                    Context<View>& cx) {
    if (!view.page_active ||
        imported.route.snapshot.presentation_generation != view.interaction_generation ||
        !view.host->is_native_drop_request_current(imported.route))
        return;
    // Cleared before the outcome is looked at, so that a failed import takes the hover mark away
    // too.
    view.native_drag_hover.reset();
    if (!imported.outcome) {
        view.notice = std::move(imported.outcome.error());
        cx.notify();
        return;
    }
    // An import that succeeded without creating anything keeps the present selection and still
    // reloads.
    if (!imported.outcome->ids.empty()) {
        view.selected_id = imported.outcome->ids.front();
        view.pending_reveal_id = imported.outcome->ids.front();
    }
    clear_favorites_drag_state(view, cx);
    reload_favorites_view(view, std::chrono::milliseconds(0), window, cx);
    cx.notify();
}

void apply_applied(View& view, native_events::DragApplied& applied, Window& window,
                   Context<View>& cx) {
    // The generation is not compared here, so a drop applied for an earlier presentation still
    // reloads the page while it is active.
    if (!view.page_active)
        return;
    view.native_drag_hover.reset();
    if (!applied.outcome) {
        view.notice = std::move(applied.outcome.error());
        cx.notify();
        return;
    }
    reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    cx.notify();
}

void apply_hover(View& view, const native_events::DragHover& hover, Context<View>& cx) {
    if (hover.entering) {
        if (is_snapshot_current(hover.snapshot) &&
            hover.snapshot.presentation_generation == view.interaction_generation) {
            view.native_drag_hover = hover.snapshot.sequence;
            cx.notify();
        }
        return;
    }
    // A late leave of an older drag changes nothing: with mark 8 set, leaving ticket 7 keeps 8. An
    // empty mark equals no ticket.
    if (view.native_drag_hover == hover.snapshot.sequence) {
        view.native_drag_hover.reset();
        cx.notify();
    }
}

void apply_outgoing(View& view, native_events::OutgoingDragFinished& finished, Context<View>& cx) {
    if (finished.presentation_generation != view.interaction_generation)
        return;
    // A later drag of the page already running keeps its own hand-over.
    if (!favorites_drag_live(view))
        view.drag_out = false;
    // Set after a failed drag as well, since the outcome is looked at afterwards.
    view.click_suppressed_until = FavoritesClock::now() + kFavoritesDragClickSuppression;
    if (!finished.outcome)
        view.notice = std::move(finished.outcome.error());
    cx.notify();
}

}  // namespace

void apply_favorites_native_event(View& view, NativeInteractionEvent event, Window& window,
                                  Context<View>& cx) {
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, native_events::DropImported>) {
                apply_imported(view, e, window, cx);
            } else if constexpr (std::is_same_v<E, native_events::DragApplied>) {
                apply_applied(view, e, window, cx);
            } else if constexpr (std::is_same_v<E, native_events::DragHover>) {
                apply_hover(view, e, cx);
            } else if constexpr (std::is_same_v<E, native_events::OutgoingDragFinished>) {
                apply_outgoing(view, e, cx);
            } else {
                view.notice = std::move(e.text);
                cx.notify();
            }
        },
        event);
}

}  // namespace qm
