#pragma once
// The rich editor's core operations beside its records (rich_editor.h): creation of the entity
// with its two canvases, the canvas nodes built from the content, the undo history and the
// format queries the toolbar asks, loading, clearing and re-theming, and the handling of the
// document canvas's events. The commands, references, paste, autofill and toolbar build on
// these. UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/editor/rich_editor.h"
#include "ui/html_document/html_canvas_text.h"

namespace qm::rich {

// ----- Creation (rich_editor.cpp)

// A new editor in HTML mode with empty content, an empty `text` and no history: the document
// canvas (a rich canvas, no text history) and the value input (single-line, with its text
// history), both subscribed. The document canvas's events are handled in `window` when given
// (the keys that move the focus need it).
RichEditor create_rich_editor(const DesignTokens& theme, bool dark,
                              std::optional<uikit::AnyWindowHandle> window,
                              uikit::Context<RichEditor>& cx);
// The same without a window: the keys that move the focus leave it where it is.
RichEditor create_rich_editor(const DesignTokens& theme, bool dark, uikit::Context<RichEditor>& cx);

// ----- Canvas nodes (rich_editor_nodes.cpp)

// The canvas text of the content alone: the HTML flattening, the messenger flattening, or the
// empty text for invalid content.
std::string flatten_rich_content(const RichEditor& editor);

// Rebuilds text and nodes of the document canvas from the content and installs the selection
// (canvas bytes of the new text); nothing while a canvas composes or an edit is pending.
// `flat`, when given, is the flattening of the editor's current HTML document (the caller has it
// already); it is not read for other content.
void build_rich_canvas_nodes(RichEditor& editor, std::size_t start, std::size_t end, bool reversed,
                             uikit::Context<RichEditor>& cx, const HtmlCanvasText* flat = nullptr);

// Recomputes the selected item and what the value input edits and shows (`flat` as above).
void sync_value_input_target(RichEditor& editor, uikit::Context<RichEditor>& cx,
                             const HtmlCanvasText* flat = nullptr);

// ----- History and queries (rich_editor_history.cpp)

// Undo (`redo` false) or redo of whole content states; nothing while composing. With a pending
// edit, undo drops the refused text and redo does nothing. `window` (may be null) gets the
// document canvas focused.
void undo_redo_rich_editor(RichEditor& editor, bool redo, uikit::Window* window,
                           uikit::Context<RichEditor>& cx);

// The toolbar state of an inline format: the pending style at a caret, else whether every run
// piece the selection touches carries it (HTML only).
bool is_inline_format_active(const RichEditor& editor, const InlineFormat& format,
                             const uikit::App& app);
// The same with the HTML document's canvas text already flattened (`flat` must be the flattening
// of the editor's current document), for callers asking about several formats at once.
bool is_inline_format_active(const RichEditor& editor, const InlineFormat& format,
                             const uikit::App& app, const HtmlCanvasText& flat);

// ----- Loading and theming (rich_editor_load.cpp)

// Loads a text in a mode (HTML or messenger with its family); dropped while a canvas composes or
// an edit is pending; the same mode, text and family only rebuild the nodes.
void load_rich_editor_content(RichEditor& editor, RichContentMode mode, std::string_view text,
                              ImRichFamily family, uikit::Context<RichEditor>& cx);

// Drops history, pending styles, errors and the value input's text; keeps the content.
void clear_rich_editor(RichEditor& editor, uikit::Context<RichEditor>& cx);

// A new theme copy and both canvases recoloured; content, history and selection stay.
void apply_rich_editor_theme(RichEditor& editor, const DesignTokens& theme, bool dark,
                             uikit::Context<RichEditor>& cx);

// The seven canvas colours of the current palette (the first slot from the custom colours of
// the mode when they are set) written into both canvases.
void apply_rich_canvas_colours(RichEditor& editor, uikit::Context<RichEditor>& cx);

// ----- Canvas events (rich_editor_events.cpp)

// The document canvas's events: commits of its edits, paste requests, block-boundary keys,
// selection changes, Submit and Cancel. `window` (may be null) gets the canvas focused where
// a key asks for it.
void handle_rich_canvas_event(RichEditor& editor, const widgets::NativeCanvasEvent& event,
                              uikit::Window* window, uikit::Context<RichEditor>& cx);

// Starts the clipboard read of a paste (rich_editor_paste.cpp): `ticket` is checked when the
// result is applied; `preformatted` when the selection starts in a preformatted HTML block.
void start_rich_paste(RichEditor& editor, RichEditTicket ticket, bool had_pending_edit,
                      bool preformatted, uikit::Context<RichEditor>& cx);

}  // namespace qm::rich
