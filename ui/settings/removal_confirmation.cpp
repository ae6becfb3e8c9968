/*
 * Parks a field write in form.removal_confirmation and draws the dialog that releases or drops it.
 * ask_before_removal fills that optional and moves the focus to a handle kept for the dialog; the
 * next render turns it into an overlay. Both buttons, the key handler and a press on the backdrop
 * end in answer_removal_confirmation, which empties the optional and then either queues the parked
 * write or puts the stored value back into the input. The filled optional is the only sign that
 * the dialog is open, so handling keys, answering and drawing do nothing while it is empty.
 */
#include "ui/settings/removal_confirmation.h"

#include <string>
#include <utility>

#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/dialog_card.h"
#include "ui/widgets/search_input.h"
#include "uikit/deferred.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::text;

// The writes that can delete stored clips: the clipboard form's history limit.
bool may_remove_clips(const SettingsForm& form, std::string_view key) {
    // Both parts must match: a field named MaxItemSize in a form with another config id is written
    // without a question.
    return form.config_id == "clip" && key == "MaxItemSize";
}

// The field's input shows the stored value again.
void show_stored_value(SettingsForm& form, std::string_view key, Context<SettingsForm>& cx) {
    // The edited text lives in the input entity and the stored value in the form's field, so both
    // are looked up; if either is missing there is nothing to restore.
    const auto input = form.text_inputs.find(std::string(key));
    const Json* field = find_form_field(form, key);
    if (input == form.text_inputs.end() || field == nullptr)
        return;
    // Since the refused write was never queued, the field still holds the old limit, and this is
    // the text the input goes back to.
    const std::string shown = settings_field_value_text(*field);
    input->second.update(cx.app(),
                         [&](widgets::SearchInput& edit, Context<widgets::SearchInput>& icx) {
                             set_input_text(edit, shown, icx);
                         });
}

// Escape cancels; no other key reaches the form below while the dialog is open.
void on_dialog_key(SettingsForm& form, const uikit::KeyDownEvent& event, uikit::Window& window,
                   Context<SettingsForm>& cx) {
    // With no dialog open the key is left alone and goes on to its other handlers.
    if (!form.removal_confirmation)
        return;
    // Runs before the Escape test, so that keys which do not answer the dialog are swallowed too.
    window.stop_propagation();
    // Only a fresh, plain Escape counts: a repeat from a key held down, or Escape with a modifier,
    // is swallowed without answering.
    if (event.keystroke.key == "escape" && !event.keystroke.modifiers.any() && !event.is_held)
        answer_removal_confirmation(form, false, window, cx);
}

}  // namespace

// Builds the texts from the parked value and the count taken when the question was asked. With a
// limit of 50 and a count of 12, the English description says that lowering the limit to 50
// deletes the 12 oldest unpinned items, and the button reads "Delete 12 items". Any language other
// than 2 gets the Chinese texts.
RemovalConfirmationTexts removal_confirmation_texts(const RemovalConfirmation& confirmation,
                                                    std::uint8_t language) {
    const std::string limit = settings_value_text(confirmation.value);
    const std::string count = std::to_string(confirmation.removed);
    if (language == 2) {
        return {"Delete history items?",
                "Lowering the history item limit to " + limit + " permanently deletes the " +
                    count +
                    " oldest unpinned items now. Pinned items are kept. This cannot be "
                    "undone.",
                "Delete " + count + " items", "Cancel"};
    }
    return {"删除历史记录？",
            "将记录历史条目上限调低到 " + limit + " 会立即永久删除最早的 " + count +
                " 条非置顶记录，置顶记录保留。此操作无法撤销。",
            "删除 " + count + " 条", "取消"};
}

// The tests run from cheap to costly: the host is asked for a count only for the one field that
// can delete clips, and only when its value is an integer.
bool ask_before_removal(SettingsForm& form, std::string_view key, const Json& value,
                        uikit::Window& window, Context<SettingsForm>& cx) {
    // The integer test also guards the get<std::int64_t>() below, so a text or fractional value
    // returns false here and takes the caller's normal path.
    if (!may_remove_clips(form, key) || !value.is_number_integer())
        return false;
    const std::int64_t removed = form.host->clips_beyond_history_limit(value.get<std::int64_t>());
    // A limit that removes nothing, such as a raised one, needs no question. This also keeps the
    // parked count at 1 or more.
    if (removed <= 0)
        return false;
    // The value is parked exactly as it was given, so a confirmed write sends what the user
    // entered.
    form.removal_confirmation = RemovalConfirmation{std::string(key), value, removed};
    form.status = FormStatus::empty();
    // Created for the first dialog and reused by later ones; rendering tracks the same handle,
    // which is what brings key presses to on_dialog_key.
    if (!form.removal_focus)
        form.removal_focus.emplace(cx.app());
    form.removal_focus->focus(window);
    cx.notify();
    return true;
}

