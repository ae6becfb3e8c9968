#pragma once
// Smooth wheel scrolling for scroll areas (divs that scroll with a ScrollHandle): each whole
// wheel line moves a target 100/3 px, and the shown position approaches it frame by frame
// (time constant 70 ms). Only whole-line vertical deltas are smoothed; pixel deltas
// (touchpads), horizontal and diagonal deltas keep uikit's immediate step. Under reduced motion
// every animation jumps to its target.
//
// A scroll position here is the distance scrolled down, 0 at the top: position = -offset.y of
// the handle. The horizontal offset is never changed.
//
// Motion is frame-driven: a running animation registers one next-frame callback at a time and
// asks for a redraw, reading time through App::now(); it stops when it settles or when anyone
// else (a scrollbar drag, a pixel scroll, the owner's code) moved the offset by more than 1 px.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/scroll_handle.h"
#include "uikit/window.h"

namespace qm {

// Pixels one wheel line moves the target: 100/3 in single precision.
inline constexpr float kSmoothWheelLinePx = 33.333332f;
// The step factor of a 50 ms frame; longer frames use it too.
inline constexpr float kLongFrameStepFactor = 0.51045835f;
// Scroll areas one view keeps in the registry; the least recently looked-up one goes first.
inline constexpr std::size_t kSmoothWheelAreasPerView = 32;

// The animation of one scroll area, shared by its registry entry, its wheel listeners and the
// pending frame callback.
struct SmoothWheelState {
    std::optional<float> line_height;          // px per wheel line, as measured while animating
    std::optional<uikit::Instant> last_frame;  // absent: idle
    float target = 0;                          // the position the animation heads for
    float current = 0;                         // the position it last wrote
    bool frame_scheduled = false;              // a next-frame callback is registered
};

// A scroll area's state and scroll handle.
struct SmoothWheelHandles {
    std::shared_ptr<SmoothWheelState> state;
    uikit::ScrollHandle handle;
};

// The scroll areas of every view of one App (an App global), keyed by (view entity, element
// id), at most kSmoothWheelAreasPerView per view; a view's entries go when the view is released.
class SmoothWheelRegistry {
public:
    // The area's pair, created on first use; `first_of_view` is set when the view had no entry.
    SmoothWheelHandles lookup(uikit::EntityId view, const uikit::ElementId& id,
                              bool& first_of_view);
    // Removes every entry of `view`.
    void release(uikit::EntityId view);
    // Entries of `view` (for tests of the bound).
    std::size_t entry_count(uikit::EntityId view) const;

private:
    struct Key {
        uikit::EntityId view = 0;
        std::string name;
        std::optional<std::size_t> index;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        SmoothWheelHandles handles;
        std::uint64_t last_used = 0;
    };
    std::map<Key, Entry> entries_;
    std::uint64_t clock_ = 0;
};

// The area's state and handle for the view entity `view`; `watch_release` is called when the
// view gets its first entry and must arrange for release_smooth_wheel_entries(app, view) to run
// when the view is released.
SmoothWheelHandles smooth_wheel_handles(uikit::App& app, uikit::EntityId view,
                                        const uikit::ElementId& id,
                                        const std::function<void()>& watch_release);
// The same for the view being rendered with `cx`.
template <class V>
SmoothWheelHandles smooth_wheel_handles(const uikit::ElementId& id, uikit::Context<V>& cx);
// Drops the registry's entries of a released view.
void release_smooth_wheel_entries(uikit::App& app, uikit::EntityId view);

// Makes `element` scroll with the area's own handle and glide on wheel lines.
template <class V>
uikit::Div install_smooth_wheel(uikit::Div element, const uikit::ElementId& id,
                                uikit::Context<V>& cx);
// Adds the smooth wheel for the area's state to `element`, which the caller makes track
// `handle` (to scroll it from code or draw a scrollbar for it).
template <class V>
uikit::Div install_smooth_wheel_with_handle(uikit::Div element, const uikit::ElementId& id,
                                            const uikit::ScrollHandle& handle,
                                            uikit::Context<V>& cx);
// The wheel listener of both: takes whole-line vertical deltas (stopping their propagation) and
// starts or retargets the animation; leaves anything else, and areas that cannot move, to
// others. Relies on the scrolling div's default step having moved the offset already.
void smooth_wheel_on_scroll(const std::shared_ptr<SmoothWheelState>& state,
                            const uikit::ScrollHandle& handle, const uikit::ScrollWheelEvent& event,
                            uikit::Window& window);
// Starts an animation from position `from` toward `target`, or retargets a running one.
void start_smooth_scroll(const std::shared_ptr<SmoothWheelState>& state,
                         const uikit::ScrollHandle& handle, uikit::Window& window, float from,
                         float target);
// One animation step (the next-frame callback).
void smooth_scroll_frame(const std::shared_ptr<SmoothWheelState>& state,
                         const uikit::ScrollHandle& handle, uikit::Window& window);
// Animates the area of `state` by `delta` px (positive: down) on `handle`; whether an animation
// was started.
bool smooth_scroll_by(const std::shared_ptr<SmoothWheelState>& state,
                      const uikit::ScrollHandle& handle, uikit::Window& window, float delta);
// The settings window's Page Up / Page Down: smooth_scroll_by on its "settings-content" area
// with the view's own handle.
template <class V>
bool smooth_scroll_settings_by(const uikit::ScrollHandle& handle, uikit::Window& window,
                               uikit::Context<V>& cx, float delta);

// One step of the exponential approach: `current` moves toward `target` by 1 - e^(-dt / 70 ms)
// of the way (kLongFrameStepFactor for frames over 50 ms), snapping within 0.5 px.
float step_wheel_approach(float current, float target, std::chrono::nanoseconds dt);

// ----- Implementation

template <class V>
SmoothWheelHandles smooth_wheel_handles(const uikit::ElementId& id, uikit::Context<V>& cx) {
    const uikit::EntityId view = cx.entity().id();
    return smooth_wheel_handles(cx.app(), view, id, [&cx, view] {
        cx.on_release([view](V&, uikit::App& app) {
              release_smooth_wheel_entries(app, view);
          }).detach();
    });
}

template <class V>
uikit::Div install_smooth_wheel(uikit::Div element, const uikit::ElementId& id,
                                uikit::Context<V>& cx) {
    SmoothWheelHandles pair = smooth_wheel_handles(id, cx);
    return std::move(element)
        .track_scroll(pair.handle)
        .on_scroll_wheel(
            [state = pair.state, handle = pair.handle](const uikit::ScrollWheelEvent& event,
                                                       uikit::Window& window, uikit::App&) {
                smooth_wheel_on_scroll(state, handle, event, window);
            });
}

template <class V>
uikit::Div install_smooth_wheel_with_handle(uikit::Div element, const uikit::ElementId& id,
                                            const uikit::ScrollHandle& handle,
                                            uikit::Context<V>& cx) {
    SmoothWheelHandles pair = smooth_wheel_handles(id, cx);
    return std::move(element).on_scroll_wheel(
        [state = pair.state, handle](const uikit::ScrollWheelEvent& event, uikit::Window& window,
                                     uikit::App&) {
            smooth_wheel_on_scroll(state, handle, event, window);
        });
}

template <class V>
bool smooth_scroll_settings_by(const uikit::ScrollHandle& handle, uikit::Window& window,
                               uikit::Context<V>& cx, float delta) {
    SmoothWheelHandles pair = smooth_wheel_handles(uikit::element_id("settings-content"), cx);
    return smooth_scroll_by(pair.state, handle, window, delta);
}

}  // namespace qm
