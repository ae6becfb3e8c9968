#pragma once
// The colour field of a settings form: the field's text input beside a swatch that shows the
// typed colour over a transparency checkerboard. A click on the swatch opens the colour picker
// popup (ui/widgets/color_picker_popup.h) against the swatch; a second click closes it. The
// popup's one event comes back here: the focus moves by how it closed, and a changed colour is
// put into the input, committed through the form's field write (one write of the "#AARRGGBB"
// text) and remembered among the host's recent colours on a background task.
//
// The popup's eyedropper reaches the screen picker of the host's platform through
// pick_screen_color_for_host, which answers "no colour" at once in a process that may not show
// native pickers.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "platform/api/screen_color_pick.h"
#include "ui/theme/settings_colors.h"
#include "ui/widgets/color_picker_popup.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The notice when the field's input is still composing with the input method.
inline constexpr std::string_view kColorComposingChinese = "请先完成输入法组合，再选择颜色。";
inline constexpr std::string_view kColorComposingEnglish =
    "Finish composing text before selecting a color.";
// The swatch's tooltip.
inline constexpr std::string_view kColorSwatchTooltipChinese = "选色…";
inline constexpr std::string_view kColorSwatchTooltipEnglish = "Choose color…";

// The colour field's editor (the swatch and the boxed input, or the read-only caption when the
// field has no text input), in the shape the form's editor dispatch calls.
uikit::AnyElement render_color_field_editor(SettingsForm& form, const Json& field,
                                            uikit::Window& window,
                                            uikit::Context<SettingsForm>& cx);

// The swatch's click: closes this field's open popup (ClosedOutside), else opens one
// (open_settings_color_popup). Nothing once the form is gone.
void toggle_color_popup(uikit::WeakEntity<SettingsForm> form, const std::string& key,
                        uikit::Window& window, uikit::App& app);

// Opens the popup of colour field `key` against its swatch's last bounds: refused with the
// composing notice while the input composes; nothing when the form is locked, the field is no
// colour field, has no input or its swatch was never laid out. Closes the form's choice popup.
void open_settings_color_popup(SettingsForm& form, const std::string& key, uikit::Window& window,
                               uikit::Context<SettingsForm>& cx);

// The form's subscription to its colour popup's event.
void handle_color_popup_event(SettingsForm& form,
                              const uikit::Entity<widgets::SettingsColorPopup>& popup,
                              const widgets::SettingsColorPopupEvent& event, uikit::Window& window,
                              uikit::Context<SettingsForm>& cx);

// Shows `value` (a colour text) normalised to "#AARRGGBB" in colour field `key`'s input; a value
// that is no colour is shown as it is. Nothing for other fields.
void show_settings_colour_edit(SettingsForm& form, std::string_view key, const Json& value,
                               uikit::Context<SettingsForm>& cx);

}  // namespace qm
