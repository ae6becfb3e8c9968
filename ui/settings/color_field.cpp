/*
 * Draws a colour field as a swatch beside a text input and runs the colour popup that belongs to
 * the swatch. Painting the swatch stores its bounds in the field's colour state, and opening the
 * popup needs those bounds as its anchor, so a field must have been painted before its popup can
 * open. The form holds at most one popup in its slot, together with the subscription that brings
 * the popup's event back. That event clears the slot, moves the focus, and sends a changed colour
 * through the input into the normal field commit. Load generation, page id, lock and key filter
 * are checked again when the event arrives, because the form can change while the popup is open.
 */
#include "ui/settings/color_field.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/api/platform.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/theme_tooltip.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;
using widgets::ColorPopupCloseReason;
using widgets::SettingsColorPopup;
using widgets::SettingsColorPopupEvent;

// The row is capped at this width. With the 32 wide swatch and the gap of 8, the input is left
// with 188 - 32 - 8 = 148.
constexpr float kColorRowWidth = 188;
constexpr float kColorSwatchSide = 32;
constexpr float kColorSwatchCell = 10;

constexpr std::string_view kColorNoWindowChinese = "找不到取色所需的窗口。";
constexpr std::string_view kColorNoWindowEnglish =
    "The window for picking a color is not available.";

// Only language 2 selects English; every other value gets the Chinese texts.
bool color_form_english(const SettingsForm& form) {
    return form.language == 2;
}

// A missing or non-string key gives an empty string instead of throwing, so the lookups that
// follow just run with an empty key.
std::string color_field_key(const Json& field) {
    const auto key = field.find("key");
    return key != field.end() && key->is_string() ? key->get<std::string>() : std::string();
}

// Looks the field up in the form by key, so a key without a field there answers false just as a
// field of another kind does.
bool is_color_field(const SettingsForm& form, std::string_view key) {
    const Json* field = find_form_field(form, key);
    return field != nullptr && settings_field_editor_kind(*field) == FieldEditorKind::Color;
}

// The form's look as the popup draws it.
widgets::ColorPopupLook color_popup_look(SettingsForm& form) {
    const ThemeTokens& theme = settings_form_theme(form);
    return widgets::ColorPopupLook{settings_form_palette(form),
                                   theme_color_hsla(theme.text),
                                   theme_color_hsla(theme.accent),
                                   theme_color_hsla(theme.error),
                                   theme,
                                   color_form_english(form)};
}

// Host entries that do not parse are left out; the rest keep the host's order, and duplicates
// stay.
std::vector<ArgbColor> color_field_recent_colors(const SettingsHost& host) {
    std::vector<ArgbColor> colors;
    for (const std::string& text : host.recent_colors()) {
        if (const std::optional<ArgbColor> color = parse_argb_hex(text)) {
            colors.push_back(*color);
        }
    }
    return colors;
}

// The swatch's fill inside the button's border: the input's colour over the checkerboard while
// its text parses, the bare checkerboard otherwise.
AnyElement color_field_swatch_fill(std::optional<ArgbColor> color) {
    const uikit::Hsla clear{0, 0, 0, 0};
    // The fill is 32 - 2 = 30 on each side, which leaves one pixel all round for the button's
    // border. A fully transparent colour stands in for text that does not parse, so the
    // checkerboard shows through.
    return AnyElement(widgets::color_swatch(color ? argb_to_hsla(*color) : clear, clear,
                                            kColorSwatchSide - 2, kColorSwatchSide - 2, 6,
                                            kColorSwatchCell));
}

// Records the swatch's bounds every frame and moves the open popup of its key along with it.
AnyElement color_swatch_bounds_layer(std::shared_ptr<SettingsColorState> state, std::string key,
                                     uikit::WeakEntity<SettingsForm> weak) {
    return AnyElement(
        uikit::canvas(
            [](uikit::Bounds, Window&, uikit::App&) {},
            [state = std::move(state), key = std::move(key), weak = std::move(weak)](
                uikit::Bounds bounds, Window&, uikit::App& app) {
                // Compared before the stored bounds are overwritten, or a move could not be
                // detected. The first paint counts as a change because nothing is stored yet.
                const bool changed = !state->swatch_bounds || !(*state->swatch_bounds == bounds);
                state->swatch_bounds = bounds;
                // An unmoved swatch stops here, so an ordinary repaint does not update the form or
                // the popup.
                if (!changed) {
                    return;
                }
                (void)weak.update(app, [&](SettingsForm& form, Context<SettingsForm>&) {
                    // Each colour field paints its own layer. Without the key test, another
                    // field's swatch would pull the popup over to itself.
                    if (!form.color_popup || form.color_popup->key != key) {
                        return;
                    }
                    form.color_popup->popup.update(
                        app, [&](SettingsColorPopup& popup, Context<SettingsColorPopup>& pcx) {
                            widgets::set_color_popup_anchor(popup, bounds, pcx);
                        });
                });
            })
            .absolute()
            .inset(px(0)));
}

}  // namespace

