/*
 * Builds the element for one settings field on each draw: a single switch over the field's editor
 * kind either calls a local builder or hands over to the hotkey, path, colour, path-list and
 * category-tab modules. The local builders take what they show from the field's JSON and find
 * longer-lived state by field key in the form's maps, such as text inputs, sliders, choice states
 * and number notes. Where a map has no entry for the key, they fall back to showing the value as
 * plain text. Click handlers capture the key and not the field, so they hold no reference into the
 * JSON of the draw that made them.
 */
#include "ui/settings/field_editors.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/settings/category_tabs_field.h"
#include "ui/settings/color_field.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/field_headings.h"
#include "ui/settings/hotkey_recorder.h"
#include "ui/settings/line_list.h"
#include "ui/settings/number_steps.h"
#include "ui/settings/path_pickers.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_slider.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;
namespace palette_names = settings_palette;

// The value box of a number field.
constexpr float kNumberBoxWidth = 80;
// A number field's note wraps within about the width of its row's editor column.
constexpr float kNumberNoteWidth = 260;

// A field without a key gives an empty string instead of an error, so callers can build element
// ids and search the form's maps without a check of their own.
std::string editor_field_key(const Json& field) {
    return field_key(field).value_or("");
}

// The read-only caption of a field: `text` in the theme's muted colour.
AnyElement editor_caption(SettingsForm& form, const ThemeTokens& theme, std::string text,
                          Context<SettingsForm>& cx) {
    return AnyElement(render_settings_caption(form, std::move(text), theme.text_muted, cx));
}

// An invisible layer reporting the laid-out bounds of its parent on every frame.
AnyElement editor_bounds_layer(std::function<void(uikit::Bounds, uikit::App&)> report) {
    // The canvas takes two callbacks and only the second does work. Being absolute with zero
    // inset, the layer covers its parent without taking room in the parent's flex row, so the
    // bounds it is given are those of the parent.
    return AnyElement(
        uikit::canvas([](uikit::Bounds, Window&, uikit::App&) {},
                      [report = std::move(report)](uikit::Bounds bounds, Window&, uikit::App& app) {
                          report(bounds, app);
                      })
            .absolute()
            .inset(px(0)));
}

// Draws the track from the value at draw time, but a click negates the value the form holds at
// that later moment. If the track was drawn off and another editor has since turned the value on,
// the click writes false, not true.
AnyElement switch_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                         Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto value = field.find("value");
    // A missing or non-boolean value counts as off. The click handler applies the same test, so
    // the first click on such a field writes true.
    const bool on = value != field.end() && value->is_boolean() && value->get<bool>();
    Div track = render_settings_switch(form, key, on, theme, cx);
    if (!form.locked)
        track.on_click(cx.listener(
            [key](SettingsForm& f, const uikit::ClickEvent&, Window& w, Context<SettingsForm>& c) {
                // The form can become locked between the draw that attached this handler and the
                // click, so the check made at draw time is not enough.
                if (f.locked)
                    return;
                // The field is looked up again by key and its kind checked again, because by now
                // it may be gone or may have another editor; writing a boolean would then be
                // wrong.
                const Json* current = find_form_field(f, key);
                if (current == nullptr ||
                    settings_field_editor_kind(*current) != FieldEditorKind::Switch)
                    return;
                const auto now = current->find("value");
                const bool was_on = now != current->end() && now->is_boolean() && now->get<bool>();
                update_settings_field_value(f, key, Json(!was_on), w, c);
            }));
    return AnyElement(std::move(track));
}

