#pragma once
// The shared pieces every control of a settings form is drawn from: eased animation channels
// keyed by element id and channel number, the hovered-id set, the colour blend of animated
// colours, and the ready-made controls (settings button, chip, boxed input frame, number
// stepper, value caption), the row frame, the base row style, the segmented group frame and the
// help tooltip. They draw only: the owner (a settings form) adds what a click does.
//
// A control is drawn inside a SettingsControlScope: the owner's motion state, the theme, the
// palette, the settings metrics, the instant of the frame, the reduced-motion flag and a factory
// for the owner's hover listener (which must hold the owner weakly, update `hovered_ids` and
// redraw the owner only when the set changed).
//
//   SettingsControlScope scope{form.motion, theme, palette, metrics, app.now(),
//                              reduced_motion(app), form.embedded, hover_listener};
//   settings_button(scope, "clear-" + key, "Clear").on_click(...);
//
// Eased values: a channel drawn for the first time stands at its target; a new target (by more
// than 1.1920929e-7) restarts the channel from the value shown, along the curve
// (0.25, 0.1, 0.25, 1.0); under reduced motion every channel jumps. Controls clamp eased values
// to 0..1 before blending. The owner asks for further frames while
// settings_animations_running is true.
//
// UI thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/widgets/tween.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/executor.h"

namespace qm::widgets {

// Animation channels of one element id.
inline constexpr std::uint8_t kSwitchColorChannel = 0;    // switch colours, off 0 .. on 1
inline constexpr std::uint8_t kSwitchKnobChannel = 1;     // switch knob position
inline constexpr std::uint8_t kHoverChannel = 2;          // hover, every control
inline constexpr std::uint8_t kChipSelectionChannel = 3;  // chip selection
inline constexpr std::uint8_t kInputFocusChannel = 4;     // boxed input focus

// Durations of the controls' fades.
inline constexpr std::chrono::milliseconds kSettingsHoverFade{160};
inline constexpr std::chrono::milliseconds kChipSelectionFade{160};
inline constexpr std::chrono::milliseconds kInputFade{140};
inline constexpr std::chrono::milliseconds kSwitchColorFade{150};
inline constexpr std::chrono::milliseconds kSwitchKnobSlide{180};

// Opacity of a disabled control (drawn without its click handler).
inline constexpr float kDisabledControlOpacity = 0.55f;

// One animation channel: the element id and the channel number.
struct SettingsAnimationKey {
    std::string id;
    std::uint8_t channel = 0;

    bool operator==(const SettingsAnimationKey&) const = default;
};
struct SettingsAnimationKeyHash {
    std::size_t operator()(const SettingsAnimationKey& key) const;
};
using SettingsAnimationTable = KeyedTweens<SettingsAnimationKey, SettingsAnimationKeyHash>;

// The motion state of one owner's controls; lives as long as the owner. Ids no longer drawn stay.
struct SettingsControlMotion {
    SettingsAnimationTable animations;
    std::unordered_set<std::string> hovered_ids;
};

// The eased value of channel `channel` of `id` moving toward `target`.
float animate_control_value(SettingsControlMotion& motion, std::string_view id,
                            std::uint8_t channel, std::chrono::nanoseconds duration, float target,
                            uikit::Instant now, bool reduced_motion);

// The eased hover value of `id` (channel 2): toward 1 while `id` is in the hovered set.
float animate_control_hover(SettingsControlMotion& motion, std::string_view id,
                            std::chrono::nanoseconds duration, uikit::Instant now,
                            bool reduced_motion);

// Puts `id` into the hovered set or takes it out; true when the set changed.
bool set_control_hovered(SettingsControlMotion& motion, const std::string& id, bool hovered);

// Whether some channel still moves at `now`.
bool settings_animations_running(const SettingsControlMotion& motion, uikit::Instant now);

// The blend of two UI colours by `t` (clamped to 0..1): saturation, lightness and alpha linear,
// the hue the short way round the circle and wrapped into 0..1; a colour whose alpha is at most
// 1.1920929e-7 takes the other colour's hue, saturation and lightness, so a fade from
// transparent keeps one hue.
uikit::Hsla blend_settings_colors(uikit::Hsla a, uikit::Hsla b, float t);

// The owner's hover listener for the element `id`.
using SettingsHoverListenerFactory = std::function<uikit::HoverListener(const std::string& id)>;

// What one draw of settings controls paints with.
struct SettingsControlScope {
    SettingsControlMotion& motion;
    const ThemeTokens& theme;
    const SettingsControlPalette& palette;
    const SettingsTokens& metrics;
    uikit::Instant now{};
    bool reduced_motion = false;
    bool embedded = false;  // a form restricted to a few keys, embedded in another window
    SettingsHoverListenerFactory hover_listener;

