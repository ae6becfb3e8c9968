/*
 * Draws a scrollbar that fades in and out beside a scroll container or virtual list, and turns
 * presses, drags, track clicks and wheel turns into scroll positions. The builder binds the shared
 * state to an owner token and returns the strip element. In prepaint the strip advances the wheel
 * animation and stores the thumb geometry; paint then settles visibility, draws, and registers the
 * window listeners. Event handlers work from the stored geometry and strip bounds, and scroll
 * nothing once another token owns the state. Geometry counts in pixels, or in rows while a list's
 * heights are not all known, and a drag keeps the geometry it began with.
 */
#include "ui/widgets/overlay_scrollbar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "ui/widgets/smooth_wheel.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/scene.h"
#include "uikit/task.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Bounds;
using uikit::Instant;
using uikit::ListOffset;
using uikit::ListState;
using uikit::ScrollHandle;
using uikit::UniformListState;
using uikit::Window;

// An absolute threshold that keeps a zero scroll range or a zero free track out of the divisions.
// It does not scale with the values, so between large offsets it amounts to an exact comparison.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
// Rows the visible-row walk looks at, and the longest list whose rows are checked for the
// switch to pixels.
constexpr std::size_t kRowWalkLimit = 512;

// Joins several lambdas into one visitor. Where both fit, the lambda that names ScrollHandle wins
// over the generic `const auto&` one, so the generic one serves the two list types.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Whatever is not a ScrollHandle takes the list path, so a further alternative in the variant
// would need the list functions used below.
bool is_virtual_list(const ScrollbarTarget& target) {
    return !std::holds_alternative<ScrollHandle>(target);
}

// ----- What the bar needs of its targets

std::uint64_t target_item_count(const ScrollbarTarget& target) {
    return std::visit(
        Overloaded{[](const ScrollHandle& h) -> std::uint64_t { return h.child_count(); },
                   [](const auto& list) -> std::uint64_t { return list.item_count(); }},
        target);
}

// A list without viewport bounds counts as width 0. drag_survives and the measured marker use the
// width because a change of width can change row heights.
float target_viewport_width(const ScrollbarTarget& target) {
    return std::visit(Overloaded{[](const ScrollHandle& h) { return h.bounds().size.width; },
                                 [](const auto& list) {
                                     auto viewport = list.viewport_bounds();
                                     return viewport ? viewport->size.width : 0.0f;
                                 }},
                      target);
}

// The area under the bar, where the list's smooth wheel listens.
Bounds target_viewport(const ScrollbarTarget& target) {
    return std::visit(
        Overloaded{[](const ScrollHandle& h) { return h.bounds(); },
                   [](const auto& list) { return list.viewport_bounds().value_or(Bounds{}); }},
        target);
}

float list_max_offset(const ListState& list) {
    return list.max_offset_for_scrollbar();
}
float list_max_offset(const UniformListState& list) {
    return list.max_offset();
}
// The list comes by value because the visitors hold it const while the setter is not. This relies
// on copies of a list state sharing one scroll position.
void set_list_distance(ListState list, float distance) {
    list.set_offset_from_scrollbar(distance);
}
void set_list_distance(UniformListState list, float distance) {
    list.set_scroll_px_offset(distance);
}
bool list_all_measured(const ListState& list, uikit::ListRange range) {
    return list.all_measured(range);
}
bool list_all_measured(const UniformListState&, uikit::ListRange) {
    return true;  // one height for every row: nothing to measure
}
// Tells list_geometry which end a list without an explicit scroll top rests at: the last row when
// this is true, else the first.
bool list_anchored_at_end(const ListState& list) {
    return list.alignment() == uikit::ListAlignment::Bottom;
}
bool list_anchored_at_end(const UniformListState&) {
    return false;
}

// The pixel distance scrolled down and the max offset.
std::pair<float, float> read_distance(const ScrollbarTarget& target) {
    // A container's offset is negative when scrolled down, so -120 is read as a distance of 120;
    // lists already report a positive distance.
    return std::visit(
        Overloaded{[](const ScrollHandle& h) {
                       return std::pair{-h.offset().y, h.max_offset().height};
                   },
                   [](const auto& list) {
                       return std::pair{list.scroll_px_offset(), list_max_offset(list)};
                   }},
        target);
}

void write_distance(const ScrollbarTarget& target, float distance) {
    std::visit(Overloaded{[&](const ScrollHandle& h) {
                              ScrollHandle handle = h;
                              // The horizontal offset is written back unchanged, so that moving
                              // the bar never shifts the container sideways.
                              handle.set_offset({h.offset().x, -distance});
                          },
                          [&](const auto& list) { set_list_distance(list, distance); }},
               target);
}

// Acts on a ListState only and does nothing for the other targets. A pixel drag calls it at its
// start, and cancel_drag makes the matching release.
void freeze_content_height(const ScrollbarTarget& target) {
    if (const auto* list = std::get_if<ListState>(&target)) {
        ListState copy = *list;
        copy.freeze_content_height();
    }
}
void release_content_height(const ScrollbarTarget& target) {
    if (const auto* list = std::get_if<ListState>(&target)) {
        ListState copy = *list;
        copy.release_content_height();
    }
}

