// The rich editor's build, its two canvases' events, its loads and its probe object.

#include "ui/editor/editor_rich.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/model/editor_style.h"
#include "ui/html_document/html_scanner.h"
#include "uikit/div.h"

namespace qm {

namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// The canvas colours of the rich editor's inputs on the theme's set.
CanvasColors rich_input_colors(const DesignTokens& theme, bool dark) {
    return canvas_colors_from_theme(dark ? theme.themes.dark : theme.themes.light);
}

// A canvas's Submit or Cancel, passed on as the rich editor's own.
void pass_on_canvas_key(EditorCanvasEvent::Kind kind, Context<RichEditor>& cx) {
    const bool submit = kind == EditorCanvasEvent::Kind::Submit;
    cx.emit(RichEditorEvent{submit ? RichEditorEvent::Kind::Submit : RichEditorEvent::Kind::Cancel,
                            {}});
}

void on_surface_event(RichEditor&, const Entity<EditorCanvas>& surface,
                      const EditorCanvasEvent& event, Context<RichEditor>& cx) {
    if (event.kind != EditorCanvasEvent::Kind::Changed) {
        pass_on_canvas_key(event.kind, cx);
        return;
    }
    cx.emit(RichEditorEvent{RichEditorEvent::Kind::Changed, canvas_text(cx.app(), surface)});
    cx.notify();
}

void on_metadata_event(RichEditor& editor, const Entity<EditorCanvas>&,
                       const EditorCanvasEvent& event, Context<RichEditor>& cx) {
    if (event.kind != EditorCanvasEvent::Kind::Changed) {
        pass_on_canvas_key(event.kind, cx);
        return;
    }
    ++editor.metadata_revision;
    cx.notify();
}

Json history_json(const EditorCanvas& surface) {
    const std::size_t undo = surface.history ? surface.history->undo_stack.size() : 0;
    const std::size_t redo = surface.history ? surface.history->redo_stack.size() : 0;
    Json out = Json::object();
    out["canUndo"] = undo > 0;
    out["canRedo"] = redo > 0;
    out["undoDepth"] = undo;
    out["redoDepth"] = redo;
    return out;
}

}  // namespace

RichEditorSizes rich_editor_sizes(const Json& document) {
    RichEditorSizes sizes;
    sizes.html_padding_x = editor_dock_token_in(document, "richPaddingX", 15);
    sizes.html_padding_y = editor_dock_token_in(document, "richPaddingY", 14);
    sizes.im_padding = editor_dock_token_in(document, "imContentPadding", 14);
    sizes.metadata_row_height =
        std::max(editor_dock_token_in(document, "controlHeight", 30), 24.0f);
    return sizes;
}

std::string rich_metadata_placeholder() {
    return std::string(
        process_ui_text("颜色、链接或图片/文件路径", "Color, link or image/file path"));
}

RichEditor new_rich_editor(const DesignTokens& theme, bool dark, Window&, Context<RichEditor>& cx) {
    const RichEditorSizes sizes = rich_editor_sizes(editor_design_token_document());
    App& app = cx.app();
    Entity<EditorCanvas> surface = app.make<EditorCanvas>([&](Context<EditorCanvas>& ccx) {
        // The surface shows the source as text: with a history, so that its edits undo.
        EditorCanvas canvas = make_editor_canvas(theme, dark, false, ccx);
        set_canvas_padding(canvas, sizes.html_padding_x, sizes.html_padding_y, ccx);
        set_canvas_monospace(canvas, true, ccx);
        return canvas;
    });
    Entity<EditorCanvas> metadata = app.make<EditorCanvas>([&](Context<EditorCanvas>& ccx) {
        EditorCanvas canvas = make_editor_canvas(theme, dark, true, ccx);
        set_canvas_row_height(canvas, sizes.metadata_row_height, ccx);
        set_canvas_colors(canvas, rich_input_colors(theme, dark), ccx);
        set_canvas_placeholder(canvas, rich_metadata_placeholder(), ccx);
        return canvas;
    });
    uikit::Subscription surface_subscription =
        subscribe_editor_canvas(cx, surface, &on_surface_event);
    uikit::Subscription metadata_subscription =
        subscribe_editor_canvas(cx, metadata, &on_metadata_event);
    return RichEditor{std::move(surface),
                      std::move(metadata),
                      std::move(surface_subscription),
                      std::move(metadata_subscription),
                      make_html_document(""),
                      true,
                      false,
                      ImRichFamily::Unknown,
                      std::nullopt,
                      std::nullopt,
                      0,
                      theme,
                      dark};
}