void answer_removal_confirmation(SettingsForm& form, bool confirmed, uikit::Window& window,
                                 Context<SettingsForm>& cx) {
    if (!form.removal_confirmation)
        return;
    // The write is moved out and the optional emptied before anything acts on it, so a second
    // answer finds no open question and code called from here sees the dialog closed.
    RemovalConfirmation confirmation = std::move(*form.removal_confirmation);
    form.removal_confirmation.reset();
    cx.notify();
    if (confirmed) {
        queue_settings_field_write(form, confirmation.key, std::move(confirmation.value), window,
                                   cx);
        return;
    }
    show_stored_value(form, confirmation.key, cx);
}

std::optional<AnyElement> render_removal_confirmation(SettingsForm& form, uikit::Window& window,
                                                      Context<SettingsForm>& cx) {
    if (!form.removal_confirmation)
        return std::nullopt;
    const ThemeTokens& palette = settings_form_theme(form);
    const TypographyTokens& type = form.tokens.typography;
    const RemovalConfirmationTexts texts =
        removal_confirmation_texts(*form.removal_confirmation, form.language);
    // The outer lambda is used only during this render and may capture by reference; the listener
    // runs later, so it copies `confirmed` and gets the form and its context as arguments.
    const auto answer = [&](bool confirmed) {
        return cx.listener([confirmed](SettingsForm& self, const uikit::ClickEvent&,
                                       uikit::Window& w, Context<SettingsForm>& acx) {
            answer_removal_confirmation(self, confirmed, w, acx);
        });
    };

    // A left press inside the card must stop here, because the overlay around it treats a left
    // press as Cancel and would close the dialog before a button's click arrives.
    Div card = dialog_card(palette, "settings-removal-card")
                   .on_mouse_down(uikit::MouseButton::Left,
                                  [](const uikit::MouseDownEvent&, uikit::Window& w, uikit::App&) {
                                      w.stop_propagation();
                                  });
    card.child(dialog_title("settings-removal-title", texts.title));
    card.child(
        dialog_description(palette, type, "settings-removal-description", texts.description));
    card.child(div()
                   .flex()
                   .flex_wrap()
                   .justify_end()
                   .gap(px(6))
                   .child(dialog_button(palette, "settings-removal-confirm", texts.confirm, true)
                              .on_click(answer(true)))
                   .child(dialog_button(palette, "settings-removal-cancel", texts.cancel, false)
                              .on_click(answer(false))));

    const uikit::Size viewport = window.viewport_size();
    // The overlay takes the viewport's full size, so a press anywhere outside the card lands on
    // it. The 16 px padding keeps the centred card off the window's edges.
    Div overlay =
        div()
            .id("settings-removal-overlay")
            .w(px(viewport.width))
            .h(px(viewport.height))
            .flex()
            .items_center()
            .justify_center()
            .p(px(16))
            .bg(uikit::rgba(0x00000033))
            .font_family(type.font_family)
            .text_size(type.font_size)
            .text_color(theme_color_hsla(palette.text))
            .on_key_down(cx.listener(&on_dialog_key))
            .on_mouse_down(uikit::MouseButton::Left,
                           cx.listener([](SettingsForm& self, const uikit::MouseDownEvent&,
                                          uikit::Window& w, Context<SettingsForm>& acx) {
                               w.stop_propagation();
                               answer_removal_confirmation(self, false, w, acx);
                           }))
            .child(std::move(card));
    // The handle exists once ask_before_removal has opened a dialog; the test keeps an empty
    // optional from being dereferenced.
    if (form.removal_focus)
        overlay.track_focus(*form.removal_focus);
    // Anchored at the window's origin and deferred, so the overlay is placed against the window
    // rather than where the form lies, and is drawn after the form's ordinary content.
    return AnyElement(uikit::deferred(uikit::anchored().position({0, 0}).child(std::move(overlay)))
                          .with_priority(3));
}

}  // namespace qm
