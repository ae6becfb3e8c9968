/*
 * Builds the settings window's element tree for one frame and handles the input that belongs to
 * the frame itself. render_settings_window first computes one SettingsFrame with theme, palette,
 * layout and search state, then passes it to the title bar, page column and content area so that
 * they agree on sizes and colours. Hover fades live in window.hover: listeners change the state
 * and ask for a redraw, and the next render reads the progress. Key presses reach handle_frame_key
 * on the root, which yields to compositions and to form controls before it moves focus or scrolls.
 */
#include "ui/settings/settings_window_render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/native/window_background.h"
#include "ui/native/window_glass.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/scroll_anchor.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_window_search.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/smooth_wheel.h"
#include "ui/widgets/tween.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

// The share of the viewport one PageUp or PageDown scrolls.
constexpr float kPageScrollShare = 0.875f;
constexpr float kTitleBarHeight = 44;
constexpr float kSearchBoxWidth = 260;

// The theme's background made as translucent as the background picture asks: its alpha byte
// keeps 0.78 x (1 - 0.85 x blend / 100) of its share. The base variant is read, because the
// effective one has a transparent background while a picture is set.
uikit::Hsla frosted_background(const SettingsWindow& window) {
    const ThemeTokens& base =
        window.dark ? window.base_tokens.themes.dark : window.base_tokens.themes.light;
    HexComponents c = hex_color_rgba(base.background);
    const double share = std::clamp(c.a / 255.0, 0.0, 1.0);
    // Scales the theme's own alpha instead of replacing it, so a translucent theme stays
    // translucent. With an opaque base (255) and a factor of 0.5, the result is round(127.5) =
    // 128.
    c.a = std::round(255.0 * share * frosted_factor(0.78f, window.appearance.blend));
    return theme_color_hsla(format_hex_rgba(c));
}

// Step 2 of the frame: the picture, then the frosted layer over it, both under everything else.
void add_background_layers(Div& root, const SettingsWindow& window) {
    // Without a picture nothing is added, and the root's own theme background is what shows.
    if (!window.background)
        return;
    root.child(render_window_background_layer(*window.background, window.appearance));
    // Absolute with a zero inset: the layer covers the whole root without taking room in its
    // column, so the title bar still starts at the top.
    root.child(uikit::div().absolute().inset(px(0)).bg(frosted_background(window)));
}

// The caption drag of a single left press on the title bar. A task that cannot be posted leaves
// its text as the current form's notice; a drag that fails inside the task shows nothing.
void begin_settings_title_drag(SettingsWindow& window, const uikit::MouseDownEvent& event,
                               Window& w, Context<SettingsWindow>& cx) {
    // The second press of a double click arrives with a count of 2 and must not start another
    // drag.
    if (event.click_count != 1)
        return;
    auto posted = window.environment.host->begin_caption_drag(w);
    if (posted)
        return;
    cx.app().update(window.current_form, [&](SettingsForm& form, Context<SettingsForm>& fcx) {
        form.status = FormStatus::input_notice(true, posted.error());
        fcx.notify();
    });
}

// The button only requests a close. handle_settings_close_request may exit the program, wait for
// pending writes, or keep the window open with a message.
Div render_close_button(SettingsWindow& window, const SettingsFrame& frame,
                        Context<SettingsWindow>& cx) {
    // The same id names the element, its entry in window.hover and the listener that fills that
    // entry. If they differed, the fade would read a state that nobody sets.
    const std::string id = "settings-close";
    const float size = frame.tokens.layout.chrome_button_size;
    const float fade = settings_hover_progress(window, id, cx.app());
    Div button = uikit::div();
    button.id(id)
        .w(px(size))
        .h(px(size))
        .mr(px(12))
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .rounded(4)
        .cursor(uikit::CursorStyle::PointingHand)
        .bg(settings_faded(theme_color_hsla(frame.theme.tertiary), fade))
        .on_hover(settings_window_hover_listener(id, cx))
        .on_click(cx.listener(
            [](SettingsWindow& self, const uikit::ClickEvent&, Window& w,
               Context<SettingsWindow>& scx) { handle_settings_close_request(self, w, scx); }));
    add_settings_icon(button, frame.tokens, "close", theme_color_hsla(frame.theme.text_secondary),
                      frame.tokens.layout.chrome_icon_size);
    return button;
}

