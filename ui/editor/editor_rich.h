#pragma once
// The editor window's rich editor: the visual editor (rich_editor.h) under the names the window
// uses. It shows an HTML item on its Visual tab and a messenger item on its Rich content tab:
// the toolbar with its value input (the one-row field for a colour, a link, an image or file
// path) above the document canvas. Each committed change is announced as Changed with the whole
// serialised content; a refused edit as EditFailed with its message, which stays the editor's
// error message until the next change, undo or load and refuses the window's saves and switches
// (a canvas showing text the content refused is never saved). Ctrl+S in the document canvas is
// Submitted, Escape Cancelled.
//
// Built once per editor window and kept for its life; items are loaded later with
// reset_rich_editor and load_rich_document. UI thread only.

#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/json.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The sizes the rich editor reads from the editorDock tokens (fallbacks: the built-in values).
struct RichEditorSizes {
    float html_padding_x = 15;       // "richPaddingX"
    float html_padding_y = 14;       // "richPaddingY"
    float im_padding = 14;           // "imContentPadding", both axes
    float metadata_row_height = 30;  // "controlHeight", at least 24

    bool operator==(const RichEditorSizes&) const = default;
};

// The sizes in `document` (a whole design-token document) by the editor's token rule.
RichEditorSizes rich_editor_sizes(const Json& document);

// The value input's placeholder: "颜色、链接或图片/文件路径" / "Color, link or image/file path".
std::string rich_metadata_placeholder();

using RichEditorEvent = rich::RichEditorEvent;
using rich::RichEditor;

// Builds the rich editor of a window: the document canvas (HTML paddings, its events handled in
// `window`), the value input (one row of the "controlHeight" token, at least 24 px, the
// placeholder by UI language) and the empty HTML content.
RichEditor new_rich_editor(const DesignTokens& theme, bool dark, uikit::Window& window,
                           uikit::Context<RichEditor>& cx);

// Drops the editing state and shows an empty HTML document again.
void reset_rich_editor(RichEditor& editor, uikit::Context<RichEditor>& cx);

// Loads a source: messenger rich-edit XML of the `origin` family when `messenger`, else HTML.
void load_rich_document(RichEditor& editor, bool messenger, std::string_view source,
                        ImRichFamily origin, uikit::Window& window, uikit::Context<RichEditor>& cx);

// Moves the window's keyboard focus to the document canvas.
void focus_rich_editor(const RichEditor& editor, const uikit::App& app, uikit::Window& window);

// Takes the window's effective theme: both canvases' colours.
void set_rich_editor_theme(RichEditor& editor, const DesignTokens& theme, bool dark,
                           uikit::Context<RichEditor>& cx);

// The document canvas or the value input composes input-method text.
bool rich_composing(const RichEditor& editor, const uikit::App& app);
// The error message that refuses the window's commands, if any: present only while the canvas
// shows a typed edit the document refused. A refused command or block key leaves everything as
// it was and refuses nothing (its message stays in the toolbar).
const std::optional<std::string>& rich_error(const RichEditor& editor);

// The rich editor described for inspection: "documentKind" ("im" or "html"), "documentValid",
// "composing", "unappliedError" ("source-edit-not-applied" while a refused edit is pending, or
// null), "hasError", "history" ({"canUndo", "canRedo", "undoDepth", "redoDepth"}), "canvas"
// and "metadataInput" (the two canvases' probe objects).
Json rich_editor_probe_snapshot(const RichEditor& editor, const uikit::App& app);

}  // namespace qm
