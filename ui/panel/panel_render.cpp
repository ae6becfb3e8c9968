// The panel window's element tree, rebuilt from the view on every render: the header, the
// toolbar, the body with the folder column and the items, the footer, or the settings page in
// their place, and the dialog over everything.

#include <string>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/panel_pages.h"
#include "core/util/text.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_glass.h"
#include "ui/native/window_moves.h"
#include "ui/panel/panel_dialogs.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_frame.h"
#include "ui/panel/panel_icon_button.h"
#include "ui/panel/panel_invocation.h"
#include "ui/panel/panel_keys.h"
#include "ui/panel/panel_menus.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_page_records.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_settings_page.h"
#include "ui/panel/panel_show.h"
#include "ui/panel/panel_sidebar.h"
#include "ui/panel/panel_tiles.h"
#include "ui/panel/panel_window.h"
#include "ui/panel/panel_wiring.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/list.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

namespace {

using Cx = Context<PanelWindow>;

uikit::Hsla color(const std::string& text) {
    return theme_color_hsla(text);
}

// The fixed colour of error texts.
uikit::Hsla error_color() {
    return uikit::Hsla{0.98765427f, 0.5335969f, 0.5039216f, 1.0f};
}

std::string text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// Only the JSON boolean true counts; a missing key, a null, the number 1 or the text "true" all
// read as false.
bool json_true(const Json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Open settings outrank the page's title, and an empty title counts as a missing one. The same
// text serves the header and the native window title.
std::string panel_title(const PanelWindow& panel) {
    if (panel.settings.forms)
        return text("面板设置", "Panel settings");
    const std::optional<std::string> title = panel_optional_text(panel.page.page, "title");
    if (title && !title->empty())
        return *title;
    return text("超级面板", "Favorite panel");
}

// ----- Header

void start_caption_drag(PanelWindow& panel, Window& window, Cx& cx) {
    // The windows' one caption drag, while the panel is the shown panel window.
    auto posted = panel.host->post_caption_drag_task(window, "panel");
    // A refused drag leaves its error in the notice, and the notify is what makes the next render
    // show it.
    if (!posted) {
        panel.notice = std::move(posted.error());
        cx.notify();
    }
}

// The whole header works as a caption: a left press on it starts a window drag, unless a button
// stops the press first.
Div render_header(PanelWindow& panel, const ThemeTokens& theme, const std::string& title,
                  bool pinned, Window& window, Cx& cx) {
    const LayoutTokens& layout = panel.tokens.layout;
    Div header = div();
    header.id("panel-header")
        .flex()
        .flex_row()
        .items_center()
        .h(px(layout.title_bar_height))
        .px_(px(layout.title_bar_padding_x))
        .gap(px(layout.title_bar_gap))
        .border_b(1)
        .border_color(color(theme.border))
        .bg(color(theme.surface))
        .flex_none()
        .on_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([](PanelWindow& p, const uikit::MouseDownEvent& event, Window& w, Cx& pcx) {
                // The second press of a double click arrives with a count of 2 and starts no
                // further drag.
                if (event.click_count == 1)
                    start_caption_drag(p, w, pcx);
            }));
    header.child(panel_named_icon(panel.tokens, "folder-open", color(theme.text_muted).to_rgba(),
                                  layout.chrome_icon_size));
    // The minimum width of 0 lets a long title shrink below its text width, so it ends in an
    // ellipsis instead of pushing the buttons out.
    header.child(div()
                     .flex_1()
                     .min_w(px(0))
                     .overflow_hidden()
                     .whitespace_nowrap()
                     .text_ellipsis()
                     .text_size(px(panel.tokens.typography.font_size))
                     .child(uikit::text(title)));
    Div buttons = div();
    buttons.flex().flex_row().gap(px(layout.chrome_button_gap));
    // Without this a press on a button would travel up to the header's listener and start a
    // caption drag under the click. Each of the three header buttons needs it.
    const auto stop_press = [](Div& button) {
        button.on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& w,
                                                          uikit::App&) { w.stop_propagation(); });
    };
    // The text names what a click will do, not the present state: a pinned panel offers "Unpin".
    Div pin =
        panel_icon_button(panel, "panel-pin", "pin", pinned,
                          pinned ? text("取消固定", "Unpin") : text("固定", "Pin"), window, cx);
    stop_press(pin);
    pin.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window&, Cx& pcx) {
        toggle_panel_pin(p, pcx);
    }));
    // Drawn active under the same condition by which render shows the settings page, namely that
    // the forms exist.
    Div settings =
        panel_icon_button(panel, "panel-settings", "gear", panel.settings.forms.has_value(),
                          text("面板设置", "Panel settings"), window, cx);
    stop_press(settings);
    settings.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        open_panel_settings(p, w, pcx);
    }));
    Div close =
        panel_icon_button(panel, "panel-close", "close", false, text("关闭", "Close"), window, cx);
    stop_press(close);
    close.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        close_panel(p, w, pcx);
    }));
    buttons.child(std::move(pin)).child(std::move(settings)).child(std::move(close));
    header.child(std::move(buttons));
    return header;
}

