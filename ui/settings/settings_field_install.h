#pragma once
// Installing a form reply into a settings form, and keeping its labels in the UI language.
//
// A reply reaches a form in three ways: a load (rebuild: every editor is made afresh), the reply
// to a field write (no rebuild: editors live on and inputs are refreshed in place only where the
// user is not at work) and a relabel after the UI language changed (labels, descriptions,
// groups and options only; values are never re-read by it).
//
// UI thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/settings/settings_form.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The placeholder of every ImageFile input, in the UI language (1 Chinese, 2 English).
std::string image_field_hint(std::uint8_t language);

// Installs the fields of `reply` (an empty list when its "fields" is missing or not an array),
// filtered and ordered by the key filter of an embedded form. With `rebuild` every editor is
// dropped and made afresh; without it (a write reply) an input shows the new value only when it
// is not focused, not composing, still shows the old value and the value changed. The reply's
// first message becomes the notice; a rebuild also captures the loaded values. Sliders are
// synced either way.
void install_form_fields(SettingsForm& form, const Json& reply, bool rebuild, uikit::Window& window,
                         uikit::Context<SettingsForm>& cx);

// Installs the core's answer for `config_id` (a form document or its error) as a load: a form
// whose config id changes drops its field state first; the form takes the id and the current UI
// language, clears its notice, closes its popups, ends a recording or row drag and forgets its
// hovered ids. A document advances the generation, clears the failed keys, is installed with
// rebuild and marks the form loaded (the "textAction" form of a full page also gets its
// text-actions page); an error empties the fields and becomes the notice. Also used to fill a
// form from documents read earlier.
void install_settings_form_reply(SettingsForm& form, std::string_view config_id,
                                 const Expected<Json, std::string>& reply, uikit::Window& window,
                                 uikit::Context<SettingsForm>& cx);

// Reads the form of `config_id` from the core (synchronously) and installs the answer; the
// core's error text when the read failed (the form shows it as its notice).
Expected<void, std::string> load_settings_form(SettingsForm& form, std::string_view config_id,
                                               uikit::Window& window,
                                               uikit::Context<SettingsForm>& cx);

// Gives the form a new look: the window's design tokens, dark flag and translucent palettes (none
// for an opaque window). The inputs, sliders and embedded pages are recoloured, the hovered ids
// forgotten, and the form redrawn.
void set_settings_form_look(SettingsForm& form, const DesignTokens& tokens, bool dark,
                            std::optional<TranslucentPalettePair> palettes, uikit::Window& window,
                            uikit::Context<SettingsForm>& cx);

// Re-reads the form of the form's config id and refreshes the presentation of its fields, the
// notice (when it came from the core) and the language; placeholders follow; redraws. A failed
// read changes nothing.
void relabel_settings_form(SettingsForm& form, uikit::Window& window,
                           uikit::Context<SettingsForm>& cx);

// Copies "label", "description", "group", "selectionItems" and "unavailable" (each when
// present) of the first fresh field with the same key onto each local field; values are never
// copied.
void merge_field_presentation(std::vector<Json>& local_fields, const Json& fresh_fields);

// Sets the image-file hint on every ImageFile input.
void refresh_image_field_placeholders(SettingsForm& form, uikit::Window& window,
                                      uikit::Context<SettingsForm>& cx);

// The one-line input of one input-kind field (also a path-list row's): the form's palette
// colours, the settings control height less 2 px, text 12 px embedded and 13 px otherwise,
// padding 8 px, no placeholder, starting with `value_text`; its Changed, Submit and Escape events
// commit the field. The caller stores the returned subscriptions.
uikit::Entity<widgets::SearchInput> new_field_text_input(
    SettingsForm& form, std::string_view key, std::string_view value_text,
    std::vector<std::shared_ptr<uikit::Subscription>>& subscriptions, uikit::Window& window,
    uikit::Context<SettingsForm>& cx);

// The rows of a path-list field, one per line of `value_text`, each with its own input.
std::vector<PathListRow> build_path_list_rows(SettingsForm& form, std::string_view key,
                                              std::string_view value_text, uikit::Window& window,
                                              uikit::Context<SettingsForm>& cx);

// Brings the slider of `key` (if any) in line with its field's range and value.
void sync_field_slider(SettingsForm& form, std::string_view key, uikit::Window& window,
                       uikit::Context<SettingsForm>& cx);
void sync_all_field_sliders(SettingsForm& form, uikit::Window& window,
                            uikit::Context<SettingsForm>& cx);

// The current process-wide UI language as the form stores it (1 Chinese, 2 English).
std::uint8_t current_form_language();

}  // namespace qm
