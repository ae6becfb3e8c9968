/*
 * Takes settings forms back to a baseline copied earlier into loaded_values. form_undo_plan
 * compares each field, its noted failures and the text in its controls with that copy; the enabled
 * state of the undo control and the undo itself both rest on this plan. An undo goes through
 * phases: ask for blockers, plan and check against the core, hand category tabs to their save
 * worker, then restore controls and queue the other writes. The phases that can refuse come before
 * the restoring one, which has no way to stop halfway.
 */
#include "ui/settings/settings_undo.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/operation_error.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using widgets::SearchInput;

constexpr std::string_view kThemeModeKey = "UiThemeMode";

// Whether the stored side of a field must be written again to get back to `baseline`.
bool undo_dirty(const SettingsForm& form, const std::string& key, const Json& current,
                const Json& baseline) {
    // A noted failure makes the field dirty even when the values agree, because after a failed
    // save the form's value says nothing certain about the stored one. With baseline 5 and current
    // 5, a key in failed_keys still gives true.
    return form.failed_keys.contains(key) || has_write_failure(form, key) ||
           !form_values_equal(current, baseline);
}

// The data page keeps the undo back while its path input composes or a data operation runs.
bool data_page_holds_undo(const SettingsWindow& window, const App& app) {
    return window.data_page && (window.data_page->path_input_composing(app) ||
                                window.data_page->data_operation_running());
}

bool any_form_blocks_undo(const SettingsWindow& window, const App& app) {
    // Only the fact of a blocker is used here; undo_settings_forms asks again when it needs the
    // text.
    return std::ranges::any_of(window.forms, [&](const auto& entry) {
        return form_undo_blocker(entry.second.read(app), app).has_value();
    });
}

bool any_form_has_undo(const SettingsWindow& window, const App& app) {
    // Changes that need no write count too, so text typed but not yet saved is enough to enable
    // the undo.
    return std::ranges::any_of(window.forms, [&](const auto& entry) {
        return !form_undo_plan(entry.second.read(app), app).empty();
    });
}

// A form with changes and the plan checked against what the core stores.
struct PlannedUndo {
    // Plans for all forms are gathered before the first is applied, so each one carries the handle
    // of the form it belongs to.
    uikit::Entity<SettingsForm> form;
    std::vector<FormUndoChange> plan;
};

// Colours written on "global" switch the stored theme mode to custom: the baseline theme mode is
// written after them, so that it is what stays.
void order_theme_mode_last(const SettingsForm& form, std::vector<FormUndoChange>& plan) {
    // Only colours that will really be written matter. A colour entry that merely resets typed
    // text leaves the stored theme mode alone.
    const bool colour_written = std::ranges::any_of(plan, [](const FormUndoChange& change) {
        return change.needs_write &&
               (change.key == "FontForegroundColor" || change.key == "WindowBackgroundColor");
    });
    if (colour_written) {
        const auto theme = std::ranges::find(plan, kThemeModeKey, &FormUndoChange::key);
        if (theme != plan.end()) {
            // Forced even when the stored mode equals the baseline at this moment, because the
            // colour write ahead of it will change the stored mode.
            theme->needs_write = true;
        } else if (const auto baseline = form.loaded_values.find(std::string(kThemeModeKey));
                   baseline != form.loaded_values.end()) {
            // The mode was not in the plan, so it is added. A plan of just FontForegroundColor
            // with needs_write, and a baseline mode M, becomes FontForegroundColor followed by
            // UiThemeMode = M. Without a baseline mode there is nothing to add.
            plan.push_back(FormUndoChange{std::string(kThemeModeKey), baseline->second, true});
        }
    }
    // This runs whether or not a colour is written. The partition is stable, so the other changes
    // keep their field order while the theme mode moves to the end.
    if (plan.size() >= 2)
        (void)std::ranges::stable_partition(
            plan, [](const FormUndoChange& change) { return change.key != kThemeModeKey; });
}

