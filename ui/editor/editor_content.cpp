#include "ui/editor/editor_content.h"

#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_icons.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content_load.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_file_paths.h"
#include "ui/editor/editor_image_viewer.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_content_model.h"
#include "ui/editor/model/editor_frame_model.h"
#include "ui/editor/model/editor_style.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

using Cx = Context<EditorWindow>;

std::string content_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// Whether the strip's tabs can act: an item is loaded, no load runs, the window stays, no input
// composes and the rich editor holds no error.
bool content_tabs_enabled(const EditorWindow& editor, const uikit::App& app) {
    return editor.item_detail && !editor.loading && !editor.closing &&
           !any_input_composing(editor, app) &&
           !rich_error(editor.rich_editor.read(app)).has_value();
}

Div content_tab_strip(EditorWindow& editor, ContentLayout layout, Cx& cx) {
    const ThemeTokens& p = editor.palette();
    const bool enabled = content_tabs_enabled(editor, cx.app());
    Div strip = uikit::div();
    strip.id("editor-content-tabs")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .gap(px(editor_dock_token("contentTabGap", 2)))
        .p(px(editor_dock_token("contentTabPadding", 3)))
        .border(1.0f)
        .border_color(theme_color_hsla(p.border))
        .rounded(editor_dock_token("contentCardRadius", 6))
        .bg(theme_color_hsla(p.secondary));
    for (const ContentTabButton& tab : content_tab_buttons(layout)) {
        const bool selected = tab.tab == editor.content_tab;
        const uikit::Hsla background = theme_color_hsla(selected ? p.surface : p.secondary);
        const uikit::Hsla hover = theme_color_hsla(selected ? p.surface : p.hover);
        const uikit::Hsla label = theme_color_hsla(selected ? p.text : p.text_secondary);
        Div button = editor_button(editor, std::string(tab.id), std::string(tab.label), label,
                                   background, hover, cx);
        button.h(px(editor_dock_token("contentTabHeight", 27)))
            .px_(px(editor_dock_token("controlPaddingX", 10)))
            .on_click(cx.listener(
                [target = tab.tab](EditorWindow& e, const uikit::ClickEvent&, Window& w, Cx& ecx) {
                    switch_content_tab(e, target, w, ecx);
                }));
        if (!enabled)
            button.opacity(0.5f);
        strip.child(record_control_paint(std::move(button), editor, std::string(tab.id), enabled));
    }
    return strip;
}

uikit::AnyElement content_tab_body(EditorWindow& editor, ContentLayout layout, Cx& cx) {
    switch (editor.content_tab) {
        case ContentTab::Rich:
            // The visual editor takes the height the page leaves (the document box gives way
            // first) and never less than its rows need: below that the page scrolls.
            return uikit::AnyElement(uikit::div()
                                         .id("editor-rich")
                                         .flex()
                                         .flex_col()
                                         .flex_1()
                                         .child(uikit::AnyView(editor.rich_editor)));
        case ContentTab::HtmlSource:
            return uikit::AnyElement(
                canvas_section(editor, content_text("HTML 源码", "HTML source"), cx));
        case ContentTab::XmlSource:
            return uikit::AnyElement(
                canvas_section(editor, content_text("XML 源码", "XML source"), cx));
        case ContentTab::Plain:
            break;
    }
    Div plain = uikit::div();
    plain.flex()
        .flex_col()
        .gap(px(editor_dock_token("contentGap", 10)))
        .child(canvas_section(editor, content_text("纯文本内容", "Plain text content"), cx));
    if (layout == ContentLayout::HtmlTabs)
        plain.child(
            muted_note(editor, content_text("修改纯文本后，将不再保留 HTML 格式与来源页面。",
                                            "Editing plain text removes HTML formatting "
                                            "and its source page.")));
    return uikit::AnyElement(std::move(plain));
}

Div link_block(EditorWindow& editor) {
    const ThemeTokens& p = editor.palette();
    return uikit::div()
        .id("editor-link")
        .flex()
        .flex_col()
        .gap(px(editor_dock_token("contentFieldGap", 7)))
        .child(
            uikit::div().text_color(theme_color_hsla(p.text_secondary)).child(uikit::text("URL")))
        .child(uikit::div()
                   .id("editor-link-box")
                   .w_full()
                   .h(px(editor_dock_token("contentInputHeight", 34)))
                   .border(1.0f)
                   .border_color(theme_color_hsla(p.border))
                   .rounded(editor_dock_token("contentControlRadius", 5))
                   .overflow_hidden()
                   .child(uikit::AnyView(editor.content_canvas)))
        .child(muted_note(editor, content_text("上方标题用作链接名称。",
                                               "The title above is used as the link name.")));
}

