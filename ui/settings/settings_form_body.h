#pragma once
// The body of a settings form: its fields as grouped rows (label, help badge or description,
// editor beside or below the label), the notice line and the busy line, the super-menu test
// button of the "menu_global" page, the empty-page text, the embedded text-actions page, the
// form's Tab handling and the hover fades of its rows. The editors themselves come from
// render_field_editor; this module decides where they go and how wide they are.

#include <optional>
#include <string>
#include <string_view>

#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/settings/settings_form_model.h"
#include "uikit/element.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The form's element tree (drawn anew on every frame).
uikit::AnyElement render_settings_form(SettingsForm& form, uikit::Window& window,
                                       uikit::Context<SettingsForm>& cx);

// The notice line of the form's status: whether it reports a problem, and its text.
struct FormStatusNotice {
    bool problem = false;
    std::string text;

    bool operator==(const FormStatusNotice&) const = default;
};
std::optional<FormStatusNotice> form_status_notice(const SettingsForm& form);

// The form's key-down handler: Escape ends a path-list row drag; Tab and Shift+Tab (without
// Ctrl, Alt, Super or Fn) move the focus through the editors unless the form is busy.
void handle_settings_form_key(SettingsForm& form, const uikit::KeyDownEvent& event,
                              uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The width a row's content has in a window `window_width` px wide: the page column and the
// content padding narrow below 701 px.
float settings_form_inner_width(const SettingsTokens& metrics, float window_width);

// Whether the editor of a field of `kind` sits on its own line under the label, for a row whose
// content is `inner` px wide: always in an embedded form (switches excepted) and for the wide
// kinds; choices, numbers and hotkeys at 380 px and less, colours under 320 px; choices also in
// English and for "UiThemeMode" of "global".
bool settings_field_stacked(FieldEditorKind kind, float inner, bool embedded,
                            std::string_view config_id, std::string_view key, bool english);

// The width of a field's editor beside its label (none: the editor's own width).
std::optional<float> settings_editor_width(FieldEditorKind kind, bool stacked, float inner,
                                           const SettingsTokens& metrics);

// A help box: the text of a field's description in the theme's colours, at most 340 px wide.
struct SettingsHelp {
    ThemeTokens tokens;
    std::string text;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<SettingsHelp>& cx);
};

}  // namespace qm
