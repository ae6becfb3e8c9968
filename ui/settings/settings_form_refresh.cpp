/*
 * Keeps a settings form in step with the values the core stores, and handles its choice popups and
 * the events of its category-tab editor. A detached coroutine wakes every period and runs one
 * tick, which narrows the stale keys to fields nobody is editing, reads the form again and merges
 * the values that differ into fields, sliders, inputs and path-list rows. stale_keys and
 * refresh_all carry work over from ticks that could not do it, for instance during a write. Popup
 * answers arrive through a subscription kept in the form's popup slot and are checked against the
 * state recorded at opening before anything is written.
 */
#include "ui/settings/settings_form_refresh.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ui/settings/editor_focus.h"
#include "ui/settings/hotkey_recorder.h"
#include "ui/settings/settings_field_install.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using widgets::SearchInput;

// A failed read, a reply that is not an object and a reply without a "fields" array all give
// nullopt, which callers treat as nothing new, so the form keeps its present values. On success
// the caller gets its own copy of the array.
std::optional<Json> fetch_form_fields(const SettingsForm& form) {
    Json request = Json::object();
    request["configId"] = form.config_id;
    OperationResult<Json> reply = form.host->read_settings_form(request);
    if (!reply || !reply->is_object())
        return std::nullopt;
    const auto fields = reply->find("fields");
    if (fields == reply->end() || !fields->is_array())
        return std::nullopt;
    return *fields;
}

// Whether the user is at work on the field's editor, or something is under way for it.
bool field_refreshable(const SettingsForm& form, const Json& field, const std::string& key,
                       uikit::Window& window, const App& app) {
    // True from this function means the field may be overwritten now. A slider that exists but is
    // not being dragged decides nothing here and falls through to the checks below.
    if (const auto slider = form.sliders.find(key);
        slider != form.sliders.end() && slider->second.read(app).dragging)
        return false;
    // These states belong to the form rather than to an editor widget, so they are tested for
    // every kind of field. An open popup blocks just the field whose key it carries; other fields
    // can still refresh.
    if (form.failed_keys.contains(key) || hotkey_field_recording(form, key, window) ||
        (form.choice_popup && form.choice_popup->key == key) ||
        (form.color_popup && form.color_popup->key == key) || form.pending_picks.contains(key) ||
        has_write_failure(form, key))
        return false;
    // An input must also show exactly the stored value's text. Typed text that was never committed
    // therefore survives after the focus leaves: with 12.0 stored the text is "12", so an input
    // reading "12" may be refreshed and one reading "13" may not.
    if (const auto input = form.text_inputs.find(key); input != form.text_inputs.end()) {
        const SearchInput& edit = input->second.read(app);
        return !edit.focus_handle.is_focused(window) && !edit.composing() &&
               edit.text() == settings_field_value_text(field);
    }
    // One focused or composing row protects the whole list. Rows are compared with the stored text
    // split into lines, so a freshly added blank row counts as an edit: rows "a" and "" do not
    // equal the single line of a stored "a".
    if (const auto rows = form.path_list_rows.find(key); rows != form.path_list_rows.end()) {
        std::vector<std::string> texts;
        for (const PathListRow& row : rows->second) {
            const SearchInput& edit = row.input.read(app);
            if (edit.focus_handle.is_focused(window) || edit.composing())
                return false;
            texts.push_back(edit.text());
        }
        return text_lines_equal(texts, settings_field_value_text(field));
    }
    // Fields with neither an input nor path-list rows hold no unsaved text, so they can take a new
    // value at once. Category tabs are left out because their editor keeps its own draft and is
    // reloaded by tick_category_tab_editor.
    return settings_field_editor_kind(field) != FieldEditorKind::CategoryTabs;
}

uikit::Task<void> settings_form_refresh_loop(uikit::WeakEntity<SettingsForm> form,
                                             uikit::AnyWindowHandle window, uikit::AsyncApp& cx) {
    for (;;) {
        // The wait comes first, so the first tick runs one full period after the start.
        co_await cx.app().foreground().timer(kSettingsRefreshPeriod);
        bool alive = false;
        {
            // The strong handle lives just inside this block and is released before the next wait.
            // Held across the co_await, it would keep the form alive for as long as the loop runs,
            // and the loop would never see it go.
            const auto strong = form.upgrade();
            if (!strong)
                co_return;
            const auto ticked = window.update(cx.app(), [&](uikit::Window& shown, App& app) {
                strong->update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
                    refresh_settings_form_tick(f, shown, fcx);
                });
            });
            // An update without a result means the window could not be reached, and the loop then
            // ends.
            alive = ticked.has_value();
        }
        if (!alive)
            co_return;
    }
}