// ----- Toolbar

Div render_toolbar(PanelWindow& panel, const ThemeTokens& theme, Window& window, Cx& cx) {
    const LayoutTokens& layout = panel.tokens.layout;
    Div toolbar = div();
    toolbar.id("panel-toolbar")
        .flex()
        .flex_row()
        .items_center()
        .h(px(layout.toolbar_height))
        .px_(px(layout.content_padding_x + 2))
        .gap(px(layout.toolbar_gap))
        .flex_none();
    Div back = panel_icon_button(panel, "panel-back", "chevron-left", false,
                                 text("上一级", "Parent folder"), window, cx);
    // Only the look depends on canGoBack; the click listener and the drop target are attached in
    // either case.
    if (!json_true(panel.page.page, "canGoBack"))
        back.opacity(0.35f);
    back.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        // The button is a drop target as well, so a click that arrives while a drag is being
        // handled must not navigate on top of it.
        if (p.drag.handling || !panel_clicks_allowed(p))
            return;
        navigate_panel_back(p, panel_overlays(p), w, pcx);
    }));
    attach_panel_back_drop_target(back, panel, cx);
    toolbar.child(std::move(back));

    // Without an input entity the test stops at its first half, and the box is drawn unfocused and
    // without a text field.
    const bool focused =
        panel.search_input && window.is_focused(cx.app().read(*panel.search_input).focus_handle);
    Div search = div();
    // The border is 1 wide in both states and merely turns transparent without focus, so gaining
    // focus does not shift the contents.
    search.id("panel-search")
        .flex_1()
        .min_w(px(0))
        .h(px(layout.search_height))
        .flex()
        .flex_row()
        .items_center()
        .gap(px(layout.toolbar_gap))
        .pl(px(layout.search_icon_inset))
        .pr(px(2))
        .rounded(px(layout.search_radius))
        .overflow_hidden()
        .bg(color(theme.secondary))
        .border(1)
        .border_color(focused ? color(theme.border_secondary) : uikit::Hsla{0, 0, 0, 0})
        .on_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([](PanelWindow& p, const uikit::MouseDownEvent&, Window& w, Cx& pcx) {
                // The listener sits on the whole box, so a press on the icon or the padding asks
                // for window focus too. A failure becomes the panel's notice.
                if (auto focused_now = p.host->request_focus(w); !focused_now) {
                    p.notice = std::move(focused_now.error());
                    pcx.notify();
                }
            }));
    search.child(panel_named_icon(panel.tokens, "search", color(theme.text_muted).to_rgba(),
                                  layout.search_icon_size));
    if (panel.search_input)
        search.child(div().flex_1().min_w(px(0)).child(uikit::AnyView(*panel.search_input)));
    toolbar.child(std::move(search));
    return toolbar;
}

// ----- Body

std::string drag_hint(const PanelWindow& panel, const Window& window) {
    // Refusal is settled first, because a refused drop has no destination to name.
    if (panel_drop_refused(panel))
        return text("此处不能放置；Esc 取消。切回原有顺序后可调整位置",
                    "Cannot drop here; Esc cancels. Return to original order to reorder");
    // "Top level" stands until a title is found, so it also covers a missing target, a tree not
    // loaded yet and an item without a title text. A missing target is looked up as the empty id.
    std::string name = text("顶层", "Top level");
    const std::string target = panel_drop_hint_folder(panel).value_or(std::string());
    if (panel.page.tree.is_object()) {
        const auto items = panel.page.tree.find("items");
        if (items != panel.page.tree.end() && items->is_object()) {
            const auto item = items->find(target);
            if (item != items->end())
                if (auto title = panel_optional_text(*item, "title"))
                    name = *title;
        }
    }
    std::string verb;
    // The history case comes first, so such a drag reads as saving a favorite whatever
    // panel_drag_copies would answer. A plain drag onto a folder titled Work gives "Move to Work".
    if (panel_drag_from_history(panel))
        verb = text("收藏到", "Save favorite in");
    else if (panel_drag_copies(window))
        verb = text("复制到", "Copy to");
    else
        verb = text("移动到", "Move to");
    return verb + " " + name;
}

