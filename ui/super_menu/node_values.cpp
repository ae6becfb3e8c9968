#include "ui/super_menu/node_values.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/menu/super_menu_value_keys.h"
#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/canvas.h"
#include "uikit/div.h"

namespace qm {

namespace {

const ThemeTokens& value_slider_theme(const SuperMenuView& view) {
    return view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
}

// Whether a drag still belongs to what the view shows: its session, still the host's visible
// one, and no reset since it started.
bool value_drag_current(const SuperMenuView& view, const MenuValueDrag& drag) {
    return view.core.session == drag.session && drag.reset_generation == view.reset_generation &&
           view.host->session_current(drag.session);
}

double value_at_track_x(const Json& node, float x, float left, float width) {
    return node_value_at_fraction(node, menu_value_track_fraction(x, left, width));
}

}  // namespace

void reset_value_states(SuperMenuView& view) {
    SuperMenuWindowState& core = view.core;
    core.node_values.clear();
    core.node_sessions.clear();
    // Dropping the tasks cancels the running updates: their outcomes never arrive.
    core.value_update_tasks.clear();
    core.focused_value_node.reset();
    core.held_value_keys.clear();
    // The rows' layout callbacks share the map itself, so it is emptied, never replaced.
    view.values.value_tracks->clear();
    view.values.value_drag.reset();
}

void patch_value_state(SuperMenuView& view, const Json& node) {
    const auto found = view.core.node_values.find(menu_node_id(node));
    if (found == view.core.node_values.end()) {
        return;
    }
    MenuValueState& state = found->second;
    state.node = node;
    if (state.dragging || state.in_flight || state.send_pending ||
        state.display_value != state.confirmed_value) {
        return;
    }
    const double value = menu_node_current(node).value_or(state.confirmed_value);
    const double shown = snap_menu_value(value, menu_node_value_range(node));
    state.display_value = shown;
    state.confirmed_value = shown;
}

std::optional<Json> find_value_node(const SuperMenuView& view, std::string_view id) {
    const auto matches = [id](const Json& node) {
        return menu_node_is_kind(node, "Value") && menu_node_id(node) == id;
    };
    for (const MenuColumn& column : view.columns) {
        const auto found = std::find_if(column.items.begin(), column.items.end(), matches);
        if (found != column.items.end()) {
            return *found;
        }
    }
    const auto found =
        std::find_if(view.hub.hub_actions.begin(), view.hub.hub_actions.end(), matches);
    if (found != view.hub.hub_actions.end()) {
        return *found;
    }
    return std::nullopt;
}

double shown_node_value(const SuperMenuView& view, const Json& node) {
    if (const auto found = view.core.node_values.find(menu_node_id(node));
        found != view.core.node_values.end()) {
        return found->second.display_value;
    }
    return menu_node_current(node).value_or(0.0);
}

bool apply_value_change(SuperMenuView& view, const Json& node, double value) {
    const bool changed = view.host->set_value_locally(view, node, value);
    claim_menu_input_routing(view);
    return changed;
}

void apply_value_update_reply(SuperMenuView& view, std::string_view, const Json& reply) {
    if (const auto patched = reply.find("patchedItem");
        patched != reply.end() && patched->is_object()) {
        patch_menu_node(view, *patched);
    }
}

double menu_value_track_fraction(float x, float track_left, float track_width) {
    const float width = track_width <= 1 ? 1 : track_width;
    return static_cast<double>(x - track_left) / static_cast<double>(width);
}

bool on_value_track_mouse_down(SuperMenuView& view,
                               const std::optional<SuperMenuSessionRef>& built_session,
                               std::uint64_t built_reset_generation, const Json& node, float x,
                               uikit::Context<SuperMenuView>& cx) {
    if (menu_node_is_kind(node, "Separator") || !menu_node_enabled(node)) {
        return false;
    }
    if (!built_session || view.core.session != built_session ||
        view.reset_generation != built_reset_generation ||
        !view.host->session_current(*built_session)) {
        return false;
    }
    report_menu_content_pointer(view);
    const std::string id = menu_node_id(node);
    const auto track = view.values.value_tracks->find(id);
    if (track == view.values.value_tracks->end()) {
        return true;
    }
    const MenuValueTrack bounds = track->second;
    const double value = value_at_track_x(node, x, bounds.x, bounds.width);
    (void)apply_value_change(view, node, value);
    view.values.value_drag = MenuValueDrag{
        .session = *built_session,
        .node = node,
        .value = value,
        .track_left = bounds.x,
        .track_width = bounds.width,
        .reset_generation = view.reset_generation,
    };
    cx.notify();
    return true;
}

bool move_value_drag(SuperMenuView& view, float x, uikit::Context<SuperMenuView>& cx,
                     bool left_button_held) {
    if (!view.values.value_drag || !value_drag_current(view, *view.values.value_drag)) {
        return false;
    }
    MenuValueDrag& drag = *view.values.value_drag;
    drag.value = value_at_track_x(drag.node, x, drag.track_left, drag.track_width);
    const Json node = drag.node;
    const bool changed = apply_value_change(view, node, drag.value);
    if (!left_button_held) {
        (void)finish_value_drag(view, std::nullopt, cx);
    } else if (changed) {
        cx.notify();
    }
    return true;
}

bool finish_value_drag(SuperMenuView& view, std::optional<float> x,
                       uikit::Context<SuperMenuView>& cx) {
    if (!view.values.value_drag || !value_drag_current(view, *view.values.value_drag)) {
        return false;
    }
    MenuValueDrag drag = std::move(*view.values.value_drag);
    view.values.value_drag.reset();
    if (x) {
        (void)apply_value_change(
            view, drag.node, value_at_track_x(drag.node, *x, drag.track_left, drag.track_width));
    }
    view.host->commit_value(view, drag.node);
    cx.notify();
    return true;
}

void record_value_track_bounds(const MenuValueTracks& tracks, std::string node_id,
                               MenuValueTrack bounds) {
    tracks->insert_or_assign(std::move(node_id), bounds);
}

uikit::AnyElement render_value_track(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                     const Json& node, std::size_t element_index) {
    using namespace uikit;
    const ThemeTokens& theme = value_slider_theme(view);
    const MenuValueRange range = read_node_value_range(node);
    const double shown = shown_node_value(view, node);
    const double fraction =
        range.min < range.upper
            ? std::clamp((shown - range.min) / (range.upper - range.min), 0.0, 1.0)
            : 0.0;
    const float filled = static_cast<float>(fraction) * kValueSliderWidth;
    const Rgba accent = theme_color_rgba(theme.accent);

    // The rows lay out without the view: the callback writes into the shared map only.
    auto record = [tracks = view.values.value_tracks, id = menu_node_id(node)](Bounds bounds,
                                                                               Window&, App&) {
        record_value_track_bounds(tracks, id,
                                  MenuValueTrack{bounds.origin.x, bounds.origin.y,
                                                 bounds.size.width, bounds.size.height});
    };
    auto press = [built_session = view.core.session, built = view.reset_generation, node](
                     SuperMenuView& target, const MouseDownEvent& event, Window& window,
                     Context<SuperMenuView>& tcx) {
        if (on_value_track_mouse_down(target, built_session, built, node, event.position.x, tcx)) {
            window.stop_propagation();
        }
    };
    return div()
        .id("super-value-slider", element_index)
        .relative()
        .w(px(kValueSliderWidth))
        .h(px(kValueSliderHeight))
        .flex_none()
        .cursor(CursorStyle::PointingHand)
        .on_mouse_down(MouseButton::Left, cx.listener(std::move(press)))
        // A click on the slider is no click on its row.
        .on_click([](const ClickEvent&, Window& window, App&) { window.stop_propagation(); })
        .child(canvas(std::move(record), [](Bounds, Window&, App&) {})
                   .absolute()
                   .top(px(0))
                   .left(px(0))
                   .size_full())
        .child(div()
                   .absolute()
                   .top(px(9))
                   .left(px(0))
                   .right(px(0))
                   .w(px(kValueSliderWidth))
                   .h(px(4))
                   .rounded(2)
                   .bg(theme_color_rgba(theme.border)))
        .child(div().absolute().top(px(9)).left(px(0)).w(px(filled)).h(px(4)).rounded(2).bg(accent))
        .child(div()
                   .absolute()
                   .top(px(5))
                   .left(px(filled))
                   .w(px(12))
                   .h(px(12))
                   .rounded(9999)
                   .bg(accent));
}

}  // namespace qm