Div render_search_box(SettingsWindow& window, const SettingsFrame& frame, Window& w,
                      Context<SettingsWindow>& cx) {
    const widgets::SearchInput& input = window.search_input.read(cx.app());
    // Focus is read while rendering and affects only the border colour, so the box keeps its size
    // when it gains or loses focus.
    const bool focused = w.is_focused(input.focus_handle);
    Div field = uikit::div();
    field.id("settings-search")
        .flex()
        .flex_row()
        .flex_1()
        .min_w(px(0))
        .items_center()
        .gap(px(4))
        .pl(px(10))
        .rounded(8)
        .border(1.0f)
        .overflow_hidden()
        .bg(frame.palette.hsla(SettingsPaletteEntry::ControlSurface))
        .border_color(focused ? theme_color_hsla(frame.theme.accent)
                              : frame.palette.hsla(SettingsPaletteEntry::ControlBorder));
    add_settings_icon(field, frame.tokens, "search",
                      frame.palette.hsla(SettingsPaletteEntry::MutedText),
                      frame.tokens.layout.chrome_icon_size);
    field.child(uikit::div().flex_1().min_w(px(0)).child(uikit::AnyView(window.search_input)));
    // Tests the input's own text, not the window's query, so the button is there as soon as the
    // box holds anything.
    if (!input.edit.text.empty()) {
        const std::string id = "settings-search-clear";
        const float fade = settings_hover_progress(window, id, cx.app());
        field.child(
            uikit::div()
                .id(id)
                .py(px(5))
                .px_(px(8))
                .rounded(5)
                .flex_none()
                .cursor(uikit::CursorStyle::PointingHand)
                .text_size(12)
                .text_color(theme_color_hsla(frame.theme.text_secondary))
                .bg(settings_faded(frame.palette.hsla(SettingsPaletteEntry::HoverFill), fade))
                .on_hover(settings_window_hover_listener(id, cx))
                .on_click(cx.listener(
                    [](SettingsWindow& self, const uikit::ClickEvent&, Window& cw,
                       Context<SettingsWindow>& scx) { clear_settings_search(self, cw, scx); }))
                .child(uikit::text(settings_window_text("清除", "Clear"))));
    }
    return uikit::div()
        .id("settings-titlebar-search")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .w(px(kSearchBoxWidth))
        .min_w(px(0))
        .flex_none()
        .ml(px(frame.layout.content_padding_x))
        // The press focuses the input and goes no further, so the title bar does not start a
        // window move under the user's text selection.
        .on_mouse_down(uikit::MouseButton::Left,
                       cx.listener([](SettingsWindow& self, const uikit::MouseDownEvent&,
                                      Window& cw, Context<SettingsWindow>& scx) {
                           // The icon and the padding around the input lie inside this handler
                           // too, so a press on them also lets the user type.
                           cw.focus(self.search_input.read(scx.app()).focus_handle);
                           cw.stop_propagation();
                       }))
        .child(std::move(field));
}

