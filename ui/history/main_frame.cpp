#include "ui/history/main_frame.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_icons.h"
#include "ui/content/inline_layout.h"
#include "ui/history/category_tabs.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/dialog_frame.h"
#include "ui/history/filter_panel.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/item_actions.h"
#include "ui/history/list_settings_dialog.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/surface_navigation.h"
#include "ui/history/window_extras.h"
#include "ui/lists/count_text.h"
#include "ui/lists/tab_fit.h"
#include "ui/native/caption_regions.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/button.h"
#include "ui/widgets/tooltip.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::ClickEvent;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

constexpr std::string_view kPinnedTabIdText = "top";

// What the frame reads of the list in one render (a copy: the list is another entity).
struct ListSnapshot {
    bool filter_active = false;
    bool filter_panel_open = false;
    bool list_settings_open = false;
    bool category_menu_open = false;
    bool loading = false;
    std::uint64_t total = 0;
    std::size_t selected = 0;
    std::optional<std::string> notice;
};

ListSnapshot snapshot_list(const ClipboardPreview& view, App& app) {
    ListSnapshot out;
    if (!view.list)
        return out;
    const HistoryListView& list = view.list->read(app);
    const HistoryFilterState& filter = list.filter;
    out.filter_panel_open = list.filter_panel != nullptr;
    out.filter_active = filter.sort_type != 0 || filter.usage_filter != 0 ||
                        filter.create_time_filter != 0 || out.filter_panel_open;
    out.list_settings_open = list.list_settings != nullptr;
    out.category_menu_open = list.category_menu_open;
    out.loading = list.list.loading;
    out.total = list.list.page.total;
    out.selected = list.list.selection.selected_ids.size();
    out.notice = list.notice_text;
    return out;
}

// A click listener that runs `fn(view, window, cx)` on the root view.
template <class F>
uikit::ClickListener on_view_click(Context<ClipboardPreview>& cx, F fn) {
    return cx.listener([fn = std::move(fn)](ClipboardPreview& view, const ClickEvent&, Window& w,
                                            Context<ClipboardPreview>& vcx) { fn(view, w, vcx); });
}

using ListStep = std::function<void(HistoryListView&, Window&, Context<HistoryListView>&)>;

// A click listener that runs `step` on the window's list for a popup over the list (filter
// panel, list settings), then repaints the root view: the process-filter overlay closes first,
// so that only one of them is up.
uikit::ClickListener on_list_popup_click(Context<ClipboardPreview>& cx, ListStep step) {
    return on_view_click(cx, [step = std::move(step)](ClipboardPreview& v, Window& w,
                                                      Context<ClipboardPreview>& vcx) {
        close_modal(v, vcx);
        with_history_list(v, w, vcx.app(), step);
        vcx.notify();
    });
}

// Closes the list's own popups (list settings, filter panel) before another window or editor
// takes over.
void close_list_popups(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    with_history_list(view, window, cx.app(),
                      [](HistoryListView& l, Window& lw, Context<HistoryListView>& lcx) {
                          close_list_settings(l, lcx);
                          if (l.filter_panel)
                              close_filter_panel(l, lw, lcx);
                      });
}

// ----- title bar

AnyElement render_page_switch(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const float side = theme.tokens.titlebar_search.button_size;
    Div row = div();
    row.id("page-switch").flex().flex_row().items_center().flex_none().gap(px(layout.chip_gap));
    struct Page {
        std::string_view id;
        std::string_view icon;
        std::string tooltip;
        std::string_view route;
        bool current;
    };
    const Page pages[] = {
        {"page-clipboard", "clipboard", process_ui_string("剪贴板", "Clipboard"), "/clipboard",
         !view.favorites_mode},
        {"page-favorites", "star", process_ui_string("收藏", "Favorites"), "/favorites",
         view.favorites_mode},
    };
    for (const Page& page : pages) {
        Div button =
            title_bar_button(std::string(page.id), page.icon,
                             theme_color_rgba(page.current ? palette.text : palette.text_secondary),
                             side, theme, page.tooltip);
        if (page.current)
            button.bg(theme_color_rgba(palette.neutral_active));
        button.on_click(
            on_view_click(cx, [route = std::string(page.route)](ClipboardPreview& v, Window& w,
                                                                Context<ClipboardPreview>& vcx) {
                navigate_surface(v, route, w, vcx);
            }));
        row.child(std::move(button));
    }
    return row;
}