// The options of the two visual choices, inline: the theme mode's preview cards, the panel
// style's chips.
AnyElement choice_chips_editor(SettingsForm& form, const Json& field, bool stacked, Window& window,
                               Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto value = field.find("value");
    // Lower-cased once here; each option's key is later compared with it by
    // choice_option_selected. A value that is not text leaves this empty.
    const std::string shown =
        value != field.end() && value->is_string() ? ascii_lower(value->get<std::string>()) : "";
    // Both the form and the key must match. This repeats one half of is_visual_choice_field, so a
    // change to either test has to be made in both.
    const bool theme_mode = form.config_id == "global" && key == "UiThemeMode";
    std::vector<AnyElement> chips =
        theme_mode ? render_theme_preview_cards(form, field, shown, window, cx)
                   : render_choice_option_chips(form, field, shown, window, cx);
    Div group = uikit::div();
    // Three layouts: an embedded form wraps its options in a row whichever choice it is, otherwise
    // the theme cards go in a grid and the panel styles in a segmented frame.
    if (form.embedded) {
        group.flex().flex_row().flex_wrap().gap(px(4));
    } else if (theme_mode) {
        // The column count follows the width of the whole window, not of the form: a viewport of
        // 560 px gives 2 columns, one of 561 px gives 4.
        group.w_full()
            .grid_cols(
                static_cast<std::uint16_t>(theme_mode_chip_columns(window.viewport_size().width)))
            .gap(px(10));
    } else {
        // The assignment replaces the plain div made above, so the full width has to be set after
        // it or it would be lost.
        group = widgets::settings_segmented_frame(settings_form_palette(form));
        group.w_full();
    }
    for (AnyElement& chip : chips)
        group.child(std::move(chip));
    Div row = uikit::div();
    row.w_full().min_w(px(0)).flex().flex_row();
    if (!stacked && !form.embedded && !theme_mode)
        row.justify_end();
    row.child(std::move(group));
    return AnyElement(std::move(row));
}

// Ends in one of three ways: inline chips for a visual choice, a caption when the form holds no
// choice state for the key, or a button that opens the popup.
AnyElement choice_trigger_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                                 bool stacked, Window& window, Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    // The visual choices need no trigger state: their options are drawn inline.
    if (is_visual_choice_field(form.config_id, key))
        return choice_chips_editor(form, field, stacked, window, cx);
    const auto state = form.choice_states.find(key);
    if (state == form.choice_states.end())
        return editor_caption(form, theme, settings_field_value_text(field), cx);
    // Asks only this form's own text inputs about a composition, a narrower test than the
    // slider's, which also covers the other forms of the window.
    const bool enabled = !form.locked && !settings_form_inputs_composing(form, cx.app());

    // The button gets an empty label because the real one is added below as its own child, which
    // can shrink and end in an ellipsis while the icon keeps its place at the right.
    Div trigger = render_settings_button(form, "choice-trigger-" + key, "", theme, cx);
    trigger.w_full().min_w(px(0)).justify_between();
    // The trigger takes part in the focus order; its handle lives until the next rebuild.
    const auto focus = form.trigger_focus.try_emplace(key, uikit::FocusHandle(cx.app())).first;
    // try_emplace keeps a handle already stored for the key, so redraws track the same handle and
    // the trigger does not lose the focus with each frame.
    trigger.track_focus(focus->second);
    trigger.child(Div(uikit::div()
                          .flex_1()
                          .min_w(px(0))
                          .overflow_hidden()
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .text_size(px(12))
                          .text_color(theme_color_hsla(theme.text_secondary))
                          .child(uikit::text(choice_trigger_label(field)))));
    if (auto icon = token_icon(form.tokens, "collapse", theme_color_hsla(theme.text_muted), 12))
        trigger.child(std::move(*icon));
    // The trigger's bounds place its popup, also while the popup is open.
    trigger.child(editor_bounds_layer([cell = state->second, key, weak = cx.weak_entity()](
                                          uikit::Bounds bounds, uikit::App& app) {
        // The first report counts as a change because no bounds are stored yet. The cell is
        // refreshed on every report, but the form is entered only when the bounds differ, which
        // spares an update on each frame.
        const bool changed = !cell->trigger_bounds || !(*cell->trigger_bounds == bounds);
        cell->trigger_bounds = bounds;
        if (!changed)
            return;
        (void)weak.update(app, [&](SettingsForm& f, Context<SettingsForm>&) {
            // Each trigger with a state reports its own bounds, while the open popup belongs to
            // one field. Without the key test, another trigger that moved would pull the popup to
            // itself.
            if (!f.choice_popup || f.choice_popup->key != key)
                return;
            f.choice_popup->popup.update(
                app, [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& pcx) {
                    widgets::set_choice_popup_anchor(popup, bounds, pcx);
                });
        });
    }));
    // The bounds layer is absolute, so the trigger is marked relative to be the box that layer
    // fills.
    trigger.relative();
    // A press on the trigger leaves the keyboard focus where it is.
    trigger.on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& w,
                                                       uikit::App&) { w.prevent_default(); });
    if (enabled) {
        trigger.on_click(
            [weak = cx.weak_entity(), key](const uikit::ClickEvent&, Window& w, uikit::App& app) {
                open_settings_choice_popup(weak, key, w, app);
            });
    } else {
        // A disabled trigger has no click handler, yet it still tracks its focus handle and
        // reports its bounds, so a popup that is already open can follow it.
        trigger.opacity(widgets::kDisabledControlOpacity);
    }
    Div row = uikit::div();
    row.w_full().min_w(px(0)).flex().flex_row().items_center();
    if (!stacked && !form.embedded)
        row.justify_end();
    row.child(std::move(trigger));
    return AnyElement(std::move(row));
}

