/*
 * Turns a settings reply into a working form and keeps it in step afterwards. Loading reads the
 * reply from the host, installs it, stores the fields in the form and builds editor entities keyed
 * by field key. A later write reply can instead pass through the same installer without a rebuild,
 * which updates idle inputs and moves sliders. Look and language changes touch the existing
 * editors in place, so typed text survives them. Editors report back through subscriptions held by
 * the form or by a path row, and dropping those subscriptions cuts the link.
 */
#include "ui/settings/settings_field_install.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/operation_error.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_undo.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using widgets::SearchInput;
using widgets::SearchInputEvent;

// The installed fields of a reply: its "fields" array (none when missing or not an array),
// filtered and ordered by the key filter of an embedded form.
std::vector<Json> reply_fields(const Json& reply,
                               const std::optional<std::vector<std::string>>& key_filter) {
    std::vector<Json> fields;
    // A reply that is not an object leaves the list empty instead of failing, and the filter below
    // then works on nothing.
    if (reply.is_object()) {
        const auto found = reply.find("fields");
        if (found != reply.end() && found->is_array())
            fields.assign(found->begin(), found->end());
    }
    // Without a filter the reply's own order stands.
    if (!key_filter)
        return fields;
    // The index of the field's key in the filter serves as both membership test and sort rank; a
    // field without a key has no rank and is dropped.
    const auto position = [&](const Json& field) -> std::optional<std::size_t> {
        const auto key = field_key(field);
        if (!key)
            return std::nullopt;
        const auto it = std::ranges::find(*key_filter, *key);
        if (it == key_filter->end())
            return std::nullopt;
        return static_cast<std::size_t>(it - key_filter->begin());
    };
    // Erasing has to come before sorting, because the sort projection dereferences the position
    // without a check. With filter [b, a] and fields a, c, b, this leaves a, b and the sort gives
    // b, a.
    std::erase_if(fields, [&](const Json& field) { return !position(field); });
    // The stable sort keeps fields that share a key in reply order.
    std::ranges::stable_sort(fields, {}, [&](const Json& field) { return *position(field); });
    return fields;
}

// With duplicate keys the earliest field wins. The pointer refers into the given vector, so it
// must not be used after that vector changes or dies; null means no match.
const Json* first_with_key(const std::vector<Json>& fields, const std::string& key) {
    for (const Json& field : fields) {
        // The key is optional here, and an empty optional never equals a string, so keyless fields
        // are passed over.
        if (field_key(field) == key)
            return &field;
    }
    return nullptr;
}

// The colours of a field input: the boxed input frame around it paints the background and the
// border.
void color_field_input(SearchInput& input, const SettingsControlPalette& palette,
                       const ThemeTokens& theme) {
    // Fully transparent, so the frame's own background shows through.
    input.background_color = uikit::Rgba{0, 0, 0, 0};
    input.border_color = palette.rgba(kControlBorder);
    input.text_color = theme_color_hsla(theme.text);
    input.placeholder_color = palette.rgba(kControlMutedText);
    input.selection_color = theme_color_hsla(theme.tab_active);
    input.caret_color = palette.rgba(kControlAccent);
    // The stored layout was made before the new colours, so it is discarded rather than reused.
    input.last_layout.reset();
}

// The field's value as the slider's position: a number (0 when not a number), min when not
// finite, clamped into the range.
double slider_position(const Json& field, const FieldSliderRange& range) {
    const auto found = field.find("value");
    double value = found != field.end() && found->is_number() ? found->get<double>() : 0.0;
    // This test must precede the clamp, since clamping NaN would return NaN.
    if (!std::isfinite(value))
        value = range.min;
    // For a range of 0 to 10, a value of 14 gives 10 and -3 gives 0. The clamp requires min not to
    // exceed max.
    return std::clamp(value, range.min, range.max);
}