AnyElement render_filter_button(ClipboardPreview& view, const ListSnapshot& list,
                                Context<ClipboardPreview>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const uikit::Rgba icon_color =
        theme_color_rgba(list.filter_active ? palette.text : palette.text_muted);
    Div button = div();
    button.id("search-filter")
        .relative()
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .size(px(layout.inline_icon_button_size))
        .rounded(layout.chip_radius)
        .cursor(uikit::CursorStyle::PointingHand)
        .child(icon_element(theme.tokens, "filter", icon_color, layout.action_icon_size))
        .tooltip(chrome_tooltip(process_ui_string("筛选", "Filter"), theme))
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, Window& w, App&) {
                           w.stop_propagation();  // the field's press would take the focus
                       })
        .on_click(on_list_popup_click(
            cx, [](HistoryListView& l, Window& lw, Context<HistoryListView>& lcx) {
                toggle_filter_panel(l, lw, lcx);
            }));
    const uikit::Rgba hover = theme_color_rgba(palette.hover);
    button.hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    if (list.filter_active)
        button.child(div()
                         .id("search-filter-dot")
                         .absolute()
                         .top(px(4))
                         .right(px(4))
                         .size(px(5))
                         .rounded(2.5f)
                         .bg(icon_color));
    return button;
}

// The field in the search box: the favorites page's own search while it is shown (it searches
// the favorites), the history search otherwise.
AnyElement search_field_content(ClipboardPreview& view, App& app) {
    if (view.favorites_mode)
        if (auto field = view.favorites->favorites_search_field(app))
            return std::move(*field);
    return uikit::AnyView(*view.search_input);
}

AnyElement render_search_field(ClipboardPreview& view, const ListSnapshot& list, float width,
                               Window& window, Context<ClipboardPreview>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const bool focused = search_has_focus(view, window);
    Div field = div();
    field.id("search")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .overflow_hidden()
        .w(px(width))
        .h(px(layout.search_height))
        .rounded(layout.search_radius)
        .bg(theme_color_rgba(palette.secondary))
        .border(1)
        .border_color(focused ? theme_color_rgba(palette.border_secondary)
                              : uikit::Rgba{0, 0, 0, 0})
        .pl(px(layout.search_icon_inset))
        .pr(px(2))
        .gap(px(6))
        .on_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([](ClipboardPreview& v, const uikit::MouseDownEvent&, Window& w,
                           Context<ClipboardPreview>& vcx) { focus_search_input(v, w, vcx); }))
        .child(div()
                   .id("search-input-box")
                   .flex_1()
                   .min_w(px(0))
                   .overflow_hidden()
                   .child(search_field_content(view, cx.app())));
    // The filter panel belongs to the history list; the favorites page has none.
    if (!view.favorites_mode)
        field.child(render_filter_button(view, list, cx));
    return field;
}

AnyElement render_window_buttons(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const float side = theme.tokens.titlebar_search.button_size;
    const bool pinned = host_flag(view, "isPinned");
    Div pin =
        title_bar_button("pin", "pin", theme_color_rgba(pinned ? palette.text : palette.text_muted),
                         side, theme, process_ui_string("置顶窗口", "Pin window"));
    if (pinned)
        pin.bg(theme_color_rgba(palette.neutral_active));
    pin.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window&, Context<ClipboardPreview>& vcx) {
            dismiss_hover(v, vcx.app());
            toggle_host_chrome_flag(v, "isPinned", "setPinned", vcx);
        }));
    // The chevron shows the fold state as the other fold toggles do: down while the window is
    // open, right while it is collapsed.
    const bool collapsed = host_flag(view, "isCollapsed");
    Div collapse = title_bar_button(
        "collapse", collapsed ? "chevron-right" : "collapse", theme_color_rgba(palette.text_muted),
        side, theme,
        collapsed ? process_ui_string("展开", "Expand") : process_ui_string("折叠", "Collapse"));
    collapse.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window&, Context<ClipboardPreview>& vcx) {
            toggle_host_chrome_flag(v, "isCollapsed", "setCollapsed", vcx);
        }));
    Div close = title_bar_button("close", "close", theme_color_rgba(palette.text_muted), side,
                                 theme, process_ui_string("关闭", "Close"));
    close.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
            hide_history_window_view(v, w, vcx);
        }));
    return div()
        .id("window-buttons")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .gap(px(layout.chrome_button_gap))
        .child(std::move(pin))
        .child(std::move(collapse))
        .child(std::move(close));
}

// A control of the title bar, kept out of the caption that moves the window.
AnyElement clickable_in_caption(AnyElement control) {
    return div().flex_none().relative().child(no_drag_area()).child(std::move(control));
}

