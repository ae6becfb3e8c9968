#include "ui/editor/editor_frame.h"

#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_icons.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_file_paths.h"
#include "ui/editor/editor_flow.h"
#include "ui/editor/editor_paint_record.h"
#include "ui/editor/editor_properties.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_content_model.h"
#include "ui/editor/model/editor_controls_model.h"
#include "ui/editor/model/editor_frame_model.h"
#include "ui/editor/model/editor_properties_model.h"
#include "ui/editor/model/editor_save_request.h"
#include "ui/editor/model/editor_style.h"
#include "ui/native/native_tasks.h"
#include "ui/native/window_background.h"
#include "ui/native/window_glass.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

using Cx = Context<EditorWindow>;

// The notice row's vertical padding, so that its text keeps clear of the footer's border.
constexpr float kNoticePaddingY = 4;

// What one pass reads once: the colour set, the kind shown and the derived flags.
struct FramePass {
    ThemeTokens palette;
    std::string kind;
    EditorFrameState state;
    EditorFrameFlags flags;
};

FramePass frame_pass(EditorWindow& editor, const uikit::App& app) {
    FramePass pass;
    pass.palette = editor.palette();
    pass.kind = editor_frame_kind(editor.item_detail, editor.item_key.is_favorite);
    EditorFrameState& s = pass.state;
    s.has_item = editor.item_detail.has_value();
    s.loading = editor.loading;
    s.saving = editor.saving;
    s.closing = editor.closing;
    s.composing = any_input_composing(editor, app);
    s.rich_error = rich_error(editor.rich_editor.read(app)).has_value();
    s.dirty = s.has_item && editor_has_unsaved_changes(editor.item_detail,
                                                       editor.item_key.is_favorite, editor.draft);
    s.has_notice = editor.notice.has_value();
    s.is_favorite = editor.item_key.is_favorite;
    pass.flags = editor_frame_flags(s);
    return pass;
}

// The name of what the body shows, as the paint record keeps it.
std::string frame_visible_tab(const EditorWindow& editor) {
    if (editor.properties_shown)
        return "properties";
    return std::string(content_tab_name(editor.content_tab));
}

// The invisible layer that records each paint of the window: the frame starts its record when
// the layer paints (before every control, which paint later) and completes it once the frame is
// done.
uikit::AnyElement frame_paint_probe(const EditorWindow& editor, std::string kind) {
    std::shared_ptr<EditorPaintShared> paint = editor.paint;
    const std::uint64_t generation = editor.load_generation;
    std::string visible = frame_visible_tab(editor);
    return uikit::AnyElement(
        uikit::canvas(
            [](uikit::Bounds, Window&, uikit::App&) {},
            [paint = std::move(paint), generation, kind = std::move(kind),
             visible = std::move(visible)](uikit::Bounds bounds, Window& window, uikit::App&) {
                if (!paint)
                    return;
                std::int64_t handle = 0;
                if (auto x11 = owned_x11_window(window))
                    handle = static_cast<std::int64_t>(*x11);
                const std::uint64_t frame =
                    begin_paint_record(*paint, EditorPaintFrame{generation, handle, kind, visible,
                                                                window.scale_factor(), bounds});
                window.on_next_frame(
                    [paint, frame](Window&, uikit::App&) { complete_paint_record(*paint, frame); });
            })
            .absolute()
            .inset(px(0)));
}

