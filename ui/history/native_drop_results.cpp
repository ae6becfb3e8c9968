#include "ui/history/native_drop_results.h"

#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/drop/native_interaction_types.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_list_view.h"
#include "ui/windows/embedded_favorites_view.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

// After an outgoing drag over the page ends, clicks on rows wait this long.
constexpr std::chrono::milliseconds kOutgoingDragClickSuppression{200};

void apply_to_history(ClipboardPreview& view, NativeInteractionEvent& event, Window& window,
                      Context<ClipboardPreview>& cx) {
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, native_events::DropImported>) {
                if (e.route.snapshot.presentation_generation != view.page_generation ||
                    !view.live->operations->drop_request_current(e.route))
                    return;
                view.drag_hover_id.reset();
                if (!e.outcome) {
                    view.error_message = std::move(e.outcome.error());
                    cx.notify();
                    return;
                }
                reload_history_list(view, window, cx);
            } else if constexpr (std::is_same_v<E, native_events::DragApplied>) {
                if (!e.outcome)
                    view.error_message = std::move(e.outcome.error());
            } else if constexpr (std::is_same_v<E, native_events::DragHover>) {
                if (e.entering) {
                    if (e.snapshot.presentation_generation == view.page_generation &&
                        is_snapshot_current(e.snapshot))
                        view.drag_hover_id = e.snapshot.sequence;
                } else if (view.drag_hover_id == e.snapshot.sequence) {
                    view.drag_hover_id.reset();
                }
            } else if constexpr (std::is_same_v<E, native_events::OutgoingDragFinished>) {
                if (e.presentation_generation != view.page_generation)
                    return;
                with_history_list(view, window, cx.app(),
                                  [](HistoryListView& list, Window&, Context<HistoryListView>&) {
                                      // A later drag of rows already running keeps its own
                                      // hand-over.
                                      if (!list.live_row_drag())
                                          list.native_drag_started = false;
                                  });
                view.suppress_clicks_until = cx.app().now() + kOutgoingDragClickSuppression;
                if (!e.outcome)
                    view.error_message = std::move(e.outcome.error());
            } else {
                view.error_message = std::move(e.text);
            }
            cx.notify();
        },
        event);
}

}  // namespace

void apply_native_drop_results(ClipboardPreview& view, Window& window,
                               Context<ClipboardPreview>& cx) {
    if (view.preview_mode() || !view.native_interactions->attached())
        return;
    std::vector<NativeInteractionEvent> events =
        view.native_interactions->poll_native_interaction_events();
    for (NativeInteractionEvent& event : events) {
        if (view.favorites_mode)
            view.favorites->apply_favorites_native_event(std::move(event), window, cx.app());
        else
            apply_to_history(view, event, window, cx);
    }
}

}  // namespace qm
