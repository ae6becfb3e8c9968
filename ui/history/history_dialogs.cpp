// The add-text and clear-history dialogs of the history window, and the banner of a deferred
// clear with its undo: drawn from the HistoryActions entity's state.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/time.h"
#include "ui/history/dialog_frame.h"
#include "ui/history/history_actions.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/dialog_card.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::text;
using Kind = HistoryDialogKind;

// Dimming is only visual: the click handlers stay attached while the actions are locked, so the
// refusal of a click has to come from the handler, as in the line-mode toggle.
constexpr float kLockedOpacity = 0.55f;

// Copies the chosen text into an owned string, so the result can be stored in DialogTexts, moved
// into an element, or share a conditional expression with working_label().
std::string ui(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

struct DialogTexts {
    std::string title;
    std::string description;
};

// AddText and None leave the switch and share the return after it, which also gives the function a
// result on every path. There is no default case, so a compiler that warns about unhandled
// enumerators can point here when a kind is added.
DialogTexts dialog_texts(Kind kind) {
    switch (kind) {
        case Kind::ClearAll:
            // The "5 seconds" is plain wording, repeated in both languages for all three clear
            // kinds. The banner counts down from the pending clear's own expiry time, so a
            // different delay means editing these texts as well.
            return {ui("清空全部剪贴板历史", "Clear all clipboard history"),
                    ui("将立即从列表中隐藏全部记录（含置顶）。约 5 "
                       "秒内可撤销；超时后才会永久删除，且无法恢复。",
                       "All records, including pinned items, will be hidden immediately. Undo is "
                       "available for about 5 seconds before permanent deletion.")};
        case Kind::ClearUnpinned:
            return {ui("清空非置顶记录", "Clear unpinned history"),
                    ui("将立即从列表中隐藏所有非置顶记录。约 5 "
                       "秒内可撤销；超时后才会永久删除，且无法恢复。",
                       "Unpinned records will be hidden immediately. Undo is available for about 5 "
                       "seconds before permanent deletion.")};
        // This kind leaves the range open: its text speaks of the chosen records because
        // build_dialog then offers both clear buttons.
        case Kind::Clear:
            return {
                ui("清空剪贴历史", "Clear clipboard history"),
                ui("确认后将立即从列表隐藏所选范围；约 5 秒内可撤销，超时后才会永久删除。",
                   "The chosen records will be hidden immediately. Undo is available for about 5 "
                   "seconds before permanent deletion.")};
        case Kind::AddText:
        case Kind::None:
            break;
    }
    return {ui("添加文本", "Add text"),
            ui("将内容加入剪贴历史。勾选「每行一条」时按换行拆成多条；否则整段作为一条。",
               "Add text to clipboard history. With one record per line enabled, split at line "
               "breaks; otherwise keep the complete text as one record.")};
}

// The reference points into the entity's own tokens, so use it during the render and don't keep it
// in a listener.
const ThemeTokens& dialog_palette(const HistoryActions& actions) {
    return actions.dark ? actions.tokens.themes.dark : actions.tokens.themes.light;
}

// Either flag dims the dialog's controls, but only busy swaps the submit labels for the working
// text. With exit_locked alone, a button is dimmed and keeps its normal label.
bool is_locked(const HistoryActions& actions) {
    return actions.busy || actions.exit_locked;
}

std::string working_label() {
    return ui("处理中…", "Working…");
}

// Adds the palette choice and the locked dimming to the button of the same name in qm. The
// qualified call selects that one, not this wrapper.
Div dialog_button(const HistoryActions& actions, std::string id, std::string label, bool danger) {
    return qm::dialog_button(dialog_palette(actions), std::move(id), std::move(label), danger)
        .opacity(is_locked(actions) ? kLockedOpacity : 1.0f);
}

// A key-down on the backdrop: Escape without modifiers cancels (a repeat only is swallowed).
void on_backdrop_key(HistoryActions& actions, const uikit::KeyDownEvent& event,
                     uikit::Window& window, Context<HistoryActions>& cx) {
    // With no dialog open the key is left alone and travels on to the other handlers.
    if (!history_dialog_open(actions))
        return;
    if (event.keystroke.key != "escape" || event.keystroke.modifiers.any())
        return;
    // Stopped before the repeat test, so a held Escape goes no further either. Let through, it
    // could reach handle_history_key_down, whose own Escape steps go as far as hiding the window.
    window.stop_propagation();
    if (!event.is_held)
        cancel_history_dialog(actions, cx);
}

// Builds from the inside out: the card with its texts, input, error and buttons, then the scroll
// container, then the overlay that fills the parent. What is drawn comes from the state at render
// time, while each listener gets the entity again as `self` and so acts on the state at the time
// of the event.
AnyElement build_dialog(HistoryActions& actions, uikit::Window& /*window*/,
                        Context<HistoryActions>& cx) {
    const ThemeTokens& palette = dialog_palette(actions);
    const TypographyTokens& type = actions.tokens.typography;
    const Kind kind = actions.dialog_kind;
    const DialogTexts texts = dialog_texts(kind);
    const bool locked = is_locked(actions);

    // keep_press_inside() belongs with the overlay's mouse-down handler below: a left press on the
    // card must not count as a press on the backdrop, which cancels the dialog.
    Div card = dialog_card(palette, "history-action-card")
                   .max_h(uikit::relative(1.0f))
                   .min_h(px(0))
                   .on_mouse_down(uikit::MouseButton::Left, keep_press_inside());
    card.child(dialog_title("history-action-title", texts.title));
    card.child(dialog_description(palette, type, "history-action-description", texts.description));
    if (kind == Kind::AddText) {
        auto toggle = cx.listener([](HistoryActions& self, const uikit::ClickEvent&, uikit::Window&,
                                     Context<HistoryActions>& acx) {
            // A click is dropped while the text input is in the middle of its own update. The lock
            // is tested again here because the drawn opacity does not stop the click.
            const bool updating = self.text_input && acx.app().is_updating(self.text_input->id());
            if (is_locked(self) || updating)
                return;
            self.line_by_line = !self.line_by_line;
            acx.notify();
        });
        card.child(div()
                       .id("history-add-line-mode")
                       .flex()
                       .items_center()
                       .gap(px(6))
                       .cursor(uikit::CursorStyle::PointingHand)
                       .opacity(locked ? kLockedOpacity : 1.0f)
                       .on_click(std::move(toggle))
                       .child(text(actions.line_by_line ? "☑" : "☐"))
                       .child(text(ui("每行一条记录", "One record per line"))));
        // The input is optional. Without it the dialog still shows the line-mode toggle and its
        // buttons.
        if (actions.text_input)
            card.child(uikit::AnyView(*actions.text_input));
    }
    // The error is part of the card, so a failure is shown inside the open dialog, between its
    // content and the buttons.
    if (actions.dialog_error) {
        card.child(div()
                       .id("history-action-error")
                       .text_size(type.small_font_size)
                       .text_color(theme_color_hsla(palette.error))
                       .child(text(*actions.dialog_error)));
    }

    // Wrapping lets the clear dialog's three buttons run onto another row when the card is narrow.
    Div buttons = div().flex().flex_wrap().justify_end().gap(px(6));
    if (kind == Kind::AddText) {
        buttons.child(dialog_button(actions, "history-add-submit",
                                    actions.busy ? working_label() : ui("添加", "Add"), false)
                          .on_click(cx.listener(
                              [](HistoryActions& self, const uikit::ClickEvent&, uikit::Window&,
                                 Context<HistoryActions>& acx) { submit_add_text(self, acx); })));
    } else {
        // The outer lambda borrows cx and is used only during this build. The listener it returns
        // runs later, so it holds non_top by value: clear(true) ends in submit_history_clear(self,
        // true, acx), which is the choice for unpinned records.
        const auto clear = [&](bool non_top) {
            return cx.listener([non_top](HistoryActions& self, const uikit::ClickEvent&,
                                         uikit::Window&, Context<HistoryActions>& acx) {
                submit_history_clear(self, non_top, acx);
            });
        };
        // The two conditions overlap on purpose. Clear passes both and gets two buttons, "Clear
        // all" and "Clear unpinned"; ClearAll and ClearUnpinned each pass one and get a single
        // button with a "Confirm" label. Only the button for all records has the danger style.
        if (kind == Kind::Clear || kind == Kind::ClearAll) {
            std::string label = kind == Kind::Clear ? ui("清空全部", "Clear all")
                                                    : ui("确认清空全部", "Confirm clear all");
            buttons.child(dialog_button(actions, "history-clear-all",
                                        actions.busy ? working_label() : std::move(label), true)
                              .on_click(clear(false)));
        }
        if (kind == Kind::Clear || kind == Kind::ClearUnpinned) {
            std::string label = kind == Kind::Clear
                                    ? ui("清空非置顶", "Clear unpinned")
                                    : ui("确认清空非置顶", "Confirm clear unpinned");
            buttons.child(dialog_button(actions, "history-clear-non-top",
                                        actions.busy ? working_label() : std::move(label), false)
                              .on_click(clear(true)));
        }
    }
    // Added outside the branches, so every kind has it, and last, so it follows the submit
    // buttons.
    buttons.child(dialog_button(actions, "history-action-cancel", ui("取消", "Cancel"), false)
                      .on_click(cx.listener(
                          [](HistoryActions& self, const uikit::ClickEvent&, uikit::Window&,
                             Context<HistoryActions>& acx) { cancel_history_dialog(self, acx); })));
    card.child(std::move(buttons));

    // The scroll element and the wheel helper get the same id and the same handle. The handle
    // lives in the entity and not in this call, because the elements are rebuilt at each render.
    const uikit::ElementId scroll_id("history-action-scroll");
    Div scroll = div()
                     .id(scroll_id)
                     .w_full()
                     .max_w(px(420))
                     .max_h(uikit::relative(1.0f))
                     .overflow_y_scroll()
                     .track_scroll(actions.dialog_scroll)
                     .child(std::move(card));
    // The helper takes the element by move and hands one back. Its result has to be assigned,
    // since the moved-from `scroll` must not be the one added to the overlay.
    scroll =
        install_smooth_wheel_with_handle(std::move(scroll), scroll_id, actions.dialog_scroll, cx);

    // Tracking the actions' focus handle puts this element on the key path, which is how
    // on_backdrop_key gets Escape. The font, size and colour are set here for the content as a
    // whole, and the parts override them where they differ.
    return div()
        .id("history-action-overlay")
        .absolute()
        .inset(px(0))
        .flex()
        .items_center()
        .justify_center()
        .p(px(8))
        .font_family(type.font_family)
        .text_size(type.font_size)
        .text_color(theme_color_hsla(palette.text))
        .track_focus(actions.focus_handle)
        .on_key_down(cx.listener(&on_backdrop_key))
        .on_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([](HistoryActions& self, const uikit::MouseDownEvent&, uikit::Window&,
                           Context<HistoryActions>& acx) { cancel_history_dialog(self, acx); }))
        .child(std::move(scroll));
}

}  // namespace

