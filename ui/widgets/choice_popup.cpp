/*
 * Runs a pop-up list of choices from creation to its single closing event.
 * new_settings_choice_popup fills the state, and each render places the box against the anchor and
 * routes keys, clicks and outside presses to the handlers above it. Enter and Space work in two
 * steps: the press arms the highlighted row in `pending`, and the release chooses it if nothing
 * has changed in between. Choosing and dismissing both go through close_choice_popup and then emit
 * an event; the `closed` flag stops a second one and makes render draw an empty div.
 */
#include "ui/widgets/choice_popup.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/animation.h"
#include "uikit/deferred.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm::widgets {
namespace {

// An empty description counts as none, so the height estimate and the drawn row agree on which
// rows have a second line.
bool choice_has_description(const ChoiceItem& item) {
    return item.description && !item.description->empty();
}

// Ctrl, Alt, Super and Fn keep the popup out of a key (Shift is checked per key).
bool choice_command_modifier(const uikit::Modifiers& m) {
    return m.control || m.alt || m.platform || m.function;
}

// Accepts either the key's name or the character it typed, since one may be present without the
// other.
bool choice_is_space(const uikit::Keystroke& key) {
    return key.key == "space" || (key.key_char && *key.key_char == " ");
}

// Every close: nothing armed, nothing hovered, no fades left.
void close_choice_popup(ChoicePopup& popup) {
    popup.pending.reset();
    // Choosing and dismissing test this flag first, so whichever comes first wins and the later
    // one emits nothing.
    popup.closed = true;
    popup.hovered.reset();
    popup.hover_tweens.clear();
}

void move_choice_highlight(ChoicePopup& popup, std::size_t index, uikit::Context<ChoicePopup>& cx) {
    const bool changed = popup.highlighted != index;
    // An unset highlight differs from every index, so the first move always counts as a change.
    // Pressing Up on row 0 is no change: no scroll, no redraw, and an armed key stays armed.
    if (!changed && popup.highlighted)
        return;
    popup.highlighted = index;
    // An armed key belongs to the row it was pressed on, so moving away disarms it.
    popup.pending.reset();
    popup.list_scroll.scroll_to_item(index);
    cx.notify();
}

// A tween with equal ends or no duration is at rest from the start. Render uses this to decide
// whether it needs another frame.
bool choice_tween_moving(const BezierTween& tween, uikit::Instant now) {
    return tween.from != tween.to && tween.duration.count() != 0 &&
           now - tween.start < tween.duration;
}

// With the prefix "row-" the fourth row is named "row-3"; without a prefix the id is built from
// the popup's own id and the index.
uikit::ElementId choice_row_id(const ChoicePopup& popup, std::size_t index) {
    if (!popup.row_id_prefix.empty())
        return uikit::element_id(popup.row_id_prefix + std::to_string(index));
    return uikit::element_id(popup.id + "-item", index);
}

}  // namespace

uikit::Entity<ChoicePopup> new_settings_choice_popup(std::string id, std::string_view selected,
                                                     std::vector<ChoiceItem> items,
                                                     uikit::Rgba text_color,
                                                     const SettingsControlPalette& palette,
                                                     uikit::Bounds anchor, uikit::App& app) {
    return app.make<ChoicePopup>([&](uikit::Context<ChoicePopup>&) {
        ChoicePopup popup(app);
        popup.id = std::move(id);
        popup.items = std::move(items);
        for (std::size_t i = 0; i < popup.items.size(); ++i) {
            // The first match wins, ignoring ASCII case. Without a match `current` stays empty: no
            // row is tinted as selected, though the highlight still starts on row 0.
            if (equals_ascii_ci(popup.items[i].value, selected)) {
                popup.current = i;
                break;
            }
        }
        // An empty list keeps the highlight unset, which also keeps Enter and Space from arming
        // anything.
        if (!popup.items.empty())
            popup.highlighted = popup.current.value_or(0);
        popup.text_color = text_color;
        popup.palette = palette;
        popup.anchor = anchor;
        return popup;
    });
}

void choose_popup_item(ChoicePopup& popup, std::size_t index, uikit::Context<ChoicePopup>& cx) {
    if (popup.closed || index >= popup.items.size())
        return;
    // Closing comes before the event, and it leaves `items` alone, so the chosen value can still
    // be read below.
    close_choice_popup(popup);
    cx.emit(ChoicePopupEvent{ChoicePopupEvent::Kind::Chosen, popup.items[index].value,
                             ChoiceNavigation::Nothing});
    cx.notify();
}

// Moves no focus itself: `navigation` travels in the event, and acting on it is up to whoever
// listens.
void dismiss_choice_popup(ChoicePopup& popup, ChoiceNavigation navigation,
                          uikit::Context<ChoicePopup>& cx) {
    popup.pending.reset();
    if (popup.closed)
        return;
    close_choice_popup(popup);
    cx.emit(ChoicePopupEvent{ChoicePopupEvent::Kind::Dismissed, {}, navigation});
    cx.notify();
}

