#pragma once
// The on/off switch of a settings form's boolean fields: a pill track with a round knob. The
// track's colours fade over 150 ms and the knob slides over 180 ms when the value flips; the
// border takes the hover colour over 150 ms. Drawing only: the owner adds the click (and leaves
// it off while the form is locked).
//
//   settings_switch(scope, key, field_value.is_boolean() && field_value.get<bool>())
//       .on_click(...);

#include <string>
#include <string_view>

#include "ui/widgets/settings_controls.h"
#include "uikit/div.h"

namespace qm::widgets {

// The element id of a field's switch: "switch-<key>".
std::string settings_switch_id(std::string_view key);

// How far the knob of a switch `switch_width` x `switch_height` travels, and its diameter.
struct SwitchKnobGeometry {
    float diameter = 0;  // max(height - 6, 1)
    float travel = 0;    // max(width - 6 - diameter, 0)

    bool operator==(const SwitchKnobGeometry&) const = default;
};
SwitchKnobGeometry switch_knob_geometry(float switch_width, float switch_height);

// The switch of field `key`: a track `switchWidth` x `switchHeight`, fully rounded, padding 2,
// 1 px border, pointing hand. With c the colour channel and h the hover: border =
// blend(blend(controlBorder, theme border, h), accent, c), background = blend(tertiary, accent,
// c); the knob (a circle) is shifted right by knob x travel and coloured blend(textMuted,
// white, c). The hover listener is installed on the track.
uikit::Div settings_switch(const SettingsControlScope& scope, std::string_view key, bool on);

}  // namespace qm::widgets
