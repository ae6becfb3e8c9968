/*
 * Turns pointer and key input into snapped slider values, tells the owner about them and paints
 * the result. Pointer positions are read against the bounds stored at the last paint, mapped onto
 * the thumb's travel and put on the step grid by snap_slider_value. User moves go through
 * move_slider_to, which stores, redraws and emits; the owner's setters change the same state
 * without emitting. A press sets `dragging`, and the redraw it requests installs window-wide move
 * and release listeners that drive the drag until the flag clears. A change to that flag therefore
 * has to be followed by a notify.
 */
#include "ui/widgets/settings_slider.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/scene.h"

namespace qm::widgets {
namespace {

constexpr float kDisabledSliderOpacity = 0.55f;
// Snapped values are rounded to this many decimals, so that steps such as 0.1 give 0.3 and not
// 0.30000000000000004.
constexpr double kSnapScale = 1e10;

double tidy_step_value(double value) {
    // From 1e8 on the scaled value reaches 1e18, where doubles have no fractional part left, so
    // the round trip would gain nothing.
    if (std::abs(value) >= 1e8)
        return value;
    return std::round(value * kSnapScale) / kSnapScale;
}

// The span the thumb's centre travels within the element's bounds.
struct SliderTravel {
    float left = 0;
    float width = 0;
};
// Half a thumb is taken off each end, so the thumb stays inside the element at both extremes. With
// a 14 px thumb, bounds from 0 to 200 give left 7 and width 186. An element narrower than the
// thumb gets width 0, not a negative one.
SliderTravel slider_travel(const SettingsSlider& slider, uikit::Bounds bounds) {
    const float inset = slider.thumb_diameter / 2;
    return SliderTravel{bounds.left() + inset, std::max(bounds.size.width - 2 * inset, 0.0f)};
}

// Empty until the first paint has stored the bounds; the drag functions then leave the value as it
// is. Painting uses the same slider_travel, which keeps the thumb's centre under the pointer apart
// from snapping and the track's ends.
std::optional<double> slider_value_at_window_x(const SettingsSlider& slider, float x) {
    if (!slider.painted_bounds || !*slider.painted_bounds)
        return std::nullopt;
    const SliderTravel travel = slider_travel(slider, **slider.painted_bounds);
    return slider_value_at(slider.range, x, travel.left, travel.width);
}

// Quads are painted back to front: track, filled part, focus ring, thumb. The filled part stops at
// the thumb's centre, so the thumb has to come after it to cover its end.
void paint_slider(const SettingsSlider& slider, bool focused, uikit::Bounds bounds,
                  uikit::Window& window) {
    const SliderTravel travel = slider_travel(slider, bounds);
    const float centre_y = bounds.top() + bounds.size.height / 2;
    const float track_h = slider.track_height;
    const float track_top = centre_y - track_h / 2;
    const uikit::Bounds track{{travel.left, track_top}, {travel.width, track_h}};
    window.paint_quad(uikit::quad(track, uikit::Corners<float>::all(track_h / 2),
                                  uikit::solid_background(slider.colors.track), {}, {}));
    const float fraction = slider_fraction(slider.range, slider.value);
    const float thumb_x = travel.left + fraction * travel.width;
    if (fraction > 0) {
        const uikit::Bounds filled{{travel.left, track_top}, {thumb_x - travel.left, track_h}};
        window.paint_quad(uikit::quad(filled, uikit::Corners<float>::all(track_h / 2),
                                      uikit::solid_background(slider.colors.fill), {}, {}));
    }
    const float d = slider.thumb_diameter;
    if (focused) {
        // The ring stands 3 px outside the thumb on every side: a 14 px thumb gets a 20 px ring.
        constexpr float kRing = 3;
        const uikit::Bounds ring{{thumb_x - d / 2 - kRing, centre_y - d / 2 - kRing},
                                 {d + 2 * kRing, d + 2 * kRing}};
        window.paint_quad(uikit::quad(ring, uikit::Corners<float>::all(d / 2 + kRing),
                                      uikit::solid_background(uikit::kTransparent),
                                      uikit::Edges<float>::all(2.0f),
                                      slider.colors.focus_ring.opacity(0.5f)));
    }
    const uikit::Bounds thumb{{thumb_x - d / 2, centre_y - d / 2}, {d, d}};
    window.paint_quad(uikit::quad(
        thumb, uikit::Corners<float>::all(d / 2), uikit::solid_background(slider.colors.thumb),
        uikit::Edges<float>::all(slider.dragging ? 3.0f : 2.0f), slider.colors.thumb_border));
}

}  // namespace

double snap_slider_value(const SliderRange& range, double value) {
    // std::clamp would pass NaN through, because comparisons with NaN are false.
    if (std::isnan(value))
        return range.min;
    double v = std::clamp(value, range.min, range.max);
    if (range.step > 0 && std::isfinite(range.step)) {
        // Adding 0.5 before the floor picks the nearest step with halves going up: min 0, step 4
        // and value 6 give floor(2.0) = 2, so 8.
        const double k = std::floor((v - range.min) / range.step + 0.5);
        v = range.min + k * range.step;
        // When the span is not a whole number of steps, the nearest step can lie past max. It
        // overshoots by at most half a step, so going back one is enough: in 0..10 with step 4, 10
        // becomes 12 and then 8, the largest value this range yields.
        if (v > range.max)
            v -= range.step;
        // Rounding to ten decimals can carry a value just past a limit, hence the second clamp.
        v = std::clamp(tidy_step_value(v), range.min, range.max);
    }
    return v;
}

double slider_value_at(const SliderRange& range, float x, float track_left, float track_width) {
    // The negated test also catches a NaN width, which `track_width <= 0` would let through.
    if (!(track_width > 0))
        return range.min;
    // A pointer beyond either end of the track counts as that end. With left 7 and width 186, x =
    // 100 gives 93 / 186 = 0.5, which is 50 in a range of 0..100.
    const double fraction = std::clamp((x - track_left) / track_width, 0.0f, 1.0f);
    return snap_slider_value(range, range.min + fraction * (range.max - range.min));
}

float slider_fraction(const SliderRange& range, double value) {
    const double span = range.max - range.min;
    if (!(span > 0))
        return 0;
    return static_cast<float>(std::clamp((value - range.min) / span, 0.0, 1.0));
}

double slider_step_value(const SliderRange& range, double value, int steps) {
    // Without a usable step the keys still need a distance to move, so 1 is used. In 0..10 with
    // step 4, one step up from 8 is 12, clamped to 10 and snapped back to 8: the value stays put.
    const double step = range.step > 0 && std::isfinite(range.step) ? range.step : 1.0;
    return snap_slider_value(range, value + step * steps);
}

SettingsSliderColors settings_slider_colors(const SettingsControlPalette& palette) {
    namespace sp = settings_palette;
    // The initialisers are positional and must follow the field order: track, fill, thumb, thumb
    // border, focus ring.
    return SettingsSliderColors{
        palette.hsla(sp::kControlBorder), palette.hsla(sp::kControlFocusBorder),
        palette.hsla(sp::kControlBackground), palette.hsla(sp::kControlFocusBorder),
        palette.hsla(sp::kControlFocusBorder)};
}

SettingsSlider::SettingsSlider(uikit::App& app, std::string slider_id, SliderRange slider_range,
                               double slider_value)
    : id(std::move(slider_id)),
      range(slider_range),
      value(snap_slider_value(slider_range, slider_value)),
      focus_handle(app) {}

SettingsSlider new_settings_slider(uikit::App& app, std::string id, SliderRange range,
                                   double value) {
    return SettingsSlider(app, std::move(id), range, value);
}

bool set_slider_range(SettingsSlider& slider, const SliderRange& range,
                      uikit::Context<SettingsSlider>& cx) {
    if (slider.range == range)
        return false;
    slider.range = range;
    slider.value = snap_slider_value(range, slider.value);
    // The drag ends here without a final event. A release that arrives later finds the flag clear
    // and end_slider_drag returns at once.
    slider.dragging = false;
    ++slider.revision;
    cx.notify();
    return true;
}

// Leaves `dragging` and `drag_start_value` alone, so a drag in progress goes on and its release
// still compares with the value at the press.
void set_slider_value(SettingsSlider& slider, double value, uikit::Context<SettingsSlider>& cx) {
    const double snapped = snap_slider_value(slider.range, value);
    if (snapped == slider.value)
        return;
    slider.value = snapped;
    cx.notify();
}

bool set_slider_enabled(SettingsSlider& slider, bool enabled, uikit::Context<SettingsSlider>& cx) {
    if (slider.enabled == enabled)
        return false;
    slider.enabled = enabled;
    // The value stays where the drag had brought it; it does not return to `drag_start_value`.
    slider.dragging = false;
    ++slider.revision;
    cx.notify();
    return true;
}

void move_slider_to(SettingsSlider& slider, double value, bool dragging,
                    uikit::Context<SettingsSlider>& cx) {
    if (!slider.enabled)
        return;
    // Pointer moves within one step snap to the value already shown and stop here, so a drag emits
    // per new value, not per mouse event.
    const double snapped = snap_slider_value(slider.range, value);
    if (snapped == slider.value)
        return;
    slider.value = snapped;
    cx.notify();
    cx.emit(SettingsSliderChanged{snapped, dragging});
}

void begin_slider_drag(SettingsSlider& slider, float x, uikit::Context<SettingsSlider>& cx) {
    if (!slider.enabled)
        return;
    slider.dragging = true;
    // Recorded before the thumb moves, so that a plain click on the track counts as a change when
    // the button is released.
    slider.drag_start_value = slider.value;
    // Needed even if the press leaves the value unchanged: the next render sees `dragging` and
    // installs the window listeners.
    cx.notify();
    if (const std::optional<double> value = slider_value_at_window_x(slider, x))
        move_slider_to(slider, *value, true, cx);
}

void continue_slider_drag(SettingsSlider& slider, float x, uikit::Context<SettingsSlider>& cx) {
    if (!slider.enabled || !slider.dragging)
        return;
    if (const std::optional<double> value = slider_value_at_window_x(slider, x))
        move_slider_to(slider, *value, true, cx);
}

void end_slider_drag(SettingsSlider& slider, uikit::Context<SettingsSlider>& cx) {
    if (!slider.dragging)
        return;
    slider.dragging = false;
    cx.notify();
    // A drag from 20 to 35 and back to 20 emits its intermediate values but no final one.
    if (slider.enabled && slider.value != slider.drag_start_value)
        cx.emit(SettingsSliderChanged{slider.value, false});
}

bool slider_key_down(SettingsSlider& slider, const uikit::Keystroke& keystroke,
                     uikit::Context<SettingsSlider>& cx) {
    if (!slider.enabled || keystroke.modifiers != uikit::Modifiers{})
        return false;
    const std::string& key = keystroke.key;
    double target = slider.value;
    if (key == "left" || key == "down")
        target = slider_step_value(slider.range, slider.value, -1);
    else if (key == "right" || key == "up")
        target = slider_step_value(slider.range, slider.value, +1);
    else if (key == "home")
        target = snap_slider_value(slider.range, slider.range.min);
    else if (key == "end")
        target = snap_slider_value(slider.range, slider.range.max);
    else
        return false;
    // The key counts as handled even when the value is already at its end and nothing is emitted,
    // so the caller stops its propagation either way.
    move_slider_to(slider, target, false, cx);
    return true;
}

uikit::AnyElement SettingsSlider::render(uikit::Window& window,
                                         uikit::Context<SettingsSlider>& cx) {
    using uikit::px;
    using MoveListener = std::function<void(const uikit::MouseMoveEvent&, uikit::DispatchPhase,
                                            uikit::Window&, uikit::App&)>;
    using UpListener = std::function<void(const uikit::MouseUpEvent&, uikit::DispatchPhase,
                                          uikit::Window&, uikit::App&)>;
    MoveListener on_move;
    UpListener on_up;
    if (dragging && enabled) {
        // While a drag runs the window's pointer events go to the slider, wherever they are.
        on_move = cx.listener([](SettingsSlider& s, const uikit::MouseMoveEvent& event,
                                 uikit::DispatchPhase phase, uikit::Window& w,
                                 uikit::Context<SettingsSlider>& scx) {
            // Acting in the capture phase alone keeps one event from being handled again in
            // another phase.
            if (phase != uikit::DispatchPhase::Capture)
                return;
            // A move without the left button held means the release did not reach the slider, so
            // the drag is closed here, final event included.
            if (event.pressed_button != uikit::MouseButton::Left) {
                end_slider_drag(s, scx);
                return;
            }
            continue_slider_drag(s, event.position.x, scx);
            w.stop_propagation();
        });
        on_up = cx.listener([](SettingsSlider& s, const uikit::MouseUpEvent& event,
                               uikit::DispatchPhase phase, uikit::Window& w,
                               uikit::Context<SettingsSlider>& scx) {
            if (phase != uikit::DispatchPhase::Capture || event.button != uikit::MouseButton::Left)
                return;
            end_slider_drag(s, scx);
            w.stop_propagation();
        });
    }
    // The closure shares the pointer, not the bounds: what it writes is what
    // slider_value_at_window_x later reads.
    auto painted = painted_bounds;
    // Painting works on a copy taken at render time, so the closure holds no reference to the
    // slider itself.
    const SettingsSlider snapshot = *this;
    const bool focused = enabled && focus_handle.is_focused(window);
    uikit::Canvas surface = uikit::canvas(
        [painted](uikit::Bounds bounds, uikit::Window&, uikit::App&) { *painted = bounds; },
        [snapshot, focused, on_move, on_up](uikit::Bounds bounds, uikit::Window& w, uikit::App&) {
            paint_slider(snapshot, focused, bounds, w);
            if (on_move)
                w.on_mouse_event<uikit::MouseMoveEvent>(on_move);
            if (on_up)
                w.on_mouse_event<uikit::MouseUpEvent>(on_up);
        });
    surface.size_full();

    uikit::Div root = uikit::div();
    root.id(id)
        .relative()
        .flex()
        .flex_1()
        .min_w(px(0))
        .h(px(height))
        .track_focus(focus_handle)
        .child(std::move(surface));
    // Returns before the cursor and the press and key handlers are attached, so a disabled slider
    // has none of them.
    if (!enabled) {
        root.opacity(kDisabledSliderOpacity);
        return uikit::AnyElement(std::move(root));
    }
    root.cursor(uikit::CursorStyle::PointingHand)
        .on_mouse_down(uikit::MouseButton::Left,
                       cx.listener([](SettingsSlider& s, const uikit::MouseDownEvent& event,
                                      uikit::Window& w, uikit::Context<SettingsSlider>& scx) {
                           // The press takes the keyboard focus, so the arrow keys work right
                           // after a click.
                           w.focus(s.focus_handle);
                           w.prevent_default();
                           begin_slider_drag(s, event.position.x, scx);
                       }))
        .on_key_down(cx.listener([](SettingsSlider& s, const uikit::KeyDownEvent& event,
                                    uikit::Window& w, uikit::Context<SettingsSlider>& scx) {
            if (slider_key_down(s, event.keystroke, scx))
                w.stop_propagation();
        }));
    return uikit::AnyElement(std::move(root));
}

}  // namespace qm::widgets