AnyElement render_color_field_editor(SettingsForm& form, const Json& field, Window& window,
                                     Context<SettingsForm>& cx) {
    const std::string key = color_field_key(field);
    const ThemeTokens& theme = settings_form_theme(form);
    const auto input = form.text_inputs.find(key);
    const auto state = form.color_states.find(key);
    // Both the input and the colour state must exist: the row draws the input, and the bounds
    // layer writes into the state. Without either, the field is shown as plain text.
    if (input == form.text_inputs.end() || state == form.color_states.end() || !state->second) {
        return AnyElement(
            render_settings_caption(form, settings_field_value_text(field), theme.text_muted, cx));
    }
    // The handle is created on the first draw and kept in the form, so later draws track the same
    // one. A new handle per draw would lose the swatch's focus, and a cancelled popup looks this
    // one up to give the focus back.
    auto focus = form.trigger_focus.find(key);
    if (focus == form.trigger_focus.end()) {
        focus = form.trigger_focus.emplace(key, uikit::FocusHandle(cx.app())).first;
    }
    const bool enabled = !form.locked;

    Div swatch = render_settings_button(form, "pick-color-" + key, "", theme, cx);
    swatch.relative()
        .w(px(kColorSwatchSide))
        .h(px(kColorSwatchSide))
        .min_w(px(kColorSwatchSide))
        .flex_none()
        .p(px(0))
        .rounded(6)
        .track_focus(focus->second)
        .child(color_field_swatch_fill(parse_argb_hex(input->second.read(cx.app()).text())))
        .child(color_swatch_bounds_layer(state->second, key, cx.weak_entity()))
        // A press on the swatch leaves the keyboard focus where it is.
        .on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& w,
                                                    uikit::App&) { w.prevent_default(); });
    // A locked form's swatch gets no click handler at all and is only dimmed. The lock is tested
    // again when opening, since it may be set after this draw.
    if (enabled) {
        swatch.on_click(
            [weak = cx.weak_entity(), key](const uikit::ClickEvent&, Window& w, uikit::App& app) {
                toggle_color_popup(weak, key, w, app);
            });
    } else {
        swatch.opacity(widgets::kDisabledControlOpacity);
    }
    Div tipped = widgets::attach_theme_tooltip(
        std::move(swatch), widgets::theme_tooltip_look(theme),
        std::string(color_form_english(form) ? kColorSwatchTooltipEnglish
                                             : kColorSwatchTooltipChinese));

    Div boxed = render_boxed_input(form, input->second, theme, window, cx);
    boxed.h(px(32)).flex_1().min_w(px(0));

    Div row = uikit::div();
    row.flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .w(px(kColorRowWidth))
        .max_w(uikit::relative(1.0f))
        .child(std::move(tipped))
        .child(std::move(boxed));
    return AnyElement(std::move(row));
}

void toggle_color_popup(uikit::WeakEntity<SettingsForm> form, const std::string& key,
                        Window& window, uikit::App& app) {
    (void)form.update(app, [&](SettingsForm& self, Context<SettingsForm>& cx) {
        // Only a popup of the same key is closed. A click on another field's swatch falls through
        // and opens that field's popup, which takes over the slot.
        if (self.color_popup && self.color_popup->key == key) {
            self.color_popup->popup.update(
                app, [](SettingsColorPopup& popup, Context<SettingsColorPopup>& pcx) {
                    // ClosedOutside is the reason that moves no focus. The slot is not cleared
                    // here; handle_color_popup_event does that when the popup's event arrives.
                    widgets::close_color_popup(popup, ColorPopupCloseReason::ClosedOutside, pcx);
                });
            return;
        }
        open_settings_color_popup(self, key, window, cx);
    });
}

