#pragma once
// The settings controls as a form draws them: each builder of ui/widgets/settings_controls.h and
// settings_switch.h bound to one SettingsForm (its motion state, its palette, its settings
// metrics, its embedded flag, the app's clock and reduced-motion preference) and to the form's
// hover handler, which keeps the form's hovered ids and redraws the form only when they changed.
// The stepper also gets its click: one step of the field through the form.
//
//   render_settings_button(form, "clear-" + key, label, tokens, cx).on_click(...);
//
// UI thread only, inside a render of the form.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/preview/theme_tokens.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/div.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The scope the form's controls draw in, with `tokens` as the theme and `palette` as the colours
// (the form, both and `cx` must outlive the scope).
widgets::SettingsControlScope settings_control_scope(SettingsForm& form, const ThemeTokens& tokens,
                                                     const SettingsControlPalette& palette,
                                                     uikit::Context<SettingsForm>& cx);

// The eased value of channel `channel` of `id` toward `target` (not clamped), on the form's
// animation table.
float animate_form_value(SettingsForm& form, std::string_view id, std::uint8_t channel,
                         std::chrono::nanoseconds duration, float target,
                         uikit::Context<SettingsForm>& cx);
// The eased hover value of `id`: toward 1 while the form's hovered ids hold it.
float animate_hover(SettingsForm& form, std::string_view id, std::chrono::nanoseconds duration,
                    uikit::Context<SettingsForm>& cx);

// The hover handler of `id`: holds the form weakly; entering adds `id` to the form's hovered
// ids, leaving removes it, and the form redraws only when the set changed.
uikit::HoverListener settings_form_listener(std::string id, uikit::Context<SettingsForm>& cx);
// Installs settings_form_listener(id) as the element's one hover handler.
uikit::Div attach_settings_hover_handler(uikit::Div element, std::string id,
                                         uikit::Context<SettingsForm>& cx);

// The settings button, chip and boxed input of widgets/settings_controls.h in the form's look.
uikit::Div render_settings_button(SettingsForm& form, std::string id, std::string label,
                                  const ThemeTokens& tokens, uikit::Context<SettingsForm>& cx);
uikit::Div render_settings_chip(SettingsForm& form, std::string id, std::string label,
                                bool selected, bool segmented, const ThemeTokens& tokens,
                                uikit::Context<SettingsForm>& cx);
// The frame of `input`; its focus channel follows whether the input has the window's focus.
uikit::Div render_boxed_input(SettingsForm& form, const uikit::Entity<widgets::SearchInput>& input,
                              const ThemeTokens& tokens, uikit::Window& window,
                              uikit::Context<SettingsForm>& cx);

// A stepper button of the number field `key` ("−" with delta -1, "+" with +1); a click steps the
// field (step_number_field) through a weak handle to the form; a press keeps the focus where it
// was.
uikit::Div render_number_stepper(SettingsForm& form, std::string_view key, std::string_view label,
                                 double delta, const ThemeTokens& tokens,
                                 uikit::Context<SettingsForm>& cx);

// A muted one-line caption at most the form's `controlWidth` wide, in `color` (a theme colour
// text).
uikit::Div render_settings_caption(SettingsForm& form, std::string text, std::string_view color,
                                   uikit::Context<SettingsForm>& cx);

// The switch of the field `key` in the form's look (no click handler).
uikit::Div render_settings_switch(SettingsForm& form, std::string_view key, bool on,
                                  const ThemeTokens& tokens, uikit::Context<SettingsForm>& cx);

// Whether some channel of the form is still moving (the body then asks for another frame).
bool settings_form_animating(const SettingsForm& form, uikit::Context<SettingsForm>& cx);

}  // namespace qm