// The keys of every field a fresh read refreshes (the category tabs resync through their editor).
std::set<std::string> refreshed_field_keys(const SettingsForm& form) {
    std::set<std::string> keys;
    for (const Json& field : form.fields) {
        // A field without a string key cannot be matched with a fresh one, so it is skipped.
        const auto key = field_key(field);
        if (key && settings_field_editor_kind(field) != FieldEditorKind::CategoryTabs)
            keys.insert(*key);
    }
    return keys;
}

// The keys among `keys` of the form's fields that a fresh read may overwrite now (none the user
// is editing, dragging, recording, picking or that failed to save).
std::set<std::string> refreshable_field_keys(const SettingsForm& form,
                                             const std::set<std::string>& keys,
                                             uikit::Window& window, const App& app) {
    // The result is built from the form's fields, so a key in `keys` that no current field carries
    // never becomes due.
    std::set<std::string> due;
    for (const Json& field : form.fields) {
        const auto key = field_key(field);
        if (key && keys.contains(*key) && field_refreshable(form, field, *key, window, app))
            due.insert(*key);
    }
    return due;
}

// Takes the fresh values of the `due` fields into the form: a baseline the field still had moves
// with it, the key is no longer stale, and a changed value reaches the field's slider, input or
// path-list rows. True when a value changed.
bool merge_fresh_field_values(SettingsForm& form, const Json& fresh,
                              const std::set<std::string>& due, uikit::Window& window,
                              Context<SettingsForm>& cx) {
    App& app = cx.app();
    bool changed = false;
    // The pairs are built in full before the loop and refer to fields by index, so form.fields
    // must not be resized or reordered while it runs. A due key that found no fresh value has no
    // pair and stays stale for a later tick.
    for (StaleFieldPair& pair : pair_stale_fields(form.fields, fresh, due)) {
        Json& field = form.fields[pair.index];
        // This is a copy, since the field's value is replaced further down while the old one is
        // still needed for both comparisons.
        const Json old_value = field_value_or_null(field);
        Json new_value = field_value_or_null(pair.fresh);
        // The baseline follows the core just while the field still equals it. With baseline 5,
        // current 5 and fresh 9 it becomes 9; with baseline 5, current 7 and fresh 9 it stays 5,
        // so the field still differs from what was loaded.
        if (const auto baseline = form.loaded_values.find(pair.key);
            baseline != form.loaded_values.end() && form_values_equal(baseline->second, old_value))
            baseline->second = new_value;
        // The key is cleared before the equality test, so a field whose value turns out unchanged
        // is not read again on every tick.
        form.stale_keys.erase(pair.key);
        if (form_values_equal(old_value, new_value))
            continue;
        const std::string text = settings_value_text(new_value);
        // Only the drag flag and the revision change here. Both callers run sync_all_field_sliders
        // after the merge.
        if (const auto slider = form.sliders.find(pair.key); slider != form.sliders.end()) {
            slider->second.update(
                app, [&](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
                    s.dragging = false;
                    ++s.revision;
                    scx.notify();
                });
        }
        if (const auto input = form.text_inputs.find(pair.key); input != form.text_inputs.end()) {
            input->second.update(app, [&](SearchInput& edit, Context<SearchInput>& icx) {
                set_input_text(edit, text, icx);
            });
        }
        // The display text was taken from new_value before this move. The field is updated before
        // the path-list rows are rebuilt, so the form already holds the new value when
        // build_path_list_rows receives it.
        field["value"] = std::move(new_value);
        if (form.path_list_rows.contains(pair.key)) {
            form.path_list_rows.insert_or_assign(
                pair.key, build_path_list_rows(form, pair.key, text, window, cx));
        }
        changed = true;
    }
    return changed;
}

}  // namespace