// Reads the form's stored configuration and sets each change's needs_write from the stored
// value; the text the window shows when the read fails or a planned field is gone.
std::optional<std::string> check_plan_against_core(const SettingsForm& form,
                                                   std::vector<FormUndoChange>& plan) {
    Json request = Json::object();
    request["configId"] = form.config_id;
    OperationResult<Json> reply = form.host->read_settings_form(request);
    if (!reply)
        return display_operation_error(reply.error());
    // The key is looked up only in an object; any other reply is mapped to end(), so both cases
    // fail in the one test below.
    const auto fields = reply->is_object() ? reply->find("fields") : reply->end();
    if (fields == reply->end() || !fields->is_array())
        return std::string(process_ui_text("设置值无法读取，未撤销当前输入。",
                                           "Settings could not be read; input was retained."));
    for (FormUndoChange& change : plan) {
        const auto stored = std::ranges::find_if(*fields, [&](const Json& field) {
            return field.is_object() && field_key(field) == change.key;
        });
        // One missing field refuses the undo of the whole page, not only of this form. The key is
        // appended so that the user can see which field it was.
        if (stored == fields->end() || !stored->contains("value"))
            return std::string(process_ui_text("设置字段已变化，未撤销",
                                               "The setting changed; undo was not applied")) +
                   ": " + change.key;
        // Replaces the estimate that form_undo_plan made from the form's own values. With baseline
        // 5, a form value of 7 and no noted failure, a stored 7 gives true, while a stored 5 gives
        // false and only the controls are put back.
        change.needs_write = undo_dirty(form, change.key, stored->at("value"), change.value);
    }
    // Has to follow the loop: it reads the final needs_write flags, and the loop would overwrite
    // the one it forces.
    if (form.config_id == "global")
        order_theme_mode_last(form, plan);
    return std::nullopt;
}

bool is_category_tabs_field(const SettingsForm& form, std::string_view key) {
    const Json* field = find_form_field(form, key);
    return field != nullptr && settings_field_editor_kind(*field) == FieldEditorKind::CategoryTabs;
}

// Puts one change back into the form: its controls show the baseline and, where the stored value
// differs, the baseline is queued for writing (the category tabs were handed to their worker).
void restore_undo_change(SettingsForm& form, const FormUndoChange& change, uikit::Window& w,
                         Context<SettingsForm>& cx) {
    App& app = cx.app();
    if (const auto slider = form.sliders.find(change.key); slider != form.sliders.end()) {
        // The drag is ended before the baseline goes in, so the slider no longer counts as held.
        // sync_field_slider runs at the end of this function, once the field has the baseline
        // value.
        slider->second.update(
            app, [](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
                s.dragging = false;
                ++s.revision;
                scx.notify();
            });
    }
    // form_undo_plan compares this copy with the baseline, so after the assignment the value alone
    // no longer puts the field in a plan.
    if (Json* field = find_form_field(form, change.key))
        (*field)["value"] = change.value;
    // The same conversion serves the comparison in form_undo_plan, so an input set to this text
    // reads as unchanged afterwards.
    const std::string text = settings_value_text(change.value);
    if (const auto input = form.text_inputs.find(change.key); input != form.text_inputs.end()) {
        input->second.update(app, [&](SearchInput& edit, Context<SearchInput>& icx) {
            set_input_text(edit, text, icx);
        });
    }
    // The rows are rebuilt as a whole, since the baseline may hold more or fewer paths than are on
    // screen. Fields without rows are left without them.
    if (form.path_list_rows.contains(change.key))
        form.path_list_rows.insert_or_assign(change.key,
                                             build_path_list_rows(form, change.key, text, w, cx));
    // This branch comes before the needs_write test, so the tabs take no ordinary write.
    // undo_settings_forms has already passed those that need one to the worker, and
    // update_settings_field_value would add a second write of the same field.
    if (is_category_tabs_field(form, change.key)) {
        form.category_replace_pending = true;
        if (form.category_editor)
            form.category_editor->update(
                app, [](FilterTabsEditor& editor, Context<FilterTabsEditor>& ecx) {
                    set_locked(editor, true, ecx);
                    ecx.notify();
                });
    } else if (change.needs_write) {
        update_settings_field_value(form, change.key, change.value, w, cx);
    }
    sync_field_slider(form, change.key, w, cx);
}

