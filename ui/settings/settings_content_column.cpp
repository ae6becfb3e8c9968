/*
 * Builds the settings window's content column anew for each frame from the window's state and the
 * frame's theme, metrics and layout. Status lines come first (a message, the loading line, load
 * failures with a retry), then either the search results or the active page, depending on
 * frame.searching. Forms are entities embedded as views, so what they hold outlives the column
 * drawn around them. The page "dataLocation" has no such form here: as a page it draws data_page,
 * and as a search result it becomes a card that leads to the page.
 */
#include "ui/settings/settings_window_render.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/settings/field_headings.h"
#include "ui/settings/settings_search.h"
#include "ui/settings/settings_window_search.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

// In pixels. It serves both as the column's maximum width and as the upper bound of the width
// computed for the "user" page.
constexpr float kContentMaxWidth = 760;

// A line of small text in `color`.
Div text_line(std::string text, uikit::Rgba color) {
    return uikit::div().text_size(12).text_color(color).child(uikit::text(std::move(text)));
}

// A message of the window (its own, or why the data page is missing).
Div message_line(std::string text, const SettingsFrame& frame) {
    return uikit::div()
        .min_w(px(0))
        .flex_none()
        .px_(px(4))
        .text_size(12)
        .line_height(px(18))
        .text_color(theme_color_hsla(frame.theme.error))
        .child(uikit::text(std::move(text)));
}

// The load-failure line of the next page (in page order) whose config id failed to load, from
// `index` on; `index` moves past it. None at the end of the page list.
std::optional<std::string> next_schema_error_line(const SettingsWindow& window,
                                                  std::size_t& index) {
    // The index moves on before the page is tested, so the next call resumes after the page just
    // reported. With pages A, B and C and errors for A and C, the first call returns A and leaves
    // 1, the second skips B, returns C and leaves 3, and the third returns none.
    while (index < window.categories.size()) {
        const SettingsCategory& page = window.categories[index++];
        const auto failed = window.schema_errors.find(page.id);
        if (failed != window.schema_errors.end())
            return page.label + ": " + failed->second;
    }
    return std::nullopt;
}

// One block for all failures: a general sentence, then one line per failed page in page order,
// then the retry link. Page order comes from walking the categories instead of the error map.
Div render_load_failures(const SettingsWindow& window, const SettingsFrame& frame,
                         Context<SettingsWindow>& cx) {
    std::string text =
        settings_window_text("部分设置加载失败，已加载的设置仍可使用。",
                             "Some settings could not load. Loaded settings remain available.");
    text += '\n';
    std::size_t index = 0;
    bool first = true;
    while (std::optional<std::string> line = next_schema_error_line(window, index)) {
        // The break goes before each line but the first, since the general sentence above already
        // ends with one; this leaves no blank line between them or at the end.
        if (!first)
            text += '\n';
        text += *line;
        first = false;
    }
    return uikit::div()
        .flex()
        .flex_col()
        .gap(px(8))
        .text_size(12)
        .text_color(theme_color_hsla(frame.theme.error))
        .child(uikit::text(std::move(text)))
        .child(uikit::div()
                   .id("settings-load-retry")
                   .flex()
                   .cursor(uikit::CursorStyle::PointingHand)
                   .text_color(theme_color_hsla(frame.theme.accent))
                   .on_click(cx.listener([](SettingsWindow& self, const uikit::ClickEvent&,
                                            Window& w, Context<SettingsWindow>& scx) {
                       // Starts the schema load again on the window entity the listener hands in,
                       // not on the reference this render was given.
                       start_settings_schema_load(self, w, scx);
                   }))
                   .child(uikit::text(settings_window_text("重试", "Retry"))));
}

