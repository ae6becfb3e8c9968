#pragma once
// Page undo: every live form of the settings window goes back to its baseline (the values its
// fields had when the current page was opened), saved changes included: a field whose stored
// value left the baseline is written again. The stored configuration of every form with changes
// is read back first; a field gone from it stops the undo before anything changes. The history
// category tabs ("FilterItems" of the "clip" form) go back through their own save worker (the
// category undo writer).

#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_window.h"

namespace qm {

// One step of a form's undo plan.
struct FormUndoChange {
    std::string key;
    Json value;  // the baseline value
    bool needs_write = false;
    bool operator==(const FormUndoChange&) const = default;
};

// The form's baseline becomes its fields' current values.
void capture_form_baseline(SettingsForm& form);

// The plan of one form, in field order.
std::vector<FormUndoChange> form_undo_plan(const SettingsForm& form, const uikit::App& app);

// Why the form blocks an undo now, or none.
std::optional<std::string> form_undo_blocker(const SettingsForm& form, const uikit::App& app);

// Whether the undo control is enabled.
bool can_undo_settings_page(const SettingsWindow& window, const uikit::App& app);

// The undo control's click.
void undo_settings_page(SettingsWindow& window, uikit::Window& w,
                        uikit::Context<SettingsWindow>& cx);

// The undo over `forms` (in page order) once the window let it run: every blocker is asked,
// every form with a plan is read back from the core, and only when all of that passed are the
// forms restored. None, or the text the window shows (then no form was changed). `w` is the
// window the forms are shown in.
std::optional<std::string> undo_settings_forms(
    const std::vector<uikit::Entity<SettingsForm>>& forms, uikit::Window& w, uikit::App& app);

// Hands the "FilterItems" baseline to the category save worker and starts the writer task;
// a refusal text, or none.
std::optional<std::string> start_category_undo_replacement(SettingsForm& form, const Json& value,
                                                           uikit::AnyWindowHandle window,
                                                           uikit::Context<SettingsForm>& cx);

}  // namespace qm