// Stacks up to three parts in a column: a frame with minus, value box and plus, then the note held
// for the key, then the preset chips.
AnyElement number_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                         bool stacked, Window& window, Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto input = form.text_inputs.find(key);
    bool focused = false;
    Div box = uikit::div();
    box.w(px(kNumberBoxWidth)).flex_none().h_full().flex().flex_row().items_center();
    if (input != form.text_inputs.end()) {
        // The focus is read on each draw and colours the border of the whole frame, steppers
        // included. Without an input it stays false and the box shows the stored value as text.
        focused = window.is_focused(input->second.read(cx.app()).focus_handle);
        box.child(Div(uikit::div().w_full().child(uikit::AnyView(input->second))));
    } else {
        box.justify_center()
            .text_size(px(12))
            .text_color(theme_color_hsla(theme.text))
            .child(uikit::text(settings_field_value_text(field)));
    }
    const SettingsControlPalette& palette = settings_form_palette(form);
    Div frame = uikit::div();
    frame.id("number-" + key)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(form.tokens.settings.control_height))
        .rounded(8)
        .border(1.0f)
        .border_color(focused ? theme_color_hsla(theme.accent)
                              : palette.hsla(palette_names::kControlBorder))
        .bg(palette.hsla(palette_names::kControlBackground))
        .overflow_hidden();
    // The steppers receive the key and a direction, -1 or 1; no new value is worked out here.
    frame.child(render_number_stepper(form, key, widgets::kStepperMinus, -1, theme, cx))
        .child(std::move(box))
        .child(render_number_stepper(form, key, widgets::kStepperPlus, 1, theme, cx));

    Div column = uikit::div();
    column.flex().flex_col().gap(px(6)).min_w(px(0));
    // In a column the cross axis is the horizontal one, so items_end, not justify_end, is what
    // moves the frame, the note and the chips to the right edge.
    if (!stacked && !form.embedded)
        column.items_end();
    column.child(std::move(frame));
    // The note is shown for as long as the form's map has an entry for this key; drawing never
    // removes it.
    if (const auto note = form.number_notes.find(key); note != form.number_notes.end()) {
        column.child(uikit::div()
                         .id("number-notice-" + key)
                         .max_w(px(kNumberNoteWidth))
                         .text_size(px(12))
                         .text_color(theme_color_hsla(theme.error))
                         .child(uikit::text(note->second)));
    }
    // Presets that are missing or not an array add no row.
    if (const auto presets = field.find("presets"); presets != field.end() && presets->is_array()) {
        Div row = uikit::div();
        row.flex().flex_row().flex_wrap().gap(px(4));
        for (AnyElement& chip : render_number_preset_chips(form, field, *presets, window, cx))
            row.child(std::move(chip));
        column.child(std::move(row));
    }
    return AnyElement(std::move(column));
}

AnyElement slider_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                         Window& window, Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto slider = form.sliders.find(key);
    if (slider == form.sliders.end())
        return editor_caption(form, theme, settings_field_value_text(field), cx);
    // Busy covers a composition in this form as well as in any other live form of the same window,
    // so typing in one form disables the sliders of the others.
    const bool enabled = !form.locked && !settings_form_is_busy(form, window, cx.app());
    // The slider is an entity that outlives the draw and keeps its enabled flag, so the flag is
    // set anew each time; otherwise it would stay as an earlier draw left it.
    slider->second.update(cx.app(),
                          [&](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
                              widgets::set_slider_enabled(s, enabled, scx);
                          });
    return AnyElement(uikit::div().w_full().min_w(px(0)).child(uikit::AnyView(slider->second)));
}