// The one way to end a drag. Clearing the field directly would leave the list's content height
// frozen after a pixel drag. Calling it without a drag does nothing.
void cancel_drag(OverlayScrollbarState& state) {
    if (state.drag) {
        if (state.drag->geometry.unit == ScrollbarUnit::Pixels)
            release_content_height(state.drag->target);
        state.drag.reset();
    }
}

// Closures made for an earlier owner can still run after bind has handed the state on; this check
// makes them stand back.
bool holds_token(const OverlayScrollbarState& state, std::uint64_t token) {
    return state.bound && state.owner_token == token;
}

// A drag may outlive appended rows but not removed ones: begun with 100 items, it goes on at 120
// and ends at 99. A viewport width or track height that differs by more than half a pixel ends it
// too, since its stored geometry no longer fits.
bool drag_survives(const OverlayScrollbarState& state, const ScrollbarDrag& drag) {
    return target_item_count(drag.target) >= drag.item_count &&
           std::abs(target_viewport_width(drag.target) - drag.viewport_width) <= 0.5f &&
           std::abs(drag.geometry.metrics.track - state.strip_bounds.size.height) <= 0.5f;
}

// ----- Geometry

std::optional<ScrollbarGeometry> container_geometry(const ScrollHandle& handle, float track) {
    // A container knows its full scroll range, so its bar is always in pixels and the row fields
    // stay 0. Content that fits gives invalid metrics and thus no bar.
    const ThumbMetrics metrics = compute_thumb_metrics(
        track, handle.max_offset().height, -handle.offset().y, handle.bounds().size.height);
    if (!metrics.valid)
        return std::nullopt;
    return ScrollbarGeometry{ScrollbarUnit::Pixels, 0, 0, metrics};
}

// The bar of a virtual list: from the first row on screen, how many rows the viewport shows;
// in pixels once every row is known to be measured, else in rows.
template <class L>
std::optional<ScrollbarGeometry> list_geometry(const L& list, OverlayScrollbarState& state,
                                               float track) {
    const std::size_t n = list.item_count();
    if (n == 0)
        return std::nullopt;
    const std::optional<Bounds> viewport = list.viewport_bounds();
    // Written as a negated comparison so that a NaN height is rejected together with zero and
    // negative ones.
    if (!viewport || !(viewport->size.height > 0) || !std::isfinite(viewport->size.height))
        return std::nullopt;
    ListOffset first{};
    if (auto top = list.explicit_scroll_top()) {
        first = *top;
    } else if (list_anchored_at_end(list)) {
        first = {n - 1, 0};
    }
    // The scroll top may lie past the last row, as apply_scrollbar_offset itself can scroll to the
    // item count; the last row then stands in for it.
    if (first.item_ix >= n)
        first = {n - 1, 0};
    // Without a height for the first row there is no scale for the row position, so the list has
    // no bar until that row is laid out.
    const std::optional<Bounds> first_bounds = list.laid_out_item_bounds(first.item_ix);
    if (!first_bounds || !(first_bounds->size.height > 0) ||
        !std::isfinite(first_bounds->size.height)) {
        return std::nullopt;
    }
    const float row_height = first_bounds->size.height;
    const float view_top = viewport->top();
    const float view_bottom = viewport->bottom();

    // Sums the visible share of each row. With a viewport from 0 to 100 and rows of 40 at -20, 20
    // and 60, the shares are 0.5, 1 and 1, so 2.5 rows are visible.
    float visible = 0;
    bool last_fully_visible = false;
    const std::size_t walk_end = std::min(n, first.item_ix + kRowWalkLimit);
    for (std::size_t ix = first.item_ix; ix < walk_end; ++ix) {
        const std::optional<Bounds> row = list.laid_out_item_bounds(ix);
        // The walk ends at the first row that is not laid out or starts below the viewport, so its
        // cost follows the rows on screen, with kRowWalkLimit as the upper bound.
        if (!row || row->top() >= view_bottom)
            break;
        const float height = row->size.height;
        // A row of height 0 adds nothing and would otherwise be a division by zero.
        if (height == 0)
            continue;
        float bottom = std::min(row->bottom(), view_bottom);
        // The last row may overhang by half a pixel and still count as whole; using its real
        // bottom keeps rounding from leaving a share slightly below 1 at the end of the list.
        if (ix == n - 1 && row->bottom() <= view_bottom + 0.5f) {
            last_fully_visible = true;
            bottom = row->bottom();
        }
        visible += std::max(0.0f, bottom - std::max(row->top(), view_top)) / height;
    }
    if (!(visible > 0))
        return std::nullopt;

    const float width = viewport->size.width;
    // The pair of row count and width under which the rows were found measured. When either
    // changes, the stored marker no longer matches and the bar goes back to rows.
    const auto marker = std::pair<std::uint64_t, float>{n, width};
    // The check for pixels succeeds only while the first row is at the top and the last one is
    // laid out too. Once stored, the marker keeps the bar in pixels during later scrolling. A list
    // of 600 rows exceeds kRowWalkLimit and stays in rows.
    if (state.measured_marker != marker && n <= kRowWalkLimit && first.item_ix == 0 &&
        list.laid_out_item_bounds(n - 1) && list_all_measured(list, {0, n})) {
        state.measured_marker = marker;
    }

    ScrollbarGeometry geometry;
    geometry.row_height = row_height;
    geometry.item_count = n;
    if (state.measured_marker == marker) {
        geometry.unit = ScrollbarUnit::Pixels;
        geometry.metrics = compute_thumb_metrics(track, list_max_offset(list),
                                                 list.scroll_px_offset(), viewport->size.height);
    } else {
        geometry.unit = ScrollbarUnit::Rows;
        const float count = static_cast<float>(n);
        // The position is the rows above plus the hidden part of the first one: row 30 scrolled by
        // 10 of its 40 pixels gives 30.25. At the end it is set to the maximum, so the thumb
        // touches the bottom of the track.
        const float position = last_fully_visible
                                   ? count - visible
                                   : static_cast<float>(first.item_ix) +
                                         std::clamp(first.offset_in_item / row_height, 0.0f, 1.0f);
        // Range, position and viewport are all in rows here: 100 rows with 5 visible give a range
        // of 95 and a viewport of 5.
        geometry.metrics = compute_thumb_metrics(track, count - visible, position, visible);
    }
    if (!geometry.metrics.valid)
        return std::nullopt;
    return geometry;
}