// Stacks the optional strips (selection bar, notice, drag hint) above the one part that takes the
// remaining height, the list or the empty text.
Div render_contents(PanelWindow& panel, const ThemeTokens& theme, Window& window, Cx& cx) {
    Div contents = div();
    contents.id("panel-contents").flex_1().min_w(px(0)).min_h(px(0)).flex().flex_col().gap(px(4));
    if (panel_drop_over_shown_folder(panel)) {
        uikit::Hsla shade = color(theme.neutral_active);
        // Scales the theme colour's own opacity instead of replacing it: an alpha of 0.2 becomes
        // 0.07, so the contents stay readable under the drop highlight.
        shade.a *= 0.35f;
        contents.bg(shade);
    }
    attach_panel_contents_drop_target(contents, panel, cx);
    contents.on_mouse_down(
        uikit::MouseButton::Right,
        cx.listener([](PanelWindow& p, const uikit::MouseDownEvent&, Window& w, Cx& pcx) {
            open_panel_add_menu(p, panel_menu_actions(), w, pcx);
        }));

    // A single selected item gets no bar; two are the least that bring it up.
    if (panel.selection.selected.size() >= 2) {
        Div bar = div();
        bar.id("panel-selection-bar").flex().flex_row().flex_wrap().gap(px(4)).flex_shrink_0();
        Div copy = panel_text_button("panel-copy-selected", text("复制所选", "Copy selected"),
                                     theme.hover);
        // The ids are collected inside the listener, so the action covers the selection at the
        // moment of the click, not the one at render time. The other two buttons work the same
        // way.
        copy.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
            copy_selected_panel_items(p, selected_panel_ids(p, false), w, pcx);
        }));
        Div paste = panel_text_button("panel-paste-selected", text("粘贴所选", "Paste selected"),
                                      theme.hover);
        paste.on_click(
            cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
                paste_selected_panel_items(p, selected_panel_ids(p, false), w, pcx);
            }));
        Div remove = panel_text_button("panel-delete-selected", text("移除所选", "Remove selected"),
                                       theme.hover);
        remove.on_click(
            cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
                remove_panel_items(p, selected_panel_ids(p, true), w, pcx);
            }));
        bar.child(std::move(copy)).child(std::move(paste)).child(std::move(remove));
        contents.child(std::move(bar));
    }
    // An open command dialog only holds the notice back; it stays stored and shows again on a
    // render without the dialog, if it is still set.
    if (panel.notice && !panel.command.dialog)
        contents.child(div()
                           .id("panel-notice")
                           .flex_shrink_0()
                           .text_color(error_color())
                           .child(uikit::text(*panel.notice)));
    // The text is worked out anew on each render, so it follows the current target and the copy or
    // move state read from the window.
    if (panel.drag.handling)
        contents.child(div()
                           .id("panel-drag-hint")
                           .flex_shrink_0()
                           .whitespace_nowrap()
                           .text_size(px(panel.tokens.typography.small_font_size))
                           .text_color(color(theme.text_muted))
                           .child(uikit::text(drag_hint(panel, window))));
    // A loading page keeps the list even with no items, since "No favorites" would be a claim
    // about a page that has not arrived yet.
    if (panel.page.page_loading || !panel.page.visible_items.empty()) {
        // The index handed to the listener counts rows of the row model, not items. The list state
        // belongs to the panel, so the scroll position outlives this element, which is rebuilt on
        // each render.
        contents.child(
            uikit::list(panel.page.rows.list_state,
                        cx.listener([](PanelWindow& p, std::size_t ix, Window& w, Cx& pcx) {
                            return render_panel_row(p, ix, panel_tile_handlers(), w, pcx);
                        }))
                .flex_1()
                .w_full()
                .min_h(px(0)));
    } else {
        contents.child(div()
                           .id("panel-empty")
                           .flex_1()
                           .flex()
                           .items_center()
                           .justify_center()
                           .text_color(color(theme.text_muted))
                           .child(uikit::text(panel.page.search_text.empty()
                                                  ? text("暂无收藏项", "No favorites")
                                                  : text("没有匹配项", "No matches"))));
    }
    return contents;
}

Div render_body(PanelWindow& panel, const ThemeTokens& theme, Window& window, Cx& cx) {
    const LayoutTokens& layout = panel.tokens.layout;
    Div body = div();
    body.id("panel-body")
        .flex_1()
        .min_h(px(0))
        .flex()
        .flex_row()
        .gap(px(layout.toolbar_gap))
        .px_(px(layout.content_padding_x))
        .pb(px(layout.content_padding_y));
    // A hidden column is left out rather than drawn empty, so the contents, which grow to fill the
    // row, take the whole width.
    if (panel.tiles.folders_shown)
        body.child(render_panel_folder_column(panel, panel_sidebar_rows(panel),
                                              panel_sidebar_handlers(), window, cx));
    body.child(render_contents(panel, theme, window, cx));
    return body;
}