void choice_popup_press_outside(ChoicePopup& popup, uikit::Point position,
                                uikit::Context<ChoicePopup>& cx) {
    // A press within the anchor's rectangle does not dismiss the popup. `position` must be in the
    // same coordinates as `anchor`.
    if (popup.anchor.contains(position))
        return;
    dismiss_choice_popup(popup, ChoiceNavigation::Nothing, cx);
}

void set_choice_popup_anchor(ChoicePopup& popup, uikit::Bounds anchor,
                             uikit::Context<ChoicePopup>& cx) {
    // Unchanged bounds cause no redraw, so this can be called repeatedly with the same anchor.
    if (popup.anchor == anchor)
        return;
    popup.anchor = anchor;
    cx.notify();
}

// Returns true when the popup has used up the key, even if nothing happened; render then stops the
// event from travelling on. A closed popup uses up no keys.
bool choice_popup_key_down(ChoicePopup& popup, const uikit::KeyDownEvent& event, bool focused,
                           uikit::Context<ChoicePopup>& cx) {
    const uikit::Keystroke& key = event.keystroke;
    const uikit::Modifiers& m = key.modifiers;
    if (popup.closed || choice_command_modifier(m))
        return false;
    if (key.key == "tab") {
        // An auto-repeated Tab is swallowed without dismissing, so a key held since before the
        // popup opened does not close it.
        if (!event.is_held)
            dismiss_choice_popup(
                popup, m.shift ? ChoiceNavigation::PreviousControl : ChoiceNavigation::NextControl,
                cx);
        return true;
    }
    // This check has to follow Tab, where Shift selects the direction. Any other key with Shift is
    // left to others.
    if (m.shift)
        return false;
    if (key.key == "up" || key.key == "down" || key.key == "home" || key.key == "end") {
        // Must precede the subtraction below, where a size of 0 would wrap around to a huge index.
        if (popup.items.empty())
            return true;
        const std::size_t last = popup.items.size() - 1;
        // Without a highlight, movement counts from row 0, so Down goes to row 1. The ends do not
        // wrap: in a list of three, Down on row 2 stays there.
        const std::size_t at = popup.highlighted ? std::min(*popup.highlighted, last) : 0;
        std::size_t next = at;
        if (key.key == "up")
            next = at == 0 ? 0 : at - 1;
        else if (key.key == "down")
            next = std::min(at + 1, last);
        else if (key.key == "home")
            next = 0;
        else
            next = last;
        move_choice_highlight(popup, next, cx);
        return true;
    }
    if (key.key == "escape") {
        if (!event.is_held)
            dismiss_choice_popup(popup, ChoiceNavigation::Anchor, cx);
        return true;
    }
    const bool enter = key.key == "enter";
    if (enter || choice_is_space(key)) {
        // Only arms the row; choice_popup_key_up does the choosing. Repeats are ignored, so an
        // Enter still held from opening the popup cannot choose, and a second activation key does
        // not replace one already armed.
        if (focused && !event.is_held && !popup.pending && popup.highlighted &&
            *popup.highlighted < popup.items.size())
            popup.pending =
                ChoiceActivation{enter ? ChoiceActivationKey::Enter : ChoiceActivationKey::Space,
                                 *popup.highlighted};
        return true;
    }
    return false;
}

bool choice_popup_key_up(ChoicePopup& popup, const uikit::KeyUpEvent& event, bool focused,
                         uikit::Context<ChoicePopup>& cx) {
    const uikit::Keystroke& key = event.keystroke;
    const bool enter = key.key == "enter";
    if (!enter && !choice_is_space(key))
        return false;
    const ChoiceActivationKey kind =
        enter ? ChoiceActivationKey::Enter : ChoiceActivationKey::Space;
    // A release whose press was not armed here, or of the other activation key, is swallowed and
    // leaves `pending` as it was.
    if (!popup.pending || popup.pending->key != kind)
        return true;
    // Copied out first, because the reset destroys the stored activation.
    const std::size_t index = popup.pending->index;
    popup.pending.reset();
    // The row must still be highlighted and the popup still focused. Any modifier held at release,
    // Shift included, cancels the choice; the key is disarmed either way.
    if (popup.highlighted == index && focused && !key.modifiers.any() && !popup.closed)
        choose_popup_item(popup, index, cx);
    return true;
}

