#include "ui/super_menu/super_menu_render.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/custom_dirs_editor.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/node_values.h"
#include "ui/super_menu/super_menu_frame.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/super_menu/window_hub.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "ui/widgets/tween.h"
#include "uikit/animation.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

namespace qm {

namespace {

using uikit::AnyElement;
using uikit::Div;
using uikit::div;
using uikit::px;
using Cx = uikit::Context<SuperMenuView>;

// A line of the wheel counts this many pixels for the "load more" rule.
constexpr float kWheelLinePx = 20;
constexpr auto kColumnEntry = std::chrono::milliseconds(120);
// From a column card's top edge to its first row: the 1 px border and 5 px padding.
constexpr float kColumnInset = 6;
// The overlay's text size, which a column's note keeps.
constexpr float kOverlayTextSize = 13;

struct CategoryTab {
    MenuCategory category;
    std::string_view icon;
    std::string_view chinese;
    std::string_view english;
};

constexpr std::array<CategoryTab, kMenuCategoryCount> kCategoryTabs{{
    {MenuCategory::Window, "window", "窗口", "Windows"},
    {MenuCategory::File, "folder-open", "文件", "Files"},
    {MenuCategory::Favor, "star", "收藏", "Favorites"},
    {MenuCategory::Bookmarks, "link", "书签", "Bookmarks"},
    {MenuCategory::Text, "text", "文本", "Text"},
    {MenuCategory::Clipboard, "clipboard", "剪贴板", "Clipboard"},
}};

// The category bar's spacing: the card's side padding, the gap between two tabs, a tab's side
// padding and border.
constexpr float kBarPaddingX = 14;
constexpr float kTabGap = 16;
constexpr float kTabPaddingX = 6;
constexpr float kTabBorder = 2;
constexpr float kTabLabelSize = 16;

float tab_label_width(uikit::Window& window, std::string_view family, std::string_view label,
                      float size) {
    const std::array<uikit::TextRun, 1> runs{uikit::TextRun{
        .len = label.size(),
        .font = uikit::Font{.family = std::string(family), .weight = uikit::FontWeight::Bold}}};
    return window.text_system().shape_line(label, size, runs).width();
}

// The widest tab label of the UI language at `size`.
float widest_tab_label(uikit::Window& window, std::string_view family, float size) {
    float widest = 0;
    for (const CategoryTab& tab : kCategoryTabs) {
        widest = std::max(widest, tab_label_width(window, family,
                                                  process_ui_text(tab.chinese, tab.english), size));
    }
    return widest;
}

// The bar's width with every tab as wide as the widest label at full size needs.
float tabs_width_for(float widest_label) {
    const auto tabs = static_cast<float>(kCategoryTabs.size());
    return tabs * (widest_label + 2 * (kTabPaddingX + kTabBorder)) + (tabs - 1) * kTabGap +
           2 * kBarPaddingX;
}

// The label size at which the widest label fits a tab of a bar `bar_width` wide: the full size
// when it fits, else smaller in half pixels until the widest fits. The tabs share the bar
// equally, so the size is one for every tab and every category.
float tab_label_size(uikit::Window& window, std::string_view family, float bar_width,
                     float widest_label) {
    const auto tabs = static_cast<float>(kCategoryTabs.size());
    const float room = (bar_width - 2 * kBarPaddingX - (tabs - 1) * kTabGap) / tabs -
                       2 * (kTabPaddingX + kTabBorder);
    if (widest_label <= room || widest_label <= 0) {
        return kTabLabelSize;
    }
    float size = std::floor(2 * kTabLabelSize * std::max(room, 0.0f) / widest_label) / 2;
    while (size > 6 && widest_tab_label(window, family, size) > room) {
        size -= 0.5f;
    }
    return std::max(size, 6.0f);
}

std::string_view loading_text() {
    return process_ui_text("加载中…", "Loading…");
}

// Content takes its own presses: the host hears of the pointer on the menu, the backdrop never
// sees the press.
template <class E>
E take_content_press(E element, uikit::MouseButton button, Cx& cx) {
    return std::move(element).on_mouse_down(button, content_press_listener(cx));
}

// A press on the backdrop ends the session the frame was built for.
void close_from_backdrop(SuperMenuView& view, const MenuGestureOrigin& origin, Cx& cx) {
    if (!menu_gesture_applies(view, origin)) {
        return;
    }
    end_super_menu_session(view.host->menu_opening(), origin.session->session_id);
    reset_super_menu_state(view);
    cx.notify();
}

// The keys of the overlay without modifiers go to the menu's key handler.
bool deliver_key(SuperMenuView& view, const MenuGestureOrigin& origin,
                 const uikit::Keystroke& keystroke, bool down, bool repeat) {
    if (keystroke.modifiers.any() || !menu_gesture_applies(view, origin)) {
        return false;
    }
    return view.host->handle_key(view, keystroke.key, down, repeat);
}

Div category_bar(SuperMenuView& view, const SuperMenuFrame& frame, float label_size, Cx& cx) {
    const ThemeTokens& theme = super_menu_theme(view);
    // The same card in every category, so that its tabs never move under the pointer.
    Div bar = div();
    bar.id("super-categories")
        .absolute()
        .left(px(frame.panel_left))
        .top(px(frame.panel_top))
        .w(px(frame.panel_width))
        .h(px(frame.bar_height))
        .flex()
        .flex_row()
        .gap(px(kTabGap))
        .rounded(22)
        .border(1.0f)
        .border_color(theme_color_rgba(theme.border))
        .bg(theme_color_rgba(theme.surface))
        .py(px(12))
        .px_(px(kBarPaddingX));
    for (const CategoryTab& tab : kCategoryTabs) {
        const bool active = tab.category == view.category;
        Div element = div();
        element.id("super-cat-" + std::string(menu_category_name(tab.category)))
            .flex()
            .flex_col()
            .flex_grow()
            .flex_shrink()
            .flex_basis(px(0))
            .min_w(px(0))
            .items_center()
            .justify_center()
            .gap(px(8))
            .py(px(10))
            .px_(px(kTabPaddingX))
            .rounded(18)
            .border(kTabBorder)
            .border_color(theme_color_rgba(theme.border))
            .bg(theme_color_rgba(active ? theme.tab_active : theme.surface))
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(cx.listener([category = tab.category](
                                      SuperMenuView& v, const uikit::ClickEvent&, uikit::Window&,
                                      Cx& vcx) { select_super_menu_category(v, category, vcx); }));
        if (auto icon = super_menu_icon(view, tab.icon, 28)) {
            element.child(std::move(*icon));
        }
        element.child(
            div()
                .id("super-cat-label-" + std::string(menu_category_name(tab.category)))
                .text_size(label_size)
                .font_weight(uikit::FontWeight::Bold)
                .child(uikit::text(std::string(process_ui_text(tab.chinese, tab.english)))));
        bar.child(take_content_press(std::move(element), uikit::MouseButton::Left, cx));
    }
    return bar;
}

// The pointer's moves and the left release over an element: the menu learns whether the pointer
// moved since the wheel turned a column before the rows hear of a move (capture runs parents
// first), and a value drag follows the pointer wherever it goes over the overlay. On the root
// and on each column, which occludes what lies under it (a column over another one takes the
// pointer: the rows beneath it hear nothing, and the root does not see the pointer there).
Div follow_pointer(Div element, Cx& cx) {
    element.capture_mouse_move(cx.listener(
        [](SuperMenuView& v, const uikit::MouseMoveEvent& event, uikit::Window&, Cx& vcx) {
            note_menu_pointer_move(v, event.position);
            if (v.values.value_drag) {
                move_value_drag(v, event.position.x, vcx);
            }
        }));
    element.capture_mouse_up(uikit::MouseButton::Left,
                             cx.listener([](SuperMenuView& v, const uikit::MouseUpEvent& event,
                                            uikit::Window&, Cx& vcx) {
                                 if (v.values.value_drag) {
                                     finish_value_drag(v, event.position.x, vcx);
                                 }
                             }));
    return element;
}

// What a column says instead of rows: why it is empty (loading, its message) or its failure,
// which also shows under rows.
struct ColumnNote {
    std::string text;
    float padding = 0;
    bool failed = false;
};

std::optional<ColumnNote> column_note_of(const MenuColumn& column) {
    const bool failed = column.status == "Error";
    if (column.items.empty() && (column.loading || !failed)) {
        if (column.loading) {
            return ColumnNote{std::string(loading_text()), 12};
        }
        return ColumnNote{column.message.empty() ? process_ui_string("没有菜单项", "No menu items")
                                                 : column.message,
                          12};
    }
    if (failed) {
        return ColumnNote{column.message, 8, true};
    }
    return std::nullopt;
}

// A row of the column that is not a node: padding and one text, wrapped to the column's width
// (a message is read whole: the column is placed with its laid-out height).
Div column_note(const ColumnNote& note) {
    return div()
        .flex_none()
        .w_full()
        .min_w(px(0))
        .p(px(note.padding))
        .child(uikit::text(note.text));
}

// One open column: its card at its place with the node rows, the notes and the "load more" row.
Div column_card(SuperMenuView& view, Cx& cx, std::size_t index, const MenuColumnPlacement& place,
                const MenuGestureOrigin& origin) {
    const ThemeTokens& theme = super_menu_theme(view);
    MenuColumn& column = view.columns[index];
    Div card = super_menu_indexed_card(view, "super-column", index);
    card.absolute()
        .left(px(place.x))
        .top(px(place.y))
        .w(px(place.width))
        .max_h(px(place.height))
        .p(px(5))
        .overflow_y_scroll()
        .track_scroll(column.scroll);
    card = install_smooth_wheel_with_handle(
        std::move(card), uikit::element_id("super-column", index), column.scroll, cx);
    card.on_scroll_wheel(cx.listener(
        [origin, index, identity = column.identity](
            SuperMenuView& v, const uikit::ScrollWheelEvent& event, uikit::Window&, Cx& vcx) {
            const float delta = event.delta.kind == uikit::ScrollDelta::Kind::Lines
                                    ? event.delta.delta.y * kWheelLinePx
                                    : event.delta.delta.y;
            note_menu_wheel(v, event.position);
            on_column_wheel(v, vcx, origin, index, identity, delta);
        }));
    card = take_content_press(std::move(card), uikit::MouseButton::Left, cx);
    card = take_content_press(std::move(card), uikit::MouseButton::Right, cx);
    card.occlude();
    card = follow_pointer(std::move(card), cx);

    // A row's y is where it stands on screen now: its top edge inside the card (border and
    // padding, then the rows above it at their drawn heights) moved by the column's scroll
    // position, so that a column opened from it stands beside it.
    const float scrolled = column.scroll.offset().y;
    // Only the rows near the column's visible part are built (a viewport's height above and
    // below it); spacers of the exact heights stand in for the others.
    std::vector<float> tops(column.items.size() + 1, 0.0f);
    for (std::size_t i = 0; i < column.items.size(); ++i) {
        tops[i + 1] = tops[i] + node_row_height(view.last_state, view.category, column.items[i]);
    }
    const float shown_top = -scrolled - place.height;
    const float shown_bottom = -scrolled + 2 * place.height;
    std::size_t first = 0;
    while (first < column.items.size() && tops[first + 1] < shown_top) {
        ++first;
    }
    std::size_t last = first;
    while (last < column.items.size() && tops[last] <= shown_bottom) {
        ++last;
    }
    if (first > 0) {
        card.child(div().h(px(tops[first])).flex_none());
    }
    for (std::size_t i = first; i < last; ++i) {
        const float row_y = place.y + kColumnInset + tops[i] + scrolled;
        card.child(render_node_row(view, cx, index, i, column.items[i], row_y));
    }
    if (last < column.items.size()) {
        card.child(div().h(px(tops.back() - tops[last])).flex_none());
    }
    // An empty column says once why it is empty: loading, its failure, or its message.
    if (const std::optional<ColumnNote> note = column_note_of(column); note) {
        Div shown = column_note(*note);
        if (note->failed) {
            shown.text_color(theme_color_rgba(theme.error));
        }
        card.child(std::move(shown));
    }
    if (column.next_cursor) {
        card.child(div()
                       .id("super-more", index)
                       .flex_none()
                       .py(px(5))
                       .px_(px(10))
                       .text_color(theme_color_rgba(theme.text_muted))
                       .child(uikit::text(std::string(
                           column.loading ? loading_text()
                                          : process_ui_text("向下滚动加载更多",
                                                            "Scroll down to load more")))));
    }
    return card;
}

void add_columns(Div& root, SuperMenuView& view, uikit::Window& window, Cx& cx,
                 const SuperMenuFrame& frame, const MenuGestureOrigin& origin) {
    const std::vector<MenuColumnPlacement> placements =
        place_super_menu_columns(view, window, frame);
    const bool still = reduced_motion(cx.app());
    for (std::size_t index = 0; index < view.columns.size(); ++index) {
        const MenuColumnPlacement& place = placements[index];
        Div card = column_card(view, cx, index, place, origin);
        if (still) {
            root.child(std::move(card));
            continue;
        }
        // Keyed by the column's identity: a column whose page is replaced keeps it and does not
        // enter again; one opened anew at the same index does.
        root.child(uikit::with_animation(
            uikit::element_id("super-column-in",
                              static_cast<std::size_t>(view.columns[index].identity)),
            uikit::Animation{kColumnEntry, uikit::bezier(0, 0, 0.58f, 1)}, std::move(card),
            [x = place.x](Div entering, float t) {
                return std::move(entering).left(px(x - 4 * (1 - t))).opacity(t);
            }));
    }
}

Div custom_dirs_button(SuperMenuView& view, const SuperMenuFrame& frame, Cx& cx) {
    Div button =
        super_menu_pill_button(view, "super-custom-dirs-button",
                               process_ui_text("管理自定义目录", "Manage custom directories"));
    button.absolute()
        .left(px(frame.panel_left))
        .w(px(frame.panel_width))
        .top(px(custom_dirs_button_top(frame)))
        .on_click(cx.listener([](SuperMenuView& v, const uikit::ClickEvent&, uikit::Window&,
                                 Cx& vcx) { on_custom_dirs_button_click(v, vcx); }));
    return take_content_press(std::move(button), uikit::MouseButton::Left, cx);
}

Div status_line(SuperMenuView& view, const SuperMenuFrame& frame, Cx& cx) {
    Div line = super_menu_card(view, "super-menu-status");
    line.absolute()
        .left(px(frame.panel_left))
        .w(px(frame.panel_width))
        .max_w(px(std::max(frame.width - 24, 1.0f)))
        .top(px(std::max(frame.height - 100, 12.0f)))
        .p(px(8))
        .text_size(12)
        .child(uikit::text(std::string(super_menu_status(view))));
    return take_content_press(std::move(line), uikit::MouseButton::Left, cx);
}

}  // namespace

std::vector<MenuColumnPlacement> place_super_menu_columns(const SuperMenuView& view,
                                                          uikit::Window& window,
                                                          const SuperMenuFrame& frame) {
    const MenuColumnMetrics metrics =
        menu_column_metrics(view.last_state, view.category, frame.width);
    std::vector<float> note_heights;
    note_heights.reserve(view.columns.size());
    for (const MenuColumn& column : view.columns) {
        const std::optional<ColumnNote> note = column_note_of(column);
        if (!note) {
            note_heights.push_back(0);
            continue;
        }
        // The card's border and padding, then the note's own padding, on either side.
        const float wrap =
            std::max(metrics.drawn_width - 2 * kColumnInset - 2 * note->padding, 1.0f);
        const std::array<uikit::TextRun, 1> runs{
            uikit::TextRun{.len = note->text.size(),
                           .font = uikit::Font{.family = view.tokens.typography.font_family}}};
        const float line_height =
            uikit::TextStyle{}.line_height.to_pixels(kOverlayTextSize, window.rem_size());
        const uikit::WrappedText wrapped =
            window.text_system().shape_text(note->text, kOverlayTextSize, runs, wrap, line_height);
        note_heights.push_back(wrapped.size().height + 2 * note->padding);
    }
    return place_open_menu_columns(frame, view.last_state, view.category, view.columns,
                                   note_heights);
}

std::string super_menu_window_title() {
    return std::string("Quillmarsh") + std::string(process_ui_text(" · 超级菜单", " · Super menu"));
}

uikit::AnyElement render_super_menu(SuperMenuView& view, uikit::Window& window, Cx& cx) {
    window.set_window_title(super_menu_window_title());
    const ThemeTokens& theme = super_menu_theme(view);
    const MenuGestureOrigin origin = menu_gesture_origin(view);

    Div root = div();
    root.id("super-menu-overlay")
        .size_full()
        .relative()
        .bg(uikit::kTransparent)
        .font_family(view.tokens.typography.font_family)
        .text_color(theme_color_rgba(theme.text))
        .text_size(kOverlayTextSize);
    if (view.focus) {
        root.track_focus(*view.focus);
    }
    for (const uikit::MouseButton button : {uikit::MouseButton::Left, uikit::MouseButton::Right}) {
        root.on_mouse_down(
            button,
            cx.listener([origin](SuperMenuView& v, const uikit::MouseDownEvent&, uikit::Window&,
                                 Cx& vcx) { close_from_backdrop(v, origin, vcx); }));
    }
    root = follow_pointer(std::move(root), cx);
    root.on_key_down(cx.listener(
        [origin](SuperMenuView& v, const uikit::KeyDownEvent& event, uikit::Window& w, Cx&) {
            if (deliver_key(v, origin, event.keystroke, true, event.is_held)) {
                w.stop_propagation();
            }
        }));
    root.on_key_up(cx.listener(
        [origin](SuperMenuView& v, const uikit::KeyUpEvent& event, uikit::Window& w, Cx&) {
            if (deliver_key(v, origin, event.keystroke, false, false)) {
                w.stop_propagation();
            }
        }));
    if (!view.core.session) {
        return AnyElement(std::move(root));
    }

    const uikit::Size viewport = window.viewport_size();
    // The bar grows to hold its labels at full size while the viewport has room, and the labels
    // shrink to their tabs where it has not (a long English word on a scaled small screen).
    const std::string_view family = view.tokens.typography.font_family;
    const float widest_label = widest_tab_label(window, family, kTabLabelSize);
    const SuperMenuFrame frame = super_menu_frame(viewport.width, viewport.height, view.last_state,
                                                  tabs_width_for(widest_label));
    root.child(category_bar(view, frame,
                            tab_label_size(window, family, frame.panel_width, widest_label), cx));
    switch (view.category) {
        case MenuCategory::Window:
            root.child(render_window_hub(view, window, cx, frame));
            break;
        case MenuCategory::Clipboard:
            root.child(render_clipboard_hub(view, window, cx, frame));
            break;
        case MenuCategory::File:
        case MenuCategory::Favor:
        case MenuCategory::Bookmarks:
        case MenuCategory::Text:
            add_columns(root, view, window, cx, frame, origin);
            break;
    }
    if (view.category == MenuCategory::File) {
        root.child(custom_dirs_button(view, frame, cx));
    }
    // The status line says nothing the first column already says as its note.
    if (const std::string_view status = super_menu_status(view);
        !status.empty() && (view.columns.empty() || !view.columns.front().items.empty() ||
                            view.columns.front().message != status)) {
        root.child(status_line(view, frame, cx));
    }
    if (view.custom_dirs.custom_dirs_open) {
        root.child(render_custom_dirs_editor(view, window, cx, frame));
    }
    return AnyElement(std::move(root));
}

}  // namespace qm