widgets::SliderRange slider_range_of(const FieldSliderRange& range) {
    return {range.min, range.max, range.step};
}

// Drops every editor entity and subscription of the form, and what the editors were doing.
void drop_editor_state(SettingsForm& form) {
    // Subscriptions go first, so the form has stopped listening to its editors before their
    // entities are released.
    form.subscriptions.clear();
    form.sliders.clear();
    form.text_inputs.clear();
    form.choice_states.clear();
    form.color_states.clear();
    // Path rows carry their own subscriptions, so clearing the rows ends those as well.
    form.path_list_rows.clear();
    form.trigger_focus.clear();
    form.category_editor.reset();
    form.choice_popup.reset();
    form.color_popup.reset();
    form.recording_key.reset();
    form.recorder_focus.reset();
    form.pending_picks.clear();
    form.line_drag = false;
    form.line_drop.reset();
    form.number_notes.clear();
}

// Builds the slider at the field's current value and stores it under the key, replacing an earlier
// one. The colours are a copy taken now; a later theme change has to push new ones, as
// set_settings_form_look does.
void make_slider(SettingsForm& form, const std::string& key, const Json& field,
                 const FieldSliderRange& range, uikit::Window& window, Context<SettingsForm>& cx) {
    App& app = cx.app();
    const widgets::SettingsSliderColors colors =
        widgets::settings_slider_colors(settings_form_palette(form));
    uikit::Entity<widgets::SettingsSlider> slider =
        app.make<widgets::SettingsSlider>([&](Context<widgets::SettingsSlider>&) {
            widgets::SettingsSlider made = widgets::new_settings_slider(
                app, "slider-" + key, slider_range_of(range), slider_position(field, range));
            made.colors = colors;
            return made;
        });
    // The event callback receives no window, so a handle is captured and resolved when the event
    // arrives. Key and handle are captured by value because the callback outlives this call.
    const uikit::AnyWindowHandle handle = window.handle();
    form.subscriptions.push_back(
        std::make_shared<uikit::Subscription>(cx.template subscribe<widgets::SettingsSliderChanged>(
            slider, [key, handle](SettingsForm& self, const uikit::Entity<widgets::SettingsSlider>&,
                                  const widgets::SettingsSliderChanged& changed,
                                  Context<SettingsForm>& scx) {
                // Movement during a drag is ignored and the value is written once the slider
                // reports a change that is not part of a drag, so dragging from 2 to 9 does not
                // write the steps in between.
                if (changed.dragging)
                    return;
                (void)handle.update(scx.app(), [&](uikit::Window& shown, App&) {
                    set_number_field_value(self, key, Json(changed.value), shown, scx);
                });
            })));
    // The entity is moved into the map last, because the subscription above still needs it.
    form.sliders.insert_or_assign(key, std::move(slider));
}

// The form holds a single category editor, seeded from the host's tabs and not from the field's
// value. Its events are passed on with the window resolved through the handle.
void make_category_editor(SettingsForm& form, uikit::Window& window, Context<SettingsForm>& cx) {
    uikit::Entity<FilterTabsEditor> editor =
        new_filter_tabs_editor(cx.app(), form.host->category_tabs(), form.tokens, form.dark);
    const uikit::AnyWindowHandle handle = window.handle();
    form.subscriptions.push_back(
        std::make_shared<uikit::Subscription>(cx.template subscribe<FilterTabsEditorEvent>(
            editor, [handle](SettingsForm& self, const uikit::Entity<FilterTabsEditor>&,
                             const FilterTabsEditorEvent& event, Context<SettingsForm>& ecx) {
                (void)handle.update(ecx.app(), [&](uikit::Window& shown, App&) {
                    handle_category_editor_event(self, event, shown, ecx);
                });
            })));
    form.category_editor = std::move(editor);
}