ChoicePopupPlacement choice_popup_placement(const std::vector<ChoiceItem>& items,
                                            uikit::Bounds anchor, uikit::Size viewport) {
    // Padding at the top and bottom plus the two 1 px borders. Row heights are estimates because
    // the placement is worked out before layout.
    float content = 2 * kChoicePopupPadding + 2;
    for (const ChoiceItem& item : items)
        content += choice_has_description(item) ? kChoicePopupDescribedRowEstimate
                                                : kChoicePopupRowEstimate;
    // In a very narrow window the margin shrinks to half the width, so the two margins together
    // never exceed the window.
    const float margin = std::clamp(viewport.width / 2, 0.0f, kChoicePopupWindowMargin);
    const float width = std::min(std::max(anchor.size.width, kChoicePopupMinWidth),
                                 std::max(viewport.width - 2 * margin, 1.0f));
    // Lines up the right edges: an anchor at 100 that is 200 wide and a popup 260 wide give x = 40
    // before clamping. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const float x = std::clamp(anchor.origin.x + anchor.size.width - width, margin,
                               std::max(viewport.width - margin - width, margin));
    const float below = std::max(viewport.height - anchor.origin.y - anchor.size.height -
                                     kChoicePopupAnchorGap - kChoicePopupWindowMargin,
                                 0.0f);
    const float above =
        std::max(anchor.origin.y - kChoicePopupAnchorGap - kChoicePopupWindowMargin, 0.0f);
    ChoicePopupPlacement placed;
    // Opens upward only when the space below is too small and there is more above; a tie opens
    // downward. A 70 px list with 80 px below stays below, whatever the threshold.
    placed.upward = below < std::min(content, kChoicePopupUpwardThreshold) && below < above;
    placed.width = width;
    // This is the box's bottom left corner when it opens upward and its top left corner otherwise;
    // render anchors it to match.
    placed.corner =
        placed.upward
            ? uikit::Point{x, anchor.origin.y - kChoicePopupAnchorGap}
            : uikit::Point{x, anchor.origin.y + anchor.size.height + kChoicePopupAnchorGap};
    // At least 1 px even with no room; content taller than the limit scrolls inside the box.
    placed.max_height =
        std::min(std::max(placed.upward ? above : below, 1.0f), kChoicePopupMaxHeight);
    return placed;
}