// A search result of "dataLocation": its matched fields' headings and the way to the page,
// where the data location is changed (never inside the results).
Div render_data_result_card(SettingsWindow& window, const SearchMatch& match,
                            const SettingsFrame& frame, Context<SettingsWindow>& cx) {
    const SettingsTokens& metrics = frame.tokens.settings;
    // Stays an empty array when the schema is not cached or does not have the expected shape; the
    // card then still shows its label and the button.
    Json matched = Json::array();
    const auto cached = window.schema_cache.find(match.config_id);
    // Each level of the cached JSON is checked before it is read, so a schema without a "fields"
    // array adds no headings instead of failing.
    if (cached != window.schema_cache.end() && cached->second.is_object()) {
        const auto fields = cached->second.find("fields");
        if (fields != cached->second.end() && fields->is_array()) {
            for (const Json& field : *fields) {
                // An entry that is not an object takes end() here, which the next condition
                // rejects before the key is read. Fields are copied in schema order, so the
                // headings follow the schema and not the order of the matches.
                const auto key = field.is_object() ? field.find("key") : field.end();
                if (key != field.end() && key->is_string() &&
                    match.field_keys.contains(key->get<std::string>()))
                    matched.push_back(field);
            }
        }
    }

    // The same id names the element, the hover progress read below and the hover listener; they
    // must agree for the fade to follow this button.
    const std::string button_id = "settings-open-data-result";
    // The progress of the hover animation, used below to blend the button's surface colour toward
    // the hover fill.
    const float fade = settings_hover_progress(window, button_id, cx.app());
    Div button = uikit::div();
    button.id(button_id)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .self_start()
        .h(px(metrics.control_height))
        .px_(px(10))
        .rounded(8)
        .border(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::ControlBorder))
        .text_size(12)
        .text_color(theme_color_hsla(frame.theme.text_secondary))
        .bg(widgets::blend_settings_colors(frame.palette.hsla(SettingsPaletteEntry::ControlSurface),
                                           frame.palette.hsla(SettingsPaletteEntry::HoverFill),
                                           fade))
        .cursor(uikit::CursorStyle::PointingHand)
        .on_hover(settings_window_hover_listener(button_id, cx))
        .on_click([weak = cx.weak_entity()](const uikit::ClickEvent&, Window& w, uikit::App& app) {
            // The handler holds only a weak handle to the window entity, so a button that is still
            // around does not keep the window's state alive.
            goto_data_location_page(weak, w, app);
        })
        .child(uikit::text(settings_window_text("打开数据管理", "Open data management")));

    // The id is built from the config id in the same way as the form sections in
    // add_search_results, so a result is named alike whether it is a card or a form.
    Div card = uikit::div();
    card.id("settings-result-" + match.config_id)
        .w_full()
        .min_w(px(0))
        .flex_none()
        .flex()
        .flex_col()
        .gap(px(10))
        .p(px(metrics.row_padding_x))
        .rounded(metrics.card_radius)
        .border(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::CardBorder))
        .bg(frame.palette.hsla(SettingsPaletteEntry::CardSurface))
        .child(uikit::div()
                   .text_size(14)
                   .font_weight(uikit::FontWeight::Medium)
                   .text_color(theme_color_hsla(frame.theme.text))
                   .child(uikit::text(match.label)))
        .children(field_heading_blocks(matched, frame.theme,
                                       frame.palette.hsla(SettingsPaletteEntry::MutedText)))
        .child(std::move(button));
    return card;
}

// Draws the matches that lie in the current scope, in the order of window.matches. Two steps are
// needed because the number kept decides both the empty message and whether the results carry
// headings.
void add_search_results(Div& column, SettingsWindow& window, const SettingsFrame& frame,
                        Context<SettingsWindow>& cx) {
    // Pointers into window.matches, good only while that list is unchanged; they are used within
    // this call and not stored.
    std::vector<const SearchMatch*> kept;
    for (const SearchMatch& match : window.matches) {
        if (scope_includes_config(window.scope, match.config_id))
            kept.push_back(&match);
    }
    if (kept.empty()) {
        // While schemas are still loading, a match may yet turn up, so "no matching settings" is
        // held back; the loading line above already says why the column is empty.
        if (window.schema_loading)
            return;
        // The wording for a single category is used only when the scope is the id of a listed
        // page. No scope, or a scope that names something else, gets the general wording.
        const bool scoped_to_page =
            window.scope && std::ranges::any_of(window.categories, [&](const SettingsCategory& p) {
                return p.id == *window.scope;
            });
        std::string text = scoped_to_page
                               ? settings_window_text("当前分类没有匹配的设置：",
                                                      "No matching settings in this category: ")
                               : settings_window_text("没有匹配的设置：", "No matching settings: ");
        // The query is trimmed for display, so spaces typed around it do not show up inside the
        // quotation marks.
        const std::string query = search_trim(window.query);
        text += process_ui_is_chinese() ? "「" + query + "」" : "“" + query + "”";
        column.child(uikit::div()
                         .py(px(20))
                         .text_size(13)
                         .text_color(theme_color_hsla(frame.theme.text_muted))
                         .child(uikit::text(std::move(text))));
        return;
    }
    // A single result needs no heading to tell it from others. The count is taken before the loop,
    // so it includes matches that the loop then skips for want of a form.
    const bool headed = kept.size() >= 2;
    for (const SearchMatch* match : kept) {
        // Tested before the form lookup, because this result is drawn from the cached schema and
        // needs no form.
        if (match->config_id == "dataLocation") {
            column.child(render_data_result_card(window, *match, frame, cx));
            continue;
        }
        const auto form = window.forms.find(match->config_id);
        // A match whose form does not exist in window.forms is left out whole, heading included.
        if (form == window.forms.end())
            continue;
        Div section = uikit::div();
        section.id("settings-result-" + match->config_id)
            .w_full()
            .min_w(px(0))
            .flex()
            .flex_col()
            .gap(px(10));
        if (headed) {
            section.child(uikit::div()
                              .text_size(14)
                              .font_weight(uikit::FontWeight::Medium)
                              .text_color(theme_color_hsla(frame.theme.text_secondary))
                              .child(uikit::text(match->label)));
        }
        // The form entity itself is shown, not a copy, so an edit made in the results is an edit
        // of that form.
        section.child(uikit::AnyView(form->second));
        column.child(std::move(section));
    }
}