void restore_undo_plan(SettingsForm& form, const std::vector<FormUndoChange>& plan,
                       uikit::Window& w, Context<SettingsForm>& cx) {
    // A remembered save failure stays on show: the writes below would otherwise hide it.
    const bool save_failed = outstanding_write_failure(form).has_value();
    // Copied before the reset below would lose it.
    const FormStatus status = form.status;
    form.status = FormStatus::empty();
    for (const FormUndoChange& change : plan)
        restore_undo_change(form, change, w, cx);
    // Without an earlier save failure, whatever status the restoring itself produced stays in
    // place.
    if (save_failed)
        form.status = status;
    // Called after the loop, so that it sees category_replace_pending if a change has set it.
    tick_category_tab_editor(form, cx);
    cx.notify();
}

}  // namespace

// The old baseline is cleared first; otherwise a key that has left the fields would keep a value
// from an earlier page. Fields without a key or a "value" get no baseline, and form_undo_plan
// skips them for that reason.
void capture_form_baseline(SettingsForm& form) {
    form.loaded_values.clear();
    for (const Json& field : form.fields) {
        const auto key = field_key(field);
        if (!key)
            continue;
        if (const auto value = field.find("value"); value != field.end())
            form.loaded_values.insert_or_assign(*key, *value);
    }
}

// Answers two questions for each field: whether it belongs in the plan at all, and whether its
// value must be written. Every dirty field enters, but a field can also enter only because its
// controls show something else than the baseline.
std::vector<FormUndoChange> form_undo_plan(const SettingsForm& form, const App& app) {
    std::vector<FormUndoChange> plan;
    for (const Json& field : form.fields) {
        if (!field.is_object())
            continue;
        const FieldEditorKind kind = settings_field_editor_kind(field);
        if (kind == FieldEditorKind::ReadOnly || kind == FieldEditorKind::Unavailable)
            continue;
        const auto key = field_key(field);
        if (!key)
            continue;
        const auto baseline = form.loaded_values.find(*key);
        if (baseline == form.loaded_values.end())
            continue;
        const bool dirty = undo_dirty(form, *key, field_value_or_null(field), baseline->second);
        const std::string text = settings_value_text(baseline->second);
        bool enters = dirty;
        // Catches text that has not reached the field yet. With baseline 10, field value 10 and
        // "12" in the input, dirty is false but the field enters, giving a change that resets the
        // input and writes nothing.
        if (const auto input = form.text_inputs.find(*key); input != form.text_inputs.end())
            enters = enters || input->second.read(app).text() != text;
        // A path list spreads one value over several inputs, so its rows are collected into lines
        // and compared with the baseline text as a whole.
        if (const auto rows = form.path_list_rows.find(*key); rows != form.path_list_rows.end()) {
            std::vector<std::string> lines;
            for (const PathListRow& row : rows->second)
                lines.push_back(row.input.read(app).text());
            enters = enters || !text_lines_equal(lines, text);
        }
        if (enters)
            plan.push_back(FormUndoChange{*key, baseline->second, dirty});
    }
    return plan;
}

// Activity is reported before errors: while anything is being typed, recorded or saved, the
// general text is returned, and the category editor's own error is looked at only when the form is
// at rest.
std::optional<std::string> form_undo_blocker(const SettingsForm& form, const App& app) {
    bool busy = form.locked || settings_form_saving(form) || form.recording_key.has_value() ||
                settings_form_inputs_composing(form, app);
    const FilterTabsEditor* editor =
        form.category_editor ? &form.category_editor->read(app) : nullptr;
    if (editor != nullptr)
        busy = busy || editor->saving || name_composing(*editor, app);
    if (form.text_actions_page)
        busy = busy || text_actions_page_busy(form.text_actions_page->read(app), app);
    if (busy)
        return std::string(process_ui_text("请先完成输入、选择或保存，再撤销修改。",
                                           "Finish input, selection or saving before undoing "
                                           "changes."));
    // A failed save in the category editor blocks the undo, with that error as the reason shown.
    if (editor != nullptr && editor->save_error)
        return editor->save_error;
    return std::nullopt;
}

