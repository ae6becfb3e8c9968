#pragma once
// The step buttons of a number field ("−" and "+" beside its input): what one click computes from
// the field's schema ("min", "max", "step", "value") and the text in its input, and the click
// action that writes the result like any other edit.
//
// The rule: the text, trimmed of white space, read as a decimal number (nothing happens when it
// is not one, or not finite), is first raised to "min" and lowered to "max", then moved by one
// step. The step is "step" when that is a number above 0; otherwise 10 when "min" and "max" are
// both numbers at least 200 apart, or, without both, when the stored value is at least 100; else
// 1. The result is clamped and rounded for the field and written.

#include <optional>
#include <string_view>

#include "core/util/json.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The step size of `field` (never 0).
double number_field_step(const Json& field);

// The number one click in `direction` (-1 or +1) gives for `field` whose input shows `text`,
// before the field's own clamp and rounding; nullopt when the click changes nothing (a text that
// is not a finite number, or a result that is not finite).
std::optional<double> stepped_field_number(const Json& field, std::string_view text,
                                           double direction);

// The click action of a step button of the field `key`: nothing when the form is gone or
// locked, when the field is not a number shown as an input, or while its input composes;
// otherwise the stepped number, clamped and rounded for the field, is shown and written.
void step_number_field(SettingsForm& form, std::string_view key, double direction,
                       uikit::Window& window, uikit::Context<SettingsForm>& cx);

}  // namespace qm