// The help of the file manager page: how the file menu moves an open dialog to a folder, and
// how closed folders come back.
Div render_folder_help(const SettingsFrame& frame, Context<SettingsWindow>& cx) {
    const SettingsTokens& metrics = frame.tokens.settings;
    // The card adds 4 px of padding of its own, so the rows take the rest: with a row padding of
    // 16, 4 + 12 puts the text 16 px from the card's inner edge. The bound at 0 keeps a row
    // padding below 4 from turning negative.
    const float inner_x = std::max(metrics.row_padding_x - 4, 0.0f);
    const uikit::Hsla muted = frame.palette.hsla(SettingsPaletteEntry::MutedText);
    const auto help_text = [&](std::string text) {
        return uikit::div()
            .min_w(px(0))
            .flex_none()
            .text_size(12)
            .line_height(px(18))
            .text_color(muted)
            .child(uikit::text(std::move(text)));
    };
    // A lambda because each of the card's two rows needs a div of its own to fill. The corner
    // radius is the card's less its 4 px padding, which keeps the inner and outer curves parallel,
    // and it too stops at 0.
    const auto row = [&] {
        return uikit::div()
            .w_full()
            .flex()
            .flex_col()
            .flex_none()
            .py(px(8))
            .px_(px(inner_x))
            .rounded(std::max(metrics.card_radius - 4, 0.0f))
            .min_h(px(48))
            .gap(px(8));
    };
    // Taken out of the frame now and captured by value, since the hover callback may run after
    // this function has returned.
    const uikit::Hsla hover_fill = frame.palette.hsla(SettingsPaletteEntry::HoverFill);
    // This button changes colour through its hover style alone, so unlike the data result's button
    // it needs no hover progress kept for it.
    Div file_menu_button = uikit::div();
    file_menu_button.id("settings-explorer-file-menu")
        .flex()
        .items_center()
        .flex_none()
        .self_start()
        .min_h(px(metrics.control_height))
        .py(px(5))
        .px_(px(10))
        .rounded(8)
        .border(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::ControlBorder))
        .bg(frame.palette.hsla(SettingsPaletteEntry::ControlSurface))
        .hover([hover_fill](uikit::Style& style) {
            style.background = uikit::solid_background(hover_fill);
        })
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(12)
        .text_color(theme_color_hsla(frame.theme.text_secondary))
        .on_click([weak = cx.weak_entity()](const uikit::ClickEvent&, Window& w, uikit::App& app) {
            goto_file_menu_page(weak, w, app);
        })
        .child(uikit::text(settings_window_text("文件菜单设置", "File menu settings")));

    // Two rows of help with a 1 px divider between them; the divider has the same side margin as
    // the rows' text, so it lines up with the text and not with the card's border.
    Div card = uikit::div();
    card.w_full()
        .min_w(px(0))
        .flex()
        .flex_col()
        .p(px(4))
        .border(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::CardBorder))
        .rounded(metrics.card_radius)
        .bg(frame.palette.hsla(SettingsPaletteEntry::CardSurface))
        .child(row()
                   .child(help_text(settings_window_text(
                       "在“打开”或“另存为”窗口中唤起文件菜单，再选择目标文件夹，即可切换到该目录。"
                       "常用目录可以在文件菜单设置中维护。",
                       "Open the File menu while an Open or Save As dialog is active, then choose "
                       "a folder to navigate there. Manage your usual folders in File menu "
                       "settings.")))
                   .child(std::move(file_menu_button)))
        .child(uikit::div()
                   .h(px(1))
                   .flex_none()
                   .mx(px(inner_x))
                   .bg(frame.palette.hsla(SettingsPaletteEntry::SoftBorder)))
        .child(row().child(help_text(settings_window_text(
            "最近关闭的文件夹会出现在文件菜单的“打开的文件夹 → "
            "重开”中。关闭记录后，已有历史仍可使用；数量设置会自动保存。",
            "Recently closed folders appear under Open folders → Reopen in the File menu. "
            "Turning recording off keeps existing history available. Limits save "
            "automatically."))));

    return uikit::div()
        .w_full()
        .min_w(px(0))
        .flex()
        .flex_col()
        .gap(px(8))
        .flex_none()
        .child(uikit::div()
                   .text_size(metrics.group_title_font_size)
                   .font_weight(uikit::FontWeight::Semibold)
                   .text_color(theme_color_hsla(frame.theme.text))
                   .child(uikit::text(settings_window_text("文件夹跳转与重开",
                                                           "Folder navigation and reopening"))))
        .child(std::move(card));
}

