#include "ui/settings/settings_window_render.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "ui/settings/settings_window_search.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

constexpr float kPageIconSize = 18;
// A row's own spacing (style_settings_control): 10 px padding on each side, 9 px between its
// items, labels at 14 px; the count badge is at least 18 px wide, its digits 11 px with 4 px on
// each side.
constexpr float kRowPaddingX = 10;
constexpr float kRowGap = 9;
constexpr float kRowTextSize = 14;
constexpr float kBadgeMinWidth = 18;
constexpr float kBadgeTextSize = 11;
constexpr float kBadgePaddingX = 4;

// The active row's marker at its left edge, centred on the row like the row's items.
Div active_marker(const SettingsFrame& frame) {
    return uikit::div()
        .absolute()
        .left(px(0))
        .top(uikit::relative(0.5f))
        .mt(px(-8))
        .w(px(3))
        .h(px(16))
        .rounded(9999)
        .bg(theme_color_hsla(frame.theme.accent));
}

// A row's label: as wide as its text, one line. The column is made wide enough for it; where a
// window too narrow still leaves too little room, it ends with an ellipsis (a word cut short
// without one reads as another word), never running under the count badge.
Div row_label(std::string id, std::string text) {
    return uikit::div()
        .id(std::move(id))
        .flex_shrink()
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(uikit::text(std::move(text)));
}

// The number of matching fields a page lists while searching ("system" and "homeGlobal" count
// for "global"), or none when no match names the page.
std::optional<std::size_t> page_match_count(const SettingsWindow& window,
                                            std::string_view page_id) {
    std::optional<std::size_t> count;
    for (const SearchMatch& match : window.matches) {
        if (settings_page_alias(match.config_id) == page_id)
            count = count.value_or(0) + match.field_keys.size();
    }
    return count;
}

Div render_all_results_row(const SettingsWindow& window, const SettingsFrame& frame,
                           Context<SettingsWindow>& cx) {
    const bool active = !window.scope.has_value();
    Div row = widgets::style_settings_control(frame.tokens.settings.sidebar_item_height);
    row.id("settings-all-results").text_color(theme_color_hsla(frame.theme.text));
    if (active) {
        row.bg(frame.palette.hsla(SettingsPaletteEntry::HoverFill));
        row.child(active_marker(frame));
    }
    add_settings_icon(row, frame.tokens, "search", theme_color_hsla(frame.theme.accent),
                      frame.tokens.layout.chrome_icon_size);
    row.child(
        row_label("settings-all-results-label", settings_window_text("全部结果", "All results")));
    row.on_click(
        cx.listener([](SettingsWindow& self, const uikit::ClickEvent&, Window& w,
                       Context<SettingsWindow>& scx) { show_all_search_results(self, w, scx); }));
    return row;
}

// One row of the page list, or none for a page the column does not list: the System page
// never (its form is the Global page's System section), and while searching a page without
// matches.
std::optional<Div> build_settings_page_row(SettingsWindow& window, const SettingsFrame& frame,
                                           const SettingsCategory& page,
                                           Context<SettingsWindow>& cx) {
    if (page.id == "homeGlobal")
        return std::nullopt;
    std::optional<std::size_t> count;
    if (frame.searching) {
        count = page_match_count(window, page.id);
        if (!count)
            return std::nullopt;
    }
    const bool active = frame.searching
                            ? window.scope && settings_page_alias(*window.scope) == page.id
                            : page.id == window.active_category;
    const std::string id = "page-" + page.id;
    const uikit::Hsla hover_fill = frame.palette.hsla(SettingsPaletteEntry::HoverFill);

    Div row = widgets::style_settings_control(frame.tokens.settings.sidebar_item_height);
    row.id(id);
    if (active) {
        row.bg(hover_fill)
            .text_color(theme_color_hsla(frame.theme.text))
            .font_weight(uikit::FontWeight::Semibold)
            .child(active_marker(frame));
    } else {
        row.text_color(theme_color_hsla(frame.theme.text_secondary))
            .bg(settings_faded(hover_fill, settings_hover_progress(window, id, cx.app())))
            .on_hover(settings_window_hover_listener(id, cx));
    }
    add_settings_icon(row, frame.tokens, settings_page_icon(page.id),
                      theme_color_hsla(active ? frame.theme.accent : frame.theme.text_muted),
                      kPageIconSize);
    row.child(row_label("page-label-" + page.id, settings_page_label(page)));
    if (count) {
        // The badge keeps to the row's right end.
        row.child(uikit::div().flex_1().min_w(px(0)));
        row.child(uikit::div()
                      .flex_none()
                      .min_w(px(18))
                      .px_(px(4))
                      .rounded(4)
                      .bg(hover_fill)
                      .text_size(11)
                      .text_center()
                      .flex()
                      .justify_center()
                      .text_color(theme_color_hsla(frame.theme.text_muted))
                      .child(uikit::text(std::to_string(*count))));
    }
    row.on_click(cx.listener([page_id = page.id](SettingsWindow& self, const uikit::ClickEvent&,
                                                 Window& w, Context<SettingsWindow>& scx) {
        narrow_search_to_page(self, page_id, w, scx);
    }));
    return row;
}