std::vector<std::string> split_form_text_lines(std::string_view text) {
    std::vector<std::string> lines;
    // A final line feed leaves nothing to split, which ends the loop without an extra empty line,
    // while an empty line in the middle is kept: "a\r\n\nb\n" gives "a", "" and "b".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A carriage return is dropped only in front of a line feed, so an unterminated "a\r"
        // keeps it.
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool text_lines_equal(const std::vector<std::string>& lines, std::string_view text) {
    // Texts that differ only in a final line feed or in CRLF against LF compare equal, so such a
    // difference does not make path-list rows look edited.
    return split_form_text_lines(text) == lines;
}

std::vector<StaleFieldPair> pair_stale_fields(const std::vector<Json>& fields,
                                              const Json& fresh_fields,
                                              const std::set<std::string>& keys) {
    std::vector<StaleFieldPair> pairs;
    if (!fresh_fields.is_array())
        return pairs;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const auto key = field_key(fields[index]);
        if (!key || !keys.contains(*key))
            continue;
        // The first namesake decides: if it has no "value", no later one is tried. Two current
        // fields with the same key each get a pair with the same fresh field. The key is known to
        // be set here, so a fresh field without a key cannot match.
        const auto fresh = std::ranges::find_if(
            fresh_fields, [&](const Json& field) { return field_key(field) == key; });
        if (fresh == fresh_fields.end() || !fresh->is_object() || !fresh->contains("value"))
            continue;
        pairs.push_back({*key, index, *fresh});
    }
    return pairs;
}

bool settings_form_saving(const SettingsForm& form) {
    // Undo and pick state is kept on the form itself and needs no lock; it also counts as saving
    // when the form has no write queue.
    if (form.category_undo_in_flight || form.picks_in_flight > 0)
        return true;
    if (!form.write_queue)
        return false;
    // Both queue members are read under one lock, so a write moving from pending to running cannot
    // slip between the two tests.
    std::lock_guard lock(form.write_queue->lock);
    return form.write_queue->running || !form.write_queue->pending.empty();
}

void tick_category_tab_editor(SettingsForm& form, Context<SettingsForm>& cx) {
    // Returning here leaves the mark set, so the resync is put off to a later tick rather than
    // lost.
    if (!form.category_replace_pending || form.locked || settings_form_saving(form))
        return;
    if (form.category_editor) {
        const bool failed = form.category_undo_failure.has_value();
        form.category_editor->update(cx.app(),
                                     [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& ecx) {
                                         // The lock state is set before the reload, so the draft
                                         // is reloaded into an editor that has just been unlocked.
                                         // After a failed undo the draft is left as it is.
                                         set_locked(editor, failed, ecx);
                                         if (!failed)
                                             reload_draft_from_host(editor, ecx);
                                         ecx.notify();
                                     });
    }
    // With a failure the mark stays, and each idle tick comes back here until the failure is gone.
    // Without an editor there is nothing to reload and the mark is simply cleared.
    if (!form.category_undo_failure)
        form.category_replace_pending = false;
}

void refresh_settings_form_tick(SettingsForm& form, uikit::Window& window,
                                Context<SettingsForm>& cx) {
    App& app = cx.app();
    // The language check stands before the loaded, locked and saving tests, so labels change even
    // while values have to wait.
    if (current_form_language() != form.language && !form.config_id.empty())
        relabel_settings_form(form, window, cx);
    tick_category_tab_editor(form, cx);
    if (!form.loaded || form.config_id.empty())
        return;
    if (form.refresh_all) {
        // The request for a full refresh becomes ordinary stale keys. They outlast the returns
        // below, so fields that cannot be refreshed now are tried again on later ticks.
        form.stale_keys.merge(refreshed_field_keys(form));
        form.refresh_all = false;
    }
    if (form.stale_keys.empty() || form.locked || settings_form_saving(form))
        return;
    // The due fields are worked out before the core is asked, so a tick whose stale fields are all
    // in use costs no read.
    const std::set<std::string> due = refreshable_field_keys(form, form.stale_keys, window, app);
    if (due.empty())
        return;
    // A failed read leaves the stale keys in place, and the next tick tries again.
    const std::optional<Json> fresh = fetch_form_fields(form);
    if (!fresh)
        return;
    if (merge_fresh_field_values(form, *fresh, due, window, cx)) {
        sync_all_field_sliders(form, window, cx);
        cx.notify();
    }
}

void refresh_settings_form_from_core(SettingsForm& form, uikit::Window& window,
                                     Context<SettingsForm>& cx) {
    // An idle form is read at once instead of waiting for the loop. Fields in use are passed over
    // and not marked stale here. The merge result is ignored because the relabel, slider sync and
    // redraw below run in every case, even when the read fails or the form is not loaded.
    if (form.loaded && !form.config_id.empty()) {
        if (form.locked || settings_form_saving(form)) {
            // A write in flight would be undone by an older read: the loop reads every field
            // once the form is idle again.
            form.refresh_all = true;
        } else if (const std::optional<Json> fresh = fetch_form_fields(form)) {
            (void)merge_fresh_field_values(
                form, *fresh,
                refreshable_field_keys(form, refreshed_field_keys(form), window, cx.app()), window,
                cx);
        }
    }
    relabel_settings_form(form, window, cx);
    sync_all_field_sliders(form, window, cx);
    cx.notify();
}

