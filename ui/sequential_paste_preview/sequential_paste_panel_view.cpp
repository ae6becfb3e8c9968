// How the sequential-paste preview panel is drawn over the history window and which pointer
// input each of its elements takes. The view is rebuilt on every redraw from the panel's state.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/sequential_paste_preview/sequential_paste_panel.h"
#include "ui/theme/theme_colors.h"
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
using uikit::Window;

constexpr float kRowHeight = 28;
constexpr float kRowGap = 2;
constexpr std::size_t kRowTextUnits = 48;

float number_member(const Json& request, const char* key, float fallback) {
    if (!request.is_object())
        return fallback;
    const auto found = request.find(key);
    if (found == request.end() || !found->is_number())
        return fallback;
    return found->get<float>();
}

// The subtitle's height at the panel's width: 16 px per laid-out row, at least 16.
float subtitle_height(Window& window, const std::string& text, const std::string& family,
                      float panel_width) {
    const float wrap = panel_width - 22;
    if (!(wrap > 0))
        return 32;
    const std::vector<uikit::TextRun> runs{
        uikit::TextRun{text.size(), uikit::Font{.family = family}, uikit::kBlack}};
    const uikit::WrappedText wrapped = window.text_system().shape_text(text, 11, runs, wrap, 16);
    const std::size_t rows = wrapped.rows().size();
    return std::max(16.0f, 16.0f * static_cast<float>(rows));
}

uikit::Rgba color(std::string_view text) {
    return theme_color_rgba(text);
}

// A press that checks the generation the view was built with and the session; a stale or
// missing session closes the panel. True when the press may act.
bool press_may_act(SequentialPastePanel& panel, std::uint64_t generation, Context<SequentialPastePanel>& cx) {
    if (panel.generation != generation)
        return false;
    if (!panel.session || !check_sequential_paste_panel_session(panel)) {
        close_sequential_paste_panel(panel, cx);
        return false;
    }
    return true;
}

Div footer_button(std::string id, std::string label, const ThemeTokens& palette,
                  std::string_view border, float padding_x) {
    Div button = div();
    button.id(std::move(id))
        .flex()
        .items_center()
        .flex_shrink_0()
        .pt(px(5))
        .pb(px(5))
        .pl(px(padding_x))
        .pr(px(padding_x))
        .rounded(6.0f)
        .border(1.0f)
        .border_color(color(border))
        .text_color(color(palette.text))
        .child(uikit::text(std::move(label)));
    return button;
}

}  // namespace

SequentialPastePanelLayout sequential_paste_panel_layout(float window_width, float window_height, const Json& request,
                                  float subtitle, std::size_t row_count, bool loading,
                                  bool error_shown) {
    const float W = std::max(window_width, 0.0f);
    const float H = std::max(window_height, 0.0f);
    SequentialPastePanelLayout layout;
    const float m = std::min(W / 2, 8.0f);
    layout.width = std::min(std::max(W - 2 * m, 0.0f), 280.0f);
    const float xmax = std::max(W - layout.width - m, m);
    const float n = std::min(H / 2, 8.0f);
    const float available = std::min(std::max(H - 2 * n, 0.0f), 420.0f);
    const float x = number_member(request, "x", 8);
    const float y = number_member(request, "y", 40);
    layout.subtitle_height = subtitle;
    const float fixed = subtitle + 92 + (loading ? 32.0f : 0.0f) + (error_shown ? 40.0f : 0.0f);
    const auto rows = static_cast<float>(row_count);
    layout.rows_height = row_count == 0 ? 0 : kRowHeight * rows + kRowGap * (rows - 1);
    layout.list_height = std::min({layout.rows_height, 260.0f, std::max(available - fixed, 0.0f)});
    layout.scrollable = layout.list_height < layout.rows_height;
    layout.height = std::min(fixed + layout.list_height, available);
    const float ymax = std::max(H - layout.height - n, n);
    layout.left = std::min(std::max(x, m), xmax);
    layout.top = std::min(std::max(y, n), ymax);
    return layout;
}

