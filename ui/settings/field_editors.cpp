#include "ui/settings/field_editors.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/number_steps.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_slider.h"
#include "ui/widgets/settings_switch.h"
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

std::string editor_field_key(const Json& field) {
    return field_key(field).value_or("");
}

// Whether a text input of the form (path-list rows included) is composing: choice triggers are
// disabled meanwhile.
bool editor_inputs_composing(const SettingsForm& form, const uikit::App& app) {
    for (const auto& [key, input] : form.text_inputs)
        if (input.read(app).composing())
            return true;
    for (const auto& [key, rows] : form.path_list_rows)
        for (const PathListRow& row : rows)
            if (row.input.read(app).composing())
                return true;
    return false;
}

// An invisible layer reporting the laid-out bounds of its parent on every frame.
AnyElement editor_bounds_layer(std::function<void(uikit::Bounds, uikit::App&)> report) {
    return AnyElement(
        uikit::canvas([](uikit::Bounds, Window&, uikit::App&) {},
                      [report = std::move(report)](uikit::Bounds bounds, Window&, uikit::App& app) {
                          report(bounds, app);
                      })
            .absolute()
            .inset(px(0)));
}

AnyElement switch_editor(SettingsForm& form, const Json& field,
                         const widgets::SettingsControlScope& scope, Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto value = field.find("value");
    const bool on = value != field.end() && value->is_boolean() && value->get<bool>();
    Div track = widgets::settings_switch(scope, key, on);
    if (!form.locked)
        track.on_click(cx.listener(
            [key](SettingsForm& f, const uikit::ClickEvent&, Window& w, Context<SettingsForm>& c) {
                if (f.locked)
                    return;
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

AnyElement choice_trigger_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                                 bool stacked, const widgets::SettingsControlScope& scope,
                                 Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto state = form.choice_states.find(key);
    if (state == form.choice_states.end())
        return render_field_caption(form, theme, settings_field_value_text(field), cx);
    const bool enabled = !form.locked && !editor_inputs_composing(form, cx.app());

    Div trigger = widgets::settings_button(scope, "choice-trigger-" + key, "");
    trigger.w_full().min_w(px(0)).justify_between();
    if (const auto focus = form.trigger_focus.find(key); focus != form.trigger_focus.end())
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
        const bool changed = !cell->trigger_bounds || !(*cell->trigger_bounds == bounds);
        cell->trigger_bounds = bounds;
        if (!changed)
            return;
        (void)weak.update(app, [&](SettingsForm& f, Context<SettingsForm>&) {
            if (!f.choice_popup || f.choice_popup->key != key)
                return;
            f.choice_popup->popup.update(
                app, [&](widgets::ChoicePopup& popup, Context<widgets::ChoicePopup>& pcx) {
                    widgets::set_choice_popup_anchor(popup, bounds, pcx);
                });
        });
    }));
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
        trigger.opacity(widgets::kDisabledControlOpacity);
    }
    Div row = uikit::div();
    row.w_full().min_w(px(0)).flex().flex_row().items_center();
    if (!stacked && !form.embedded)
        row.justify_end();
    row.child(std::move(trigger));
    return AnyElement(std::move(row));
}

AnyElement number_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                         bool stacked, const widgets::SettingsControlScope& scope, Window& window,
                         Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto input = form.text_inputs.find(key);
    bool focused = false;
    Div box = uikit::div();
    box.w(px(kNumberBoxWidth)).flex_none().h_full().flex().flex_row().items_center();
    if (input != form.text_inputs.end()) {
        focused = window.is_focused(input->second.read(cx.app()).focus_handle);
        box.child(Div(uikit::div().w_full().child(uikit::AnyView(input->second))));
    } else {
        box.justify_center()
            .text_size(px(12))
            .text_color(theme_color_hsla(theme.text))
            .child(uikit::text(settings_field_value_text(field)));
    }
    const SettingsControlPalette& palette = scope.palette;
    Div frame = uikit::div();
    frame.flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(scope.metrics.control_height))
        .rounded(8)
        .border(1.0f)
        .border_color(focused ? theme_color_hsla(theme.accent)
                              : palette.hsla(palette_names::kControlBorder))
        .bg(palette.hsla(palette_names::kControlBackground))
        .overflow_hidden();
    const auto stepper = [&](std::string_view label, double direction) {
        Div button = widgets::number_stepper(scope, key, label);
        button.on_click(cx.listener([key, direction](SettingsForm& f, const uikit::ClickEvent&,
                                                     Window& w, Context<SettingsForm>& c) {
            step_number_field(f, key, direction, w, c);
        }));
        return button;
    };
    frame.child(stepper(widgets::kStepperMinus, -1))
        .child(std::move(box))
        .child(stepper(widgets::kStepperPlus, 1));

    Div column = uikit::div();
    column.flex().flex_col().gap(px(6)).min_w(px(0));
    if (!stacked && !form.embedded)
        column.items_end();
    column.child(std::move(frame));
    return AnyElement(std::move(column));
}