// Creates whatever lasting state the field's kind needs and files it under the field's key. A
// field without a key gets nothing, as its state could not be found again.
void install_editor(SettingsForm& form, const Json& field, uikit::Window& window,
                    Context<SettingsForm>& cx) {
    const auto key = field_key(field);
    if (!key)
        return;
    const FieldEditorKind kind = settings_field_editor_kind(field);
    switch (kind) {
        // These kinds need no entity or state of their own from this step.
        case FieldEditorKind::Switch:
        case FieldEditorKind::Hotkey:
        case FieldEditorKind::ReadOnly:
        case FieldEditorKind::Unavailable:
            return;
        case FieldEditorKind::Choice:
            // These two choices get neither popup state nor a trigger focus handle, so a lookup in
            // those maps finds nothing for them.
            if ((form.config_id == "panel" && *key == "PanelStyle") ||
                (form.config_id == "global" && *key == "UiThemeMode"))
                return;
            form.choice_states.insert_or_assign(*key, std::make_shared<SettingsChoiceState>());
            // The trigger takes the keyboard focus (and gets it back when its popup closes).
            form.trigger_focus.insert_or_assign(*key, uikit::FocusHandle(cx.app()));
            return;
        case FieldEditorKind::Slider:
            // A slider field whose range cannot be determined gets no slider entity, and the later
            // sync passes over it because it walks the existing sliders.
            if (const auto range = field_slider_range(field))
                make_slider(form, *key, field, *range, window, cx);
            return;
        case FieldEditorKind::PathList:
            form.path_list_rows.insert_or_assign(
                *key,
                build_path_list_rows(form, *key, settings_field_value_text(field), window, cx));
            return;
        case FieldEditorKind::CategoryTabs:
            // An embedded form has no category editor, so other code must test the optional before
            // using it.
            if (!form.embedded)
                make_category_editor(form, window, cx);
            return;
        case FieldEditorKind::Number:
        case FieldEditorKind::Text:
        case FieldEditorKind::Folder:
        case FieldEditorKind::ImageFile:
        case FieldEditorKind::Color: {
            // Embedded forms get no single-line inputs, which leaves text_inputs empty for them.
            // Path lists are still built, and those inputs use the smaller embedded font.
            if (form.embedded)
                return;
            // The input's subscriptions join the form's own list and live until drop_editor_state
            // clears it.
            uikit::Entity<SearchInput> input = new_field_text_input(
                form, *key, settings_field_value_text(field), form.subscriptions, window, cx);
            if (kind == FieldEditorKind::Color)
                form.color_states.insert_or_assign(*key, std::make_shared<SettingsColorState>());
            if (kind == FieldEditorKind::ImageFile) {
                const std::string hint = image_field_hint(form.language);
                input.update(cx.app(), [&](SearchInput& edit, Context<SearchInput>&) {
                    edit.placeholder = hint;
                });
            }
            // Stored after the placeholder is set, since the move leaves the local handle empty.
            form.text_inputs.insert_or_assign(*key, std::move(input));
            return;
        }
    }
}

// Refreshes, after a write reply, the inputs the user is not at work in.
void refresh_inputs_in_place(SettingsForm& form, const std::vector<Json>& old_fields,
                             uikit::Window& window, Context<SettingsForm>& cx) {
    // Matches new fields to old ones by key; a field lacking an input or an old counterpart is
    // left alone.
    for (const Json& field : form.fields) {
        const auto key = field_key(field);
        if (!key)
            continue;
        const auto input = form.text_inputs.find(*key);
        const Json* old_field = first_with_key(old_fields, *key);
        if (input == form.text_inputs.end() || old_field == nullptr)
            continue;
        const std::string old_text = settings_field_value_text(*old_field);
        const std::string new_text = settings_field_value_text(field);
        input->second.update(cx.app(), [&](SearchInput& edit, Context<SearchInput>& icx) {
            // An input is overwritten only if it is unfocused, not composing, and still shows the
            // old value. With old value 10 and new value 12, an input showing 10 becomes 12, while
            // one where the user typed 11 keeps 11.
            if (edit.focus_handle.is_focused(window) || edit.composing() ||
                edit.text() != old_text || new_text == old_text)
                return;
            set_input_text(edit, new_text, icx);
        });
    }
}

}  // namespace