SequentialPasteThumb sequential_paste_scrollbar_thumb(float visible, float max_scroll, float scroll) {
    SequentialPasteThumb thumb;
    if (!(visible > 0))
        return thumb;
    const float S = std::max(max_scroll, 0.0f);
    const float s = std::clamp(scroll, 0.0f, S);
    thumb.height = std::min(std::max(visible * visible / (visible + S), 20.0f), visible);
    thumb.top = S > 0 ? (visible - thumb.height) * s / S : 0;
    return thumb;
}

std::optional<float> sequential_paste_drag_scroll(float visible, float max_scroll, float current,
                                      float pointer_y, float list_top, float grab_offset) {
    if (!std::isfinite(visible) || !std::isfinite(max_scroll) || !std::isfinite(current) ||
        !(visible > 0) || !(max_scroll > 0))
        return std::nullopt;
    const float thumb =
        std::min(std::max(visible * visible / (visible + max_scroll), 20.0f), visible);
    const float track = visible - thumb;
    if (track <= 0)
        return 0.0f;
    const float top = std::min(std::max(pointer_y - list_top - grab_offset, 0.0f), track);
    return max_scroll * top / track;
}

std::string sequential_paste_row_text(const Json& row) {
    std::string chosen;
    if (row.is_object()) {
        for (const char* key : {"summary", "displayText", "title"}) {
            const auto found = row.find(key);
            if (found != row.end() && found->is_string() &&
                !found->get_ref<const std::string&>().empty()) {
                chosen = found->get<std::string>();
                break;
            }
        }
    }
    const std::string collapsed = collapse_unicode_white_space(chosen);
    if (collapsed.empty())
        return std::string(process_ui_text("(空)", "(empty)"));
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < collapsed.size()) {
        const Utf8Char c = decode_utf8_at(collapsed, at);
        const std::size_t width = c.code_point > 0xFFFF ? 2 : 1;
        if (units + width > kRowTextUnits)
            return collapsed.substr(0, at) + "…";
        units += width;
        at += c.length;
    }
    return collapsed;
}

