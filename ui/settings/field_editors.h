#pragma once
// The editor of one field of a settings form, chosen by the field's editor kind: a switch, a
// choice trigger (or inline option chips for the two visual choices), a number box with step
// buttons and presets, a slider, a boxed text input, or a read-only caption; the hotkey, path,
// colour, path-list and category-tab kinds are drawn by their own modules through this one
// dispatch. Every editor reads the field's current value on each draw, so a value changed by a
// write, a reload or another editor shows at once, and none writes while the form is locked.

#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The editor of `field` (a field object of the form). `stacked`: the editor sits on its own
// line under the label (content from the left); otherwise it sits right of the label and, in a
// form that is not embedded, its content is pushed to the right edge.
uikit::AnyElement render_field_editor(SettingsForm& form, const Json& field,
                                      const ThemeTokens& tokens, bool stacked,
                                      uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The label a choice trigger shows: the `name` of the first `selectionItems` entry whose `key`
// equals the value ignoring ASCII case, else the value text itself, or "—" when the value is
// not a text or is empty.
std::string choice_trigger_label(const Json& field);

// Whether the field `key` of `config_id` shows its options as inline chips ("PanelStyle" of
// "panel", "UiThemeMode" of "global").
bool is_visual_choice_field(std::string_view config_id, std::string_view key);

// Columns of the "UiThemeMode" chips in a window `window_width` px wide: 2 up to 560 px, else 4.
int theme_mode_chip_columns(float window_width);

}  // namespace qm