AnyElement render_title_bar(ClipboardPreview& view, const ListSnapshot& list, Window& window,
                            Context<ClipboardPreview>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const TitleBarWidths widths = title_bar_widths(window.viewport_size().width, theme.tokens);
    return div()
        .id("title-bar")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .w_full()
        .h(px(layout.title_bar_height))
        .px_(px(layout.title_bar_padding_x))
        .gap(px(layout.title_bar_gap))
        .bg(theme_color_rgba(palette.surface))
        .border_b(1)
        .border_color(theme_color_rgba(palette.border))
        .relative()
        // The window draws its own frame: the bar moves the window, its controls do not.
        .child(caption_area())
        .child(clickable_in_caption(render_page_switch(view, cx)))
        .child(clickable_in_caption(render_search_field(view, list, widths.search, window, cx)))
        .child(div().id("title-drag").flex_none().h_full().w(px(widths.drag)))
        .child(clickable_in_caption(render_window_buttons(view, cx)));
}

// ----- footer

AnyElement render_footer(ClipboardPreview& view, const ListSnapshot& list, Window& window,
                         Context<ClipboardPreview>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const float side = layout.icon_button_size;
    const uikit::Rgba muted = theme_color_rgba(palette.text_muted);
    const bool paused = host_flag(view, "isMonitorPaused");

    Div pause = title_bar_button("pause", paused ? "play" : "pause",
                                 paused ? theme_color_rgba(palette.warning) : muted, side, theme,
                                 paused ? process_ui_string("继续记录", "Resume capture")
                                        : process_ui_string("暂停记录", "Pause capture"));
    pause.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window&, Context<ClipboardPreview>& vcx) {
            toggle_host_chrome_flag(v, "isMonitorPaused", "setMonitorPaused", vcx);
        }));

    Div status = div();
    status.id("footer-status")
        .flex()
        .flex_row()
        .items_center()
        .flex_1()
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .gap(px(layout.chrome_button_gap));
    if (paused)
        status.child(
            div()
                .id("footer-paused")
                .flex_none()
                .text_color(theme_color_rgba(palette.warning))
                .font_weight(uikit::FontWeight::Medium)
                .child(uikit::text(process_ui_string("已暂停记录 ·", "Capture paused ·"))));
    status.child(div()
                     .id("footer-status-text")
                     .flex_1()
                     .min_w(px(0))
                     .overflow_hidden()
                     .text_ellipsis()
                     .child(uikit::text(footer_status_text(list.notice, list.loading, list.total,
                                                           list.selected))));

    Div add = title_bar_button("history-add", "plus", muted, side, theme,
                               process_ui_string("添加", "Add"));
    add.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
            request_history_dialog(v, HistoryDialogMode::AddText, w, vcx);
        }));
    Div remove = title_bar_button("history-delete", "delete", muted, side, theme,
                                  process_ui_string("删除", "Delete"));
    remove.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
            run_list_operation(v, "delete", w, vcx);
        }));
    Div edit = title_bar_button("history-edit", "panel-right", muted, side, theme,
                                process_ui_string("编辑", "Edit"));
    // The row is chosen at the click, from the list as it shows then.
    edit.on_click(on_view_click(cx, [](ClipboardPreview& v, Window& w,
                                       Context<ClipboardPreview>& vcx) {
        std::string id;
        if (v.list) {
            id = v.list->update(vcx.app(), [](HistoryListView& l, Context<HistoryListView>& lcx) {
                std::optional<std::string> target = l.take_edit_target();
                lcx.notify();
                return target.value_or(std::string());
            });
        }
        open_item_editor(v, id, false, w, vcx);
    }));
    Div list_settings = title_bar_button("list-settings", "sliders", muted, side, theme,
                                         process_ui_string("列表显示设置", "List display"));
    if (list.list_settings_open)
        list_settings.bg(theme_color_rgba(palette.neutral_active));
    list_settings.on_click(
        on_list_popup_click(cx, [](HistoryListView& l, Window& lw, Context<HistoryListView>& lcx) {
            toggle_list_settings(l, lw, lcx);
        }));
    Div settings = title_bar_button("settings", "gear", muted, side, theme,
                                    process_ui_string("设置", "Settings"));
    settings.on_click(
        on_view_click(cx, [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
            open_main_route_or_notice(v, "/main/settings", w, vcx);
        }));
    (void)window;

    return div()
        .id("footer")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .w_full()
        .h(px(layout.footer_height))
        .gap(px(layout.chrome_button_gap))
        .pl(px(4))
        .pr(px(4))
        .border_t(1)
        .border_color(theme_color_rgba(palette.border))
        .text_size(px(theme.tokens.typography.small_font_size))
        .text_color(muted)
        .child(std::move(pause))
        .child(std::move(status))
        .child(std::move(add))
        .child(std::move(remove))
        .child(std::move(edit))
        .child(std::move(list_settings))
        .child(std::move(settings));
}