Div render_title_bar(SettingsWindow& window, const SettingsFrame& frame, Window& w,
                     Context<SettingsWindow>& cx) {
    const uikit::Hsla secondary = theme_color_hsla(frame.theme.text_secondary);
    // The title is as wide as the layout's page column, and the search box follows with the
    // content padding as its left margin. The content area uses the same padding, so these values
    // keep the search box in line with the content below and should change together.
    Div title = uikit::div();
    title.w(px(frame.layout.page_column_width))
        .h_full()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .px_(px(16))
        .flex_none()
        .text_size(13)
        .text_color(secondary);
    add_settings_icon(title, frame.tokens, "settings", secondary,
                      frame.tokens.layout.chrome_icon_size);
    title.child(uikit::text(settings_window_text("设置", "Settings")));

    // The empty flexible child between the search box and the close button takes the remaining
    // width. It pushes the button to the right edge and leaves an area where a press starts the
    // window drag.
    return uikit::div()
        .h(px(kTitleBarHeight))
        .flex()
        .flex_row()
        .flex_none()
        .items_center()
        .border_b(1.0f)
        .border_color(frame.palette.hsla(SettingsPaletteEntry::Divider))
        .bg(frame.palette.hsla(frame.custom_background ? SettingsPaletteEntry::RaisedSurface
                                                       : SettingsPaletteEntry::Canvas))
        .on_mouse_down(uikit::MouseButton::Left, cx.listener(&begin_settings_title_drag))
        .child(std::move(title))
        .child(render_search_box(window, frame, w, cx))
        .child(uikit::div().flex_1().h_full().min_w(px(0)))
        .child(render_close_button(window, frame, cx));
}

// Wraps the content in a fixed order: the scrolling element, its smooth wheel, the scroll anchor,
// then the frame that carries the scrollbar. All of them work on window.content_scroll, so they
// share one scroll position.
Div render_content_area(SettingsWindow& window, const SettingsFrame& frame, Window& w,
                        Context<SettingsWindow>& cx) {
    const uikit::ElementId content_id("settings-content");
    Div content = uikit::div();
    content.id(content_id)
        .flex_1()
        .min_w(px(0))
        .min_h(px(0))
        .overflow_y_scroll()
        .track_scroll(window.content_scroll)
        .pt(px(20))
        .pb(px(frame.tokens.settings.content_padding_y))
        .px_(px(frame.layout.content_padding_x))
        .child(render_content_column(window, frame, w, cx));
    // The element and the wheel handling get the same id. The anchor's key below joins category
    // and query with a line break, so category "a" with query "b" differs from a category "ab"
    // without one. Outside a search the query part is empty, and leftover query text does not
    // change the key.
    content =
        install_smooth_wheel_with_handle(std::move(content), content_id, window.content_scroll, cx);
    // A notice that appears or goes above the row the user types in or points at leaves that
    // row where it is on screen.
    uikit::AnyElement kept = keep_scroll_anchor(
        uikit::AnyElement(std::move(content)), window.content_scroll, window.content_anchor,
        window.active_category + '\n' + (frame.searching ? window.query : std::string()));

    const ScrollbarAppearance bar_look{theme_color_hsla(frame.theme.text), frame.tokens.scrollbar,
                                       false};
    // The frame is relative so that the absolute scrollbar is placed against it. The bar is a
    // sibling of the scrolling content, not its child, and therefore does not scroll away with it.
    Div scroll_frame = uikit::div();
    scroll_frame.relative()
        .flex()
        .flex_col()
        .flex_1()
        .min_w(px(0))
        .min_h(px(0))
        .child(std::move(kept))
        .child(build_overlay_scrollbar(window.content_scrollbar,
                                       uikit::ElementId("settings-content-scrollbar"),
                                       window.content_scroll, 1, bar_look,
                                       [](Window& cw, uikit::App&) { cw.refresh(); })
                   .absolute()
                   .top(px(0))
                   .right(px(0))
                   .bottom(px(0)));
    // The status bar follows the scroll frame in the column, so it stays in view while the content
    // scrolls.
    return uikit::div()
        .flex()
        .flex_col()
        .flex_1()
        .h_full()
        .min_w(px(0))
        .child(std::move(scroll_frame))
        .child(render_status_bar(window, frame, w, cx));
}