// Language 2 selects English; any other number gives the Chinese text.
std::string image_field_hint(std::uint8_t language) {
    return language == 2 ? "Choose a local image; leave blank for no background image"
                         : "选择本地图片路径，留空表示不使用背景图";
}

// Yields 1 for Chinese and 2 for anything else, matching the numbers image_field_hint tests.
std::uint8_t current_form_language() {
    return process_ui_is_chinese() ? 1 : 2;
}

// With rebuild set, editors are thrown away and made anew; without it, they stay alive and only
// idle inputs take new text, so focus and unfinished typing survive a write.
void install_form_fields(SettingsForm& form, const Json& reply, bool rebuild, uikit::Window& window,
                         Context<SettingsForm>& cx) {
    // The new fields are in place before any editor work, while the old ones are kept for the
    // comparison that tells untouched inputs from edited ones.
    std::vector<Json> old_fields = std::exchange(form.fields, reply_fields(reply, form.key_filter));
    if (!rebuild) {
        refresh_inputs_in_place(form, old_fields, window, cx);
    } else {
        // Old editors must go before new ones are installed, or entries for fields no longer in
        // the reply would linger in the maps.
        drop_editor_state(form);
        for (const Json& field : form.fields)
            install_editor(form, field, window, cx);
    }
    // A reply without a message leaves the present status standing.
    if (auto message = first_form_message(reply))
        form.status = std::move(*message);
    // The baseline is taken only on a rebuild, so a write reply does not shift it.
    if (rebuild)
        capture_form_baseline(form);
    // Needed most without a rebuild, where existing sliders would otherwise keep their former
    // range and value.
    sync_all_field_sliders(form, window, cx);
    cx.notify();
}

// Installs a page read, successful or not. Interaction state is reset in both cases, and a success
// ends in a full rebuild.
void install_settings_form_reply(SettingsForm& form, std::string_view config_id,
                                 const Expected<Json, std::string>& reply, uikit::Window& window,
                                 Context<SettingsForm>& cx) {
    // The comparison must run before config_id is overwritten below. State tied to one page, such
    // as failed keys and loaded values, is discarded here only when the page really changes.
    if (form.config_id != config_id) {
        form.fields.clear();
        drop_editor_state(form);
        form.text_actions_page.reset();
        form.failed_keys.clear();
        form.loaded_values.clear();
        form.stale_keys.clear();
        form.loaded = false;
    }
    form.config_id = std::string(config_id);
    form.language = current_form_language();
    form.status = FormStatus::empty();
    // Popups, key recording and line dragging end even when the same page is reloaded, because the
    // editors they belong to are about to be replaced or dropped.
    form.choice_popup.reset();
    form.color_popup.reset();
    form.recording_key.reset();
    form.recorder_focus.reset();
    form.line_drag = false;
    form.line_drop.reset();
    form.motion.hovered_ids.clear();
    // A failed read leaves an empty form with the error as its status. The generation is not
    // advanced, and loaded keeps the value it had after the page check above.
    if (!reply) {
        form.fields.clear();
        drop_editor_state(form);
        form.status = FormStatus::input_notice(true, reply.error());
        cx.notify();
        return;
    }
    // A reply that is not an object yields the end iterator, so the test below covers both that
    // case and a missing label; either way the label becomes empty.
    const auto label = reply->is_object() ? reply->find("configLabel") : reply->end();
    form.config_label =
        label != reply->end() && label->is_string() ? label->get<std::string>() : std::string();
    // Advances once per successful install.
    ++form.generation;
    form.failed_keys.clear();
    install_form_fields(form, *reply, true, window, cx);
    form.loaded = true;
    // The page entity is made on the first load of this configuration and kept across reloads;
    // switching to another configuration resets it above.
    if (config_id == "textAction" && !form.embedded && !form.text_actions_page)
        form.text_actions_page =
            new_text_actions_page(cx.app(), form.host->text_actions(), form.tokens, form.dark);
}