uikit::AnyElement ChoicePopup::render(uikit::Window& window, uikit::Context<ChoicePopup>& cx) {
    using namespace uikit;
    if (closed)
        return AnyElement(div());
    // Done once, on the first open render, because taking focus needs the window. Later renders
    // must not pull the focus back or undo the user's scrolling.
    if (!focus_requested) {
        focus_requested = true;
        window.focus(focus_handle);
        if (highlighted)
            list_scroll.scroll_to_item(*highlighted);
    }
    // Subscribed once and kept in the popup. Losing focus disarms the pressed key, so a release
    // after focus returns chooses nothing. The weak handle keeps the callback from holding the
    // popup alive.
    if (!focus_out)
        focus_out = window.on_focus_out(focus_handle, [weak = cx.weak_entity()](Window&, App& app) {
            (void)weak.update(
                app, [](ChoicePopup& popup, Context<ChoicePopup>&) { popup.pending.reset(); });
        });
    const bool reduced = reduced_motion(cx.app());
    // One time for the whole pass, so the rows' fades and the check for moving tweens below agree.
    const Instant now = cx.app().now();
    const ChoicePopupPlacement placed =
        choice_popup_placement(items, anchor, window.viewport_size());

    const Hsla hover_fill = palette.hsla(kControlHoverFill);
    const Hsla selected_fill = palette.hsla(kControlSelectionTint);
    Div box = div();
    box.id(element_id(id))
        .track_focus(focus_handle)
        .key_context("ChoicePopup")
        .flex()
        .flex_col()
        .w(px(placed.width))
        .max_h(px(placed.max_height))
        .p(px(kChoicePopupPadding))
        .text_size(px(kChoicePopupTextSize))
        .text_color(text_color)
        .rounded(8)
        .border(1.0f)
        .border_color(palette.rgba(kControlBorder))
        .bg(palette.rgba(kControlSurface))
        .shadow({BoxShadow{Rgba{0, 0, 0, 0.1f}, {0, 4}, 6, -1},
                 BoxShadow{Rgba{0, 0, 0, 0.1f}, {0, 2}, 4, -2}})
        .overflow_y_scroll()
        .track_scroll(list_scroll)
        .occlude();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ChoiceItem& item = items[i];
        const float target = hovered == i ? 1.0f : 0.0f;
        // Each row fades under its own index, so the row being left fades out while the newly
        // hovered one fades in.
        const float t = std::clamp(
            animate_keyed_value(hover_tweens, i, kChoiceHoverFadeNs, now, target, reduced), 0.0f,
            1.0f);
        // The fade starts from the selection tint on the current row and from transparent on the
        // others.
        const Hsla base = current == i ? selected_fill : Hsla{0, 0, 0, 0};
        Div row = div();
        row.id(choice_row_id(*this, i))
            .flex()
            .flex_col()
            .gap(px(2))
            .w_full()
            .flex_none()
            .min_h(px(kChoicePopupRowMinHeight))
            .py(px(6))
            .px_(px(8))
            .rounded(6)
            .line_height(1.35f)
            .cursor(CursorStyle::PointingHand)
            .bg(lerp_hsla(base, hover_fill, t))
            .child(div().child(text(item.label)));
        // The keyboard highlight is a border, separate from the hover fill and the selection tint,
        // so one row can show all three.
        if (highlighted == i)
            row.border(1.0f).border_color(palette.rgba(kControlAccent));
        if (choice_has_description(item))
            row.child(div()
                          .text_size(px(11))
                          .text_color(palette.rgba(kControlMutedText))
                          .child(text(*item.description)));
        row.on_hover(cx.listener(
                         [i](ChoicePopup& popup, bool entered, Window&, Context<ChoicePopup>& pcx) {
                             if (entered) {
                                 if (popup.hovered != i) {
                                     popup.hovered = i;
                                     pcx.notify();
                                 }
                             } else if (popup.hovered == i) {
                                 // Clears only a hover that is still this row's. If the pointer
                                 // enters row 3 before row 2 hears that it left, row 2 must not
                                 // erase row 3's hover.
                                 popup.hovered.reset();
                                 pcx.notify();
                             }
                         }))
            .on_click(
                cx.listener([i](ChoicePopup& popup, const ClickEvent&, Window&,
                                Context<ChoicePopup>& pcx) { choose_popup_item(popup, i, pcx); }));
        box.child(std::move(row));
    }
    if (items.empty())
        box.child(div().p(px(8)).child(
            text(std::string(process_ui_text(kChoiceNoOptionsChinese, kChoiceNoOptionsEnglish)))));
    // Checked after the loop because the rows update their tweens there. Frames are requested only
    // while a fade is running, so an idle popup does not keep redrawing.
    bool moving = false;
    for (const auto& [index, tween] : hover_tweens)
        moving = moving || choice_tween_moving(tween, now);
    if (moving)
        window.request_animation_frame();

    // The box is moved in and handed back, so the handlers below must be attached to the returned
    // one.
    box = install_smooth_wheel_with_handle(
        std::move(box), element_id(std::string(kChoiceWheelArea)), list_scroll, cx);
    box.on_key_down(cx.listener([](ChoicePopup& popup, const KeyDownEvent& event, Window& w,
                                   Context<ChoicePopup>& pcx) {
           if (choice_popup_key_down(popup, event, w.is_focused(popup.focus_handle), pcx))
               w.stop_propagation();
       }))
        .on_key_up(cx.listener(
            [](ChoicePopup& popup, const KeyUpEvent& event, Window& w, Context<ChoicePopup>& pcx) {
                if (choice_popup_key_up(popup, event, w.is_focused(popup.focus_handle), pcx))
                    w.stop_propagation();
            }))
        // A press on the box stays in it: nothing behind reacts and the focus stays put.
        .on_mouse_down(MouseButton::Left,
                       [](const MouseDownEvent&, Window& w, App&) {
                           w.prevent_default();
                           w.stop_propagation();
                       })
        .on_mouse_down_out(cx.listener([](ChoicePopup& popup, const MouseDownEvent& event, Window&,
                                          Context<ChoicePopup>& pcx) {
            choice_popup_press_outside(popup, event.position, pcx);
        }));

    // The anchored box of one frame: `slide` px below its place, at opacity `opacity`.
    const auto anchored_box = [placed](Div content, float slide, float opacity) {
        // `placed` is captured by value because the animation callback takes a copy of this lambda
        // and can run after render has returned.
        Div faded = div();
        faded.opacity(opacity).child(std::move(content));
        return anchored()
            .position({placed.corner.x, placed.corner.y + slide})
            .anchor(placed.upward ? Corner::BottomLeft : Corner::TopLeft)
            .snap_to_window_with_margin(kChoicePopupWindowMargin)
            .child(std::move(faded));
    };
    if (reduced)
        return AnyElement(deferred(anchored_box(std::move(box), 0, 1)).with_priority(2));
    // The box fades in while it rises into place.
    return AnyElement(
        deferred(with_animation(
                     element_id("settings-choice-in"),
                     Animation{std::chrono::nanoseconds(kChoiceEntryNs), bezier(0, 0, 0.58f, 1)},
                     std::move(box),
                     [anchored_box](Div entering, float t) {
                         // At t = 0.25 the box is a quarter opaque with three quarters of the
                         // slide left; at t = 1 it is in place and fully opaque.
                         return anchored_box(std::move(entering), (1 - t) * kChoiceEntrySlidePx, t);
                     }))
            .with_priority(2));
}

}  // namespace qm::widgets
