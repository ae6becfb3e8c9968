#include "ui/widgets/choice_popup.h"

#include <algorithm>
#include <utility>

#include "uikit/deferred.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm::widgets {
namespace {

bool equals_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

float choice_row_height(const ChoiceItem& item) {
    return item.description ? kChoicePopupDescribedRowHeight : kChoicePopupRowHeight;
}

// Keys reveal the new highlight; the pointer does not (scrolling under it would move the
// highlight on again).
void move_highlight(ChoicePopup& popup, std::size_t index, uikit::Context<ChoicePopup>& cx,
                    bool reveal = true) {
    if (popup.items.empty())
        return;
    index = std::min(index, popup.items.size() - 1);
    if (popup.highlighted == index)
        return;
    popup.highlighted = index;
    if (reveal)
        popup.list_scroll.scroll_to_item(index);
    cx.notify();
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
            if (equals_ascii_case(popup.items[i].value, selected)) {
                popup.current = i;
                break;
            }
        }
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
    popup.closed = true;
    cx.emit(ChoicePopupEvent{ChoicePopupEvent::Kind::Chosen, popup.items[index].value,
                             ChoiceNavigation::Nothing});
    cx.notify();
}

void dismiss_choice_popup(ChoicePopup& popup, ChoiceNavigation navigation,
                          uikit::Context<ChoicePopup>& cx) {
    if (popup.closed)
        return;
    popup.closed = true;
    cx.emit(ChoicePopupEvent{ChoicePopupEvent::Kind::Dismissed, {}, navigation});
    cx.notify();
}

bool choice_popup_key(ChoicePopup& popup, const uikit::Keystroke& key,
                      uikit::Context<ChoicePopup>& cx) {
    if (popup.closed)
        return false;
    const uikit::Modifiers& m = key.modifiers;
    const bool plain = !m.any();
    if (key.key == "tab" && !m.control && !m.alt && !m.platform) {
        dismiss_choice_popup(
            popup, m.shift ? ChoiceNavigation::PreviousControl : ChoiceNavigation::NextControl, cx);
        return true;
    }
    if (!plain)
        return false;
    if (key.key == "escape") {
        dismiss_choice_popup(popup, ChoiceNavigation::Anchor, cx);
        return true;
    }
    if (key.key == "enter" || key.key == "space") {
        if (popup.highlighted)
            choose_popup_item(popup, *popup.highlighted, cx);
        return true;
    }
    if (popup.items.empty())
        return key.key == "up" || key.key == "down" || key.key == "home" || key.key == "end";
    const std::size_t at = popup.highlighted.value_or(0);
    if (key.key == "up") {
        move_highlight(popup, at == 0 ? 0 : at - 1, cx);
        return true;
    }
    if (key.key == "down") {
        move_highlight(popup, at + 1, cx);
        return true;
    }
    if (key.key == "home") {
        move_highlight(popup, 0, cx);
        return true;
    }
    if (key.key == "end") {
        move_highlight(popup, popup.items.size() - 1, cx);
        return true;
    }
    return false;
}

float choice_popup_height(const std::vector<ChoiceItem>& items) {
    float height = 2 * kChoicePopupPaddingY + 2;  // padding and the 1 px border
    for (const ChoiceItem& item : items)
        height += choice_row_height(item);
    return std::min(height, kChoicePopupMaxHeight);
}

uikit::Bounds place_choice_popup(uikit::Bounds anchor, uikit::Size size, uikit::Size window_size) {
    const float margin = kChoicePopupWindowMargin;
    const float below = anchor.origin.y + anchor.size.height + kChoicePopupAnchorGap;
    const float above = anchor.origin.y - kChoicePopupAnchorGap - size.height;
    float y = below;
    if (below + size.height > window_size.height - margin && above >= margin)
        y = above;
    // Where it fits neither way, keep it inside the window, its top edge first.
    y = std::min(y, window_size.height - margin - size.height);
    y = std::max(y, margin);
    float x = anchor.origin.x;
    x = std::min(x, window_size.width - margin - size.width);
    x = std::max(x, margin);
    return uikit::Bounds{{x, y}, size};
}