    float animate(std::string_view id, std::uint8_t channel, std::chrono::nanoseconds duration,
                  float target) const;
    float hover(std::string_view id, std::chrono::nanoseconds duration) const;
};

// The settings button `id`: a centred flex row `controlHeight` high, padding 10 px left and
// right, radius 8, 1 px border, pointing hand; border and background fade from the control
// colours to the hover colours over 160 ms; `label` at 12 px in `textSecondary` when not empty
// (the caller may add children instead). The hover listener is installed; no click handler.
uikit::Div settings_button(const SettingsControlScope& scope, std::string id, std::string label);

// The option chip `id`. Standard: radius 8, rest/selected/hover colours of the control palette,
// text from `textSecondary` to `accent` as it is selected. Segmented (the compact chip of a
// segmented group): shares its row equally (flex 1 from basis 0), radius 5, transparent border,
// background from transparent to the hover fill, text from `textSecondary` to `text`, weight 600
// when selected. Both: minimum height `chipHeight`, padding 3 px / `chipPaddingX`, maximum width
// 100 %, text 12 px in an embedded scope and 13 px otherwise; selection eases over 160 ms and
// the hover weight is (1 - selection) x hover, so a selected chip does not react to hovering.
uikit::Div settings_chip(const SettingsControlScope& scope, std::string id, std::string label,
                         bool selected, bool segmented);

// The element id of the boxed input around the input entity `input_id`.
std::string boxed_input_id(uikit::EntityId input_id);

// The frame around a field's input: id "boxed-input-<input_id>", flex 1 from basis 0, minimum
// width 0, `controlHeight` high, radius 8, 1 px border, contents clipped; the border fades to
// the hover border (140 ms) and to the focus border while `focused` (140 ms). `input` is the
// only child.
uikit::Div boxed_input_frame(const SettingsControlScope& scope, uikit::AnyElement input,
                             uikit::EntityId input_id, bool focused);

// The element id of a stepper button: "step-<key>-<label>".
std::string number_stepper_id(std::string_view key, std::string_view label);

// The labels of the two steppers.
inline constexpr std::string_view kStepperMinus = "\u2212";
inline constexpr std::string_view kStepperPlus = "+";

// A stepper button of the number frame: a settings button `controlHeight` - 2 px square, no
// padding, border or corner radius of its own, label centred. A left press on it is marked
// handled so the keyboard focus stays where it was. The caller adds the click.
uikit::Div number_stepper(const SettingsControlScope& scope, std::string_view key,
                          std::string_view label);

// A muted one-line caption: 12 px in `color` (a theme colour text), at most `controlWidth`
// wide, clipped, cut with "…".
uikit::Div settings_caption(const SettingsControlScope& scope, std::string text,
                            std::string_view color);

// The frame of one form row. Always full width, minimum width 0, flex, neither growing nor
// shrinking. Embedded: padding `rowPaddingY` above and below, minimum height `controlHeight` +
// 2 x `rowPaddingY`. Otherwise padding 8 px / max(`rowPaddingX` - 4, 0), radius
// max(`cardRadius` - 4, 0), minimum height 48. Stacked: a column with 8 px gaps; beside: a row
// with `rowGap` gaps, items centred.
uikit::Div settings_row_frame(bool stacked, bool embedded, const SettingsTokens& metrics);

// The base of a clickable settings row (page list rows): flex row, items centred, gap 9,
// padding 7 / 10, minimum height `min_height`, radius 8, text 14 px, neither growing nor
// shrinking, pointing hand.
uikit::Div style_settings_control(float min_height);

// The frame of a segmented group of chips: a wrapping row, items centred, minimum width 0,
// padding 3, gap 2, 1 px border in the control border, radius 8, background the canvas entry.
uikit::Div settings_segmented_frame(const SettingsControlPalette& palette);

// The help box of a settings control's tooltip: at most 340 px wide, padding 10, radius 6,
// 1 px border in `borderSecondary`, background `secondary`, text 12 px, line height 1.45 in
// `textSecondary`.
uikit::AnyElement settings_help_box(const ThemeTokens& theme, std::string text);

// `element` with a hover tooltip showing `text` in a settings help box of `theme` (any previous
// tooltip replaced).
uikit::Div attach_settings_help(uikit::Div element, std::string text, const ThemeTokens& theme);

}  // namespace qm::widgets