Div folder_page(EditorWindow& editor) {
    const ThemeTokens& p = editor.palette();
    const float small = editor.effective_theme.typography.small_font_size;
    const std::vector<std::string> ids = folder_child_ids(editor.item_detail);
    Div page = uikit::div();
    page.id("editor-folder")
        .flex()
        .flex_col()
        .gap(px(editor_dock_token("contentGap", 10)))
        .child(uikit::div()
                   .id("editor-folder-head")
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(uikit::text(content_text("收藏夹内容", "Folder contents")))
                   .child(uikit::div()
                              .id("editor-folder-count")
                              .text_size(small)
                              .text_color(theme_color_hsla(p.text_muted))
                              .child(uikit::text(
                                  process_ui_count_text(ids.size(), "项", "item", "items")))));
    if (ids.empty()) {
        page.child(content_empty_state(editor, "editor-folder-empty", "folder-open", 28,
                                       content_text("收藏夹为空", "This folder is empty")));
    } else {
        Div list = uikit::div();
        list.id("editor-folder-children")
            .flex()
            .flex_col()
            .border(1.0f)
            .border_color(theme_color_hsla(p.border))
            .rounded(editor_dock_token("contentCardRadius", 6))
            .bg(theme_color_hsla(p.surface))
            .overflow_hidden();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Json* child = find_folder_child(editor.folder_children, ids[i]);
            list.child(uikit::div()
                           .id("editor-folder-row", i)
                           .flex()
                           .flex_row()
                           .items_center()
                           .flex_none()
                           .h(px(editor_dock_token("folderRowHeight", 44)))
                           .py(px(editor_dock_token("folderRowPaddingY", 7)))
                           .px_(px(editor_dock_token("folderRowPaddingX", 12)))
                           .gap(px(editor_dock_token("contentGap", 10)))
                           .border_b(1.0f)
                           .border_color(theme_color_hsla(p.border))
                           .child(content_icon(editor, folder_row_icon(child), 16))
                           .child(uikit::div()
                                      .id("editor-folder-title", i)
                                      .flex_1()
                                      .min_w(px(0))
                                      .whitespace_nowrap()
                                      .text_ellipsis()
                                      .overflow_hidden()
                                      .child(uikit::text(folder_row_title(ids[i], child))))
                           .child(muted_note(editor, content_text("只读", "Read only"))));
        }
        page.child(std::move(list));
    }
    page.child(muted_note(editor, content_text("此处可修改收藏夹标题；内容顺序请在收藏列表中整理。",
                                               "Edit the folder title here; organize its "
                                               "contents in Favorites.")));
    return page;
}

}  // namespace

uikit::AnyElement muted_note(const EditorWindow& editor, std::string text) {
    return uikit::AnyElement(uikit::div()
                                 .text_size(editor.effective_theme.typography.small_font_size)
                                 .text_color(theme_color_hsla(editor.palette().text_muted))
                                 .child(uikit::text(std::move(text))));
}

uikit::AnyElement content_icon(const EditorWindow& editor, std::string_view name, float size) {
    const auto& icons = editor.effective_theme.icons;
    const auto found = icons.find(std::string(name));
    return embedded_icon_element(found != icons.end() ? found->second : std::string(),
                                 theme_color_hsla(editor.palette().text_muted), size);
}

uikit::AnyElement content_empty_state(const EditorWindow& editor, std::string_view id,
                                      std::string_view icon, float icon_size, std::string text) {
    return uikit::div()
        .id(std::string(id))
        .flex()
        .flex_col()
        .items_center()
        .justify_center()
        .min_h(px(editor_dock_token("contentEmptyMinHeight", 90)))
        .gap(px(editor_dock_token("contentEmptyGap", 12)))
        .child(content_icon(editor, icon, icon_size))
        .child(muted_note(editor, std::move(text)));
}

Div canvas_section(EditorWindow& editor, std::string label, Cx& cx) {
    const ThemeTokens& p = editor.palette();
    const std::string counter = canvas_counter_text(canvas_text(cx.app(), editor.content_canvas));
    return uikit::div()
        .id("editor-canvas-section")
        .flex()
        .flex_col()
        .gap(px(editor_dock_token("contentFieldGap", 7)))
        .child(uikit::div()
                   .id("editor-canvas-head")
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .text_size(editor.effective_theme.typography.small_font_size)
                   .child(uikit::div()
                              .id("editor-canvas-label")
                              .text_color(theme_color_hsla(p.text_secondary))
                              .child(uikit::text(std::move(label))))
                   .child(uikit::div()
                              .id("editor-canvas-counter")
                              .text_color(theme_color_hsla(p.text_muted))
                              .child(uikit::text(counter))))
        .child(uikit::div()
                   .id("editor-canvas-box")
                   .flex()
                   .flex_col()
                   .min_h(px(editor_dock_token("contentBodyMinHeight", 72)))
                   .border(1.0f)
                   .border_color(theme_color_hsla(p.border))
                   .rounded(editor_dock_token("contentControlRadius", 5))
                   .overflow_hidden()
                   .child(uikit::AnyView(editor.content_canvas)));
}