void reset_rich_editor(RichEditor& editor, Context<RichEditor>& cx) {
    editor.document = make_html_document("");
    editor.document_valid = true;
    editor.messenger_mode = false;
    editor.origin = ImRichFamily::Unknown;
    editor.validation_error.reset();
    editor.error.reset();
    editor.surface.update(cx.app(), [](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
        canvas.pre_edit.reset();
        canvas.edit_kind = TextEditKind::Typing;
        replace_canvas_text(canvas, "", ccx);
    });
    cx.notify();
}

void load_rich_document(RichEditor& editor, bool messenger, std::string_view source,
                        ImRichFamily origin, Window&, Context<RichEditor>& cx) {
    const RichEditorSizes sizes = rich_editor_sizes(editor_design_token_document());
    editor.messenger_mode = messenger;
    editor.origin = origin;
    editor.document_valid = true;
    editor.validation_error.reset();
    editor.surface.update(cx.app(), [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
        if (messenger)
            set_canvas_padding(canvas, sizes.im_padding, sizes.im_padding, ccx);
        else
            set_canvas_padding(canvas, sizes.html_padding_x, sizes.html_padding_y, ccx);
        replace_canvas_text(canvas, source, ccx);
    });
    cx.notify();
}

void focus_rich_editor(const RichEditor& editor, const App& app, Window& window) {
    focus_editor_canvas(app, editor.surface, window);
}

void set_rich_editor_theme(RichEditor& editor, const DesignTokens& theme, bool dark,
                           Context<RichEditor>& cx) {
    editor.theme = theme;
    editor.dark = dark;
    const CanvasColors colors = rich_input_colors(theme, dark);
    for (const Entity<EditorCanvas>* canvas : {&editor.surface, &editor.metadata_input}) {
        canvas->update(cx.app(), [&](EditorCanvas& c, Context<EditorCanvas>& ccx) {
            set_canvas_colors(c, colors, ccx);
            set_canvas_text_size(c, theme.typography.font_size, ccx);
        });
    }
    cx.notify();
}

bool rich_composing(const RichEditor& editor, const App& app) {
    return canvas_composing(app, editor.surface) || canvas_composing(app, editor.metadata_input);
}

const std::optional<std::string>& rich_error(const RichEditor& editor) {
    return editor.error;
}

AnyElement RichEditor::render(Window&, Context<RichEditor>&) {
    const float gap = editor_dock_token("contentFieldGap", 7);
    return uikit::div()
        .id("editor-rich")
        .size_full()
        .flex()
        .flex_col()
        .gap(uikit::px(gap))
        .child(uikit::div().w_full().flex_none().child(uikit::AnyView(metadata_input)))
        .child(uikit::div().w_full().flex_1().min_h(uikit::px(0)).child(uikit::AnyView(surface)));
}

Json rich_editor_probe_snapshot(const RichEditor& editor, const App& app) {
    const EditorCanvas& surface = app.read(editor.surface);
    Json out = Json::object();
    out["documentKind"] = editor.messenger_mode ? "im" : "html";
    out["documentValid"] = editor.document_valid;
    out["composing"] = rich_composing(editor, app);
    out["unappliedError"] =
        editor.validation_error ? Json("source-edit-not-applied") : Json(nullptr);
    out["hasError"] = editor.error.has_value();
    out["history"] = history_json(surface);
    out["canvas"] = canvas_probe_snapshot(surface, app);
    out["metadataInput"] = canvas_probe_snapshot(app.read(editor.metadata_input), app);
    return out;
}

}  // namespace qm