void start_settings_form_refresh(App& app, uikit::WeakEntity<SettingsForm> form,
                                 uikit::AnyWindowHandle window) {
    // The coroutine takes the form handle and the window by value, so they are copied into its
    // frame and do not depend on this lambda's captures. The task is detached because the loop
    // ends by itself.
    app.spawn([form = std::move(form), window](uikit::AsyncApp& cx) {
           return settings_form_refresh_loop(form, window, cx);
       })
        .detach();
}

void handle_category_editor_event(SettingsForm& form, FilterTabsEditorEvent event,
                                  uikit::Window& /*window*/, Context<SettingsForm>& cx) {
    // Any event other than Cancelled is handled as a finished save.
    if (event == FilterTabsEditorEvent::Cancelled) {
        // The editor asks to be reloaded: it reloads when it is idle.
        if (form.category_editor) {
            // An editor that cannot be edited at the moment is not reloaded, but the notice is
            // cleared all the same.
            form.category_editor->update(
                cx.app(), [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& ecx) {
                    if (editor_editable(editor, cx.app()))
                        reload_draft_from_host(editor, ecx);
                });
        }
        form.status = FormStatus::empty();
        cx.notify();
        return;
    }
    // The editor saves on its own path, so the form's copy of the tabs is brought up to date here.
    // The field is found by its kind, not its key. If the read fails the old copy stays, and the
    // saved notice still appears.
    if (const std::optional<Json> fresh = fetch_form_fields(form)) {
        const auto is_tabs = [](const Json& field) {
            return settings_field_editor_kind(field) == FieldEditorKind::CategoryTabs;
        };
        const auto stored = std::ranges::find_if(*fresh, is_tabs);
        const auto local = std::ranges::find_if(form.fields, is_tabs);
        if (stored != fresh->end() && local != form.fields.end() && stored->contains("value"))
            (*local)["value"] = (*stored)["value"];
    }
    form.status = FormStatus::category_tabs_saved();
    cx.notify();
}

}  // namespace qm