std::optional<ScrollbarGeometry> fresh_geometry(const ScrollbarTarget& target,
                                                OverlayScrollbarState& state, float track) {
    return std::visit(
        Overloaded{[&](const ScrollHandle& handle) { return container_geometry(handle, track); },
                   [&](const auto& list) { return list_geometry(list, state, track); }},
        target);
}

// ----- Frame steps

// What prepaint hands to paint.
struct StripFrame {
    std::optional<uikit::Hitbox> strip_hitbox;
    // Stays empty when another owner holds the state; paint_strip then adds no smooth wheel
    // listener.
    std::optional<uikit::Hitbox> viewport_hitbox;
};

// Binds the state to `token`; a new owner starts from a clear state.
void bind(OverlayScrollbarState& state, std::uint64_t token) {
    // The builder calls this each time it runs, so the same token must leave fades, activity and
    // drag as they are.
    if (holds_token(state, token))
        return;
    // Has to come before the reset of the other fields, because the old owner's list may still
    // need its content height released.
    cancel_drag(state);
    state.bound = true;
    state.owner_token = token;
    state.geometry.reset();
    state.measured_marker.reset();
    state.thumb_hovered = false;
    // With no last offset the first position does not count as scrolling, and with no last
    // activity the new owner's bar stays hidden until it is used or is always shown.
    state.last_offset.reset();
    state.last_activity.reset();
    state.hide_deadline.reset();
    state.shown = false;
    state.wheel_animation.reset();
    state.keyed_fades.clear();
}

// One step of the list's smooth wheel; drops the animation when someone else scrolled.
void step_wheel_animation(OverlayScrollbarState& state, const ScrollbarTarget& target,
                          const ScrollbarChange& on_change, Window& window, Instant now) {
    if (!state.wheel_animation)
        return;
    const ScrollbarWheelAnimation animation = *state.wheel_animation;
    // Cleared up front, so that each early return below drops the animation; it is stored again
    // only while the goal is still ahead.
    state.wheel_animation.reset();
    const auto [distance, max] = read_distance(target);
    // The distance must be within 1 pixel of the one the last step wrote, otherwise something else
    // moved the list. The negated comparison also catches NaN.
    if (!std::isfinite(max) || max < 0 || state.drag ||
        !(std::abs(distance - animation.current) <= 1.0f)) {
        return;
    }
    // Clamped anew at each step, because the content may have become shorter since the wheel
    // turned.
    const float goal = std::clamp(animation.target, 0.0f, max);
    const float next = step_wheel_approach(
        distance, goal,
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - animation.last_frame));
    write_distance(target, next);
    // Saves the time and distance of this step: the next one measures its elapsed time from the
    // first and recognises foreign scrolling by the second.
    if (std::abs(goal - next) > kEpsilon)
        state.wheel_animation = ScrollbarWheelAnimation{now, goal, next};
    state.last_activity = now;
    window.request_animation_frame();
    // The callback waits for the next frame because this code runs inside prepaint.
    if (on_change)
        window.on_next_frame([on_change](Window& w, App& a) { on_change(w, a); });
}