// Keys are left to whoever is typing: an input-method composition anywhere in the window's
// visible inputs keeps the frame from acting on them.
bool frame_keys_blocked(const SettingsWindow& window, uikit::App& app) {
    // Without this check, a Tab or PageDown meant for the input method's candidate list could move
    // the focus or scroll the page and disturb the text being composed.
    if (window.search_input.read(app).edit.composing())
        return true;
    // data_page can be null, so it is tested before its path input is asked.
    if (window.data_page && window.data_page->path_input_composing(app))
        return true;
    for (const uikit::Entity<SettingsForm>& form : visible_settings_forms(window)) {
        if (settings_form_is_composing(form.read(app), app))
            return true;
    }
    return false;
}

// A visible form holds the keys PageUp and PageDown for itself: an open choice list or colour
// popup, a recording shortcut, a focused slider.
bool page_keys_taken_by_form(const SettingsWindow& window, Window& w, const uikit::App& app) {
    // Asked again for each paging key instead of being cached, because popups, recording and focus
    // can change between two presses. While searching or on a page, only the forms that count as
    // visible can hold the keys.
    for (const uikit::Entity<SettingsForm>& entity : visible_settings_forms(window)) {
        const SettingsForm& form = entity.read(app);
        if (form.choice_popup || form.color_popup || form.recording_key)
            return true;
        for (const auto& [key, slider] : form.sliders) {
            // contains_focus also covers focus on an element inside the slider, not just on the
            // slider itself.
            if (w.contains_focus(slider.read(app).focus_handle))
                return true;
        }
    }
    return false;
}

// Decides in order: compositions first, then Tab, then paging. Propagation is stopped only when
// the frame acted on the key, so a key it leaves alone can still be handled elsewhere.
void handle_frame_key(SettingsWindow& window, const uikit::KeyDownEvent& event, Window& w,
                      Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    if (frame_keys_blocked(window, app))
        return;
    const uikit::Keystroke& key = event.keystroke;
    const uikit::Modifiers& m = key.modifiers;
    // Shift is the one modifier let through, since it selects the backward direction. Combinations
    // such as Ctrl+Tab or Alt+Tab are not treated as focus moves.
    if (equals_ascii_ci(key.key, "tab") && !m.control && !m.alt && !m.platform && !m.function) {
        cycle_settings_focus(window, m.shift, w, cx);
        w.stop_propagation();
        return;
    }
    // Unlike Tab, paging accepts no modifier at all, so Shift+PageDown is left alone.
    if ((key.key == "pageup" || key.key == "pagedown") && !m.any()) {
        if (page_keys_taken_by_form(window, w, app))
            return;
        // The bounds come from layout and may hold no usable height yet. Such a value is turned
        // into 0, so no NaN or infinite distance reaches the scroll animation.
        float viewport = window.content_scroll.bounds().size.height;
        if (!std::isfinite(viewport) || viewport <= 0)
            viewport = 0;
        // A viewport 600 high gives 525 for PageDown and -525 for PageUp. The remaining eighth
        // stays on screen as overlap, so the reader keeps the place.
        const float distance = kPageScrollShare * viewport * (key.key == "pageup" ? -1.0f : 1.0f);
        // The key is consumed only when the scroll call reports true; otherwise it passes on.
        if (smooth_scroll_settings_by(window.content_scroll, w, cx, distance))
            w.stop_propagation();
    }
}

}  // namespace

// Returns a string of its own, so callers can keep the text without depending on the lifetime of
// the views passed in.
std::string settings_window_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

uikit::Hsla settings_faded(uikit::Hsla color, float fade) {
    color.a *= std::clamp(fade, 0.0f, 1.0f);
    return color;
}

void add_settings_icon(uikit::Div& parent, const DesignTokens& tokens, std::string_view name,
                       uikit::Rgba color, float size) {
    // A name or size for which token_icon yields nothing adds no child; the parent keeps its own
    // size and handlers.
    if (auto icon = token_icon(tokens, name, color, size))
        parent.child(std::move(*icon));
}