AnyElement slider_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                         Window& window, Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto slider = form.sliders.find(key);
    if (slider == form.sliders.end())
        return render_field_caption(form, theme, settings_field_value_text(field), cx);
    const bool enabled = !form.locked && !settings_form_is_busy(form, window, cx.app());
    slider->second.update(cx.app(),
                          [&](widgets::SettingsSlider& s, Context<widgets::SettingsSlider>& scx) {
                              widgets::set_slider_enabled(s, enabled, scx);
                          });
    return AnyElement(uikit::div().w_full().min_w(px(0)).child(uikit::AnyView(slider->second)));
}

AnyElement text_editor(SettingsForm& form, const Json& field, const ThemeTokens& theme,
                       const widgets::SettingsControlScope& scope, Window& window,
                       Context<SettingsForm>& cx) {
    const std::string key = editor_field_key(field);
    const auto input = form.text_inputs.find(key);
    if (input == form.text_inputs.end())
        return render_field_caption(form, theme, settings_field_value_text(field), cx);
    const bool focused = window.is_focused(input->second.read(cx.app()).focus_handle);
    return AnyElement(
        uikit::div().w_full().min_w(px(0)).flex().flex_row().items_center().gap(px(6)).child(
            widgets::boxed_input_frame(scope, uikit::AnyView(input->second), input->second.id(),
                                       focused)));
}

}  // namespace

widgets::SettingsControlScope settings_form_control_scope(SettingsForm& form,
                                                          const ThemeTokens& theme,
                                                          Context<SettingsForm>& cx) {
    return widgets::SettingsControlScope{
        form.motion,
        theme,
        settings_form_palette(form),
        form.tokens.settings,
        cx.app().now(),
        reduced_motion(cx.app()),
        form.embedded,
        [weak = cx.weak_entity()](const std::string& id) -> uikit::HoverListener {
            return [weak, id](bool hovered, Window&, uikit::App& app) {
                (void)weak.update(app, [&](SettingsForm& f, Context<SettingsForm>& c) {
                    if (widgets::set_control_hovered(f.motion, id, hovered))
                        c.notify();
                });
            };
        }};
}

AnyElement render_field_caption(SettingsForm& form, const ThemeTokens& theme, std::string text,
                                Context<SettingsForm>& cx) {
    const widgets::SettingsControlScope scope = settings_form_control_scope(form, theme, cx);
    return AnyElement(widgets::settings_caption(scope, std::move(text), theme.text_muted));
}

AnyElement render_field_editor(SettingsForm& form, const Json& field, const ThemeTokens& tokens,
                               bool stacked, Window& window, Context<SettingsForm>& cx) {
    const widgets::SettingsControlScope scope = settings_form_control_scope(form, tokens, cx);
    switch (settings_field_editor_kind(field)) {
        case FieldEditorKind::Switch:
            return switch_editor(form, field, scope, cx);
        case FieldEditorKind::Choice:
            return choice_trigger_editor(form, field, tokens, stacked, scope, cx);
        case FieldEditorKind::Number:
            return number_editor(form, field, tokens, stacked, scope, window, cx);
        case FieldEditorKind::Slider:
            return slider_editor(form, field, tokens, window, cx);
        case FieldEditorKind::Text:
            return text_editor(form, field, tokens, scope, window, cx);
        case FieldEditorKind::Hotkey:
        case FieldEditorKind::Folder:
        case FieldEditorKind::ImageFile:
        case FieldEditorKind::Color:
        case FieldEditorKind::PathList:
        case FieldEditorKind::CategoryTabs:
        case FieldEditorKind::ReadOnly:
            break;
    }
    return render_field_caption(form, tokens, settings_field_value_text(field), cx);
}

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
                if (key == item.end() || !key->is_string() ||
                    !equals_ascii_ci(key->get_ref<const std::string&>(), value))
                    continue;
                const auto name = item.find("name");
                if (name != item.end() && name->is_string())
                    return name->get<std::string>();
                break;
            }
        }
    }
    return value.empty() ? std::string("\u2014") : value;
}

bool is_visual_choice_field(std::string_view config_id, std::string_view key) {
    return (config_id == "panel" && key == "PanelStyle") ||
           (config_id == "global" && key == "UiThemeMode");
}

int theme_mode_chip_columns(float window_width) {
    return window_width <= 560 ? 2 : 4;
}

}  // namespace qm