Div reference_card(const EditorWindow& editor, std::string_view icon, std::string title,
                   std::string subtitle) {
    const ThemeTokens& p = editor.palette();
    const float card_radius = editor_dock_token("contentCardRadius", 6);
    return uikit::div()
        .id("editor-reference")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(editor_dock_token("contentGap", 10)))
        .p(px(editor_dock_token("referencePadding", 11)))
        .border(1.0f)
        .border_color(theme_color_hsla(p.border))
        .rounded(card_radius)
        .bg(theme_color_hsla(p.secondary))
        .child(uikit::div()
                   .flex()
                   .flex_none()
                   .items_center()
                   .justify_center()
                   .size(px(editor_dock_token("referenceIconSize", 32)))
                   .border(1.0f)
                   .border_color(theme_color_hsla(p.border))
                   .bg(theme_color_hsla(p.surface))
                   .rounded(card_radius)
                   .child(content_icon(editor, icon, 16)))
        .child(uikit::div()
                   .flex()
                   .flex_col()
                   .flex_1()
                   .min_w(px(0))
                   .gap(px(editor_dock_token("fieldGap", 4)))
                   .child(uikit::div()
                              .id("editor-reference-title")
                              .font_weight(uikit::FontWeight::Medium)
                              .child(uikit::text(std::move(title))))
                   .child(muted_note(editor, std::move(subtitle))));
}

uikit::AnyElement render_content_page(EditorWindow& editor, Window& window, Cx& cx) {
    const std::string kind = editor_detail_kind(editor.item_detail);
    const bool favorite = editor.item_key.is_favorite;
    const ContentLayout layout =
        content_layout(kind, favorite, editor_shows_folder(editor.item_detail, favorite));
    Div page = uikit::div();
    page.id("editor-content")
        .flex()
        .flex_col()
        .flex_grow()
        .gap(px(editor_dock_token("contentGap", 10)));
    switch (layout) {
        case ContentLayout::Folder:
            page.child(folder_page(editor));
            break;
        case ContentLayout::HtmlTabs:
        case ContentLayout::MessengerTabs:
            if (editor.content_tab == ContentTab::Rich)
                page.flex_1();
            page.child(content_tab_strip(editor, layout, cx));
            page.child(content_tab_body(editor, layout, cx));
            break;
        case ContentLayout::FilePaths:
            // The page fits the body, so that a long list scrolls inside its own box and the
            // title above and the note below it stay in view.
            page.min_h(px(0));
            page.child(render_file_paths_page(editor, window, cx));
            break;
        case ContentLayout::Image:
            page.child(render_image_viewer(editor, window, window.viewport_size().width,
                                           window.viewport_size().height, cx));
            break;
        case ContentLayout::Text:
            page.child(canvas_section(editor, content_text("文本内容", "Text content"), cx));
            break;
        case ContentLayout::Link:
            page.child(link_block(editor));
            break;
        case ContentLayout::Step:
            page.child(reference_card(editor, "list", step_title(editor.draft.step_data),
                                      content_text("编辑下方数据，保留步骤原有结构",
                                                   "Edit the data below, retaining the step "
                                                   "structure")));
            page.child(canvas_section(editor, content_text("步骤数据", "Step data"), cx));
            break;
        case ContentLayout::Command:
            page.child(canvas_section(editor, content_text("命令", "Command"), cx));
            break;
        case ContentLayout::Action:
            page.child(
                reference_card(editor, "play", action_title(editor.item_detail),
                               content_text("动作引用 · 只读", "Action reference · Read only")));
            page.child(
                canvas_section(editor, content_text("运行参数", "Execution parameters"), cx));
            break;
        case ContentLayout::TitleOnly:
            page.child(muted_note(editor, content_text("此类型当前仅支持修改标题。",
                                                       "This type currently supports title edits "
                                                       "only.")));
            page.child(canvas_section(
                editor, content_text("原始信息 · 只读", "Original data · Read only"), cx));
            break;
    }
    return uikit::AnyElement(std::move(page));
}

void switch_content_tab(EditorWindow& editor, ContentTab tab, Window& window, Cx& cx) {
    uikit::App& app = cx.app();
    if (tab == editor.content_tab || any_input_composing(editor, app))
        return;
    if (rich_error_gate(editor, cx))
        return;
    if (tab == ContentTab::Rich || editor.content_tab == ContentTab::Rich)
        editor.rich_editor.update(app, [](rich::RichEditor& rich, Context<rich::RichEditor>& rcx) {
            reset_rich_editor(rich, rcx);
        });
    editor.content_tab = tab;
    load_content_editors(editor, window, cx);
    if (tab == ContentTab::Rich)
        focus_rich_editor(editor.rich_editor.read(app), app, window);
    else
        focus_editor_canvas(app, editor.content_canvas, window);
    cx.notify();
}

}  // namespace qm