StripFrame prepaint_strip(OverlayScrollbarState& state, std::uint64_t token,
                          const ScrollbarTarget& target, const ScrollbarChange& on_change,
                          Bounds bounds, Window& window, App& app) {
    StripFrame frame;
    // The pointer's last position stays behind when it leaves the window; the hit test knows
    // that it left.
    frame.strip_hitbox = window.insert_hitbox(bounds, false);
    if (!holds_token(state, token)) {
        state.geometry.reset();
        return frame;
    }
    const Instant now = app.now();
    // Runs before the geometry is computed, so a bar in pixels already shows the distance written
    // in this frame.
    step_wheel_animation(state, target, on_change, window, now);
    frame.viewport_hitbox = window.insert_hitbox(target_viewport(target), false);

    // Must be set before the drag check, which compares the drag's track length with the height of
    // the strip.
    state.strip_bounds = bounds;
    std::optional<ScrollbarGeometry> geometry;
    if (state.drag) {
        if (drag_survives(state, *state.drag)) {
            // During a drag the thumb comes from the drag's own geometry, so it stays under the
            // pointer even if the list reports a slightly different position.
            geometry = state.drag->geometry;
        } else {
            cancel_drag(state);
        }
    }
    if (!geometry)
        geometry = fresh_geometry(target, state, bounds.size.height);
    if (geometry) {
        // Any scrolling (wheel, keys, code) shows the bar.
        const float offset = geometry->metrics.offset;
        // The threshold of 0.5 is in the unit of the geometry: half a pixel, or half a row for a
        // list counted in rows.
        if (state.last_offset && std::abs(offset - *state.last_offset) > 0.5f)
            state.last_activity = now;
        state.last_offset = offset;
    }
    // An empty geometry leaves the strip without a thumb, and its handlers then let presses and
    // wheel turns pass.
    state.geometry = geometry;
    return frame;
}

bool point_in(const Bounds& bounds, uikit::Point point) {
    return point.x >= bounds.left() && point.x <= bounds.right() && point.y >= bounds.top() &&
           point.y <= bounds.bottom();
}

// Whether the pointer lies over the thumb's full extent (not the drawn, inset one).
bool over_thumb(const OverlayScrollbarState& state, float pointer_y) {
    if (!state.geometry)
        return false;
    const float y = pointer_y - state.strip_bounds.top();
    const ThumbMetrics& m = state.geometry->metrics;
    return y >= m.thumb_top && y <= m.thumb_top + m.thumb_length;
}

// A shape of the bar, painted and reported to inspection under `name`.
void paint_part(Window& window, const char* name, Bounds bounds, uikit::Rgba color) {
    window.with_element_id(uikit::element_id(name), [&] {
        window.begin_element(true, bounds, std::nullopt);
        // Half the width as corner radius gives the track and the thumb round ends.
        const float radius = bounds.size.width / 2;
        window.paint_quad(uikit::quad(bounds, uikit::Corners<float>::all(radius),
                                      uikit::solid_background(color), {}, uikit::kTransparent));
        window.inspector_set_background(color);
        window.end_element();
    });
}

// Starts the task that redraws the window once the idle bar should start fading out.
void start_hide_timer(Window& window, App& app, Instant deadline) {
    // Rounded up on purpose. Waking a fraction early would find the bar still within its idle
    // time, and paint_strip starts no second timer for the same deadline, so the bar would stay
    // visible.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(deadline - app.now(), Instant::duration::zero()));
    // The task keeps a handle instead of the Window reference, since the window may close during
    // the wait; the result of the update is discarded.
    uikit::AnyWindowHandle handle = window.handle();
    app.foreground()
        .spawn([handle, delay](uikit::AsyncApp& cx) -> uikit::Task<void> {
            co_await cx.app().foreground().timer(delay);
            (void)handle.update(cx.app(), [](Window& owner, App&) { owner.refresh(); });
        })
        .detach();
}

void paint_strip(const std::shared_ptr<OverlayScrollbarState>& shared, std::uint64_t token,
                 const ScrollbarTarget& target, const ScrollbarAppearance& appearance,
                 const ScrollbarChange& on_change, const StripFrame& frame, Window& window,
                 App& app);

}  // namespace

// Works in any unit as long as range, offset and viewport share it; the track is in pixels. With
// track 200, range 800 and viewport 200 the length is 200 * 200 / 1000 = 40, if kMinThumbPx allows
// it, and offset 400 puts the top at 0.5 * 160 = 80.
ThumbMetrics compute_thumb_metrics(float track, float max, float offset, float viewport) {
    ThumbMetrics m;
    if (!std::isfinite(track) || !std::isfinite(max) || !std::isfinite(offset) ||
        !std::isfinite(viewport) || track <= 0 || max <= kEpsilon || viewport <= 0) {
        return m;
    }
    // A track shorter than the minimum thumb lowers the minimum; std::clamp requires its lower
    // bound not to exceed the upper one.
    const float min_thumb = std::min(track, kMinThumbPx);
    m.valid = true;
    m.track = track;
    m.max_offset = max;
    m.viewport = viewport;
    m.thumb_length = std::clamp(track * viewport / (max + viewport), min_thumb, track);
    m.offset = std::clamp(offset, 0.0f, max);
    // The thumb travels the track minus its own length, so at the maximum offset its lower end
    // meets the end of the track.
    m.thumb_top = m.offset / max * (track - m.thumb_length);
    return m;
}