void open_settings_color_popup(SettingsForm& form, const std::string& key, Window& window,
                               Context<SettingsForm>& cx) {
    uikit::App& app = cx.app();
    const auto input = form.text_inputs.find(key);
    if (input == form.text_inputs.end()) {
        return;
    }
    const std::string text = input->second.read(app).text();
    if (!is_color_field(form, key) || form.locked) {
        return;
    }
    // While the input method is still composing, the text is unfinished, so it cannot serve as the
    // popup's starting colour. The user gets a notice instead of a silent refusal.
    if (input->second.read(app).composing()) {
        form.status = FormStatus::input_notice(
            true, std::string(color_form_english(form) ? kColorComposingEnglish
                                                       : kColorComposingChinese));
        cx.notify();
        return;
    }
    const auto state = form.color_states.find(key);
    // The bounds are filled in by the swatch's paint, so a field that has not been painted has no
    // anchor to open against.
    if (state == form.color_states.end() || !state->second || !state->second->swatch_bounds) {
        return;
    }
    const uikit::Bounds anchor = *state->second->swatch_bounds;
    // The pick blocks on the picker's own thread, which shares the host with the form.
    widgets::ScreenColorPickFn pick = [host = form.host](platform::WindowId owner,
                                                         platform::PickStillCurrent still_current) {
        return host->pick_screen_color(owner, std::move(still_current));
    };
    // The owner only keeps the picker above the settings window: a window that is not on an X
    // server (offscreen) picks without one.
    widgets::PopupWindowIdFn window_id =
        [](Window& w) -> Expected<platform::WindowId, std::string> {
        if (!w.native().is_x11()) {
            return platform::WindowId{0};
        }
        // A missing window id becomes 0, the same value that a window outside X gives as its
        // owner.
        return platform::WindowId{w.native().x11_window_id().value_or(0)};
    };
    uikit::Entity<SettingsColorPopup> popup = widgets::new_settings_color_popup(
        key, text, color_field_recent_colors(*form.host), color_popup_look(form), anchor,
        std::move(pick), std::move(window_id), app);
    // The popup's answer counts only for the load and the page it was opened on.
    auto subscription =
        std::make_shared<uikit::Subscription>(cx.template subscribe<SettingsColorPopupEvent>(
            popup,
            [handle = window.handle(), generation = form.generation, config = form.config_id](
                SettingsForm& owner, const uikit::Entity<SettingsColorPopup>& from,
                const SettingsColorPopupEvent& event, Context<SettingsForm>& pcx) {
                if (owner.generation != generation || owner.config_id != config) {
                    // A stale event may clear the slot only if the slot still holds the popup that
                    // sent it; a newer popup stays open.
                    if (owner.color_popup && owner.color_popup->popup == from) {
                        owner.color_popup.reset();
                    }
                    pcx.notify();
                    return;
                }
                (void)handle.update(pcx.app(), [&](Window& w, uikit::App&) {
                    handle_color_popup_event(owner, from, event, w, pcx);
                });
            }));
    // Two popups never share a form: an open choice list goes without an event.
    form.choice_popup.reset();
    // Popup and subscription sit in one slot, so replacing or clearing it releases the form's hold
    // on both together.
    form.color_popup = ColorPopupSlot{key, popup, std::move(subscription)};
    // Keyboard input goes to the popup's colour square from the start. The closing event later
    // decides whether the focus returns to the swatch or to the input.
    window.focus(popup.read(app).square_focus);
    cx.notify();
}

void handle_color_popup_event(SettingsForm& form, const uikit::Entity<SettingsColorPopup>& popup,
                              const SettingsColorPopupEvent& event, Window& window,
                              Context<SettingsForm>& cx) {
    // An event from a popup that is no longer in the slot is ignored, so it cannot close its
    // successor or change a field.
    if (!form.color_popup || !(form.color_popup->popup == popup)) {
        return;
    }
    // Copied before the reset, which destroys the slot that holds the key.
    const std::string key = form.color_popup->key;
    form.color_popup.reset();
    // If the form was locked, or its key filter no longer lists the field, the popup still goes
    // away but its colour is discarded and the focus is not moved. A form without a filter accepts
    // any key.
    if (form.locked ||
        (form.key_filter && std::find(form.key_filter->begin(), form.key_filter->end(), key) ==
                                form.key_filter->end())) {
        cx.notify();
        return;
    }
    switch (event.reason) {
        // Cancelling returns the focus to the swatch, confirming puts it into the text input, and
        // closing from outside leaves it where it is.
        case ColorPopupCloseReason::Cancelled:
            if (const auto focus = form.trigger_focus.find(key);
                focus != form.trigger_focus.end()) {
                window.focus(focus->second);
            }
            break;
        case ColorPopupCloseReason::Confirmed:
            if (const auto input = form.text_inputs.find(key); input != form.text_inputs.end()) {
                window.focus(input->second.read(cx.app()).focus_handle);
            }
            break;
        case ColorPopupCloseReason::ClosedOutside:
            break;
    }
    // The change is judged apart from the close reason, so a popup closed from outside still
    // commits a colour if its event carries one.
    if (event.change && !form.locked) {
        const auto& [changed_key, text] = *event.change;
        const auto input = form.text_inputs.find(changed_key);
        // An input that is composing keeps its text, and the picked colour is dropped, because
        // writing over it would disturb the unfinished composition.
        if (is_color_field(form, changed_key) && input != form.text_inputs.end() &&
            !input->second.read(cx.app()).composing()) {
            // The order matters: the commit is given only the key, so the new text has to be in
            // the input first.
            show_settings_colour_edit(form, changed_key, Json(text), cx);
            commit_field_editor(form, changed_key, window, cx);
            record_recent_color_task(cx.app(), form.host, text);
        }
    }
    cx.notify();
}

void show_settings_colour_edit(SettingsForm& form, std::string_view key, const Json& value,
                               Context<SettingsForm>& cx) {
    if (!is_color_field(form, key) || !value.is_string()) {
        return;
    }
    const auto input = form.text_inputs.find(std::string(key));
    if (input == form.text_inputs.end()) {
        return;
    }
    // The text is normalised before the comparison below, so an input that already shows the
    // normalised form is not set again, and another spelling of the colour is replaced.
    const std::string text = normalized_argb_hex_text(value.get_ref<const std::string&>());
    input->second.update(cx.app(),
                         [&](widgets::SearchInput& edit, Context<widgets::SearchInput>& icx) {
                             if (edit.text() != text) {
                                 set_input_text(edit, text, icx);
                             }
                         });
}

}  // namespace qm