// Takes the window as mutable because the fade state is kept in window.hover between frames. The
// time comes from app.now(), the same clock render_settings_window uses to decide whether another
// frame is needed.
float settings_hover_progress(SettingsWindow& window, std::string_view element_id,
                              uikit::App& app) {
    return widgets::animate_control_hover(window.hover, element_id, kSettingsWindowHoverFade,
                                          app.now(), reduced_motion(app));
}

uikit::HoverListener settings_window_hover_listener(std::string id,
                                                    uikit::Context<SettingsWindow>& cx) {
    // The listener outlives the render call that creates it, so it owns the id rather than viewing
    // it.
    return cx.listener([id = std::move(id)](SettingsWindow& window, bool hovered, Window&,
                                            Context<SettingsWindow>& wcx) {
        // Redraws only when the hover state really changed; a repeated report of the same state
        // costs no frame.
        if (widgets::set_control_hovered(window.hover, id, hovered))
            wcx.notify();
    });
}

// Sizes the page column to its rows within limits. With a sidebar token of 200 and a viewport of
// 1000, rows 236.2 wide give 237, and rows 450 wide stop at 400. At a viewport of 700 the narrow
// rules apply: the minimum drops to 122 and the maximum is 280.
SettingsFrameLayout settings_frame_layout(const SettingsTokens& metrics, float viewport_width,
                                          float page_rows_width) {
    const bool narrow = viewport_width <= 700;
    const float token_width =
        narrow ? std::min(metrics.sidebar_width, 122.0f) : metrics.sidebar_width;
    // The maximum may not fall below the minimum, because std::clamp is undefined for reversed
    // bounds. At a viewport of 300, 40 percent is 120, less than the narrow minimum of 122, so 122
    // becomes both limits.
    const float widest = std::max(token_width, viewport_width * 0.4f);
    // The measured width is rounded up so that a fraction of a pixel does not cut off or wrap the
    // widest row.
    return SettingsFrameLayout{narrow, std::clamp(std::ceil(page_rows_width), token_width, widest),
                               narrow ? 14.0f : metrics.content_padding_x};
}

// Runs for each repaint and works from the window's current state; what must last between frames,
// such as hover fades and scroll positions, is kept in the window.
uikit::AnyElement render_settings_window(SettingsWindow& window, uikit::Window& w,
                                         uikit::Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    const float viewport_width = w.viewport_size().width;
    // Worked out once and used both to measure the page rows and to fill the frame, so the
    // column's width matches what is rendered in it.
    const bool searching = settings_searching(window);
    const SettingsFrame frame{
        window.theme(),
        settings_window_palette(window),
        window.effective_tokens,
        viewport_width,
        settings_frame_layout(
            window.effective_tokens.settings, viewport_width,
            settings_page_rows_width(window, window.effective_tokens, searching, w)),
        searching,
        window.background != nullptr};

    Div root = uikit::div();
    root.id("settings-window")
        .flex()
        .flex_col()
        .size_full()
        .relative()
        .overflow_hidden()
        .bg(theme_color_hsla(frame.theme.background))
        .text_color(theme_color_hsla(frame.theme.text))
        .font_family(window.effective_tokens.typography.font_family)
        .on_key_down(cx.listener(&handle_frame_key));
    // Must come before the other children: later siblings paint over earlier ones, and the frosted
    // layer would otherwise cover the controls.
    add_background_layers(root, window);
    root.child(render_title_bar(window, frame, w, cx));
    // This row takes the height left under the title bar. The zero minimum height lets it shrink
    // below its content, so the content area scrolls instead of pushing the window's layout past
    // its bottom edge.
    root.child(uikit::div()
                   .flex()
                   .flex_row()
                   .flex_1()
                   .min_h(px(0))
                   .child(render_page_column(window, frame, w, cx))
                   .child(render_content_area(window, frame, w, cx)));

    // Fades ask for frames only while one still moves, so an idle window is not repainted.
    if (widgets::settings_animations_running(window.hover, app.now()))
        w.request_animation_frame();
    return root;
}

}  // namespace qm