// The window's error text (native, host and action failures), one line above the footer.
std::optional<AnyElement> render_error_line(const ClipboardPreview& view) {
    if (!view.error_message || view.error_message->empty())
        return std::nullopt;
    const EffectiveTheme& theme = view.theme;
    return div()
        .id("window-error")
        .flex_none()
        .w_full()
        .px_(px(theme.tokens.layout.content_padding_x + 4))
        .py(px(4))
        .text_size(px(theme.tokens.typography.small_font_size))
        .text_color(theme_color_rgba(theme.palette().error))
        .whitespace_nowrap()
        .overflow_hidden()
        .text_ellipsis()
        .child(uikit::text(*view.error_message));
}

AnyElement render_favorites_body(ClipboardPreview& view, Window& window, App& app) {
    return div()
        .id("favorites-page")
        .flex_1()
        .min_h(px(0))
        .w_full()
        .flex()
        .flex_col()
        .child(view.favorites->render_favorites(view.theme, window, app));
}

// ----- category overflow menu

void close_category_menu(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    with_history_list(view, window, cx.app(),
                      [](HistoryListView& l, Window&, Context<HistoryListView>& lcx) {
                          l.category_menu_open = false;
                          lcx.notify();
                      });
    view.list_popover_open = false;
    view.list_overlay_open = false;
    sync_host_overlay_state(view);
    cx.notify();
}

using ViewStep = std::function<void(ClipboardPreview&, Window&, Context<ClipboardPreview>&)>;

// One entry of the popover of further categories: the tabs and process filters the bar has no
// room for, then adding a process filter and customizing the categories.
struct CategoryMenuEntry {
    std::string id;
    std::string icon;
    bool dot = false;  // a process filter's dot instead of the icon
    std::string label;
    bool active = false;
    bool hidden_tab = false;  // a tab or process filter the bar has no room for
    ViewStep run;
};

// A step on the window's list, then a repaint of the root view.
ViewStep on_list(ListStep step) {
    return
        [step = std::move(step)](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
            with_history_list(v, w, vcx.app(), step);
            vcx.notify();
        };
}

// The popover's entries in order, for the list as the window lays out its bar now.
std::vector<CategoryMenuEntry> category_menu_entries(const HistoryListView& list,
                                                     const EffectiveTheme& theme, Window& window) {
    std::vector<CategoryMenuEntry> entries;
    const CategoryBarLayout bar =
        layout_category_bar(list, theme, window.viewport_size().width, window);
    for (const std::size_t index : bar.hidden_categories) {
        const CategoryTab& tab = list.config.category_tabs[index];
        entries.push_back({.id = "more-tab-" + std::to_string(index),
                           .icon = tab.icon,
                           .label = tab.label,
                           .active = tab.id == list.active_category_id,
                           .hidden_tab = true,
                           .run = on_list([id = tab.id](HistoryListView& l, Window& lw,
                                                        Context<HistoryListView>& lcx) {
                               select_category_tab(l, id, lw, lcx);
                           })});
    }
    const std::vector<ProcessTab> process_tabs =
        build_process_tabs(list.config.process_presets, list.active_process_preset_id);
    for (const std::size_t index : bar.hidden_processes) {
        if (index >= process_tabs.size())
            continue;
        const ProcessTab& tab = process_tabs[index];
        entries.push_back({.id = "more-process-" + tab.id,
                           .dot = true,
                           .label = tab.label,
                           .active = tab.active,
                           .hidden_tab = true,
                           .run = on_list([id = tab.id](HistoryListView& l, Window& lw,
                                                        Context<HistoryListView>& lcx) {
                               select_process_preset(l, id, lw, lcx);
                           })});
    }
    entries.push_back({.id = "more-add-process",
                       .icon = "plus",
                       .label = process_ui_string("添加进程筛选…", "Add process filter…"),
                       .run = [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
                           close_category_menu(v, w, vcx);
                           if (v.quit.quitting || v.history_dialog_open)
                               return;
                           close_modal(v, vcx);
                           close_list_popups(v, w, vcx);
                           v.category_editor_open = false;
                           set_spa_overlay_open(v, true, w, vcx);
                           // The keys stay with the window: the list has them until the editor
                           // takes them.
                           focus_history_list(v, w, vcx);
                       }});
    entries.push_back({.id = "more-customize-tabs",
                       .icon = "sliders",
                       .label = process_ui_string("自定义分类…", "Customize categories…"),
                       .run = [](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& vcx) {
                           close_category_menu(v, w, vcx);
                           if (!v.quit.quitting && close_modal(v, vcx))
                               focus_history_list(v, w, vcx);
                           if (!v.preview_mode())
                               close_list_popups(v, w, vcx);
                           open_category_editor(v, w, vcx);
                       }});
    return entries;
}

// The position of the keyboard's selection among `entries`; none without one (or when the
// entry it named has gone from the popover).
std::optional<std::size_t> category_menu_selection(const HistoryListView& list,
                                                   const std::vector<CategoryMenuEntry>& entries) {
    if (!list.category_menu_selected)
        return std::nullopt;
    const auto found =
        std::ranges::find(entries, *list.category_menu_selected, &CategoryMenuEntry::id);
    if (found == entries.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - entries.begin());
}

