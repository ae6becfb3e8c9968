#include "ui/widgets/smooth_wheel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/widgets/tween.h"

namespace qm {
namespace {

using uikit::App;
using uikit::ScrollHandle;
using uikit::Window;

constexpr float kWheelEpsilon = std::numeric_limits<float>::epsilon();

// The scroll position (distance scrolled down) of a handle.
float position_of(const ScrollHandle& handle) {
    return -handle.offset().y;
}

// Writes a position, keeping the horizontal offset as it was.
void write_position(const ScrollHandle& handle, float position) {
    ScrollHandle writable = handle;
    writable.set_offset({handle.offset().x, -position});
}

// The window's text line height in whole pixels, as uikit's own wheel step counts a line.
float window_line_height(const Window& window) {
    return std::round(window.text_style().line_height_px(window.rem_size()));
}

void schedule_frame(const std::shared_ptr<SmoothWheelState>& state, const ScrollHandle& handle,
                    Window& window) {
    window.on_next_frame(
        [state, handle](Window& w, App&) { smooth_scroll_frame(state, handle, w); });
}

}  // namespace

SmoothWheelHandles SmoothWheelRegistry::lookup(uikit::EntityId view, const uikit::ElementId& id,
                                               bool& first_of_view) {
    ++clock_;
    first_of_view = false;
    Key key{view, id.name, id.index};
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.last_used = clock_;
        return it->second.handles;
    }
    // The view's entries are one contiguous run of the map (the view id leads the key).
    auto begin = entries_.lower_bound(Key{view, {}, std::nullopt});
    auto end = begin;
    std::size_t count = 0;
    auto oldest = entries_.end();
    for (; end != entries_.end() && end->first.view == view; ++end) {
        ++count;
        if (oldest == entries_.end() || end->second.last_used < oldest->second.last_used)
            oldest = end;
    }
    if (count >= kSmoothWheelAreasPerView) {
        entries_.erase(oldest);
        --count;
    }
    first_of_view = count == 0;
    Entry entry{{std::make_shared<SmoothWheelState>(), ScrollHandle()}, clock_};
    SmoothWheelHandles handles = entry.handles;
    entries_.emplace(std::move(key), std::move(entry));
    return handles;
}

void SmoothWheelRegistry::release(uikit::EntityId view) {
    auto begin = entries_.lower_bound(Key{view, {}, std::nullopt});
    auto end = begin;
    while (end != entries_.end() && end->first.view == view)
        ++end;
    entries_.erase(begin, end);
}

std::size_t SmoothWheelRegistry::entry_count(uikit::EntityId view) const {
    std::size_t count = 0;
    for (auto it = entries_.lower_bound(Key{view, {}, std::nullopt});
         it != entries_.end() && it->first.view == view; ++it) {
        ++count;
    }
    return count;
}

SmoothWheelHandles smooth_wheel_handles(App& app, uikit::EntityId view, const uikit::ElementId& id,
                                        const std::function<void()>& watch_release) {
    if (!app.has_global<SmoothWheelRegistry>())
        app.set_global(SmoothWheelRegistry{});
    bool first_of_view = false;
    SmoothWheelHandles handles = app.global<SmoothWheelRegistry>().lookup(view, id, first_of_view);
    if (first_of_view && watch_release)
        watch_release();
    return handles;
}

void release_smooth_wheel_entries(App& app, uikit::EntityId view) {
    if (app.has_global<SmoothWheelRegistry>())
        app.global<SmoothWheelRegistry>().release(view);
}

float step_wheel_approach(float current, float target, std::chrono::nanoseconds dt) {
    if (dt < std::chrono::nanoseconds::zero())
        dt = std::chrono::nanoseconds::zero();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(dt);
    const auto nanos = (dt - whole).count();
    float factor = kLongFrameStepFactor;
    // A long frame covers about half the remaining distance, never more.
    if (whole.count() == 0 && nanos <= 50'000'000) {
        const float seconds = static_cast<float>(nanos) / 1e9f;
        factor = 1 - std::exp(-seconds / 0.07f);
    }
    float next = current + (target - current) * factor;
    if (std::abs(target - next) < 0.5f)
        next = target;
    return next;
}