// Reads the page from the host and installs the outcome. An error is shown in the form and also
// returned, so the caller can react without asking the form.
Expected<void, std::string> load_settings_form(SettingsForm& form, std::string_view config_id,
                                               uikit::Window& window, Context<SettingsForm>& cx) {
    Json request = Json::object();
    request["configId"] = std::string(config_id);
    OperationResult<Json> read = form.host->read_settings_form(request);
    // The initial error is a placeholder that both branches below replace.
    Expected<Json, std::string> reply = std::unexpected(std::string());
    if (read)
        reply = std::move(*read);
    else
        reply = std::unexpected(display_operation_error(read.error()));
    install_settings_form_reply(form, config_id, reply, window, cx);
    if (!reply)
        return std::unexpected(reply.error());
    return {};
}

// Applies new tokens, brightness and palettes to the live editors without rebuilding them, so
// text, focus and slider positions are kept.
void set_settings_form_look(SettingsForm& form, const DesignTokens& tokens, bool dark,
                            std::optional<TranslucentPalettePair> palettes,
                            uikit::Window& /*window*/, Context<SettingsForm>& cx) {
    App& app = cx.app();
    form.tokens = tokens;
    form.dark = dark;
    // Without palettes the pair returns to its default, so an earlier translucent pair does not
    // carry over.
    form.palette_pair = palettes.value_or(TranslucentPalettePair{});
    // The cache must be emptied before the palette is fetched below; otherwise the editors could
    // be coloured from the former look.
    form.palette_cache.reset();
    form.motion.hovered_ids.clear();
    const SettingsControlPalette& palette = settings_form_palette(form);
    const ThemeTokens& theme = settings_form_theme(form);
    const auto recolour = [&](const uikit::Entity<SearchInput>& input) {
        input.update(app, [&](SearchInput& edit, Context<SearchInput>& icx) {
            color_field_input(edit, palette, theme);
            icx.notify();
        });
    };
    for (const auto& [key, input] : form.text_inputs)
        recolour(input);
    // Path-list inputs live in their rows and not in text_inputs, so they need their own pass.
    for (const auto& [key, rows] : form.path_list_rows) {
        for (const PathListRow& row : rows)
            recolour(row.input);
    }
    const widgets::SettingsSliderColors colors = widgets::settings_slider_colors(palette);
    for (const auto& [key, slider] : form.sliders) {
        slider.update(app, [&](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
            s.colors = colors;
            scx.notify();
        });
    }
    // The category editor and the text actions page hold their own tokens, so changing the form's
    // copy would not reach them. Their tokens are set before the theme is applied.
    if (form.category_editor) {
        form.category_editor->update(app,
                                     [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& ecx) {
                                         editor.tokens = tokens;
                                         apply_editor_theme(editor, dark, ecx);
                                         ecx.notify();
                                     });
    }
    if (form.text_actions_page) {
        form.text_actions_page->update(app,
                                       [&](TextActionsPage& page, TextActionsPageContext& pcx) {
                                           page.tokens = tokens;
                                           apply_text_actions_theme(page, dark, pcx);
                                           pcx.notify();
                                       });
    }
    cx.notify();
}