uikit::AnyElement ChoicePopup::render(uikit::Window& window, uikit::Context<ChoicePopup>& cx) {
    using namespace uikit;
    if (closed)
        return AnyElement(div());
    if (!focus_requested) {
        focus_requested = true;
        window.focus(focus_handle);
        if (highlighted)
            list_scroll.scroll_to_item(*highlighted);
    }
    const Size viewport = window.viewport_size();
    const float width = std::min(std::max(anchor.size.width, kChoicePopupMinWidth),
                                 std::max(viewport.width - 2 * kChoicePopupWindowMargin, 1.0f));
    const float height = std::min(choice_popup_height(items),
                                  std::max(viewport.height - 2 * kChoicePopupWindowMargin, 1.0f));
    const Bounds placed = place_choice_popup(anchor, {width, height}, viewport);

    Div list = div();
    list.id(element_id(id + "-items"))
        .flex()
        .flex_col()
        .flex_grow()
        .min_h(px(0))
        .overflow_y_scroll()
        .track_scroll(list_scroll)
        .py(px(kChoicePopupPaddingY));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ChoiceItem& item = items[i];
        const bool is_highlighted = highlighted == i;
        const bool is_current = current == i;
        Div row = div();
        row.id(element_id(id + "-item", i))
            .flex()
            .flex_col()
            .justify_center()
            .flex_none()
            .h(px(choice_row_height(item)))
            .px_(px(10))
            .cursor(CursorStyle::PointingHand)
            .text_color(text_color)
            .child(div()
                       .font_weight(is_current ? FontWeight::Semibold : FontWeight::Normal)
                       .whitespace_nowrap()
                       .child(text(item.label)));
        if (is_current)
            row.text_color(palette.rgba(kControlAccent));
        if (is_highlighted)
            row.bg(palette.rgba(kControlHoverFill));
        else if (is_current)
            row.bg(palette.rgba(kControlSelectionTint));
        if (item.description)
            row.child(div()
                          .text_size(px(11))
                          .text_color(palette.rgba(kControlMutedText))
                          .whitespace_nowrap()
                          .child(text(*item.description)));
        row.on_hover(cx.listener(
                         [i](ChoicePopup& popup, bool hovered, Window&, Context<ChoicePopup>& pcx) {
                             if (hovered && !popup.closed)
                                 move_highlight(popup, i, pcx, false);
                         }))
            .on_click(
                cx.listener([i](ChoicePopup& popup, const ClickEvent&, Window&,
                                Context<ChoicePopup>& pcx) { choose_popup_item(popup, i, pcx); }));
        list.child(std::move(row));
    }

    Div box = div();
    box.id(element_id(id))
        .track_focus(focus_handle)
        .key_context("ChoicePopup")
        .flex()
        .flex_col()
        .min_w(px(width))
        .max_w(px(std::max(viewport.width - 2 * kChoicePopupWindowMargin, 1.0f)))
        .text_size(px(kChoicePopupTextSize))
        .h(px(height))
        .rounded(6)
        .border(1.0f)
        .border_color(palette.rgba(kControlBorder))
        .bg(palette.rgba(kControlSurface))
        .overflow_hidden()
        .occlude()
        .on_key_down(cx.listener([](ChoicePopup& popup, const KeyDownEvent& event, Window& w,
                                    Context<ChoicePopup>& pcx) {
            if (choice_popup_key(popup, event.keystroke, pcx))
                w.stop_propagation();
        }))
        .on_mouse_down_out(cx.listener(
            [](ChoicePopup& popup, const MouseDownEvent&, Window&, Context<ChoicePopup>& pcx) {
                dismiss_choice_popup(popup, ChoiceNavigation::Nothing, pcx);
            }))
        .child(std::move(list));
    return AnyElement(deferred(anchored()
                                   .position(placed.origin)
                                   .anchor(Corner::TopLeft)
                                   .snap_to_window_with_margin(kChoicePopupWindowMargin)
                                   .child(std::move(box)))
                          .with_priority(3));
}

}  // namespace qm::widgets
