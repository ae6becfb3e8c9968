/*
 * Moves the keyboard focus through the editors of all settings forms in a window as one ring, and
 * tells whether text is still being composed in them. Forms register themselves per window in an
 * App global that holds weak handles. A move collects the focus handles of the live forms in
 * registration order, finds the focused one and steps to its neighbour, wrapping at the ends. A
 * form that is in the middle of an update must not be read through its entity, so the loops check
 * for that and use the reference passed in for the calling form.
 */
#include "ui/settings/editor_focus.h"

#include <algorithm>
#include <map>
#include <string>

#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_model.h"

namespace qm {
namespace {

// The forms drawn in each window, in the order they were first drawn there (an App global: the
// App is the UI thread's).
struct SettingsFormWindows {
    // The order of each list is the order of the forms in the focus ring. Weak handles keep the
    // registry from holding a closed form alive.
    std::map<uikit::WindowId, std::vector<uikit::WeakEntity<SettingsForm>>> forms;
};

SettingsFormWindows& focus_form_windows(uikit::App& app) {
    if (!app.has_global<SettingsFormWindows>())
        app.set_global(SettingsFormWindows{});
    return app.global<SettingsFormWindows>();
}

// The live forms of `window`, dropping the released ones.
std::vector<uikit::Entity<SettingsForm>> focus_live_forms(uikit::Window& window, uikit::App& app) {
    std::vector<uikit::Entity<SettingsForm>> live;
    auto& registered = focus_form_windows(app).forms;
    // Uses find and not operator[], so asking about a window without forms adds no empty entry for
    // it.
    const auto it = registered.find(window.id());
    if (it == registered.end())
        return live;
    std::erase_if(it->second, [](const uikit::WeakEntity<SettingsForm>& weak) {
        return !weak.upgrade().has_value();
    });
    // The result holds strong handles, so the forms stay alive while a caller loops over them.
    for (const auto& weak : it->second)
        if (auto strong = weak.upgrade())
            live.push_back(std::move(*strong));
    return live;
}

// Without a set of visible keys every field counts as shown; an empty set hides them all.
bool focus_field_shown(const SettingsForm& form, const std::string& key) {
    return !form.visible_keys || form.visible_keys->contains(key);
}

// A form that holds a move back: locked, composing or showing its colour popup.
bool focus_form_holds(const SettingsForm& form, uikit::App& app) {
    return form.locked || settings_form_is_composing(form, app) || form.color_popup.has_value();
}

}  // namespace

// Follows the order of form.fields and skips hidden fields, so the focus cannot land on an editor
// that is not drawn.
std::vector<uikit::FocusHandle> collect_editor_focus_handles(const SettingsForm& form,
                                                             uikit::App& app) {
    std::vector<uikit::FocusHandle> entries;
    for (const Json& field : form.fields) {
        if (!focus_field_shown(form, field_key(field).value_or("")))
            continue;
        std::vector<uikit::FocusHandle> own = field_editor_focus_handles(form, field, app);
        entries.insert(entries.end(), own.begin(), own.end());
    }
    return entries;
}

// The order of the blocks is the order of the stops within a field. A colour field gives two,
// first its swatch and then its input. A part that the form does not hold adds nothing, so the
// result may be empty.
std::vector<uikit::FocusHandle> field_editor_focus_handles(const SettingsForm& form,
                                                           const Json& field, uikit::App& app) {
    std::vector<uikit::FocusHandle> entries;
    const std::string key = field_key(field).value_or("");
    const FieldEditorKind kind = settings_field_editor_kind(field);
    if (kind == FieldEditorKind::Choice || kind == FieldEditorKind::Color)
        if (const auto trigger = form.trigger_focus.find(key); trigger != form.trigger_focus.end())
            entries.push_back(trigger->second);
    if (const auto input = form.text_inputs.find(key); input != form.text_inputs.end())
        entries.push_back(input->second.read(app).focus_handle);
    if (const auto slider = form.sliders.find(key); slider != form.sliders.end())
        entries.push_back(slider->second.read(app).focus_handle);
    if (const auto rows = form.path_list_rows.find(key); rows != form.path_list_rows.end())
        for (const PathListRow& row : rows->second)
            entries.push_back(row.input.read(app).focus_handle);
    if (kind == FieldEditorKind::CategoryTabs && form.category_editor) {
        const auto order = editor_focus_order(form.category_editor->read(app), app);
        entries.insert(entries.end(), order.begin(), order.end());
    }
    return entries;
}

std::optional<std::size_t> focused_entry_index(const std::vector<uikit::FocusHandle>& entries,
                                               const uikit::Window& window) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (window.is_focused(entries[i]))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> next_editor_focus_index(std::optional<std::size_t> focused,
                                                   std::size_t count, bool backwards) {
    if (count == 0)
        return std::nullopt;
    // With nothing focused, or an index past the end, the move enters at the edge: of 3 entries,
    // forwards gives 0 and backwards gives 2.
    if (!focused || *focused >= count)
        return backwards ? count - 1 : 0;
    // Adding count before subtracting keeps the unsigned value from wrapping below zero. With 3
    // entries, backwards from 0 gives (0 + 3 - 1) % 3 = 2, and forwards from 2 gives (2 + 1) % 3 =
    // 0.
    return backwards ? (*focused + count - 1) % count : (*focused + 1) % count;
}

void move_editor_focus(SettingsForm& form, bool backwards, uikit::Window& window,
                       uikit::Context<SettingsForm>& cx) {
    uikit::App& app = cx.app();
    if (focus_form_holds(form, app))
        return;
    // Such a form moves nothing itself and passes the direction on as an event. The hold check
    // comes first, so a locked or composing form does not pass it on either.
    if (form.delegate_focus) {
        cx.emit(SettingsFormFocusPass{backwards});
        return;
    }
    const uikit::EntityId self = cx.entity().id();
    std::vector<uikit::FocusHandle> entries;
    bool seen_self = false;
    for (const uikit::Entity<SettingsForm>& other : focus_live_forms(window, app)) {
        // This form is being updated right now, so its handles are taken from `form` and not
        // through the entity, at its registered place in the ring.
        if (other.id() == self) {
            seen_self = true;
            const auto own = collect_editor_focus_handles(form, app);
            entries.insert(entries.end(), own.begin(), own.end());
            continue;
        }
        if (app.is_updating(other.id()))
            continue;
        const SettingsForm& shown = other.read(app);
        if (shown.delegate_focus)
            continue;
        // One holding form cancels the whole move, not just its own entries, so the focus does not
        // leave text that is still being composed there.
        if (focus_form_holds(shown, app))
            return;
        const auto theirs = collect_editor_focus_handles(shown, app);
        entries.insert(entries.end(), theirs.begin(), theirs.end());
    }
    // A form never drawn in the window still cycles through its own entries.
    if (!seen_self)
        entries = collect_editor_focus_handles(form, app);
    // The index runs over all forms together: if the first has 2 entries and the second 3, moving
    // forwards from index 1 reaches index 2, the second form's first entry. No entries at all
    // gives no index, and the focus stays.
    const auto next =
        next_editor_focus_index(focused_entry_index(entries, window), entries.size(), backwards);
    if (!next)
        return;
    window.focus(entries[*next]);
    cx.notify();
}

bool settings_form_inputs_composing(const SettingsForm& form, const uikit::App& app) {
    for (const auto& [key, input] : form.text_inputs)
        if (input.read(app).composing())
            return true;
    for (const auto& [key, rows] : form.path_list_rows)
        for (const PathListRow& row : rows)
            if (row.input.read(app).composing())
                return true;
    return false;
}

// Extends the check of the form's own inputs to its category editor and text actions page. Either
// one is passed over while it is being updated, since it cannot be read then. For the text actions
// page, being busy counts as composing.
bool settings_form_is_composing(const SettingsForm& form, uikit::App& app) {
    if (settings_form_inputs_composing(form, app))
        return true;
    if (form.category_editor && !app.is_updating(form.category_editor->id()) &&
        name_composing(form.category_editor->read(app), app))
        return true;
    if (form.text_actions_page && !app.is_updating(form.text_actions_page->id())) {
        if (text_actions_page_busy(form.text_actions_page->read(app), app))
            return true;
    }
    return false;
}

// Covers the other forms of the window as well, but looks only at composing: a lock or an open
// colour popup does not make a form busy here.
bool settings_form_is_busy(const SettingsForm& form, uikit::Window& window, uikit::App& app) {
    if (settings_form_is_composing(form, app))
        return true;
    for (const uikit::Entity<SettingsForm>& other : focus_live_forms(window, app)) {
        // The form being drawn or updated is `form` itself.
        if (app.is_updating(other.id()) || &other.read(app) == &form)
            continue;
        if (settings_form_is_composing(other.read(app), app))
            return true;
    }
    return false;
}

void register_settings_form_window(uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    auto& forms = focus_form_windows(cx.app()).forms[window.id()];
    const uikit::EntityId self = cx.entity().id();
    // Compares entity ids, so repeated calls from the same form add one entry and it keeps its
    // first position in the ring.
    if (std::none_of(forms.begin(), forms.end(),
                     [self](const auto& weak) { return weak.id() == self; }))
        forms.push_back(cx.weak_entity());
}

}  // namespace qm