// Rereads the current page to obtain its wording in the new language, but keeps local values and
// editors. If the read fails, the form stays as it was, including its language number.
void relabel_settings_form(SettingsForm& form, uikit::Window& window, Context<SettingsForm>& cx) {
    Json request = Json::object();
    request["configId"] = form.config_id;
    OperationResult<Json> reply = form.host->read_settings_form(request);
    if (!reply)
        return;
    if (reply->is_object()) {
        const auto fresh = reply->find("fields");
        if (fresh != reply->end())
            merge_field_presentation(form.fields, *fresh);
    }
    // Only a status that came as a form notice is reworded; another kind of status remains, as
    // does the notice if the reply has no message.
    if (form.status.kind == FormStatusKind::FormNotice) {
        if (auto message = first_form_message(*reply))
            form.status = std::move(*message);
    }
    // The language has to be updated before the placeholders are refreshed, since the hint is
    // chosen from it.
    form.language = current_form_language();
    refresh_image_field_placeholders(form, window, cx);
    cx.notify();
}

// Copies wording between fields with equal keys and leaves everything else local. A field with
// label A and value 3, met by a fresh one with label B and value 5, ends with label B and value 3.
void merge_field_presentation(std::vector<Json>& local_fields, const Json& fresh_fields) {
    if (!fresh_fields.is_array())
        return;
    // Everything the core words in the UI language; the reason a setting is not carried out
    // ("unavailable") is one of them, so a switch rewords it too.
    static constexpr std::string_view kPresentation[] = {"label", "description", "group",
                                                         "selectionItems", "unavailable"};
    for (Json& local : local_fields) {
        const auto key = field_key(local);
        if (!key)
            continue;
        // The local key is known to be present, so a fresh field without a key cannot match.
        const auto fresh = std::ranges::find_if(
            fresh_fields, [&](const Json& field) { return field_key(field) == key; });
        if (fresh == fresh_fields.end() || !fresh->is_object())
            continue;
        for (const std::string_view name : kPresentation) {
            const auto found = fresh->find(name);
            // A name absent from the fresh field leaves the local entry untouched.
            if (found != fresh->end())
                local[std::string(name)] = *found;
        }
    }
}

void refresh_image_field_placeholders(SettingsForm& form, uikit::Window& /*window*/,
                                      Context<SettingsForm>& cx) {
    const std::string hint = image_field_hint(form.language);
    for (const Json& field : form.fields) {
        if (settings_field_editor_kind(field) != FieldEditorKind::ImageFile)
            continue;
        const auto key = field_key(field);
        // A missing key is mapped to the end iterator, so one test handles both a keyless field
        // and a field without an input, as in an embedded form.
        const auto input = key ? form.text_inputs.find(*key) : form.text_inputs.end();
        if (input == form.text_inputs.end())
            continue;
        input->second.update(cx.app(), [&](SearchInput& edit, Context<SearchInput>& icx) {
            // An unchanged hint is skipped, which spares a needless notification.
            if (edit.placeholder == hint)
                return;
            edit.placeholder = hint;
            // The old layout may still hold the former placeholder, so it is dropped with it.
            edit.last_layout.reset();
            icx.notify();
        });
    }
}