std::optional<AnyElement> render_category_menu(ClipboardPreview& view, Window& window,
                                               Context<ClipboardPreview>& cx) {
    if (!view.list)
        return std::nullopt;
    const HistoryListView& list = view.list->read(cx.app());
    if (!list.category_menu_open)
        return std::nullopt;
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const uikit::Rgba icon_color = theme_color_rgba(palette.text_secondary);
    std::vector<CategoryMenuEntry> entries = category_menu_entries(list, theme, window);
    const std::optional<std::size_t> selected = category_menu_selection(list, entries);

    Div menu = div();
    menu.id("category-more-menu")
        .absolute()
        .top(px(layout.title_bar_height + layout.content_padding_y + layout.toolbar_height))
        .right(px(layout.content_padding_x + 2))
        .flex()
        .flex_col()
        .min_w(px(156))
        .p(px(4))
        .rounded(8)
        .border(1)
        .border_color(theme_color_rgba(palette.border))
        .bg(theme_color_rgba(palette.surface))
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, keep_press_inside());
    bool after_hidden = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CategoryMenuEntry& entry = entries[i];
        if (after_hidden && !entry.hidden_tab)
            menu.child(div()
                           .id("category-more-separator")
                           .flex_none()
                           .h(px(1))
                           .my(px(4))
                           .mx(px(2))
                           .bg(theme_color_rgba(palette.border)));
        after_hidden = entry.hidden_tab;
        AnyElement leading =
            entry.dot ? AnyElement(div().flex_none().size(px(8)).rounded(4).bg(
                            theme_color_rgba(palette.border_secondary)))
                      : icon_element(theme.tokens, entry.icon, icon_color, layout.icon_size);
        Div row = menu_row(entry.id, std::move(leading), entry.label, entry.active, theme);
        // The keyboard's entry is marked as the pointer's is.
        if (selected == i)
            row.bg(theme_color_rgba(palette.hover));
        row.on_click(on_view_click(cx, std::move(entry.run)));
        menu.child(std::move(row));
    }

    return popup_backdrop(
               "category-more-backdrop",
               cx.listener([](ClipboardPreview& v, const uikit::MouseDownEvent&, Window& w,
                              Context<ClipboardPreview>& vcx) { close_category_menu(v, w, vcx); }))
        .child(std::move(menu));
}

// The open editor's panel over the list: a layer that keeps the pointer from what lies below
// (a press beside the panel does nothing) with the panel in its middle, as wide as the window
// allows. None while no editor is open or the pages draw none.
std::optional<AnyElement> render_editor_layer(ClipboardPreview& view, Window& window, App& app) {
    std::optional<AnyElement> panel;
    std::string id;
    if (view.category_editor_open) {
        panel = view.category_editor->render_category_editor(view.theme, window, app);
        id = "category-editor-layer";
    } else if (view.modal_open) {
        panel = view.process_filter_editor->render_process_filter_editor(view.theme, window, app);
        id = "process-filter-layer";
    }
    if (!panel)
        return std::nullopt;
    const ThemeTokens& palette = view.theme.palette();
    uikit::Rgba shade = theme_color_rgba(palette.background);
    shade.a = 0.6f;
    return popup_backdrop(id, keep_press_inside())
        .bg(shade)
        .flex()
        .flex_col()
        .items_center()
        .justify_center()
        .p(px(8))
        .child(div()
                   .id(id + "-card")
                   .w_full()
                   .max_w(px(560))
                   .max_h(uikit::relative(1.0f))
                   .min_h(px(0))
                   .flex()
                   .flex_col()
                   .overflow_y_scroll()
                   .rounded(view.theme.tokens.layout.chip_radius + 2)
                   .border(1.0f)
                   .border_color(theme_color_rgba(palette.border))
                   .bg(theme_color_rgba(palette.surface))
                   .on_mouse_down(uikit::MouseButton::Left, keep_press_inside())
                   .child(std::move(*panel)));
}

}  // namespace

void follow_ui_language(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    const int language = static_cast<int>(process_resolved_ui_language());
    if (language == view.ui_language_cache || !view.search_input)
        return;
    view.ui_language_cache = language;
    view.search_input->update(
        cx.app(), [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
            input.placeholder = std::string(process_ui_text("搜索", "Search"));
            icx.notify();
        });
    refresh_category_tabs(view, window, cx);
}

// ----- geometry