bool can_undo_settings_page(const SettingsWindow& window, const App& app) {
    if (window.closing || window.leaving())
        return false;
    // During a search the results can belong to other forms, so the category left active behind it
    // does not rule out the undo.
    if (window.active_category == "dataLocation" && !settings_searching(window))
        return false;
    if (data_page_holds_undo(window, app))
        return false;
    if (window.schema_loading || window.search_input.read(app).composing())
        return false;
    if (any_form_blocks_undo(window, app))
        return false;
    // Comes last because it builds the plans, comparing every usable field and its inputs; the
    // simpler refusals above spare that work.
    return any_form_has_undo(window, app);
}

// Repeats the window-level guards of can_undo_settings_page, but not its form checks: those are
// left to undo_settings_forms, whose refusal has a text to show.
void undo_settings_page(SettingsWindow& window, uikit::Window& w, Context<SettingsWindow>& cx) {
    App& app = cx.app();
    if (window.closing || window.leaving() || window.schema_loading)
        return;
    if (window.active_category == "dataLocation" && !settings_searching(window))
        return;
    if (data_page_holds_undo(window, app))
        return;
    if (window.search_input.read(app).composing()) {
        window.message = std::string(
            process_ui_text("请先完成搜索框的输入法组合，再离开设置。",
                            "Finish composing in the search box before leaving settings."));
        cx.notify();
        return;
    }
    // On success the result is none, which also clears a message left by an earlier refusal.
    window.message = undo_settings_forms(settings_forms_in_page_order(window), w, app);
    cx.notify();
}

std::optional<std::string> undo_settings_forms(
    const std::vector<uikit::Entity<SettingsForm>>& forms, uikit::Window& w, App& app) {
    // All the given forms are asked, even those without changes, so a single busy form holds back
    // the whole page.
    for (const uikit::Entity<SettingsForm>& form : forms) {
        if (auto blocked = form_undo_blocker(form.read(app), app))
            return blocked;
    }
    // Every read and check comes first: a refusal leaves every form as it was.
    std::vector<PlannedUndo> planned;
    for (const uikit::Entity<SettingsForm>& form : forms) {
        const SettingsForm& state = form.read(app);
        std::vector<FormUndoChange> plan = form_undo_plan(state, app);
        // A form with nothing to undo is not read back, so a read failure there cannot refuse the
        // others.
        if (plan.empty())
            continue;
        if (auto refused = check_plan_against_core(state, plan))
            return refused;
        planned.push_back(PlannedUndo{form, std::move(plan)});
    }
    // The hand-over to the category worker can still refuse, so it is done before any control is
    // restored. Category changes that need no write are not handed over.
    for (const PlannedUndo& undo : planned) {
        for (const FormUndoChange& change : undo.plan) {
            if (!change.needs_write || !is_category_tabs_field(undo.form.read(app), change.key))
                continue;
            std::optional<std::string> refused =
                undo.form.update(app, [&](SettingsForm& form, Context<SettingsForm>& cx) {
                    return start_category_undo_replacement(form, change.value, w.handle(), cx);
                });
            if (refused)
                return refused;
        }
    }
    // Nothing below returns early: each planned form is restored in the order in which it was
    // given.
    for (const PlannedUndo& undo : planned) {
        undo.form.update(app, [&](SettingsForm& form, Context<SettingsForm>& cx) {
            restore_undo_plan(form, undo.plan, w, cx);
        });
    }
    return std::nullopt;
}

}  // namespace qm