void smooth_wheel_on_scroll(const std::shared_ptr<SmoothWheelState>& state,
                            const ScrollHandle& handle, const uikit::ScrollWheelEvent& event,
                            Window& window) {
    const float lines = event.delta.delta.y;
    if (event.delta.kind != uikit::ScrollDelta::Kind::Lines || event.delta.delta.x != 0 ||
        !std::isfinite(lines) || std::abs(lines) < 0.999f) {
        return;
    }
    SmoothWheelState& s = *state;
    // The div's own step has already added lines x L to the offset; `from` takes it back.
    const float offset_y = handle.offset().y;
    const float max = handle.max_offset().height;
    float from = 0;
    if (s.last_frame) {
        from = s.current;
        const float measured = (offset_y + s.current) / lines;
        if (std::isfinite(measured) && measured >= 4 && measured <= 128)
            s.line_height = measured;
    } else {
        const float line = s.line_height.value_or(window_line_height(window));
        from = lines * line - offset_y;
    }
    // Notches during an animation accumulate on its target, not on the shown position.
    const float base = s.last_frame ? s.target : from;
    if (!std::isfinite(max) || max < 0 || !std::isfinite(from) || !std::isfinite(base))
        return;
    float target = base - lines * kSmoothWheelLinePx;
    target = std::min(std::max(target, 0.0f), max);
    if (std::abs(target - base) <= kWheelEpsilon && std::abs(target - from) <= 0.5f)
        return;  // the area cannot move: enclosing areas may take the wheel
    window.stop_propagation();
    start_smooth_scroll(state, handle, window, from, target);
}

void start_smooth_scroll(const std::shared_ptr<SmoothWheelState>& state, const ScrollHandle& handle,
                         Window& window, float from, float target) {
    SmoothWheelState& s = *state;
    if (reduced_motion(window.app())) {
        // A frame callback already registered runs once more and finds the state idle.
        s.last_frame.reset();
        write_position(handle, target);
        window.refresh();
        return;
    }
    write_position(handle, from);
    if (!s.last_frame) {
        s.last_frame = window.app().now();
        s.current = from;
    }
    s.target = target;
    if (!s.frame_scheduled) {
        s.frame_scheduled = true;
        schedule_frame(state, handle, window);
    }
    window.refresh();
}

void smooth_scroll_frame(const std::shared_ptr<SmoothWheelState>& state, const ScrollHandle& handle,
                         Window& window) {
    SmoothWheelState& s = *state;
    const std::optional<uikit::Instant> last = std::exchange(s.last_frame, std::nullopt);
    if (!last) {
        s.frame_scheduled = false;
        return;
    }
    const float position = position_of(handle);
    const float max = handle.max_offset().height;
    // Someone else moved the area (a scrollbar drag, a pixel scroll, code, a re-clamp after the
    // content shrank): their position stands.
    if (!std::isfinite(position) || !std::isfinite(max) || std::abs(position - s.current) > 1.0f) {
        s.frame_scheduled = false;
        return;
    }
    const float target = std::clamp(s.target, 0.0f, std::max(max, 0.0f));
    const uikit::Instant now = window.app().now();
    // Each step starts from the handle's actual position, so sub-pixel differences never add
    // up; the target is clamped again every frame, so shrinking content pulls it in.
    const float next = step_wheel_approach(
        position, target, std::chrono::duration_cast<std::chrono::nanoseconds>(now - *last));
    write_position(handle, next);
    window.refresh();
    if (std::abs(target - next) <= kWheelEpsilon) {
        s.frame_scheduled = false;
        return;
    }
    s.target = target;
    s.current = next;
    s.last_frame = now;
    schedule_frame(state, handle, window);
}

bool smooth_scroll_by(const std::shared_ptr<SmoothWheelState>& state, const ScrollHandle& handle,
                      Window& window, float delta) {
    const float offset_y = handle.offset().y;
    const float max = handle.max_offset().height;
    if (!std::isfinite(delta) || !std::isfinite(offset_y) || !std::isfinite(max) || max < 0)
        return false;
    const float position = -offset_y;
    const float base = state->last_frame ? state->target : position;
    const float target = std::min(std::max(base + delta, 0.0f), max);
    if (std::abs(target - base) < 0.5f && std::abs(target - position) < 0.5f)
        return false;
    start_smooth_scroll(state, handle, window, position, target);
    return true;
}

}  // namespace qm