TitleBarWidths title_bar_widths(float viewport_width, const DesignTokens& tokens) {
    const LayoutTokens& layout = tokens.layout;
    const TitlebarSearchTokens& bar = tokens.titlebar_search;
    const float width = std::isfinite(viewport_width) && viewport_width > 0 ? viewport_width : 0;
    float available =
        width - 2 * layout.title_bar_padding_x - (2 * bar.button_size + layout.chip_gap) -
        (3 * bar.button_size + 2 * layout.chrome_button_gap) - 3 * layout.title_bar_gap;
    available = std::max(available, 0.0f);
    const float search =
        std::min(std::min(std::max(available - bar.min_drag_width, bar.min_search_width),
                          bar.preferred_search_width),
                 available);
    return TitleBarWidths{available, search, std::max(available - search, 0.0f)};
}

CategoryBarLayout layout_category_bar(const HistoryListView& list, const EffectiveTheme& theme,
                                      float viewport_width, Window& window) {
    const LayoutTokens& layout = theme.tokens.layout;
    const TypographyTokens& type = theme.tokens.typography;
    const InlineMeasure measure{window.text_system(), uikit::Font{type.font_family}};
    const auto label_width = [&](const std::string& label) {
        return measure_line_width(label, measure, type.category_font_size);
    };
    CategoryBarLayout out;
    std::vector<float> widths;
    std::vector<bool> forced;
    const auto& tabs = list.config.category_tabs;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (!out.icon_only_category && tabs[i].type == "all")
            out.icon_only_category = i;
        const bool icon_only = out.icon_only_category == i || tabs[i].id == kPinnedTabIdText;
        widths.push_back(icon_only ? layout.icon_button_size
                                   : label_width(tabs[i].label) + 2 * layout.chip_padding_x);
        forced.push_back(tabs[i].id == list.active_category_id);
    }
    const std::vector<ProcessTab> processes =
        build_process_tabs(list.config.process_presets, list.active_process_preset_id);
    for (const ProcessTab& tab : processes) {
        widths.push_back(label_width(tab.label) + 2 * layout.chip_padding_x + 2);
        forced.push_back(tab.active);
    }
    const float width = std::isfinite(viewport_width) && viewport_width > 0 ? viewport_width : 0;
    const float available =
        width - 2 * layout.content_padding_x - layout.icon_button_size - layout.toolbar_gap - 4;
    const std::vector<bool> visible = fit_category_tabs(widths, forced, available, layout.chip_gap);
    for (std::size_t i = 0; i < tabs.size(); ++i)
        (visible[i] ? out.visible_categories : out.hidden_categories).push_back(i);
    for (std::size_t i = 0; i < processes.size(); ++i)
        (visible[tabs.size() + i] ? out.visible_processes : out.hidden_processes).push_back(i);
    return out;
}

AnyElement render_category_toolbar(HistoryListView& list, Window& window,
                                   Context<HistoryListView>& cx) {
    const EffectiveTheme& theme = list.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const CategoryBarLayout bar =
        layout_category_bar(list, theme, window.viewport_size().width, window);

    Div tabs = div();
    tabs.id("category-bar")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(layout.chip_gap))
        .min_w(px(0))
        .overflow_hidden();
    for (AnyElement& tab : category_tab_items(list, bar.visible_categories, bar.icon_only_category,
                                              theme, window, cx))
        tabs.child(std::move(tab));
    if (!bar.visible_processes.empty()) {
        const std::vector<ProcessTab> processes =
            build_process_tabs(list.config.process_presets, list.active_process_preset_id);
        for (AnyElement& tab : process_tab_items(processes, bar.visible_processes, theme,
                                                 theme.dark, process_preset_selector(cx)))
            tabs.child(std::move(tab));
    }

    const bool open = list.category_menu_open;
    Div more = div();
    more.id("category-more")
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .size(px(layout.icon_button_size))
        .rounded(layout.chip_radius)
        .cursor(uikit::CursorStyle::PointingHand)
        .child(icon_element(theme.tokens, "more",
                            theme_color_rgba(open ? palette.text : palette.text_muted),
                            layout.icon_size))
        .tooltip(chrome_tooltip(process_ui_string("更多分类与管理", "More categories"), theme))
        .on_click(cx.listener(
            [](HistoryListView& l, const ClickEvent&, Window&, Context<HistoryListView>& lcx) {
                l.category_menu_open = !l.category_menu_open;
                l.category_menu_selected.reset();
                lcx.notify();  // the window's next frame reports the overlay to the host
            }));
    if (open)
        more.bg(theme_color_rgba(palette.neutral_active));
    const uikit::Rgba hover = theme_color_rgba(palette.hover);
    more.hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });

    return div()
        .id("history-toolbar")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .w_full()
        .gap(px(layout.toolbar_gap))
        .h(px(layout.toolbar_height))
        .px_(px(2))
        .child(std::move(tabs))
        .child(div().flex_1())
        .child(std::move(more));
}

