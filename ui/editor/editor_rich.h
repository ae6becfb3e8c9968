#pragma once
// The editor window's rich editor, the entity the Rich content tab shows for HTML and messenger
// items: its editing surface (a multi-line canvas), its metadata input (the one-row field in
// which the user types what a toolbar command needs: a colour, a link, an image or file path)
// and the document loaded into it.
//
// The visual editing of the document is not built yet: until it is, the surface shows the
// loaded source itself (HTML, or the messenger rich-edit XML) in monospace and edits it as
// text, so the Rich tab works as a second source view. Each change of the surface is announced
// as Changed with the whole source; the editor never reports a validation error or an error
// message, so it never refuses a tab switch, a page switch or a save. Its undo and redo are the
// surface's text history.
//
// The metadata input's changes only count (the metadata revision) and re-render the editor;
// Enter (or Ctrl+S) in either canvas becomes the editor's Submit, Escape its Cancel.
//
// Built once per editor window and kept for its life; items are loaded later with
// reset_rich_editor and load_rich_document. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/json.h"
#include "ui/editor/editor_canvas.h"
#include "ui/html_document/html_document.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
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

// The metadata input's placeholder: "颜色、链接或图片/文件路径" / "Color, link or image/file path".
std::string rich_metadata_placeholder();

// What the rich editor tells its owner.
struct RichEditorEvent {
    enum class Kind : std::uint8_t {
        Changed,  // `text`: the editor's serialised content (HTML, or messenger rich-edit XML)
        Error,    // `text`: the message (also kept as the editor's error)
        Submit,
        Cancel,
    };
    Kind kind = Kind::Changed;
    std::string text;

    bool operator==(const RichEditorEvent&) const = default;
};

struct RichEditor {
    uikit::Entity<EditorCanvas> surface;
    uikit::Entity<EditorCanvas> metadata_input;
    uikit::Subscription surface_subscription;
    uikit::Subscription metadata_subscription;

    // The document loaded last (an empty HTML document at first); false marks an invalid one.
    HtmlEditDocument document;
    bool document_valid = true;
    // The loaded source is messenger rich-edit XML (else HTML), and the messenger it came from.
    bool messenger_mode = false;
    ImRichFamily origin = ImRichFamily::Unknown;
    // A source edit that was not applied; an error message that refuses tab switches, page
    // switches and saves while it is present. The text view never sets either.
    std::optional<std::string> validation_error;
    std::optional<std::string> error;
    // Counts the metadata input's changes.
    std::uint64_t metadata_revision = 0;

    // The theme the editor draws with (the window's effective theme) and its dark flag.
    DesignTokens theme;
    bool dark = false;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<RichEditor>& cx);
};

// Builds the rich editor of a window: the surface (multi-line, HTML paddings, monospace, with a
// text history), the metadata input (one row of the "controlHeight" token, at least 24 px, the
// input colours of the theme's set, the placeholder by UI language), the two subscriptions
// (surface first) and the empty HTML document.
RichEditor new_rich_editor(const DesignTokens& theme, bool dark, uikit::Window& window,
                           uikit::Context<RichEditor>& cx);

// Clears the document (an empty HTML document again), the surface's text and its history, the
// errors and the messenger mode.
void reset_rich_editor(RichEditor& editor, uikit::Context<RichEditor>& cx);

// Loads a source: `messenger` true for messenger rich-edit XML (surface padding
// "imContentPadding" on both axes), false for HTML ("richPaddingX", "richPaddingY"); the source
// becomes the document and the surface's text (without recording: its history starts over).
void load_rich_document(RichEditor& editor, bool messenger, std::string_view source,
                        ImRichFamily origin, uikit::Window& window, uikit::Context<RichEditor>& cx);

// Moves the window's keyboard focus to the editing surface.
void focus_rich_editor(const RichEditor& editor, const uikit::App& app, uikit::Window& window);

// Takes the window's effective theme: the metadata input's and the surface's colours.
void set_rich_editor_theme(RichEditor& editor, const DesignTokens& theme, bool dark,
                           uikit::Context<RichEditor>& cx);

// The surface or the metadata input composes input-method text.
bool rich_composing(const RichEditor& editor, const uikit::App& app);
// The error message that refuses the window's commands, if any.
const std::optional<std::string>& rich_error(const RichEditor& editor);

// The rich editor described for inspection: "documentKind" ("im" or "html"), "documentValid",
// "composing", "unappliedError" ("source-edit-not-applied" or null), "hasError", "history"
// ({"canUndo", "canRedo", "undoDepth", "redoDepth"}), "canvas" and "metadataInput" (the two
// canvases' probe objects).
Json rich_editor_probe_snapshot(const RichEditor& editor, const uikit::App& app);

}  // namespace qm