// The width of `text` on one line at `size` in `font`.
float line_width(std::string_view text, const uikit::Font& font, float size, Window& window) {
    uikit::TextRun run;
    run.len = text.size();
    run.font = font;
    return window.text_system().shape_line(text, size, {&run, 1}).width();
}

// A row with an icon of `icon_size`, the label and, when given, the count badge.
float page_row_width(std::string_view label, float icon_size, std::optional<std::size_t> count,
                     const uikit::Font& font, Window& window) {
    float width =
        2 * kRowPaddingX + icon_size + kRowGap + line_width(label, font, kRowTextSize, window);
    if (count) {
        const float digits =
            line_width(std::to_string(*count), font, kBadgeTextSize, window) + 2 * kBadgePaddingX;
        // The spacer that keeps the badge at the right end adds a gap of its own.
        width += 2 * kRowGap + std::max(kBadgeMinWidth, digits);
    }
    return width;
}

}  // namespace

float settings_page_rows_width(const SettingsWindow& window, const DesignTokens& tokens,
                               bool searching, uikit::Window& w) {
    const uikit::Font font{tokens.typography.font_family, uikit::FontWeight::Semibold};
    float widest = 0;
    if (searching)
        widest = page_row_width(settings_window_text("全部结果", "All results"),
                                tokens.layout.chrome_icon_size, std::nullopt, font, w);
    for (const SettingsCategory& page : window.categories) {
        if (page.id == "homeGlobal")
            continue;
        std::optional<std::size_t> count;
        if (searching) {
            count = page_match_count(window, page.id);
            if (!count)
                continue;
        }
        widest = std::max(widest,
                          page_row_width(settings_page_label(page), kPageIconSize, count, font, w));
    }
    // The column's padding on both sides, its right border, and a pixel against rounding.
    return widest + 2 * tokens.settings.sidebar_padding + 1 + 1;
}

uikit::Div render_page_column(SettingsWindow& window, const SettingsFrame& frame, uikit::Window&,
                              uikit::Context<SettingsWindow>& cx) {
    const SettingsTokens& metrics = frame.tokens.settings;
    const uikit::ElementId column_id("settings-pages");
    Div column = uikit::div();
    column.id(column_id)
        .w(px(frame.layout.page_column_width))
        .h_full()
        .flex_none()
        .overflow_y_scroll()
        .track_scroll(window.pages_scroll)
        .flex()
        .flex_col()
        .gap(px(2))
        .px_(px(metrics.sidebar_padding))
        .py(px(12))
        .border_r(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::Divider))
        .bg(frame.palette.hsla(frame.custom_background ? SettingsPaletteEntry::SidebarSurface
                                                       : SettingsPaletteEntry::Canvas));
    if (frame.searching)
        column.child(render_all_results_row(window, frame, cx));
    for (const SettingsCategory& page : window.categories) {
        if (std::optional<Div> row = build_settings_page_row(window, frame, page, cx))
            column.child(std::move(*row));
    }
    return install_smooth_wheel_with_handle(std::move(column), column_id, window.pages_scroll, cx);
}

}  // namespace qm