std::string footer_status_text(const std::optional<std::string>& notice, bool loading,
                               std::uint64_t total_count, std::size_t selected_count) {
    if (notice)
        return *notice;
    if (loading)
        return process_ui_string("搜索中…", "Searching…");
    const std::string total =
        fmt::format("{} {}", format_count(total_count),
                    process_ui_count_noun(total_count, "条", "item", "items"));
    if (selected_count < 2)
        return total;
    const std::string selected = format_count(selected_count);
    if (process_ui_is_chinese())
        return fmt::format("{} · 已选 {}", total, selected);
    return fmt::format("{} · {} selected", total, selected);
}

std::string_view history_window_key_context(const ClipboardPreview& view) {
    if (view.favorites_mode)
        return "ClipFavorites";
    // The sequential-paste preview takes the window's keys: none of the list's bindings sees
    // them (the keys it leaves go on to the window's own handling).
    if (view.sequential_paste_panel)
        return "ClipFifoPreview";
    // The category editor's keys are its own: none of the list's bindings sees them.
    if (view.category_editor_open)
        return "ClipCategoryEditor";
    if (view.modal_open || view.modal_pending)
        return "ClipProcessFilter";
    if (view.history_dialog_open)
        return "ClipHistoryDialog";
    return kClipPreviewContext;
}

// ----- chrome builders

AnyElement icon_element(const DesignTokens& tokens, std::string_view name, uikit::Rgba color,
                        float size) {
    if (auto icon = token_icon(tokens, name, color, size))
        return std::move(*icon);
    return div().flex_none().size(px(size));
}

uikit::TooltipBuilder chrome_tooltip(std::string text, const EffectiveTheme& theme) {
    return themed_tooltip(std::move(text), tooltip_look(theme.palette(), theme.tokens.layout));
}

Div title_bar_button(std::string id, std::string_view icon, uikit::Rgba icon_color, float side,
                     const EffectiveTheme& theme, std::optional<std::string> tooltip) {
    const LayoutTokens& layout = theme.tokens.layout;
    const uikit::Rgba hover = theme_color_rgba(theme.palette().hover);
    Div button = div();
    button.id(std::move(id))
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .size(px(side))
        .rounded(layout.chip_radius)
        .cursor(uikit::CursorStyle::PointingHand)
        .child(icon_element(theme.tokens, icon, icon_color, layout.chrome_icon_size))
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    if (tooltip)
        button.tooltip(chrome_tooltip(std::move(*tooltip), theme));
    return button;
}

Div menu_row(std::string id, std::optional<AnyElement> leading, std::string label, bool selected,
             const EffectiveTheme& theme) {
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const uikit::Rgba hover = theme_color_rgba(palette.hover);
    Div row = div();
    row.id(std::move(id))
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .h(px(layout.chip_height + 4))
        .px_(px(8))
        .rounded(layout.chip_radius)
        .text_size(px(theme.tokens.typography.category_font_size))
        .text_color(theme_color_rgba(selected ? palette.text : palette.text_secondary))
        .whitespace_nowrap()
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    if (selected)
        row.bg(theme_color_rgba(palette.neutral_active)).font_weight(uikit::FontWeight::Medium);
    if (leading)
        row.child(std::move(*leading));
    row.child(uikit::text(std::move(label)));
    return row;
}

AnyElement text_button(std::string id, std::string label, bool primary, const EffectiveTheme& theme,
                       uikit::ClickListener on_click) {
    return button(std::move(id), std::move(label),
                  button_look(theme.palette(), theme.tokens.layout,
                              primary ? ButtonVariant::Primary : ButtonVariant::Standard))
        .on_click(std::move(on_click))
        .into_element();
}

Div embedded_scroll_area(std::string id) {
    Div area = div();
    area.id(std::move(id)).flex().flex_col().flex_1().min_h(px(0)).overflow_y_scroll();
    return area;
}

// ----- the frame