AnyElement text_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                       Window& window, Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    // The live input is what gets drawn; the field's stored value serves only the caption, and
    // nothing here copies it into the input.
    const auto input = form.text_inputs.find(key);
    if (input == form.text_inputs.end())
        return editor_caption(form, theme, settings_field_value_text(field), cx);
    return AnyElement(
        uikit::div().w_full().min_w(px(0)).flex().flex_row().items_center().gap(px(6)).child(
            render_boxed_input(form, input->second, theme, window, cx)));
}

}  // namespace

// Only the choice and number editors are told about `stacked`. The switch has no default label, so
// a kind that is not listed would end in the caption below, as ReadOnly does.
AnyElement render_field_editor(SettingsForm& form, const Json& field, const ThemeTokens& tokens,
                               bool stacked, Window& window, Context<SettingsForm>& cx) {
    switch (settings_field_editor_kind(field)) {
        case FieldEditorKind::Switch:
            return switch_editor(form, field, tokens, cx);
        case FieldEditorKind::Choice:
            return choice_trigger_editor(form, field, tokens, stacked, window, cx);
        case FieldEditorKind::Number:
            return number_editor(form, field, tokens, stacked, window, cx);
        case FieldEditorKind::Slider:
            return slider_editor(form, field, tokens, window, cx);
        case FieldEditorKind::Text:
            return text_editor(form, field, tokens, window, cx);
        case FieldEditorKind::Hotkey:
            return render_hotkey_field_editor(form, field, window, cx);
        case FieldEditorKind::Folder:
        case FieldEditorKind::ImageFile:
            return render_path_field_editor(form, field, window, cx);
        case FieldEditorKind::Color:
            return render_color_field_editor(form, field, window, cx);
        case FieldEditorKind::PathList:
            return render_path_list_field_editor(form, field, window, cx);
        case FieldEditorKind::CategoryTabs:
            return render_category_tabs_field_editor(form, field, window, cx);
        case FieldEditorKind::Unavailable: {
            // The reason in place of the control; the stored value is not shown as a state.
            // It wraps: the whole reason is the point of the row.
            Div reason = uikit::div();
            // `at` and `get` throw when `unavailable` is missing or not a text, so this branch
            // relies on the kind being Unavailable only for fields that carry the reason as text.
            reason.id("unavailable-" + editor_field_key(field))
                .w_full()
                .min_w(px(0))
                .text_size(px(12))
                .line_height(px(18))
                .text_color(theme_color_hsla(tokens.text_muted))
                .child(uikit::text(field.at("unavailable").get<std::string>()));
            return AnyElement(std::move(reason));
        }
        case FieldEditorKind::ReadOnly:
            break;
    }
    return editor_caption(form, tokens, settings_field_value_text(field), cx);
}

// With the value "dark" and an entry whose key is "Dark" and name is "Night", the label is
// "Night"; if that entry has no name, the label is "dark".
std::string choice_trigger_label(const Json& field) {
    const auto value_it = field.find("value");
    const bool value_is_text = value_it != field.end() && value_it->is_string();
    const std::string value = value_is_text ? value_it->get<std::string>() : std::string();
    if (value_is_text) {
        const auto items = field.find("selectionItems");
        if (items != field.end() && items->is_array()) {
            for (const Json& item : *items) {
                if (!item.is_object())
                    continue;
                const auto key = item.find("key");
                // The type test must come before get_ref, which needs a string; the short-circuit
                // order ensures that. Entries with a missing or non-text key are passed over.
                if (key == item.end() || !key->is_string() ||
                    !equals_ascii_ci(key->get_ref<const std::string&>(), value))
                    continue;
                const auto name = item.find("name");
                if (name != item.end() && name->is_string())
                    return name->get<std::string>();
                // The first matching entry decides, even without a usable name: a later duplicate
                // of the key is not tried, and the value text is shown.
                break;
            }
        }
    }
    // A number or boolean value also ends up as the dash, since `value` is filled only from text.
    return value.empty() ? std::string("\u2014") : value;
}

// Both comparisons are exact, including case, and the key alone is not enough: "PanelStyle" in
// another form gets the ordinary popup trigger.
bool is_visual_choice_field(std::string_view config_id, std::string_view key) {
    return (config_id == "panel" && key == "PanelStyle") ||
           (config_id == "global" && key == "UiThemeMode");
}

// The limit itself belongs to the narrow side: 560 gives 2, anything above it gives 4.
int theme_mode_chip_columns(float window_width) {
    return window_width <= 560 ? 2 : 4;
}

}  // namespace qm
