// Building an editor window's root view: its inputs, rich editor and properties page, their
// subscriptions, the write worker and the host side of editing; and the theme's push to them.

#include "ui/editor/editor_window.h"

#include <utility>

#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content_load.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_flow.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_properties.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_window_metrics.h"
#include "ui/editor/model/editor_write_worker.h"

namespace qm {

using uikit::Context;
using uikit::Entity;
using uikit::Window;

namespace {

// The look of the title and link-title inputs: the six input colours of the set, the base text
// size, the row height and paddings of the tokens, the title placeholder.
void style_line_input(EditorCanvas& canvas, const ThemeTokens& colors, float base_font_size,
                      Context<EditorCanvas>& cx) {
    const EditorLineInputMetrics metrics = editor_line_input_metrics(base_font_size);
    set_canvas_colors(canvas, canvas_colors_from_theme(colors), cx);
    set_canvas_text_size(canvas, metrics.text_size, cx);
    set_canvas_row_height(canvas, metrics.row_height, cx);
    set_canvas_padding(canvas, metrics.padding_x, metrics.padding_y, cx);
    set_canvas_placeholder(canvas, editor_title_placeholder(), cx);
}

// What the window does with one canvas's events.
using CanvasEventHandler = void (*)(EditorWindow&, const EditorCanvasEvent&, uikit::AnyWindowHandle,
                                    Context<EditorWindow>&);

Entity<EditorCanvas> new_canvas_entity(uikit::App& app, const DesignTokens& theme, bool dark,
                                       bool single_line) {
    return app.make<EditorCanvas>([&](Context<EditorCanvas>& ccx) {
        return make_editor_canvas(theme, dark, single_line, ccx);
    });
}

}  // namespace

void push_editor_theme(EditorWindow& editor, Context<EditorWindow>& cx) {
    uikit::App& app = cx.app();
    const ThemeTokens& colors = editor.palette();
    const float font_size = editor.effective_theme.typography.font_size;
    for (const Entity<EditorCanvas>* input : {&editor.title_input, &editor.link_title_input}) {
        input->update(app, [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
            style_line_input(canvas, colors, font_size, ccx);
        });
    }
    apply_content_canvas_colors(editor, cx);
    editor.rich_editor.update(app, [&](rich::RichEditor& rich, Context<rich::RichEditor>& rcx) {
        set_rich_editor_theme(rich, editor.effective_theme, editor.dark, rcx);
    });
}

EditorWindow new_editor_window(EditorEnvironment environment, DesignTokens theme_snapshot,
                               bool dark, EditorItemKey key, Window& window,
                               Context<EditorWindow>& cx) {
    uikit::App& app = cx.app();
    // The inputs, the rich editor and the properties page.
    Entity<EditorCanvas> title_input = new_canvas_entity(app, theme_snapshot, dark, true);
    Entity<EditorCanvas> content_canvas = new_canvas_entity(app, theme_snapshot, dark, false);
    Entity<rich::RichEditor> rich_editor =
        app.make<rich::RichEditor>([&](Context<rich::RichEditor>& rcx) {
            return new_rich_editor(theme_snapshot, dark, window, rcx);
        });
    Entity<EditorCanvas> link_title_input = new_canvas_entity(app, theme_snapshot, dark, true);
    Entity<EditorProperties> properties = app.make<EditorProperties>(
        [&](Context<EditorProperties>&) { return EditorProperties(app, theme_snapshot, dark); });

    // Their events, in this order.
    const uikit::AnyWindowHandle handle = window.handle();
    std::vector<uikit::Subscription> subscriptions;
    const std::pair<const Entity<EditorCanvas>*, CanvasEventHandler> canvases[] = {
        {&title_input, on_title_input_event},
        {&content_canvas, on_content_canvas_event},
        {&link_title_input, on_link_title_input_event},
    };
    for (const auto& [canvas, on_event] : canvases) {
        subscriptions.push_back(subscribe_editor_canvas(
            cx, *canvas,
            [handle, on_event](EditorWindow& editor, const Entity<EditorCanvas>&,
                               const EditorCanvasEvent& event, Context<EditorWindow>& ecx) {
                on_event(editor, event, handle, ecx);
            }));
    }
    subscriptions.push_back(cx.subscribe<RichEditorEvent>(
        rich_editor, [handle](EditorWindow& editor, const Entity<rich::RichEditor>&,
                              const RichEditorEvent& event, Context<EditorWindow>& ecx) {
            on_rich_editor_event(editor, event, handle, ecx);
        }));
    // The close request starts the close flow; the release saves or gives the session back.
    subscriptions.push_back(window.on_window_should_close(editor_window_should_close));
    subscriptions.push_back(cx.on_release(
        [](EditorWindow& editor, uikit::App& a) { finish_editor_on_release(editor, a); }));

    // The write worker and the host side of editing.
    StartedEditorWriter writer = start_editor_writer(environment.host, environment.writers);
    auto chrome_guard = std::make_shared<EditingChromeGuard>(begin_editing_chrome(
        environment.host, environment.window_states, environment.editing_counter));

    EditorWindow editor{
        .environment = std::move(environment),
        .writer = std::make_shared<EditorWriterHandle>(std::move(writer.handle)),
        .chrome_guard = std::move(chrome_guard),
        .title_input = std::move(title_input),
        .content_canvas = std::move(content_canvas),
        .link_title_input = std::move(link_title_input),
        .rich_editor = std::move(rich_editor),
        .properties = std::move(properties),
        .focus = uikit::FocusHandle(app),
        .content_focus = uikit::FocusHandle(app),
        .subscriptions = std::move(subscriptions),
        .theme_snapshot = theme_snapshot,
        .dark = dark,
        .effective_theme = theme_snapshot,
        .paint = std::make_shared<EditorPaintShared>(),
    };
    editor.rich_editor.update(app, [&](rich::RichEditor& rich, Context<rich::RichEditor>&) {
        rich.paint = editor.paint;
    });
    editor.effective_theme = editor_effective_theme(
        editor.theme_snapshot, editor.background != nullptr, editor.background_settings.blend);

    // The content canvas: the input colours and at least 300 px.
    editor.content_canvas.update(app, [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
        set_canvas_colors(canvas, canvas_colors_from_theme(editor.palette()), ccx);
        set_canvas_min_height(canvas, 300, ccx);
    });
    push_editor_theme(editor, cx);
    load_editors_from_draft(editor, window, cx);
    begin_item_load(editor, key, window, cx);
    return editor;
}

uikit::AnyElement EditorWindow::render(Window& window, Context<EditorWindow>& cx) {
    // The placeholders follow the UI language at each render: a switch of the language while
    // the window is open reaches the empty inputs too.
    uikit::App& app = cx.app();
    for (const Entity<EditorCanvas>* input : {&title_input, &link_title_input}) {
        input->update(app, [](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
            set_canvas_placeholder(canvas, editor_title_placeholder(), ccx);
        });
    }
    app.read(rich_editor)
        .value_input.update(app, [](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
            set_canvas_placeholder(canvas, rich_metadata_placeholder(), ccx);
        });
    return render_editor_window(*this, window, cx);
}

}  // namespace qm
