#pragma once
// What the two virtual list elements (List, UniformList) share around their rows: the report
// of a moved position to the state's scroll handler, the wheel listener and the list's own
// box. `State` is the list's state handle and `Inner` its shared record, which holds the
// explicit `scroll_top`, the `scroll_handler` and `reported_top` (the top the handler last
// heard of; outer nullopt before the first frame).

#include <cmath>
#include <memory>
#include <optional>

#include "uikit/list.h"
#include "uikit/window.h"

namespace qm::uikit::detail {

template <class State>
ListScrollEvent list_scroll_event(const State& state) {
    return {state.visible_range_now(), state.item_count(), state.explicit_scroll_top().has_value()};
}

// Calls the state's scroll handler with its position now (on a copy: the handler may replace
// itself).
template <class State>
void call_list_scroll_handler(const State& state, Window& window, App& app) {
    if (const ListScrollHandler& handler = state.scroll_handler()) {
        ListScrollHandler copy = handler;
        copy(list_scroll_event(state), window, app);
    }
}

// At the end of a prepaint: a position changed by the owner, a scrollbar or a splice since
// the last frame is reported once the frame is drawn (the wheel reports its own at once).
template <class State, class Inner>
void report_list_scroll_after_frame(const State& state, Inner& inner, Window& window) {
    const std::optional<ListOffset> top = inner.scroll_top;
    if (inner.reported_top && *inner.reported_top != top && inner.scroll_handler) {
        window.on_next_frame([state](Window& w, App& a) { call_list_scroll_handler(state, w, a); });
    }
    inner.reported_top = top;
}

// At the start of a paint: the list's background and border, and its wheel listener. The
// listener goes in before the rows': the bubble phase runs in reverse registration order, so a
// scroll area inside a row takes the wheel before the list. A Lines delta scrolls by lines x
// the window's current text line height, rounded.
template <class State, class Inner>
void paint_list_box(Bounds bounds, const Style& style, Hitbox hitbox, State state,
                    std::shared_ptr<Inner> inner, Window& window) {
    if (style.background || style.border_widths != Edges<float>{}) {
        window.paint_quad(quad(bounds, style.corner_radii,
                               style.background.value_or(solid_background(kTransparent)),
                               style.border_widths, style.border_color));
    }
    const float line_height = std::round(window.text_style().line_height_px(window.rem_size()));
    window.on_mouse_event<ScrollWheelEvent>(
        [state, inner = std::move(inner), hitbox, line_height](
            const ScrollWheelEvent& event, DispatchPhase phase, Window& w, App& a) mutable {
            if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w))
                return;
            const float dy = event.delta.pixel_delta(line_height).y;
            // Positive y moves towards the top of the content: the distance shrinks.
            if (!state.scroll_by(-dy))
                return;
            w.stop_propagation();
            inner->reported_top = inner->scroll_top;
            call_list_scroll_handler(state, w, a);
            w.refresh();
        });
}

}  // namespace qm::uikit::detail