// Draws the active page when no search is on. "dataLocation" is handled first and returns, so
// current_form is not drawn on that page.
void add_page(Div& column, SettingsWindow& window, const SettingsFrame& frame, Window& w,
              Context<SettingsWindow>& cx) {
    const std::string& page = window.active_category;
    if (page == "dataLocation") {
        // The page wins over its error when both are set; with neither, nothing is added for this
        // page.
        if (window.data_page)
            column.child(window.data_page->render(w, cx.app()));
        else if (window.data_page_error)
            column.child(message_line(*window.data_page_error, frame));
        return;
    }
    // This page shows two forms: the one stored under "homeGlobal" comes first, when it exists,
    // and the page's own current form follows below.
    if (page == "global") {
        const auto system = window.forms.find("homeGlobal");
        if (system != window.forms.end()) {
            column.child(uikit::div()
                             .id("settings-system-section")
                             .w_full()
                             .min_w(px(0))
                             .flex_none()
                             .child(uikit::AnyView(system->second)));
        }
    }
    column.child(uikit::AnyView(window.current_form));
    // The help goes under the form, so the page's settings stay at the top.
    if (page == "user")
        column.child(render_folder_help(frame, cx));
}

}  // namespace

// The order of the children is the order on screen. The status parts are independent of each other
// and can all show at once, above whichever content follows.
uikit::Div render_content_column(SettingsWindow& window, const SettingsFrame& frame,
                                 uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
    Div column = uikit::div();
    column.max_w(px(kContentMaxWidth))
        .flex()
        .flex_col()
        .flex_none()
        .min_w(px(0))
        .gap(px(20))
        .pb(px(20));
    // Only the "user" page, outside a search, gets a width computed in pixels; in the other cases
    // the column fills its parent up to the maximum.
    if (!frame.searching && window.active_category == "user") {
        // What the viewport leaves after the page list and the padding on both sides. A viewport
        // of 1000 with a page column of 200 and a padding of 24 leaves 752.
        const float room = frame.viewport_width - frame.layout.page_column_width -
                           2 * frame.layout.content_padding_x;
        // Held between 0 and 760: a room of 752 is used as it is, 900 becomes 760, and a window
        // narrower than the page list and padding gives 0 instead of a negative width.
        column.w(px(std::min(std::max(room, 0.0f), kContentMaxWidth)));
    } else {
        column.w_full();
    }

    if (window.message)
        column.child(message_line(*window.message, frame));
    if (window.schema_loading) {
        column.child(text_line(settings_window_text("正在加载设置…", "Loading settings…"),
                               theme_color_hsla(frame.theme.text_muted)));
    }
    // Failures do not replace the content: the forms that did load are still drawn below the
    // block.
    if (!window.schema_errors.empty())
        column.child(render_load_failures(window, frame, cx));
    if (frame.searching)
        add_search_results(column, window, frame, cx);
    else
        add_page(column, window, frame, w, cx);
    return column;
}

}  // namespace qm