Div render_header(EditorWindow& editor, const FramePass& pass, Cx& cx) {
    const ThemeTokens& p = pass.palette;
    const float control = editor_dock_token("controlHeight", 30);
    std::string title = std::string(process_ui_text("编辑", "Edit")) + " · " +
                        std::string(clip_kind_label(pass.kind));
    Div close = editor_button(editor, "editor-close", "", theme_color_hsla(p.text),
                              theme_color_hsla(p.background), theme_color_hsla(p.hover), cx);
    close.w(px(control))
        .h(px(control))
        .px_(px(0))
        .flex_none()
        .child(embedded_icon_element("close.svg", theme_color_hsla(p.text_muted), 14))
        .on_click(cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w, Cx& ecx) {
            request_editor_close(e, w, ecx);
        }));
    if (!pass.flags.close_enabled)
        close.opacity(0.5f);
    close =
        record_control_paint(std::move(close), editor, "editor-close", pass.flags.close_enabled);

    return uikit::div()
        .id("editor-header")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .gap(px(8))
        .h(px(editor_dock_token("headerHeight", 36)))
        .px_(px(editor_dock_token("contentPaddingX", 16)))
        .child(embedded_icon_element(std::string(clip_kind_icon(pass.kind)),
                                     theme_color_hsla(p.text_muted), 16))
        .child(uikit::div()
                   .id("editor-title")
                   .flex_1()
                   .min_w(px(0))
                   .font_weight(uikit::FontWeight::Semibold)
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .overflow_hidden()
                   .child(uikit::text(std::move(title))))
        .child(uikit::div()
                   .id("editor-target")
                   .flex_none()
                   .px_(px(editor_dock_token("targetPaddingX", 6)))
                   .rounded(editor_dock_token("targetRadius", 4))
                   .bg(theme_color_hsla(p.secondary))
                   .text_color(theme_color_hsla(p.text_muted))
                   .child(uikit::text(std::string(editor.item_key.is_favorite
                                                      ? process_ui_text("收藏", "Favorite")
                                                      : process_ui_text("历史", "History")))))
        .child(std::move(close));
}

Div render_page_tab(EditorWindow& editor, const FramePass& pass, EditorPage page, Cx& cx) {
    const ThemeTokens& p = pass.palette;
    const bool current = editor.properties_shown == (page == EditorPage::Properties);
    const std::string id = page == EditorPage::Content ? "editor-content-page" : "editor-props";
    std::string label(page == EditorPage::Content ? process_ui_text("内容", "Content")
                                                  : process_ui_text("属性", "Properties"));
    const float tab_padding = editor_dock_token("pageTabPaddingX", 12);
    Div tab = editor_button(editor, id, std::move(label), theme_color_hsla(p.text),
                            theme_color_hsla(p.background), theme_color_hsla(p.hover), cx);
    tab.h_full().px_(px(tab_padding)).flex_none();
    if (current) {
        tab.relative()
            .font_weight(uikit::FontWeight::Semibold)
            .child(uikit::div()
                       .id(id + "-indicator")
                       .absolute()
                       .bottom(px(0))
                       .left(px(tab_padding))
                       .right(px(tab_padding))
                       .h(px(1))
                       .bg(theme_color_hsla(p.text)));
    } else {
        tab.text_color(theme_color_hsla(p.text_muted));
    }
    if (!pass.flags.tabs_enabled)
        tab.opacity(0.5f);
    tab.on_click(cx.listener([page](EditorWindow& e, const uikit::ClickEvent&, Window& w, Cx& ecx) {
        switch_editor_page(e, page, w, ecx);
    }));
    return record_control_paint(std::move(tab), editor, id, pass.flags.tabs_enabled);
}

Div render_page_tabs(EditorWindow& editor, const FramePass& pass, Cx& cx) {
    return uikit::div()
        .id("editor-page-tabs")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(editor_dock_token("pageTabsHeight", 40)))
        .px_(px(editor_dock_token("contentPaddingX", 16)))
        .gap(px(editor_dock_token("pageTabGap", 4)))
        .border_b(1.0f)
        .border_color(theme_color_hsla(pass.palette.border))
        .child(render_page_tab(editor, pass, EditorPage::Content, cx))
        .child(render_page_tab(editor, pass, EditorPage::Properties, cx));
}

Div render_title_field(EditorWindow& editor, const FramePass& pass) {
    return uikit::div()
        .id("editor-title-field")
        .flex()
        .flex_col()
        .flex_none()
        .gap(px(editor_dock_token("fieldGap", 4)))
        .child(uikit::div()
                   .text_color(theme_color_hsla(pass.palette.text_muted))
                   .child(uikit::text(std::string(process_ui_text("标题", "Title")))))
        .child(uikit::div()
                   .id("editor-title-box")
                   .w_full()
                   .h(px(editor_dock_token("controlHeight", 30)))
                   .border(1.0f)
                   .border_color(theme_color_hsla(pass.palette.border))
                   .rounded(editor_dock_token("controlRadius", 4))
                   .overflow_hidden()
                   .child(uikit::AnyView(editor.title_input)));
}