// ----- Footer

Div render_footer(PanelWindow& panel, const ThemeTokens& theme, Window& window, Cx& cx) {
    const LayoutTokens& layout = panel.tokens.layout;
    Div footer = div();
    footer.id("panel-footer")
        .flex()
        .flex_row()
        .items_center()
        .h(px(layout.footer_height))
        .flex_none()
        .gap(px(layout.chrome_button_gap))
        .border_t(1)
        .border_color(color(theme.border))
        .px_(px(layout.content_padding_x))
        .text_size(px(panel.tokens.typography.small_font_size))
        .text_color(color(theme.text_muted));
    const bool shown = panel.tiles.folders_shown;
    Div toggle = panel_icon_button(
        panel, "panel-nav-toggle", "layout-sidebar", shown,
        shown ? text("隐藏目录栏", "Hide folders") : text("显示目录栏", "Show folders"), window,
        cx);
    toggle.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        // The flip has to come before the row update, so that the update runs with the new column
        // setting. The notify then redraws the button and the body.
        p.tiles.folders_shown = !p.tiles.folders_shown;
        reconcile_panel_list_rows(p, w, pcx);
        pcx.notify();
    }));
    footer.child(std::move(toggle));
    // Counts the items that pass the search, so the number falls as a search narrows the page.
    footer.child(div()
                     .pl(px(layout.chip_gap))
                     .child(uikit::text(process_ui_count_text(panel.page.visible_items.size(), "项",
                                                              "item", "items"))));
    // A running command outranks a loading page when both apply, and with neither the text stays
    // empty.
    std::string status;
    if (panel.command.in_flight)
        status = text("正在执行…", "Working…");
    else if (panel.page.page_loading)
        status = text("正在加载…", "Loading…");
    // Added even when the text is empty, because this stretching element is what keeps the buttons
    // after it at the right edge.
    footer.child(div()
                     .id("panel-status")
                     .flex_1()
                     .min_w(px(0))
                     .overflow_hidden()
                     .whitespace_nowrap()
                     .text_ellipsis()
                     .child(uikit::text(status)));
    // Shown only while there is an organization to undo. It shares its icon with the refresh
    // button below, so the id and the text are what tell the two apart.
    if (panel.drag.undo) {
        Div undo = panel_icon_button(panel, "panel-drag-undo", "refresh", false,
                                     text("撤销上次整理", "Undo last organization"), window, cx);
        undo.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
            undo_panel_drag(p, w, pcx);
        }));
        footer.child(std::move(undo));
    }
    Div add = panel_icon_button(panel, "panel-add", "plus", false, text("添加", "Add"), window, cx);
    // Opens the same menu as a right press in the contents area, so a change to its actions shows
    // in both places.
    add.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        open_panel_add_menu(p, panel_menu_actions(), w, pcx);
    }));
    footer.child(std::move(add));
    Div refresh = panel_icon_button(panel, "panel-refresh", "refresh", false,
                                    text("刷新", "Refresh"), window, cx);
    refresh.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        reload_panel_page(p, w, pcx);
    }));
    footer.child(std::move(refresh));
    return footer;
}

// ----- Settings page

void render_settings(Div& root, PanelWindow& panel, const ThemeTokens& theme, Window& window,
                     Cx& cx) {
    // Adds the bar and the scrolling area straight to the root instead of returning an element.
    // The forms are dereferenced without a check below, so the caller must have made sure that
    // they exist.
    Div bar = div();
    bar.id("panel-settings-bar").py(px(4)).px_(px(8)).flex_none();
    Div back =
        panel_text_button("panel-settings-back", text("返回面板", "Back to panel"), theme.hover);
    // The click only requests leaving; it does not drop the forms itself, and the settings page
    // stays until they are gone.
    back.on_click(cx.listener([](PanelWindow& p, const uikit::ClickEvent&, Window& w, Cx& pcx) {
        request_panel_settings_leave(p, w, pcx);
    }));
    bar.child(std::move(back));
    root.child(std::move(bar));
    Div scroll = div();
    // The minimum height of 0 lets this area be shorter than its forms, so it scrolls instead of
    // stretching the window's column. The tracked handle lives in the panel and carries the scroll
    // position from one render to the next.
    scroll.id("panel-settings-scroll")
        .flex_1()
        .min_h(px(0))
        .overflow_y_scroll()
        .track_scroll(panel.settings.scroll)
        .p(px(8))
        .flex()
        .flex_col()
        .gap(px(12));
    for (const auto& form : *panel.settings.forms)
        scroll.child(form->render(window, cx.app()));
    root.child(std::move(scroll));
}

}  // namespace

