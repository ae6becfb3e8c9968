#pragma once
// Keeping a settings form in line with the core while the user works in it. The configuration can
// change behind the form's back (another window, the loopback API, a language switch, the form's
// own category-tab editor); a refresh loop runs every 250 ms for the life of the form and merges
// those changes into the fields the user is not touching. A field is never refreshed while its
// input is focused, composing or shows something other than the stored value, while its last
// write failed, while its popup, recorder or pick is open, or while the form writes.
//
// Also here: the subscription to the embedded category-tab editor (its saves are copied back
// into the form) and the click on a choice field's trigger.
//
// UI thread only.

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/settings/settings_form.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The refresh loop's period.
inline constexpr std::chrono::milliseconds kSettingsRefreshPeriod{250};

// The text's lines (split at LF, a CR before the LF dropped, no empty line after a final LF, no
// lines for the empty text).
std::vector<std::string> split_form_text_lines(std::string_view text);

// Whether `text` split into lines equals `lines`.
bool text_lines_equal(const std::vector<std::string>& lines, std::string_view text);

// One field to refresh: its key, its index in the current fields and the fresh field.
struct StaleFieldPair {
    std::string key;
    std::size_t index = 0;
    Json fresh;
};

// For every current field whose string key is in `keys` and whose first namesake among
// `fresh_fields` has a "value", in the order of the current fields.
std::vector<StaleFieldPair> pair_stale_fields(const std::vector<Json>& fields,
                                              const Json& fresh_fields,
                                              const std::set<std::string>& keys);

// Whether the form writes: a write queued or running, a category undo or a field pick in flight.
bool settings_form_saving(const SettingsForm& form);

// Once the category tabs were replaced behind the editor (the replacement mark) and the form is
// neither locked nor saving: the editor stays locked while the form holds a failed category
// undo, else it is unlocked and reloaded from the core and the mark goes.
void tick_category_tab_editor(SettingsForm& form, uikit::Context<SettingsForm>& cx);

// One tick: the language check, the category editor's idle resync, then the stale keys the user
// is not touching are compared with a fresh read and merged. Redraws only when a field changed.
void refresh_settings_form_tick(SettingsForm& form, uikit::Window& window,
                                uikit::Context<SettingsForm>& cx);

// Reads the form of the form's configuration from the core again and brings its field values up
// to date as the refresh loop does (a field the user is editing keeps its text; while the form
// writes or is locked the loop reads every field once it is idle), then relabels the form and
// syncs every slider.
void refresh_settings_form_from_core(SettingsForm& form, uikit::Window& window,
                                     uikit::Context<SettingsForm>& cx);

// Starts the loop of `form` in `window`: a tick every 250 ms until the form or the window is
// gone.
void start_settings_form_refresh(uikit::App& app, uikit::WeakEntity<SettingsForm> form,
                                 uikit::AnyWindowHandle window);

// The form's handler of its category-tab editor's events (Saved copies the stored tabs back into
// the form's CategoryTabs field; a reload request reloads the editor when it is idle).
void handle_category_editor_event(SettingsForm& form, FilterTabsEditorEvent event,
                                  uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The element id of a form's open choice popup and the prefix of its rows' ids (the row's 0-based
// index follows): one popup is open at a time, whichever field opened it.
inline constexpr std::string_view kSettingsChoicePopupId = "settings-choice-popup";
inline constexpr std::string_view kSettingsChoiceOptionIdPrefix = "settings-choice-option-";

// The click on a choice field's trigger: opens its popup against the trigger's bounds, or closes
// it (focus back to the trigger) when it is the open one.
void open_settings_choice_popup(uikit::WeakEntity<SettingsForm> form, std::string key,
                                uikit::Window& window, uikit::App& app);

}  // namespace qm