namespace qm {
namespace {

// The options of a choice field: each object item of "selectionItems" with a string "key" (its
// "name" as the label when a string, else the key; its "des" as the description).
std::vector<widgets::ChoiceItem> choice_options(const Json& field) {
    std::vector<widgets::ChoiceItem> options;
    const auto items = field.find("selectionItems");
    if (items == field.end() || !items->is_array())
        return options;
    for (const Json& item : *items) {
        const auto key = field_key(item);
        if (!item.is_object() || !key)
            continue;
        const auto name = item.find("name");
        const auto des = item.find("des");
        // The label starts as the key and is replaced only by a string "name". An empty "des"
        // counts as no description.
        widgets::ChoiceItem option{*key, *key, std::nullopt};
        if (name != item.end() && name->is_string())
            option.label = name->get<std::string>();
        if (des != item.end() && des->is_string() && !des->get_ref<const std::string&>().empty())
            option.description = des->get<std::string>();
        options.push_back(std::move(option));
    }
    return options;
}

bool embedded_editor_busy(const SettingsForm& form, const App& app) {
    // An editor that is not editable counts as busy; one that does not exist does not.
    if (form.category_editor && !editor_editable(form.category_editor->read(app), app))
        return true;
    if (!form.text_actions_page)
        return false;
    const TextActionsPage& page = form.text_actions_page->read(app);
    return (page.draft && page.draft->saving) || text_action_inputs_composing(page, app);
}

void focus_choice_trigger(const SettingsForm& form, const std::string& key, uikit::Window& window) {
    // Without a recorded trigger the focus stays where it is.
    if (const auto trigger = form.trigger_focus.find(key); trigger != form.trigger_focus.end())
        window.focus(trigger->second);
}

// What a choice popup's answer is checked against beside its slot: the field and the config id
// of its opening.
struct ChoicePopupOrigin {
    std::string key;
    std::string config_id;
};

// The answer of a choice popup: taken only from the popup the form's slot still holds, while the
// form is not leaving and has the load, lock count and config id of the popup's opening, for a
// key the form's filter shows; anything else is dropped without a trace.
void handle_choice_popup_event(SettingsForm& form, const ChoicePopupOrigin& origin,
                               const uikit::Entity<widgets::ChoicePopup>& from,
                               const widgets::ChoicePopupEvent& event,
                               uikit::AnyWindowHandle handle, Context<SettingsForm>& cx) {
    // This test must come first, because the comparisons after it read the slot. It also drops an
    // answer from a popup that another one has since replaced.
    const bool shown = form.choice_popup && form.choice_popup->popup == from;
    if (!shown || form.locked || form.generation != form.choice_popup->generation ||
        form.lock_count != form.choice_popup->lock_count || form.config_id != origin.config_id ||
        (form.key_filter &&
         std::ranges::find(*form.key_filter, origin.key) == form.key_filter->end()))
        return;
    const std::string& key = origin.key;
    form.choice_popup.reset();
    (void)handle.update(cx.app(), [&](uikit::Window& window, App&) {
        // The focus goes back to the trigger, on from it for Tab and Shift+Tab, and stays where
        // the pointer put it after a press outside the popup.
        using Navigation = widgets::ChoiceNavigation;
        const bool chosen = event.kind == widgets::ChoicePopupEvent::Kind::Chosen;
        if (chosen || event.navigation != Navigation::Nothing)
            focus_choice_trigger(form, key, window);
        if (!chosen && (event.navigation == Navigation::NextControl ||
                        event.navigation == Navigation::PreviousControl))
            move_editor_focus(form, event.navigation == Navigation::PreviousControl, window, cx);
        if (chosen) {
            // The field is looked up again by key, since the one used at opening may be gone.
            // Picking "b" while "b" is stored writes nothing, unless the last write of this field
            // failed.
            const Json* field = find_form_field(form, key);
            if (field != nullptr && choice_pick_writes(event.value, *field, form.failed_keys))
                update_settings_field_value(form, key, Json(event.value), window, cx);
        }
    });
    cx.notify();
}

}  // namespace

void open_settings_choice_popup(uikit::WeakEntity<SettingsForm> form, std::string key,
                                uikit::Window& window, App& app) {
    (void)form.update(app, [&](SettingsForm& self, Context<SettingsForm>& cx) {
        if (self.locked || embedded_editor_busy(self, app) || self.color_popup)
            return;
        // A second click on the same trigger closes the popup. A click on another field's trigger
        // goes on, and the new popup takes over the slot below.
        if (self.choice_popup && self.choice_popup->key == key) {
            self.choice_popup.reset();
            focus_choice_trigger(self, key, window);
            cx.notify();
            return;
        }
        const Json* field = find_form_field(self, key);
        if (field == nullptr || settings_field_editor_kind(*field) != FieldEditorKind::Choice)
            return;
        // The popup is placed against the trigger's bounds, so it cannot open before those have
        // been recorded.
        const auto state = self.choice_states.find(key);
        if (state == self.choice_states.end() || !state->second || !state->second->trigger_bounds)
            return;
        std::vector<widgets::ChoiceItem> options = choice_options(*field);
        if (options.empty())
            return;
        // A missing or non-string value selects nothing by name: an empty string is passed, and
        // the popup still opens.
        const auto value = field->find("value");
        const std::string selected =
            value != field->end() && value->is_string() ? value->get<std::string>() : std::string();
        uikit::Entity<widgets::ChoicePopup> popup = widgets::new_settings_choice_popup(
            std::string(kSettingsChoicePopupId), selected, std::move(options),
            theme_color_hsla(settings_form_theme(self).text), settings_form_palette(self),
            *state->second->trigger_bounds, app);
        popup.update(app, [](widgets::ChoicePopup& open, Context<widgets::ChoicePopup>&) {
            open.row_id_prefix = std::string(kSettingsChoiceOptionIdPrefix);
        });
        // The subscription is stored in the slot with its popup, so both are released together.
        // The key and config id are copied in as they are now, for comparison when an answer
        // comes.
        auto subscription =
            std::make_shared<uikit::Subscription>(cx.template subscribe<widgets::ChoicePopupEvent>(
                popup, [origin = ChoicePopupOrigin{key, self.config_id}, handle = window.handle()](
                           SettingsForm& owner, const uikit::Entity<widgets::ChoicePopup>& from,
                           const widgets::ChoicePopupEvent& event, Context<SettingsForm>& pcx) {
                    handle_choice_popup_event(owner, origin, from, event, handle, pcx);
                }));
        // The focus handle is read before `popup` is moved into the slot on the next step.
        window.focus(popup.read(app).focus_handle);
        // Generation and lock count are recorded so that an answer can be tied to this opening. If
        // the lock count was 3 here and is 4 when the answer arrives, the answer is dropped even
        // though the form is unlocked by then.
        self.choice_popup = ChoicePopupSlot{key, std::move(popup), std::move(subscription),
                                            self.generation, self.lock_count};
        cx.notify();
    });
}

}  // namespace qm
