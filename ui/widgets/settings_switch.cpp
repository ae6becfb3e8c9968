/*
 * Draws an on/off switch as a track with a knob pushed along by its left margin. The element id
 * derived from the key names the animation channels, so it must stay the same from frame to frame
 * for the fades to continue. Colour and knob position ease separately toward the same 0 or 1, and
 * the caller adds the click handler.
 */
#include "ui/widgets/settings_switch.h"

#include <algorithm>
#include <utility>

#include "ui/theme/theme_colors.h"

namespace qm::widgets {
namespace {

constexpr float kPillRadius = 9999;
constexpr float kTrackPadding = 2;

}  // namespace

std::string settings_switch_id(std::string_view key) {
    std::string id = "switch-";
    id.append(key);
    return id;
}

SwitchKnobGeometry switch_knob_geometry(float switch_width, float switch_height) {
    // The 6 px are the 1 px border and the 2 px track padding on both sides, so they must change
    // together with those. A 40 x 22 switch gets a 16 px knob with 18 px of travel. The lower
    // limits keep tiny sizes from going negative.
    const float diameter = std::max(switch_height - 6.0f, 1.0f);
    return SwitchKnobGeometry{diameter, std::max(switch_width - 6.0f - diameter, 0.0f)};
}

uikit::Div settings_switch(const SettingsControlScope& scope, std::string_view key, bool on) {
    using uikit::px;
    const std::string id = settings_switch_id(key);
    const float target = on ? 1.0f : 0.0f;
    const float c = scope.animate(id, kSwitchColorChannel, kSwitchColorFade, target);
    const float k = scope.animate(id, kSwitchKnobChannel, kSwitchKnobSlide, target);
    const float h = scope.hover(id, kSwitchColorFade);
    const uikit::Hsla accent = theme_color_hsla(scope.theme.accent);
    const SwitchKnobGeometry knob_geometry =
        switch_knob_geometry(scope.metrics.switch_width, scope.metrics.switch_height);

    uikit::Div knob = uikit::div();
    knob.id(id + "-knob")
        .flex_none()
        .size(px(knob_geometry.diameter))
        .rounded(kPillRadius)
        .ml(px(k * knob_geometry.travel))
        .bg(blend_settings_colors(theme_color_hsla(scope.theme.text_muted), uikit::Hsla{0, 0, 1, 1},
                                  c));

    // The border blends toward its hover colour first and toward the accent second, so hovering
    // shows fully when off and not at all once `c` reaches 1.
    uikit::Div track = uikit::div();
    track.id(id)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .w(px(scope.metrics.switch_width))
        .h(px(scope.metrics.switch_height))
        .rounded(kPillRadius)
        .p(px(kTrackPadding))
        .border(1.0f)
        .border_color(blend_settings_colors(
            blend_settings_colors(scope.palette.hsla(settings_palette::kControlBorder),
                                  theme_color_hsla(scope.theme.border), h),
            accent, c))
        .bg(blend_settings_colors(theme_color_hsla(scope.theme.tertiary), accent, c))
        .cursor(uikit::CursorStyle::PointingHand);
    // Calling an empty std::function throws, so a scope without a listener factory is skipped.
    if (scope.hover_listener)
        track.on_hover(scope.hover_listener(id));
    track.child(std::move(knob));
    return track;
}

}  // namespace qm::widgets