uikit::AnyElement SequentialPastePanel::render(Window& w, Context<SequentialPastePanel>& cx) {
    if (!open)
        return uikit::AnyElement(div().id("fifo-preview-empty"));
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const SequentialPastePanelTexts texts = sequential_paste_panel_texts();
    const std::string& family = tokens.typography.font_family;
    const uikit::Size viewport = w.viewport_size();
    const float panel_width =
        std::min(std::max(viewport.width - 2 * std::min(viewport.width / 2, 8.0f), 0.0f), 280.0f);
    const SequentialPastePanelLayout layout =
        sequential_paste_panel_layout(viewport.width, viewport.height, request,
                          subtitle_height(w, texts.subtitle, family, panel_width), rows.size(),
                          loading, error.has_value());
    const std::uint64_t built = generation;
    const bool can_start = sequential_paste_start_ids(*this).has_value();

    // The list's measures for the scrollbar and its drag.
    list_top = layout.top + 10 + 18 + 8 + layout.subtitle_height + 8 + (loading ? 32.0f : 0.0f);
    list_visible = layout.list_height;
    list_max_scroll = std::max(layout.rows_height - layout.list_height, 0.0f);

    Div overlay = div();
    // Over the whole window: what lies behind it (the history list) takes neither the pointer
    // nor the wheel while the panel is open.
    overlay.id("fifo-preview-overlay").absolute().inset(px(0)).occlude();
    for (const uikit::MouseButton button : {uikit::MouseButton::Left, uikit::MouseButton::Right})
        overlay.on_mouse_down(
            button, cx.listener([](SequentialPastePanel& p, const uikit::MouseDownEvent&, Window& pw,
                                   Context<SequentialPastePanel>& pcx) { cancel_sequential_paste_panel(p, pw, pcx); }));
    // The scrollbar drag follows the pointer over the whole window.
    overlay.capture_mouse_move(cx.listener([built](SequentialPastePanel& p, const uikit::MouseMoveEvent& event,
                                                   Window& pw, Context<SequentialPastePanel>& pcx) {
        if (!p.drag.dragging || p.drag.generation != built)
            return;
        pw.stop_propagation();
        if (event.pressed_button != uikit::MouseButton::Left) {
            p.drag.dragging = false;
            pcx.notify();
            return;
        }
        if (!p.open || p.starting || p.generation != built)
            return;
        if (!check_sequential_paste_panel_session(p)) {
            close_sequential_paste_panel(p, pcx);
            return;
        }
        const float current = -p.list_scroll.offset().y;
        if (const auto scroll = sequential_paste_drag_scroll(p.list_visible, p.list_max_scroll, current,
                                                 event.position.y, p.list_top, p.drag.grab_offset))
            p.list_scroll.set_offset({p.list_scroll.offset().x, -*scroll});
        pcx.notify();
    }));
    overlay.capture_mouse_up(uikit::MouseButton::Left,
                             cx.listener([built](SequentialPastePanel& p, const uikit::MouseUpEvent& event,
                                                 Window& pw, Context<SequentialPastePanel>& pcx) {
                                 if (!p.drag.dragging || p.drag.generation != built)
                                     return;
                                 pw.stop_propagation();
                                 p.drag.dragging = false;
                                 if (!p.open || p.starting || p.generation != built)
                                     return;
                                 if (!check_sequential_paste_panel_session(p)) {
                                     close_sequential_paste_panel(p, pcx);
                                     return;
                                 }
                                 const float current = -p.list_scroll.offset().y;
                                 if (const auto scroll = sequential_paste_drag_scroll(
                                         p.list_visible, p.list_max_scroll, current,
                                         event.position.y, p.list_top, p.drag.grab_offset))
                                     p.list_scroll.set_offset({p.list_scroll.offset().x, -*scroll});
                                 pcx.notify();
                             }));

    Div panel = div();
    panel.id("fifo-preview-panel")
        .absolute()
        .left(px(layout.left))
        .top(px(layout.top))
        .w(px(layout.width))
        .h(px(layout.height))
        .flex()
        .flex_col()
        .gap(px(8))
        .p(px(10))
        .rounded(8.0f)
        .border(1.0f)
        .border_color(color(palette.border))
        .bg(color(palette.surface))
        .overflow_hidden()
        .text_size(13.0f)
        .text_color(color(palette.text))
        .track_focus(panel_focus)
        .on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& pw,
                                                    App&) { pw.stop_propagation(); })
        .on_mouse_down(uikit::MouseButton::Right, [](const uikit::MouseDownEvent&, Window& pw,
                                                     App&) { pw.stop_propagation(); });
    if (!family.empty())
        panel.font_family(family);

    panel.child(div()
                    .id("fifo-preview-title")
                    .flex_shrink_0()
                    .h(px(18))
                    .line_height(px(18))
                    .font_weight(uikit::FontWeight::Medium)
                    .child(uikit::text(texts.title)));
    panel.child(div()
                    .id("fifo-preview-subtitle")
                    .flex_shrink_0()
                    .h(px(layout.subtitle_height))
                    .text_size(11.0f)
                    .line_height(px(16))
                    .text_color(color(palette.text_muted))
                    .child(uikit::text(texts.subtitle)));
    if (loading)
        panel.child(div()
                        .id("fifo-preview-loading")
                        .flex_shrink_0()
                        .h(px(24))
                        .child(uikit::text(texts.loading)));

    // The rows.
    const std::string selected_bg = mix_hex_colors(palette.tertiary, palette.accent, 0.3);
    const std::string hover_bg = mix_hex_colors(palette.tertiary, palette.accent, 0.25);
    const float scrollbar_width = std::clamp(tokens.layout.scrollbar_width, 6.0f, 20.0f);
    Div list = div();
    list.id("fifo-preview-rows")
        .size_full()
        .flex()
        .flex_col()
        .gap(px(kRowGap))
        .overflow_y_scroll()
        .track_scroll(list_scroll);
    if (layout.scrollable)
        list.pr(px(scrollbar_width));
    list = install_smooth_wheel_with_handle(std::move(list), uikit::element_id("fifo-preview-rows"),
                                            list_scroll, cx);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Div row = div();
        row.id("fifo-row", i)
            .flex()
            .flex_row()
            .items_center()
            .flex_shrink_0()
            .h(px(kRowHeight))
            .pl(px(8))
            .pr(px(8))
            .gap(px(8))
            .rounded(5.0f)
            .text_size(12.0f)
            .line_height(px(16));
        if (i < row_focus.size())
            row.track_focus(row_focus[i]).tab_index(static_cast<int>(i));
        if (i == selected_start)
            row.bg(color(selected_bg));
        if (i < selected_start)
            row.opacity(0.4f);
        if (i < row_focus.size() && row_focus[i].is_focused(w))
            row.border(1.0f).border_color(color(palette.accent));
        if (!starting) {
            row.cursor(uikit::CursorStyle::PointingHand)
                .hover([c = color(hover_bg), selected = i == selected_start](uikit::Style& s) {
                    if (!selected)
                        s.background = uikit::solid_background(c);
                });
        }
        row.on_mouse_down(uikit::MouseButton::Left,
                          cx.listener([built, i](SequentialPastePanel& p, const uikit::MouseDownEvent&,
                                                 Window& pw, Context<SequentialPastePanel>& pcx) {
                              pw.stop_propagation();
                              if (!press_may_act(p, built, pcx))
                                  return;
                              if (!p.open || p.loading || p.starting || i >= p.rows.size())
                                  return;
                              p.selected_start = i;
                              p.list_scroll.scroll_to_item(i);
                              if (i < p.row_focus.size())
                                  p.row_focus[i].focus(pw);
                              track_sequential_paste_focus(p, pw);
                              pcx.notify();
                          }));
        row.child(div()
                      .id("fifo-row-number", i)
                      .w(px(18))
                      .flex_shrink_0()
                      .text_color(color(palette.text_muted))
                      .child(uikit::text(std::to_string(i + 1))));
        row.child(div()
                      .id("fifo-row-text", i)
                      .flex_1()
                      .flex_basis(px(0))
                      .min_w(px(0))
                      .overflow_hidden()
                      .whitespace_nowrap()
                      .text_ellipsis()
                      .child(uikit::text(sequential_paste_row_text(rows[i]))));
        if (i + 1 == rows.size())
            row.child(div()
                          .id("fifo-row-end")
                          .flex_shrink_0()
                          .text_size(10.0f)
                          .text_color(color(palette.text_muted))
                          .child(uikit::text(texts.end_marker)));
        list.child(std::move(row));
    }
    Div wrapper = div();
    wrapper.id("fifo-preview-list")
        .relative()
        .flex_shrink_0()
        .h(px(layout.list_height))
        .child(std::move(list));
    if (layout.scrollable) {
        const float visible = layout.list_height;
        const float max_scroll = list_max_scroll;
        const SequentialPasteThumb thumb = sequential_paste_scrollbar_thumb(visible, max_scroll, -list_scroll.offset().y);
        wrapper.child(
            div()
                .id("fifo-scrollbar")
                .absolute()
                .top(px(0))
                .right(px(0))
                .w(px(scrollbar_width))
                .h(px(visible))
                .bg(color(palette.background))
                .on_mouse_down(
                    uikit::MouseButton::Left,
                    cx.listener([built, visible, max_scroll](SequentialPastePanel& p,
                                                             const uikit::MouseDownEvent& event,
                                                             Window& pw, Context<SequentialPastePanel>& pcx) {
                        pw.stop_propagation();
                        if (!press_may_act(p, built, pcx))
                            return;
                        const float scroll = -p.list_scroll.offset().y;
                        const SequentialPasteThumb now = sequential_paste_scrollbar_thumb(visible, max_scroll, scroll);
                        const float y = event.position.y - p.list_top;
                        if (y < now.top) {
                            p.list_scroll.set_offset(
                                {p.list_scroll.offset().x,
                                 -std::clamp(scroll - visible, 0.0f, max_scroll)});
                        } else if (y > now.top + now.height) {
                            p.list_scroll.set_offset(
                                {p.list_scroll.offset().x,
                                 -std::clamp(scroll + visible, 0.0f, max_scroll)});
                        } else {
                            p.drag = SequentialPasteScrollbarDrag{
                                .dragging = true, .generation = built, .grab_offset = y - now.top};
                        }
                        pcx.notify();
                    }))
                .child(div()
                           .id("fifo-scrollbar-thumb")
                           .absolute()
                           .top(px(thumb.top))
                           .left(px(0))
                           .w_full()
                           .h(px(thumb.height))
                           .rounded(scrollbar_width / 2)
                           .bg(color(palette.scrollbar_thumb))));
    }
    panel.child(std::move(wrapper));

    if (error)
        panel.child(div()
                        .id("fifo-preview-error")
                        .flex_shrink_0()
                        .h(px(32))
                        .text_size(12.0f)
                        .line_height(px(16))
                        .overflow_hidden()
                        .text_color(color(palette.error))
                        .child(uikit::text(*error)));

    // The footer's buttons.
    Div footer = div();
    footer.id("fifo-preview-footer")
        .flex()
        .flex_row()
        .items_center()
        .flex_shrink_0()
        .h(px(28))
        .gap(px(6))
        .text_size(12.0f)
        .line_height(px(16));
    const int count = static_cast<int>(rows.size());
    if (error && !loading && !starting) {
        footer.child(footer_button("fifo-retry", texts.retry, palette, palette.border_secondary, 8)
                         .cursor(uikit::CursorStyle::PointingHand)
                         .track_focus(retry_focus)
                         .tab_index(count)
                         .on_click(cx.listener([built](SequentialPastePanel& p, const uikit::ClickEvent&,
                                                       Window& pw, Context<SequentialPastePanel>& pcx) {
                             if (!p.open || p.generation != built || p.loading || p.starting)
                                 return;
                             perform_sequential_paste_action(p, SequentialPastePanelAction::Retry, 0, pw, pcx);
                         })));
    }
    Div start = footer_button("fifo-start", starting ? texts.starting : texts.start, palette,
                              palette.accent, 10);
    start.bg(color(mix_hex_colors(palette.surface, palette.accent, 0.22)))
        .track_focus(start_focus)
        .tab_index(count + 1)
        .on_click(cx.listener(
            [built](SequentialPastePanel& p, const uikit::ClickEvent&, Window& pw, Context<SequentialPastePanel>& pcx) {
                if (!sequential_paste_action_enabled(p, SequentialPastePanelAction::Start, 0))
                    return;
                start_sequential_paste_from_preview(p, built, pw, pcx);
            }));
    if (can_start)
        start.cursor(uikit::CursorStyle::PointingHand);
    else
        start.opacity(0.4f);
    footer.child(std::move(start));
    Div cancel = footer_button("fifo-cancel", texts.cancel, palette, palette.border_secondary, 8);
    cancel.track_focus(cancel_focus)
        .tab_index(count + 2)
        .on_click(cx.listener([](SequentialPastePanel& p, const uikit::ClickEvent&, Window& pw,
                                 Context<SequentialPastePanel>& pcx) { cancel_sequential_paste_panel(p, pw, pcx); }));
    if (starting)
        cancel.opacity(0.4f);
    else
        cancel.cursor(uikit::CursorStyle::PointingHand);
    footer.child(std::move(cancel));
    panel.child(std::move(footer));

    overlay.child(std::move(panel));
    return uikit::AnyElement(std::move(overlay));
}

}  // namespace qm