uikit::AnyElement render_body(EditorWindow& editor, const FramePass& pass, Window& window, Cx& cx) {
    if (editor.properties_shown) {
        refresh_editor_properties(editor.properties, editor.item_detail,
                                  editor.item_key.is_favorite, editor.draft, editor.image_size,
                                  editor.effective_theme, editor.dark, window, cx.app());
        return uikit::AnyElement(uikit::div()
                                     .id("editor-body")
                                     .flex()
                                     .flex_col()
                                     .flex_1()
                                     .min_h(px(0))
                                     .child(uikit::AnyView(editor.properties)));
    }
    if (!pass.state.has_item) {
        const std::string_view placeholder =
            editor.loading ? process_ui_text("加载中…", "Loading…")
                           : process_ui_text("选择一个条目开始编辑", "Select an item to edit");
        return uikit::AnyElement(uikit::div()
                                     .id("editor-placeholder")
                                     .flex()
                                     .flex_1()
                                     .min_h(px(0))
                                     .items_center()
                                     .justify_center()
                                     .text_center()
                                     .text_color(theme_color_hsla(pass.palette.text_muted))
                                     .child(uikit::text(std::string(placeholder))));
    }
    const float padding_x = editor_dock_token("contentPaddingX", 16);
    const float padding_y = editor_dock_token("contentPaddingY", 12);
    Div scroll = uikit::div();
    scroll.id("editor-scroll")
        .flex()
        .flex_col()
        .flex_1()
        .min_h(px(0))
        .overflow_y_scroll()
        .track_scroll(editor.body_scroll)
        .pl(px(padding_x))
        .pr(px(padding_x))
        .pt(px(padding_y))
        .pb(px(padding_y))
        .gap(px(editor_dock_token("contentGap", 10)))
        .child(render_title_field(editor, pass))
        .child(render_content_page(editor, window, cx));
    return uikit::AnyElement(install_smooth_wheel_with_handle(
        std::move(scroll), uikit::element_id("editor-scroll"), editor.body_scroll, cx));
}

Div render_footer(EditorWindow& editor, const FramePass& pass, Cx& cx) {
    const ThemeTokens& p = pass.palette;
    const float dot_size = editor_dock_token("statusDotSize", 5);
    const EditorStatusDot dot = editor_status_dot(pass.state);
    const std::string& dot_color = dot == EditorStatusDot::Error    ? p.error
                                   : dot == EditorStatusDot::Accent ? p.accent
                                                                    : p.text_muted;
    Div status = uikit::div();
    status.id("editor-status")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(6))
        .flex_1()
        .min_w(px(0))
        .text_color(theme_color_hsla(p.text_muted))
        .child(uikit::div()
                   .id("editor-status-dot")
                   .flex_none()
                   .size(px(dot_size))
                   .rounded(9999.0f)
                   .bg(theme_color_hsla(dot_color)))
        .child(uikit::div()
                   .id("editor-status-word")
                   .whitespace_nowrap()
                   .child(uikit::text(
                       std::string(editor_status_text(editor_status_word(pass.state))))));
    if (pass.kind == "TextClipItem")
        status.child(uikit::div()
                         .id("editor-char-count")
                         .whitespace_nowrap()
                         .child(uikit::text(footer_char_count_text(editor.draft.body_text))));

    const bool favorite = editor.item_key.is_favorite;
    Div cancel = editor_action_button(editor, "editor-cancel",
                                      std::string(favorite ? process_ui_text("取消", "Cancel")
                                                           : process_ui_text("关闭", "Close")),
                                      false, cx);
    cancel.flex_none().on_click(
        cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w, Cx& ecx) {
            if (e.item_key.is_favorite)
                editor_cancel_clicked(e, w, ecx);
            else
                request_editor_close(e, w, ecx);
        }));
    if (!pass.flags.cancel_enabled)
        cancel.opacity(0.5f);
    cancel =
        record_control_paint(std::move(cancel), editor, "editor-cancel", pass.flags.cancel_enabled);

    Div save = editor_action_button(editor, "editor-save",
                                    std::string(process_ui_text("保存", "Save")), true, cx);
    save.flex_none().on_click(cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                                             Cx& ecx) { start_editor_save(e, w, ecx); }));
    if (!pass.flags.save_enabled)
        save.opacity(0.5f);
    save = record_control_paint(std::move(save), editor, "editor-save", pass.flags.save_enabled);

    return uikit::div()
        .id("editor-footer")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(editor_dock_token("footerHeight", 50)))
        .px_(px(editor_dock_token("contentPaddingX", 16)))
        .gap(px(editor_dock_token("footerGap", 8)))
        .border_t(1.0f)
        .border_color(theme_color_hsla(p.border))
        .child(std::move(status))
        .child(std::move(cancel))
        .child(std::move(save));
}

}  // namespace