AnyElement render_history_window(ClipboardPreview& view, Window& window,
                              Context<ClipboardPreview>& cx) {
    App& app = cx.app();
    if (view.render_stats)
        count_view_render(*view.render_stats);
    check_theme_mode_change(view, window, cx);
    follow_ui_language(view, window, cx);

    const ListSnapshot list = snapshot_list(view, app);
    view.list_overlay_open =
        list.filter_panel_open || list.list_settings_open || list.category_menu_open;
    view.list_popover_open = list.category_menu_open;
    sync_host_overlay_state(view);

    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const TypographyTokens& type = theme.tokens.typography;

    Div root = div();
    root.id("clipboard-preview")
        .key_context(history_window_key_context(view))
        .size_full()
        .relative()
        .flex()
        .flex_col()
        .overflow_hidden()
        .bg(theme_color_rgba(palette.background))
        .text_color(theme_color_rgba(palette.text))
        .text_size(px(type.font_size))
        .line_height(type.line_height > 0 ? type.line_height : 1.4f);
    if (!type.font_family.empty())
        root.font_family(type.font_family);
    if (!view.favorites_mode)
        root.track_focus(view.focus_handle);
    add_history_action_listeners(root, cx);
    root.on_key_down(cx.listener(
        [](ClipboardPreview& v, const uikit::KeyDownEvent& event, Window& w,
           Context<ClipboardPreview>& vcx) { handle_history_key_down(v, event, w, vcx); }));
    root.on_key_up(cx.listener([](ClipboardPreview& v, const uikit::KeyUpEvent& event, Window& w,
                                  Context<ClipboardPreview>& vcx) {
        if (v.sequential_paste_panel && v.sequential_paste_panel->sequential_paste_key_up(event, w, vcx.app()))
            w.stop_propagation();
    }));
    // The list menu's popup is a window of its own: any press in this window is outside it and
    // closes it (before the press does what it does, a right press on a row opening the next).
    for (const uikit::MouseButton button : {uikit::MouseButton::Left, uikit::MouseButton::Right})
        root.capture_mouse_down(
            button, cx.listener([](ClipboardPreview& v, const uikit::MouseDownEvent&, Window&,
                                   Context<ClipboardPreview>& vcx) {
                if (v.context_menu_popup_open)
                    dismiss_list_context_menu(v, vcx);
            }));

    root.child(render_title_bar(view, list, window, cx));
    if (view.favorites_mode) {
        root.child(render_favorites_body(view, window, app));
    } else {
        root.child(div()
                       .id("history-page")
                       .flex_1()
                       .min_h(px(0))
                       .w_full()
                       .flex()
                       .flex_col()
                       .child(uikit::AnyView(*view.list)));
        if (view.history_actions) {
            if (auto banner = render_deferred_clear_banner(*view.history_actions, app))
                root.child(std::move(*banner));
        }
        if (auto error = render_error_line(view))
            root.child(std::move(*error));
        root.child(render_footer(view, list, window, cx));
        if (auto menu = render_category_menu(view, window, cx))
            root.child(std::move(*menu));
    }
    if (!view.favorites_mode) {
        if (auto layer = render_editor_layer(view, window, app))
            root.child(std::move(*layer));
    }
    if (view.history_actions) {
        if (auto dialog = render_history_action_dialog(*view.history_actions, window, app))
            root.child(std::move(*dialog));
    }
    if (view.sequential_paste_panel)
        root.child(view.sequential_paste_panel->render_sequential_paste_preview());
    return root;
}

void toggle_host_chrome_flag(ClipboardPreview& view, std::string_view key, std::string_view command,
                             Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    // A missing or non-boolean member counts as false, so the first click sends true.
    const bool value = !host_flag(view, key);
    HistoryWindowHost& live = *view.live;
    view.host_state_json =
        live.operations->window_state_command(*live.window_states, command, value);
    cx.notify();
}

bool host_flag(const ClipboardPreview& view, std::string_view key) {
    if (!view.host_state_json.is_object())
        return false;
    const auto found = view.host_state_json.find(key);
    return found != view.host_state_json.end() && found->is_boolean() && found->get<bool>();
}

bool step_category_menu(ClipboardPreview& view, ContextMenuStep step, Window& window,
                        Context<ClipboardPreview>& cx) {
    if (!view.list || !view.list->read(cx.app()).category_menu_open)
        return false;
    const HistoryListView& list = view.list->read(cx.app());
    const std::vector<CategoryMenuEntry> entries = category_menu_entries(list, view.theme, window);
    const std::optional<std::size_t> next =
        step_context_menu_selection(category_menu_selection(list, entries), entries.size(), step);
    std::optional<std::string> id =
        next ? std::optional<std::string>(entries[*next].id) : std::nullopt;
    view.list->update(cx.app(), [&](HistoryListView& l, Context<HistoryListView>& lcx) {
        l.category_menu_selected = std::move(id);
        lcx.notify();
    });
    cx.notify();
    return true;
}

bool choose_category_menu_selection(ClipboardPreview& view, Window& window,
                                    Context<ClipboardPreview>& cx) {
    if (!view.list || !view.list->read(cx.app()).category_menu_open)
        return false;
    const HistoryListView& list = view.list->read(cx.app());
    std::vector<CategoryMenuEntry> entries = category_menu_entries(list, view.theme, window);
    const std::optional<std::size_t> selected = category_menu_selection(list, entries);
    if (!selected)
        return false;
    const ViewStep run = std::move(entries[*selected].run);
    run(view, window, cx);
    return true;
}

}  // namespace qm