// Reads the state first and returns nullopt for a closed dialog, so the entity is updated only
// when there is something to build. The update supplies the Context that the listeners are bound
// to.
std::optional<AnyElement> render_history_action_dialog(const uikit::Entity<HistoryActions>& actions,
                                                       uikit::Window& window, App& app) {
    if (!history_dialog_open(actions.read(app)))
        return std::nullopt;
    return actions.update(app, [&](HistoryActions& state, Context<HistoryActions>& cx) {
        return build_dialog(state, window, cx);
    });
}

std::optional<AnyElement> render_deferred_clear_banner(const uikit::Entity<HistoryActions>& actions,
                                                       App& app) {
    const HistoryActions& state = actions.read(app);
    // Past this test pending_clear holds a value, which the dereferences below rely on.
    if (!state.active || !state.pending_clear)
        return std::nullopt;
    const ThemeTokens& palette = dialog_palette(state);
    // The countdown is read afresh at every render; the stored seconds only decide when a sync
    // redraws.
    const std::int64_t now = std::max<std::int64_t>(unix_millis(now_utc()), 0);
    std::string line = deferred_clear_banner_line(
        *state.pending_clear, pending_clear_seconds(state.pending_clear->expires_at_unix_ms, now));
    // A running undo changes the label and dims the button; an exit lock only dims it. The click
    // handler is attached in both cases.
    std::string label = state.undo_running ? working_label() : ui("撤销", "Undo");
    const float opacity = state.undo_running || state.exit_locked ? 0.5f : 1.0f;
    // Runs within an update to get a Context for the undo listener. The lambda moves `line` and
    // `label` out of the enclosing function, so it can build the banner only once per call. The
    // return type is spelled out so that the Div becomes an AnyElement.
    return actions.update(
        app, [&](HistoryActions& self, Context<HistoryActions>& cx) -> AnyElement {
            return div()
                .id("history-deferred-clear")
                .flex()
                .flex_row()
                .items_center()
                .gap(px(6))
                .pt(px(6))
                .pb(px(6))
                .pl(px(8))
                .pr(px(8))
                .border(1.0f)
                .border_color(theme_color_hsla(palette.border))
                .bg(theme_color_hsla(palette.tab_active))
                .text_color(theme_color_hsla(palette.text_secondary))
                .text_size(self.tokens.typography.small_font_size)
                .child(text(std::move(line)))
                .child(div()
                           .id("history-clear-undo")
                           .pt(px(3))
                           .pb(px(3))
                           .pl(px(8))
                           .pr(px(8))
                           .rounded(4.0f)
                           .text_color(theme_color_hsla(palette.accent))
                           .cursor(uikit::CursorStyle::PointingHand)
                           .opacity(opacity)
                           .on_click(cx.listener(
                               [](HistoryActions& a, const uikit::ClickEvent&, uikit::Window&,
                                  Context<HistoryActions>& acx) { undo_history_clear(a, acx); }))
                           .child(text(std::move(label))));
        });
}

}  // namespace qm
