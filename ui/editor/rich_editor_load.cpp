// Loading an item into the rich editor, clearing its editing state, and re-theming it.
#include <algorithm>
#include <utility>

#include "ui/editor/model/editor_style.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_scanner.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using widgets::NativeCanvas;

namespace {

// Either canvas counts: an input method composition in the value input blocks a load just as one
// in the document does.
bool rich_load_composing(const RichEditor& editor, const App& app) {
    return app.read(editor.document_canvas).composing() || app.read(editor.value_input).composing();
}

void rich_empty_value_input(RichEditor& editor, Context<RichEditor>& cx) {
    editor.value_input.update(cx.app(), [](NativeCanvas& canvas, Context<NativeCanvas>& ccx) {
        widgets::replace_canvas_text(canvas, "", ccx);
    });
}

// The canvas paddings of a mode from the editorDock tokens (missing or invalid: the fallback).
std::pair<float, float> rich_canvas_padding(RichContentMode mode) {
    if (mode == RichContentMode::Html) {
        return {std::max(editor_dock_token("richPaddingX", 15), 0.0f),
                std::max(editor_dock_token("richPaddingY", 14), 0.0f)};
    }
    const float both = std::max(editor_dock_token("imContentPadding", 14), 0.0f);
    return {both, both};
}

}  // namespace

// Counts the revision up before the gate, so a refused load still changes it. While a composition
// runs or an edit is pending, nothing else happens and the given text is not stored. Past the gate
// come the paddings, the shortcut for an unchanged item, then a full reset, parse and rebuild.
void load_rich_editor_content(RichEditor& editor, RichContentMode mode, std::string_view text,
                              ImRichFamily family, Context<RichEditor>& cx) {
    App& app = cx.app();
    ++editor.revision;
    if (rich_load_composing(editor, app) || editor.pending_edit)
        return;

    const auto [padding_x, padding_y] = rich_canvas_padding(mode);
    editor.document_canvas.update(app, [&](NativeCanvas& canvas, Context<NativeCanvas>& ccx) {
        // A repeated load with equal paddings must not drop the canvas layout or notify.
        if (canvas.padding_x == padding_x && canvas.padding_y == padding_y)
            return;
        canvas.padding_x = padding_x;
        canvas.padding_y = padding_y;
        ++canvas.revision;
        canvas.layout.reset();
        ccx.notify();
    });

    // The same item keeps its parsed content, undo history and pending styles; its canvas nodes
    // are rebuilt with the selection and its direction carried over.
    if (mode == editor.mode && text == editor.text && family == editor.im_family) {
        const NativeCanvas& canvas = app.read(editor.document_canvas);
        const widgets::ByteRange selection = canvas.edit.selected_range;
        build_rich_canvas_nodes(editor, selection.start, selection.end,
                                canvas.edit.selection_reversed, cx);
        return;
    }
    // The mode is stored before the colours are applied, because a custom search background is
    // picked by editor.mode.
    if (mode != editor.mode) {
        editor.mode = mode;
        apply_rich_canvas_colours(editor, cx);
    }
    editor.text = std::string(text);
    editor.im_family = family;
    editor.history = RichUndoHistory{};
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    editor.value_text.reset();
    editor.value_target = ValueInputTarget{};
    // Emptied before the rebuild below, whose last step looks at the text still in this input when
    // it works out the new value.
    rich_empty_value_input(editor, cx);

    if (mode == RichContentMode::Im) {
        auto parsed = parse_rich_edit_document(editor.text, family);
        if (parsed) {
            editor.content = std::move(*parsed);
        } else {
            // The parse error becomes the content, and the rebuild then gives an empty, read-only
            // canvas. editor.text still holds the source.
            editor.content = InvalidRichContent{parsed.error()};
        }
    } else {
        editor.content = make_html_document(editor.text);
    }
    editor.selected_item = RichSelectedItem{};
    editor.error_message.reset();
    build_rich_canvas_nodes(editor, 0, 0, false, cx);
    cx.notify();
}

// Resets the editing state but leaves text, content, mode and the document canvas alone. Dropping
// pending_edit also means that it no longer holds back the next load or rebuild.
void clear_rich_editor(RichEditor& editor, Context<RichEditor>& cx) {
    editor.toolbar = RichToolbarState{};
    editor.history = RichUndoHistory{};
    ++editor.revision;
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    editor.pending_edit.reset();
    editor.error_message.reset();
    editor.value_text.reset();
    editor.selected_item = RichSelectedItem{};
    editor.value_target = ValueInputTarget{};
    rich_empty_value_input(editor, cx);
    cx.notify();
}

void apply_rich_editor_theme(RichEditor& editor, const DesignTokens& theme, bool dark,
                             Context<RichEditor>& cx) {
    editor.theme = theme;
    editor.dark = dark;
    // Dropped before the colours are applied, so that the search background comes from the new
    // theme's palette.
    editor.custom_colors.reset();
    editor.toolbar.hover_tweens = {};
    editor.toolbar.active_tweens = {};
    apply_rich_canvas_colours(editor, cx);
}

void apply_rich_canvas_colours(RichEditor& editor, Context<RichEditor>& cx) {
    widgets::CanvasColors colors = widgets::canvas_colors_from_palette(
        editor.dark ? editor.theme.themes.dark : editor.theme.themes.light);
    if (editor.custom_colors) {
        colors.search_background = editor.mode == RichContentMode::Html ? editor.custom_colors->html
                                                                        : editor.custom_colors->im;
    }
    // Both canvases get the same colours, and each loses its layout so that it is laid out again
    // with them.
    for (auto* canvas : {&editor.document_canvas, &editor.value_input}) {
        canvas->update(cx.app(), [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
            c.colors = colors;
            ++c.revision;
            c.layout.reset();
            ccx.notify();
        });
    }
}

}  // namespace qm::rich
