#pragma once
// The slider of a settings form's number fields: a track with a filled part and a round thumb.
// A press on the track moves the thumb there and starts a drag; moving the pointer drags it,
// releasing ends the drag. While the slider has the keyboard focus the arrow keys move it one
// step (Left/Down down, Right/Up up) and Home/End to the ends. Every value the slider takes is
// snapped to the step from the minimum and clamped into the range, and announced as a
// SettingsSliderChanged event (only when it differs from the value it held). A disabled slider
// takes no drag and no key, and is drawn at 55 % opacity.
//
// The owner makes it with `new_settings_slider` inside `App::make`, subscribes to its events,
// and moves it with `set_slider_range` / `set_slider_value`, which announce nothing. It knows no
// form: the owner writes the value.

#include <cstdint>
#include <optional>
#include <string>

#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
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
    // Bounds of the track at the last paint (window coordinates).
    std::optional<uikit::Bounds> last_track_bounds;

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

// Moves the slider to `value` (snapped) as the user did, announcing it when it changed.
void move_slider_to(SettingsSlider& slider, double value, bool dragging,
                    uikit::Context<SettingsSlider>& cx);

}  // namespace qm::widgets