uikit::AnyElement render_editor_window(EditorWindow& editor, Window& window, Cx& cx) {
    uikit::App& app = cx.app();
    // The prologue: a pending open request may switch the item before anything is drawn.
    advance_open_request(editor, window, cx);
    if (!app.has_active_drag())
        editor.path_drop_marker = PathDropMarker{};
    if (editor.path_inputs_stale && !any_input_composing(editor, app))
        rebuild_file_path_inputs(editor, window, cx);

    const FramePass pass = frame_pass(editor, app);
    const ThemeTokens& window_theme =
        editor.dark ? editor.theme_snapshot.themes.dark : editor.theme_snapshot.themes.light;
    const TypographyTokens& type = editor.effective_theme.typography;

    Div root = uikit::div();
    root.id("editor-root")
        .relative()
        .size_full()
        .flex()
        .flex_col()
        .bg(theme_color_hsla(window_theme.background))
        .border_l(1.0f)
        .border_color(theme_color_hsla(pass.palette.border))
        .text_color(theme_color_hsla(pass.palette.text))
        .font_family(type.font_family)
        .text_size(type.font_size)
        .track_focus(editor.focus)
        .on_key_down(
            cx.listener([](EditorWindow& e, const uikit::KeyDownEvent& event, Window& w, Cx& ecx) {
                if (handle_editor_window_keys(e, event, w, ecx))
                    w.stop_propagation();
            }));
    root.child(frame_paint_probe(editor, pass.kind));
    if (editor.background) {
        root.child(render_window_background_layer(*editor.background, editor.background_settings));
        root.child(uikit::div().absolute().inset(px(0)).bg(
            frosted_surface_color(window_theme, editor.background_settings)));
    }
    root.child(render_header(editor, pass, cx));
    root.child(render_page_tabs(editor, pass, cx));
    root.child(render_body(editor, pass, window, cx));
    if (editor.notice)
        root.child(uikit::div()
                       .id("editor-notice")
                       .flex_none()
                       .px_(px(editor_dock_token("contentPaddingX", 16)))
                       .py(px(kNoticePaddingY))
                       .text_color(theme_color_hsla(pass.palette.error))
                       .child(uikit::text(*editor.notice)));
    root.child(render_footer(editor, pass, cx));

    if (hover_animations_running(editor.hover_animations, app.now()))
        window.request_animation_frame();
    return uikit::AnyElement(std::move(root));
}

void switch_editor_page(EditorWindow& editor, EditorPage page, Window& window, Cx& cx) {
    uikit::App& app = cx.app();
    if (editor.properties_shown == (page == EditorPage::Properties))
        return;
    if (!editor.item_detail || editor.loading || editor.closing || any_input_composing(editor, app))
        return;
    if (rich_error_gate(editor, cx))
        return;
    editor.properties_shown = page == EditorPage::Properties;
    if (page == EditorPage::Content) {
        const std::string kind = editor_frame_kind(editor.item_detail, editor.item_key.is_favorite);
        if (editor.content_tab == ContentTab::Rich)
            focus_rich_editor(editor.rich_editor.read(app), app, window);
        else if (kind == "FileClipItem" || kind == "ImageClipItem" || kind == "FavoriteClipItem")
            focus_editor_canvas(app, editor.title_input, window);
        else
            focus_editor_canvas(app, editor.content_canvas, window);
    }
    cx.notify();
}

}  // namespace qm