// First brings the host, the native interactions and the window title up to date, then builds the
// root with its input listeners, and last adds the children. Their order matters: the background
// goes in before the header and the content, the dialog after everything else.
AnyElement PanelWindow::render(Window& window, Context<PanelWindow>& cx) {
    host->register_drag_page(window, "panel", cx.app());
    sync_panel_native_interactions(*this, window, cx);
    const ThemeTokens theme = dark ? tokens.themes.dark : tokens.themes.light;
    // Two token sets are in use: the panel's own colours its text and controls, the window's
    // colours the ground and the frosted layer. One dark flag picks the variant of both, so they
    // cannot drift apart.
    const ThemeTokens& window_theme = dark ? window_tokens.themes.dark : window_tokens.themes.light;
    const std::string title = panel_title(*this);
    // The native title is set only on a change, not on every render. The stored copy leaves out
    // the prefix, so it compares directly with what panel_title returns.
    if (title != window_title) {
        window.set_window_title("Quillmarsh · " + title);
        window_title = title;
    }
    // Read from the host on every render instead of being kept in the panel, so a pin changed
    // elsewhere shows with the next render.
    const bool pinned = json_true(host->panel_host_state_json(), "isPinned");

    // A missing family and one made of blanks alone both fall back to the typography default
    // further down; a family with real text is passed on untrimmed.
    const std::optional<std::string> family =
        panel_optional_text(page.clip_config, "fontFamilyString");
    Div root = div();
    root.id("panel-root")
        .relative()
        .size_full()
        .flex()
        .flex_col()
        .bg(color(window_theme.background))
        .text_color(color(theme.text))
        .text_size(px(tokens.typography.font_size))
        .font_family(family && !trim_unicode(*family).empty() ? *family
                                                              : tokens.typography.font_family);
    if (focus_handle)
        root.track_focus(*focus_handle);
    // The accent frame lasts as long as the hover record. rebind_panel_drop_route resets that
    // record, so a new drop route also ends the frame at the next render.
    if (system_drag_hover)
        root.border(2).border_color(color(theme.accent));
    // Escape is caught in the capture phase, before a focused child such as the search field gets
    // it. It is stopped only when it really cancelled a drag; otherwise it goes on to the ordinary
    // key handling. Scrolling takes the hover preview down, since the tile under the pointer may
    // change.
    root.capture_key_down(
            cx.listener([](PanelWindow& p, const uikit::KeyDownEvent& event, Window& w, Cx& pcx) {
                if (event.keystroke.key == "escape" &&
                    cancel_panel_drag_on_escape(p, w, pcx.app(), panel_drag_handlers()))
                    w.stop_propagation();
            }))
        .on_scroll_wheel(cx.listener([](PanelWindow& p, const uikit::ScrollWheelEvent&, Window&,
                                        Cx&) { cancel_panel_hover(p); }))
        .on_key_down(
            cx.listener([](PanelWindow& p, const uikit::KeyDownEvent& event, Window& w, Cx& pcx) {
                if (handle_panel_key_down(p, event, w, pcx))
                    w.stop_propagation();
            }));
    attach_panel_root_drag_tracking(root, *this, cx);

    root.child(panel_window_listeners(*this, cx));
    // Both layers must precede the header and the content, or they would cover them. The tint goes
    // over the image, and its absolute position keeps it out of the column's layout.
    if (background_image) {
        root.child(render_window_background_layer(*background_image, background_settings));
        root.child(div().absolute().inset(px(0)).bg(
            frosted_surface_color(window_theme, background_settings)));
    }
    root.child(render_header(*this, theme, title, pinned, window, cx));
    // The existence of the forms is the one switch between the two pages: with settings open, the
    // toolbar, body and footer are not built at all.
    if (settings.forms) {
        render_settings(root, *this, theme, window, cx);
    } else {
        root.child(render_toolbar(*this, theme, window, cx));
        root.child(render_body(*this, theme, window, cx));
        root.child(render_footer(*this, theme, window, cx));
    }
    // Outside the branch above, so a dialog can appear over the settings page as well as over the
    // items.
    if (auto dialog = render_panel_dialog(*this, window, cx))
        root.child(std::move(*dialog));
    return root;
}

}  // namespace qm
