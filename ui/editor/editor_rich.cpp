// The window's names over the visual rich editor: its build with the editor's sizes, loads,
// reset, theme, focus, error gate and probe object.

#include "ui/editor/editor_rich.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/model/editor_style.h"

namespace qm {

namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets::NativeCanvas;

Json rich_history_json(const rich::RichUndoHistory& history) {
    Json out = Json::object();
    out["canUndo"] = !history.undo.empty();
    out["canRedo"] = !history.redo.empty();
    out["undoDepth"] = history.undo.size();
    out["redoDepth"] = history.redo.size();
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

RichEditor new_rich_editor(const DesignTokens& theme, bool dark, Window& window,
                           Context<RichEditor>& cx) {
    const RichEditorSizes sizes = rich_editor_sizes(editor_design_token_document());
    RichEditor editor = rich::create_rich_editor(theme, dark, window.handle(), cx);
    editor.document_canvas.update(cx.app(), [&](NativeCanvas& canvas, Context<NativeCanvas>&) {
        canvas.padding_x = sizes.html_padding_x;
        canvas.padding_y = sizes.html_padding_y;
        canvas.fill_height = true;
        // The document box keeps the least height of the document ("contentBodyMinHeight"):
        // the canvas gives way to the toolbar rows below it in a low window.
        canvas.min_height = 0;
    });
    editor.value_input.update(cx.app(), [&](NativeCanvas& canvas, Context<NativeCanvas>&) {
        canvas.min_height = sizes.metadata_row_height;
        canvas.placeholder = rich_metadata_placeholder();
    });
    return editor;
}

void reset_rich_editor(RichEditor& editor, Context<RichEditor>& cx) {
    rich::clear_rich_editor(editor, cx);
    rich::load_rich_editor_content(editor, rich::RichContentMode::Html, "", ImRichFamily::Unknown,
                                   cx);
}

void load_rich_document(RichEditor& editor, bool messenger, std::string_view source,
                        ImRichFamily origin, Window&, Context<RichEditor>& cx) {
    rich::load_rich_editor_content(
        editor, messenger ? rich::RichContentMode::Im : rich::RichContentMode::Html, source, origin,
        cx);
}

void focus_rich_editor(const RichEditor& editor, const App& app, Window& window) {
    app.read(editor.document_canvas).focus_handle.focus(window);
}

void set_rich_editor_theme(RichEditor& editor, const DesignTokens& theme, bool dark,
                           Context<RichEditor>& cx) {
    rich::apply_rich_editor_theme(editor, theme, dark, cx);
    for (auto* canvas : {&editor.document_canvas, &editor.value_input}) {
        canvas->update(cx.app(), [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
            c.theme = theme;
            ++c.revision;
            c.layout.reset();
            ccx.notify();
        });
    }
    cx.notify();
}

bool rich_composing(const RichEditor& editor, const App& app) {
    return app.read(editor.document_canvas).composing() || app.read(editor.value_input).composing();
}

const std::optional<std::string>& rich_error(const RichEditor& editor) {
    // A refused command or key leaves document and canvas as they were: its message is shown in
    // the toolbar and nothing is held back. Only a typed edit the document refused, which the
    // canvas still shows, would make a save store other text than the one on screen.
    return editor.pending_edit;
}

Json rich_editor_probe_snapshot(const RichEditor& editor, const App& app) {
    Json out = Json::object();
    out["documentKind"] = editor.mode == rich::RichContentMode::Im ? "im" : "html";
    out["documentValid"] = !std::holds_alternative<rich::InvalidRichContent>(editor.content);
    out["composing"] = rich_composing(editor, app);
    out["unappliedError"] = editor.pending_edit ? Json("source-edit-not-applied") : Json(nullptr);
    out["hasError"] = editor.error_message.has_value();
    out["errorText"] = editor.error_message ? Json(*editor.error_message) : Json(nullptr);
    out["history"] = rich_history_json(editor.history);
    out["canvas"] = widgets::write_canvas_probe(app.read(editor.document_canvas));
    out["metadataInput"] = widgets::write_canvas_probe(app.read(editor.value_input));
    return out;
}

}  // namespace qm