// Keeps the owner, the last offset and the last activity, unlike a change of owner in bind.
void reset_list_scroll_state(OverlayScrollbarState& state) {
    cancel_drag(state);
    state.thumb_hovered = false;
    state.geometry.reset();
    state.measured_marker.reset();
    state.wheel_animation.reset();
    state.keyed_fades.clear();
}

bool scrollbar_is_dragging(const OverlayScrollbarState& state) {
    return state.drag.has_value();
}

// For row heights that change while count and width stay the same, which the marker cannot notice.
// The wheel animation goes too, as its target is a pixel distance in the old heights. A running
// drag is left alone.
void invalidate_list_measurement(OverlayScrollbarState& state) {
    state.measured_marker.reset();
    state.wheel_animation.reset();
}

// `value` is in the unit of `geometry` and may lie outside the range; track clicks rely on the
// clamp here.
void apply_scrollbar_offset(const ScrollbarTarget& target, const ScrollbarGeometry& geometry,
                            float value) {
    value = std::clamp(value, 0.0f, std::max(geometry.metrics.max_offset, 0.0f));
    if (!is_virtual_list(target) || geometry.unit == ScrollbarUnit::Pixels) {
        write_distance(target, value);
        return;
    }
    // Containers have returned above; the empty overload is there because std::visit must handle
    // each alternative.
    std::visit(Overloaded{[](const ScrollHandle&) {},
                          [&](auto list) {
                              // The count stored with the geometry, which during a drag is the one
                              // from its start, so rows appended meanwhile do not change the
                              // mapping.
                              const std::uint64_t n = geometry.item_count;
                              if (n == 0) {
                                  list.scroll_to({0, 0});
                                  return;
                              }
                              // The end of the range selects the last row outright, since the
                              // maximum is itself an earlier row position: 95 for 100 rows with 5
                              // visible.
                              if (value >= geometry.metrics.max_offset - kEpsilon) {
                                  list.scroll_to({static_cast<std::size_t>(n - 1), 0});
                                  return;
                              }
                              const float whole =
                                  std::floor(std::min(value, static_cast<float>(n - 1)));
                              const auto row = static_cast<std::size_t>(whole);
                              // The inverse of the position in list_geometry: 30.25 becomes row 30
                              // and 0.25 of its height, which is 10 pixels for a row of 40.
                              const float fraction = value - whole;
                              // A target row that is not laid out has no height of its own yet, so
                              // the first visible row's height serves as the estimate.
                              float height = geometry.row_height;
                              if (auto laid_out = list.laid_out_item_bounds(row);
                                  laid_out && laid_out->size.height > 0) {
                                  height = laid_out->size.height;
                              }
                              // The list can have become shorter than the count in the geometry.
                              if (row >= list.item_count()) {
                                  list.scroll_to({list.item_count(), 0});
                              } else {
                                  list.scroll_to({row, fraction * height});
                              }
                          }},
               target);
}

// Moves the drag to the pointer: the thumb's top follows the pointer minus the grab offset,
// and the list follows the thumb. A release puts the thumb where the button came up; a move
// without the button held (released outside the window) ends the drag where it is.
bool continue_thumb_drag(OverlayScrollbarState& state, std::uint64_t owner_token, bool pressed,
                         bool released, float pointer_y, Instant now) {
    if (!state.drag)
        return false;
    // An outdated drag is dropped and false returned, so the caller does not consume the event.
    if (state.drag->owner_token != owner_token || !holds_token(state, owner_token) ||
        !drag_survives(state, *state.drag)) {
        cancel_drag(state);
        return false;
    }
    const bool ends = released || !pressed;
    ScrollbarDrag& drag = *state.drag;
    const ThumbMetrics& m = drag.geometry.metrics;
    const float free_track = std::max(m.track - m.thumb_length, 0.0f);
    float fraction = 0;
    if (free_track > kEpsilon) {
        // With strip top 100, grab offset 10 and free track 160, a pointer at 190 gives (190 - 100
        // - 10) / 160 = 0.5. Pointers beyond the strip's ends are held at 0 or 1.
        fraction = std::clamp(
            (pointer_y - state.strip_bounds.top() - drag.grab_offset) / free_track, 0.0f, 1.0f);
    }
    // A move without the button skips this block, so the list stays where the last held move put
    // it.
    if (pressed && std::isfinite(pointer_y)) {
        const float value = m.max_offset * fraction;
        // Written into the drag's geometry because prepaint shows exactly that while the drag
        // lasts.
        drag.geometry.metrics.offset = value;
        drag.geometry.metrics.thumb_top = m.max_offset > 0 ? value / m.max_offset * free_track : 0;
        state.last_activity = now;
        apply_scrollbar_offset(drag.target, drag.geometry, value);
    }
    // Must come last: it releases the content height used by the scroll above and destroys the
    // drag that `drag` and `m` refer to.
    if (ends)
        cancel_drag(state);
    // Also true when this call ended the drag, so that the final event is consumed and the window
    // redrawn.
    return true;
}

