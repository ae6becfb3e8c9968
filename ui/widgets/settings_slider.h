#pragma once
// The slider of a settings form's number fields: a track with a filled part and a round thumb.
// A press on the track moves the thumb there and starts a drag; moving the pointer drags it,
// releasing ends the drag. While the slider has the keyboard focus the arrow keys move it one
// step (Left/Down down, Right/Up up) and Home/End to the ends. Every value the slider takes is
// snapped to the step from the minimum and clamped into the range. The slider announces its
// values as SettingsSliderChanged events: while a drag runs, each new value with `dragging` set;
// when the drag ends, the final value with `dragging` clear, once, when it differs from the value
// the drag started at; a key press, its new value with `dragging` clear. An owner that writes
// settings writes the events whose `dragging` is clear. A disabled slider takes no drag and no
// key, and is drawn at 55 % opacity; disabling it ends a drag without a final event.
//
// The owner makes it with `new_settings_slider` inside `App::make`, subscribes to its events,
// and moves it with `set_slider_range` / `set_slider_value`, which announce nothing. It knows no
// form: the owner writes the value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/theme/settings_control_palette.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::widgets {

// The slider's range and step; a step that is not positive means no snapping.
struct SliderRange {
    double min = 0;
    double max = 100;
    double step = 1;

    bool operator==(const SliderRange&) const = default;
};

// `value` clamped into the range (min <= max required) and, with a positive step, snapped to the
// nearest min + k x step (halves up) that is not above max. NaN gives min.
double snap_slider_value(const SliderRange& range, double value);

// The value at a pointer `x` on a track from `track_left` `track_width` wide (the thumb's centre
// travels the whole width), snapped. A track of no width gives min.
double slider_value_at(const SliderRange& range, float x, float track_left, float track_width);

// Where `value` stands on the track, 0..1 (0 for an empty range).
float slider_fraction(const SliderRange& range, double value);

// The value one key press moves to from `value`: `steps` steps (a step of 1 when the step is not
// positive), snapped and clamped.
double slider_step_value(const SliderRange& range, double value, int steps);

// The colours of the slider.
struct SettingsSliderColors {
    uikit::Rgba track = uikit::rgb(0xD7DEEB);
    uikit::Rgba fill = uikit::rgb(0x3B82F6);
    uikit::Rgba thumb = uikit::rgb(0xFFFFFF);
    uikit::Rgba thumb_border = uikit::rgb(0x3B82F6);
    uikit::Rgba focus_ring = uikit::rgb(0x3B82F6);

    bool operator==(const SettingsSliderColors&) const = default;
};

// The slider's colours in a settings palette: the track in the control border, the filled part
// and the thumb's border in the accent, the thumb in the control background, the focus ring in
// the focus border.
SettingsSliderColors settings_slider_colors(const SettingsControlPalette& palette);

// What the slider tells its owner.
struct SettingsSliderChanged {
    double value = 0;
    bool dragging = false;  // the value comes from a drag still in progress
};

// The slider's record (a view: make it an entity).
struct SettingsSlider {
    std::string id;  // element id of the slider
    SliderRange range;
    double value = 0;
    bool enabled = true;
    bool dragging = false;
    // Raised whenever the owner changes the range, the enabled flag or clears a drag.
    std::uint64_t revision = 0;
    uikit::FocusHandle focus_handle;
    SettingsSliderColors colors;
    float height = 32;  // the element's height; the track is centred in it
    float track_height = 4;
    float thumb_diameter = 14;
    // The value the running drag started at.
    double drag_start_value = 0;
    // Bounds of the slider's element at the last paint (window coordinates), shared with its
    // paint step.
    std::shared_ptr<std::optional<uikit::Bounds>> painted_bounds =
        std::make_shared<std::optional<uikit::Bounds>>();

    SettingsSlider(uikit::App& app, std::string id, SliderRange range, double value);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<SettingsSlider>& cx);
};

// A new slider showing `value` (snapped) with a new focus handle.
SettingsSlider new_settings_slider(uikit::App& app, std::string id, SliderRange range,
                                   double value);

// Stores a new range and step when they differ (the value clamped and snapped into it), ends a
// drag and raises the revision; true when anything changed. Announces nothing.
bool set_slider_range(SettingsSlider& slider, const SliderRange& range,
                      uikit::Context<SettingsSlider>& cx);

// Shows `value` (snapped); announces nothing.
void set_slider_value(SettingsSlider& slider, double value, uikit::Context<SettingsSlider>& cx);

// Enables or disables the slider; a change ends a drag, raises the revision and redraws. True
// when the flag changed.
bool set_slider_enabled(SettingsSlider& slider, bool enabled, uikit::Context<SettingsSlider>& cx);

// Moves the slider to `value` (snapped) as the user did: announced with `dragging` when it
// changed. Nothing while the slider is disabled.
void move_slider_to(SettingsSlider& slider, double value, bool dragging,
                    uikit::Context<SettingsSlider>& cx);

// The drag of a slider, as its pointer listeners run it: a press at window `x` starts a drag
// there (and moves the thumb), each move drags, the release ends the drag. Nothing while the
// slider is disabled (and the release of a drag that was ended meanwhile does nothing).
void begin_slider_drag(SettingsSlider& slider, float x, uikit::Context<SettingsSlider>& cx);
void continue_slider_drag(SettingsSlider& slider, float x, uikit::Context<SettingsSlider>& cx);
void end_slider_drag(SettingsSlider& slider, uikit::Context<SettingsSlider>& cx);

// One key of a focused slider ("left", "right", "up", "down", "home", "end", without
// modifiers); true when the key was the slider's.
bool slider_key_down(SettingsSlider& slider, const uikit::Keystroke& keystroke,
                     uikit::Context<SettingsSlider>& cx);

}  // namespace qm::widgets