// Makes a filled, coloured input and ties it to the field key. Typing alone writes nothing; the
// field is committed on submit or when focus leaves. Both subscriptions go into the caller's
// vector, which therefore decides how long the input stays connected.
uikit::Entity<SearchInput> new_field_text_input(
    SettingsForm& form, std::string_view key, std::string_view value_text,
    std::vector<std::shared_ptr<uikit::Subscription>>& subscriptions, uikit::Window& window,
    Context<SettingsForm>& cx) {
    App& app = cx.app();
    const SettingsControlPalette& palette = settings_form_palette(form);
    const ThemeTokens& theme = settings_form_theme(form);
    // The input is two units lower than the control, but never below 1: a control height of 32
    // gives 30, and one of 2 gives 1.
    const float height = std::max(form.tokens.settings.control_height - 2.0f, 1.0f);
    const float font_size = form.embedded ? 12.0f : 13.0f;
    uikit::Entity<SearchInput> input = app.make<SearchInput>([&](Context<SearchInput>& icx) {
        SearchInput made = widgets::new_search_input(app);
        made.placeholder.clear();
        made.height = height;
        made.font_size = font_size;
        made.padding_x = 8;
        color_field_input(made, palette, theme);
        set_input_text(made, value_text, icx);
        return made;
    });
    // The key is a view that may end with this call, so the callbacks capture an owned copy.
    const std::string field(key);
    const uikit::AnyWindowHandle handle = window.handle();
    subscriptions.push_back(
        std::make_shared<uikit::Subscription>(cx.template subscribe<SearchInputEvent>(
            input, [field, handle](SettingsForm& self, const uikit::Entity<SearchInput>&,
                                   const SearchInputEvent& event, Context<SettingsForm>& ecx) {
                if (event.kind == SearchInputEvent::Kind::Changed) {
                    // The editor's preview (a colour swatch, a path) follows the typed text.
                    ecx.notify();
                    return;
                }
                // Of the remaining event kinds only Submit commits; others are ignored.
                if (event.kind != SearchInputEvent::Kind::Submit)
                    return;
                (void)handle.update(ecx.app(), [&](uikit::Window& shown, App&) {
                    commit_field_editor(self, field, shown, ecx);
                });
            })));
    subscriptions.push_back(std::make_shared<uikit::Subscription>(window.on_focus_out(
        input.read(app).focus_handle,
        [field, weak = cx.weak_entity()](uikit::Window& shown, App& focus_app) {
            (void)weak.update(focus_app, [&](SettingsForm& self, Context<SettingsForm>& fcx) {
                commit_field_editor(self, field, shown, fcx);
            });
        })));
    return input;
}

// Makes one row per line of the value, in line order. The rows share the field's key, so a commit
// from any of them names the whole field and not a single line.
std::vector<PathListRow> build_path_list_rows(SettingsForm& form, std::string_view key,
                                              std::string_view value_text, uikit::Window& window,
                                              Context<SettingsForm>& cx) {
    std::vector<PathListRow> rows;
    for (const std::string& line : split_form_text_lines(value_text)) {
        // A fresh vector per row lets a row take its subscriptions with it when it is removed,
        // without disturbing its neighbours.
        std::vector<std::shared_ptr<uikit::Subscription>> subscriptions;
        uikit::Entity<SearchInput> input =
            new_field_text_input(form, key, line, subscriptions, window, cx);
        rows.push_back(PathListRow{std::move(input), std::move(subscriptions)});
    }
    return rows;
}

// Carries the stored field into its slider. Nothing happens if the slider, the field or a usable
// range is missing.
void sync_field_slider(SettingsForm& form, std::string_view key, uikit::Window& /*window*/,
                       Context<SettingsForm>& cx) {
    const auto slider = form.sliders.find(std::string(key));
    if (slider == form.sliders.end())
        return;
    const Json* field = find_form_field(form, key);
    if (field == nullptr)
        return;
    const auto range = field_slider_range(*field);
    if (!range)
        return;
    const auto found = field->find("value");
    // A missing or non-numeric value counts as 0, as it does when the slider is first built.
    const double value = found != field->end() && found->is_number() ? found->get<double>() : 0.0;
    slider->second.update(cx.app(),
                          [&](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
                              // The range is set before the value, so the value is applied under
                              // the new limits and not the old ones.
                              widgets::set_slider_range(s, slider_range_of(*range), scx);
                              widgets::set_slider_value(s, value, scx);
                          });
}

void sync_all_field_sliders(SettingsForm& form, uikit::Window& window, Context<SettingsForm>& cx) {
    // Keys are copied first, so the loop that passes the mutable form along does not depend on
    // iterators into its slider map.
    std::vector<std::string> keys;
    for (const auto& [key, slider] : form.sliders)
        keys.push_back(key);
    for (const std::string& key : keys)
        sync_field_slider(form, key, window, cx);
}

}  // namespace qm