uikit::Div build_overlay_scrollbar(const std::shared_ptr<OverlayScrollbarState>& state,
                                   uikit::ElementId id, ScrollbarTarget target,
                                   std::uint64_t owner_token, const ScrollbarAppearance& appearance,
                                   ScrollbarChange on_change) {
    // Binding comes before the closures are made, since they act only while the state holds this
    // token.
    bind(*state, owner_token);
    const float hit_width = appearance.tokens.hit_width;
    // Tested for finiteness first, since a NaN or infinite token cannot serve as a width; a finite
    // one is raised to at least 1 pixel.
    const float width = std::isfinite(hit_width) ? std::max(hit_width, 1.0f) : 12.0f;

    // The closures share ownership of the state, so it lives as long as the element or a listener
    // that may still use it.
    auto strip_canvas = uikit::canvas(
        [state, owner_token, target, on_change](Bounds bounds, Window& window, App& app) {
            return prepaint_strip(*state, owner_token, target, on_change, bounds, window, app);
        },
        [state, owner_token, target, appearance, on_change](Bounds, StripFrame& frame,
                                                            Window& window, App& app) {
            paint_strip(state, owner_token, target, appearance, on_change, frame, window, app);
        });

    return uikit::div()
        .id(std::move(id))
        .flex_none()
        .w(uikit::px(width))
        .on_mouse_down(
            uikit::MouseButton::Left,
            [state, owner_token, target, on_change](const uikit::MouseDownEvent& event,
                                                    Window& window, App& app) {
                OverlayScrollbarState& s = *state;
                if (!holds_token(s, owner_token) || !s.shown || !s.geometry)
                    return;  // an invisible bar leaves the press to the list
                const Instant now = app.now();
                // A wheel animation still running would otherwise pull the list on towards its old
                // goal.
                s.wheel_animation.reset();
                s.last_activity = now;
                const ScrollbarGeometry geometry = *s.geometry;
                const ThumbMetrics& m = geometry.metrics;
                const float y = event.position.y - s.strip_bounds.top();
                if (y >= m.thumb_top && y <= m.thumb_top + m.thumb_length) {
                    // The old drag ends before the freeze, because its release would undo the
                    // freeze just taken for the new one.
                    cancel_drag(s);
                    if (is_virtual_list(target) && geometry.unit == ScrollbarUnit::Pixels)
                        freeze_content_height(target);
                    // Item count and width are recorded for drag_survives. The last value is the
                    // grab offset: a press at 90 on a thumb whose top is at 80 stores 10, so the
                    // thumb does not jump to the pointer.
                    s.drag = ScrollbarDrag{target,
                                           geometry,
                                           owner_token,
                                           target_item_count(target),
                                           target_viewport_width(target),
                                           y - m.thumb_top};
                } else {
                    // A track click moves one viewport (in rows: one visible-row count).
                    const float value =
                        y > m.thumb_top ? m.offset + m.viewport : m.offset - m.viewport;
                    // With offset 400 and viewport 200 a click below the thumb asks for 600 and
                    // one above it for 200; values past either end are clamped by the callee.
                    apply_scrollbar_offset(target, geometry, value);
                }
                window.stop_propagation();
                window.prevent_default();
                window.refresh();
                if (on_change)
                    on_change(window, app);
            })
        .on_scroll_wheel([state, owner_token, target, on_change](
                             const uikit::ScrollWheelEvent& event, Window& window, App& app) {
            OverlayScrollbarState& s = *state;
            // Without a geometry there is nothing to scroll, and the event goes on to other
            // handlers.
            if (!holds_token(s, owner_token) || !s.geometry)
                return;
            const uikit::Point d = event.delta.delta;
            if (is_virtual_list(target)) {
                // Over the strip a wheel line moves the list at once.
                const float delta = event.delta.kind == uikit::ScrollDelta::Kind::Pixels
                                        ? d.y
                                        : d.y * kStripWheelLinePx;
                if (delta == 0 || !std::isfinite(delta))
                    return;
                const auto [distance, max] = read_distance(target);
                // A positive delta scrolls up, so it is subtracted: 300 with a delta of 120
                // becomes 180. A running wheel animation is dropped at its next step if this moved
                // the list by more than 1 pixel.
                write_distance(target, std::clamp(distance - delta, 0.0f, std::max(max, 0.0f)));
            } else {
                const float line =
                    std::round(window.text_style().line_height_px(window.rem_size()));
                const uikit::Point px = event.delta.pixel_delta(line);
                // A purely horizontal wheel turn over the strip scrolls vertically as well.
                const float delta = px.y != 0 ? px.y : px.x;
                if (delta == 0 || !std::isfinite(delta))
                    return;
                ScrollHandle handle = std::get<ScrollHandle>(target);
                const float max = s.geometry->metrics.max_offset;
                // Container offsets run from -max to 0, so here the delta is added: -300 with a
                // delta of 120 becomes -180.
                handle.set_offset(
                    {handle.offset().x, std::clamp(handle.offset().y + delta, -max, 0.0f)});
            }
            window.stop_propagation();
            window.prevent_default();
            window.refresh();
            if (on_change)
                on_change(window, app);
        })
        .child(std::move(strip_canvas).size_full());
}

namespace {

void paint_strip(const std::shared_ptr<OverlayScrollbarState>& shared, std::uint64_t token,
                 const ScrollbarTarget& target, const ScrollbarAppearance& appearance,
                 const ScrollbarChange& on_change, const StripFrame& frame, Window& window,
                 App& app) {
    OverlayScrollbarState& state = *shared;
    const Instant now = app.now();
    const uikit::Point pointer = window.mouse_position();
    state.bar_hovered = frame.strip_hitbox && frame.strip_hitbox->is_hovered(window);
    state.thumb_hovered = state.bar_hovered && over_thumb(state, pointer.y);

    // These cases bypass the idle time and set no deadline. When they end, the bar stays only for
    // what remains of the idle time since the last activity.
    const bool active = state.bar_hovered || appearance.always_shown || state.drag.has_value();
    std::optional<Instant> deadline;
    if (active) {
        state.shown = true;
    } else if (!state.last_activity) {
        state.shown = false;
    } else {
        // Fractions of a millisecond are cut off and a negative setting counts as 0, which hides
        // the bar as soon as it is idle.
        const auto idle = std::chrono::milliseconds(
            static_cast<std::int64_t>(std::max(0.0f, std::trunc(appearance.tokens.idle_hide_ms))));
        if (now - *state.last_activity < idle) {
            state.shown = true;
            deadline = *state.last_activity + idle;
        } else {
            state.shown = false;
        }
    }

    const bool reduced = reduced_motion(app);
    // Durations are handed over as 32-bit nanoseconds, which limits a fade to about 4.29 seconds.
    const float opacity = animate_keyed_value(
        state.keyed_fades, kScrollbarVisibilityFade,
        static_cast<std::uint32_t>(
            std::chrono::nanoseconds(state.shown ? kScrollbarFadeIn : kScrollbarFadeOut).count()),
        now, state.shown ? 1.0f : 0.0f, reduced);
    const bool expanded = state.drag.has_value() || state.bar_hovered;
    const float expansion = animate_keyed_value(
        state.keyed_fades, kScrollbarExpansionFade,
        static_cast<std::uint32_t>(std::chrono::nanoseconds(kScrollbarExpand).count()), now,
        expanded ? 1.0f : 0.0f, reduced);
    // One unfinished fade is enough to ask for the next frame; when all have ended, the redraws
    // stop.
    for (const auto& [key, fade] : state.keyed_fades) {
        if (fade.from != fade.to && now < fade.start + fade.duration) {
            window.request_animation_frame();
            break;
        }
    }
    // Each new activity moves the deadline and gets its own timer, while repaints with the same
    // deadline start none.
    if (deadline && deadline != state.hide_deadline) {
        // Earlier timers are not cancelled: they only cause a redraw.
        state.hide_deadline = deadline;
        start_hide_timer(window, app, *deadline);
    }

    if (opacity > 0.001f && state.geometry) {
        const ScrollbarTokens& t = appearance.tokens;
        const Bounds strip = state.strip_bounds;
        const ThumbMetrics& m = state.geometry->metrics;
        // Blends from the resting to the hover opacity as the bar expands; during a drag the drag
        // opacity applies at once.
        const float thumb_alpha =
            state.drag ? t.thumb_drag_alpha
                       : t.thumb_alpha + (t.thumb_hover_alpha - t.thumb_alpha) * expansion;
        if (expansion > 0.001f) {
            const Bounds track{{strip.left() + 2, strip.top()},
                               {std::max(strip.size.width - 4, 1.0f), strip.size.height}};
            paint_part(window, "track", track,
                       appearance.base_color.opacity(
                           std::clamp(opacity * t.track_alpha * expansion, 0.0f, 1.0f)));
        }
        // Interpolates between the two widths: 4 and 8 at an expansion of 0.5 would give 6.
        const float thumb_width =
            std::max(t.thumb_width + (t.thumb_expanded_width - t.thumb_width) * expansion, 1.0f);
        // The gap to the right edge moves from the token's value to 2 pixels, which lines the
        // expanded thumb up with the inset of the track.
        const float inset = t.thumb_inset_right + (2 - t.thumb_inset_right) * expansion;
        // Drawn 2 pixels short at each end: a thumb at 80 with length 40 fills 82 to 118, while
        // presses still count from 80 to 120.
        const Bounds thumb{{strip.right() - inset - thumb_width, strip.top() + m.thumb_top + 2},
                           {thumb_width, std::max(m.thumb_length - 4, 1.0f)}};
        paint_part(window, "thumb", thumb,
                   appearance.base_color.opacity(std::clamp(opacity * thumb_alpha, 0.0f, 1.0f)));
    }

    // This frame's window listeners, in the capture phase.
    window.on_mouse_event<uikit::MouseMoveEvent>(
        [shared, token, on_change](const uikit::MouseMoveEvent& event, uikit::DispatchPhase phase,
                                   Window& w, App& a) {
            if (phase != uikit::DispatchPhase::Capture)
                return;
            OverlayScrollbarState& s = *shared;
            // The listener belongs to the window, so a drag goes on when the pointer leaves the
            // strip; hover is not tracked here meanwhile.
            if (s.drag) {
                const bool held = event.pressed_button == uikit::MouseButton::Left;
                if (continue_thumb_drag(s, token, held, false, event.position.y, a.now())) {
                    w.stop_propagation();
                    w.refresh();
                    if (on_change)
                        on_change(w, a);
                }
                return;
            }
            const bool bar = point_in(s.strip_bounds, event.position);
            const bool thumb = bar && over_thumb(s, event.position.y);
            // Redraws only when a hover state flips, so ordinary pointer moves cost no frame.
            if (bar != s.bar_hovered || thumb != s.thumb_hovered) {
                s.bar_hovered = bar;
                s.thumb_hovered = thumb;
                w.refresh();
            }
        });
    window.on_mouse_event<uikit::MouseExitEvent>(
        [shared](const uikit::MouseExitEvent&, uikit::DispatchPhase phase, Window& w, App&) {
            OverlayScrollbarState& s = *shared;
            if (phase != uikit::DispatchPhase::Capture || (!s.bar_hovered && !s.thumb_hovered))
                return;
            // No move event follows once the pointer has left the window, so the hover must be
            // cleared here for the bar to fade.
            s.bar_hovered = false;
            s.thumb_hovered = false;
            w.refresh();
        });
    window.on_mouse_event<uikit::MouseUpEvent>(
        [shared, token, on_change](const uikit::MouseUpEvent& event, uikit::DispatchPhase phase,
                                   Window& w, App& a) {
            if (phase != uikit::DispatchPhase::Capture || event.button != uikit::MouseButton::Left)
                return;
            // `pressed` is passed as true although the button has just come up, so that the
            // release position is still applied before the drag ends.
            if (continue_thumb_drag(*shared, token, true, true, event.position.y, a.now())) {
                w.stop_propagation();
                w.refresh();
                if (on_change)
                    on_change(w, a);
            }
        });
    if (!is_virtual_list(target) || !frame.viewport_hitbox)
        return;
    const uikit::Hitbox viewport = *frame.viewport_hitbox;
    window.on_mouse_event<uikit::ScrollWheelEvent>(
        [shared, token, target, on_change, viewport](
            const uikit::ScrollWheelEvent& event, uikit::DispatchPhase phase, Window& w, App& a) {
            if (phase != uikit::DispatchPhase::Capture || !viewport.is_hovered(w))
                return;
            OverlayScrollbarState& s = *shared;
            // Over the strip the strip's own wheel step applies.
            if (point_in(s.strip_bounds, event.position))
                return;
            const float dy = event.delta.delta.y;
            if (event.delta.kind != uikit::ScrollDelta::Kind::Lines || !std::isfinite(dy) ||
                std::abs(dy) < 0.999f) {
                return;  // pixel deltas (touchpads) scroll the list directly
            }
            if (!holds_token(s, token) || s.drag)
                return;
            const auto [distance, max] = read_distance(target);
            if (!std::isfinite(distance) || !std::isfinite(max) || max < 0)
                return;
            const Instant at = a.now();
            s.last_activity = at;
            // Quick wheel turns add up because each starts from the goal still ahead: two lines
            // down from 0 aim at twice kSmoothWheelLinePx, however far the list has moved.
            const float base = s.wheel_animation ? s.wheel_animation->target : distance;
            const float goal = std::clamp(base - dy * kSmoothWheelLinePx, 0.0f, max);
            if (reduced_motion(a)) {
                s.wheel_animation.reset();
                write_distance(target, goal);
            } else if (s.wheel_animation) {
                // Only the goal changes; the step time and current distance stay, so the motion
                // continues without a restart.
                s.wheel_animation->target = goal;
            } else {
                // Nothing moves yet: the refresh below leads to a prepaint, which takes the first
                // step from this distance.
                s.wheel_animation = ScrollbarWheelAnimation{at, goal, distance};
            }
            // Consumed in the capture phase, so the list does not also scroll by the same wheel
            // turn.
            w.stop_propagation();
            w.refresh();
            if (on_change)
                on_change(w, a);
        });
}

}  // namespace

}  // namespace qm
