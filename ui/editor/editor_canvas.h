#pragma once
// The editor window's text canvases (the title input, the link-title input, the content canvas):
// each is a text canvas of the widgets (widgets::NativeCanvas, ui/widgets/native_canvas.h), made
// with a plain-text history, single-line or multi-line. This file keeps the window's names for
// what it asks of a canvas:
//
// - making one (`make_editor_canvas`: single-line or multi-line with a history;
//   `create_editor_canvas`: without one, a rich canvas whose owner keeps its undo);
// - reading its text, selection and composition, and its focus;
// - whole-text replacements by the editor, either unrecorded (`replace_canvas_text`: the history
//   starts over) or one undoable step (`set_canvas_text_recorded`), and the user's own kind of
//   replacement of a range (`replace_canvas_range`);
// - the settings the window pushes (single-line, read-only, monospace, padding, row height, text
//   size, minimum height, colours, placeholder): each change raises the canvas's revision and
//   drops its layout;
// - events: the canvas's own events translated to the window's (`editor_canvas_event`): an
//   applied change, Submit (Ctrl+S, Enter in a single-line canvas), Cancel (Escape);
// - a probe object for inspection (`canvas_probe_snapshot`).
//
// Everything runs on the UI thread, the setters inside an update of the canvas (or through the
// entity overloads from another view's update).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/util/json.h"
#include "ui/editor/model/editor_text_history.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/widgets/native_canvas.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/window.h"

namespace qm {

// The key context of every editor canvas.
inline constexpr std::string_view kEditorCanvasKeyContext = widgets::kNativeCanvasKeyContext;
// The family of a monospace canvas.
inline constexpr std::string_view kEditorMonospaceFamily = widgets::kCanvasMonospaceFamily;

using EditorCanvas = widgets::NativeCanvas;
// The seven colour slots: searchBackground, text, textMuted, border, selected, accent, secondary.
using CanvasColors = widgets::CanvasColors;

// The slots of a canvas on a colour set.
CanvasColors canvas_colors_from_theme(const ThemeTokens& colors);

// What a canvas tells the window.
struct EditorCanvasEvent {
    enum class Kind : std::uint8_t {
        Changed,  // `inserted` replaced bytes start..end of the text before the change
        Submit,
        Cancel,
    };
    Kind kind = Kind::Changed;
    std::string inserted;
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const EditorCanvasEvent&) const = default;
};

// The window's event for a canvas event; none for the events only rich canvases send (paste
// requests, block-boundary keys) and for selection changes.
std::optional<EditorCanvasEvent> editor_canvas_event(const widgets::NativeCanvasEvent& event);

// Subscribes `owner_cx`'s entity to a canvas's events as the window sees them: fn(owner, canvas,
// EditorCanvasEvent, owner context) for each event editor_canvas_event translates.
template <class T, class F>
uikit::Subscription subscribe_editor_canvas(uikit::Context<T>& owner_cx,
                                            const uikit::Entity<EditorCanvas>& canvas, F fn) {
    return owner_cx.template subscribe<widgets::NativeCanvasEvent>(
        canvas,
        [fn = std::move(fn)](T& owner, const uikit::Entity<EditorCanvas>& emitter,
                             const widgets::NativeCanvasEvent& event, uikit::Context<T>& cx) {
            if (std::optional<EditorCanvasEvent> translated = editor_canvas_event(event))
                fn(owner, emitter, *translated, cx);
        });
}

// ----- Construction

// A canvas without a history, colours from the dark or the light set of `tokens`.
EditorCanvas create_editor_canvas(const DesignTokens& tokens, bool dark,
                                  uikit::Context<EditorCanvas>& cx);

// The editor's canvas factory: single-line (minimum height 30, vertical padding 3) or
// multi-line (minimum height 300, vertical padding 6), with a new text history.
EditorCanvas make_editor_canvas(const DesignTokens& tokens, bool dark, bool single_line,
                                uikit::Context<EditorCanvas>& cx);

// ----- Reading (also between updates, from any view's update)

const std::string& canvas_text(const EditorCanvas& canvas, const uikit::App& app);
const std::string& canvas_text(const uikit::App& app, const uikit::Entity<EditorCanvas>& canvas);
// The text and selection now.
TextSnapshot canvas_snapshot(const EditorCanvas& canvas, const uikit::App& app);
// An input-method composition is open (marked text is shown).
bool canvas_composing(const EditorCanvas& canvas, const uikit::App& app);
bool canvas_composing(const uikit::App& app, const uikit::Entity<EditorCanvas>& canvas);
// The focus handle of the canvas.
std::optional<uikit::FocusHandle> canvas_focus_handle(const EditorCanvas& canvas,
                                                      const uikit::App& app);
// Moves the window's keyboard focus to the canvas.
void focus_editor_canvas(const uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                         uikit::Window& window);

// ----- Text

// Replaces the whole text without recording (widgets::replace_canvas_text): nothing while
// composing; line breaks flattened on a single-line canvas; the history starts over from the new
// text with the caret at its end (single-line) or its start (multi-line).
using widgets::replace_canvas_text;
void replace_canvas_text(uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                         std::string_view text);

// Replaces the whole text as one undoable step (kind Replace), keeping the selection where it
// still fits: nothing while composing or when the (flattened) text is the current one. Emits
// nothing.
void set_canvas_text_recorded(EditorCanvas& canvas, std::string_view text,
                              uikit::Context<EditorCanvas>& cx);
void set_canvas_text_recorded(uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                              std::string_view text);

// Shows `snapshot`: its text, no composition, the selection with its direction (clamped to the
// text and to character boundaries). Records and emits nothing.
void apply_text_snapshot(EditorCanvas& canvas, const TextSnapshot& snapshot,
                         uikit::Context<EditorCanvas>& cx);

// Replaces `range` (UTF-16; else the composition, else the selection) with `text` as the user's
// typing would (widgets::replace_canvas_text_in_range): nothing on a read-only canvas; line
// breaks flattened on a single-line canvas; recorded with the canvas's `edit_kind` (typing or
// deletion unless Paste was set) and announced.
void replace_canvas_range(EditorCanvas& canvas, std::optional<uikit::Utf16Range> range,
                          std::string_view text, uikit::Window& window,
                          uikit::Context<EditorCanvas>& cx);

// Sets the selection (clamped to caret positions, ordered) and its direction; nothing while
// composing (widgets::set_canvas_selection).
using widgets::set_canvas_selection;

// ----- Modes, layout and look (each change raises the revision and drops the layout)

void set_canvas_single_line(EditorCanvas& canvas, bool single_line,
                            uikit::Context<EditorCanvas>& cx);
void set_canvas_read_only(EditorCanvas& canvas, bool read_only, uikit::Context<EditorCanvas>& cx);
void set_canvas_monospace(EditorCanvas& canvas, bool monospace, uikit::Context<EditorCanvas>& cx);
void set_canvas_padding(EditorCanvas& canvas, float padding_x, float padding_y,
                        uikit::Context<EditorCanvas>& cx);
// The one-row height of a single-line canvas (its minimum height).
void set_canvas_row_height(EditorCanvas& canvas, float row_height,
                           uikit::Context<EditorCanvas>& cx);
// The base text size of the canvas's copy of the theme.
void set_canvas_text_size(EditorCanvas& canvas, float text_size, uikit::Context<EditorCanvas>& cx);
void set_canvas_min_height(EditorCanvas& canvas, float min_height,
                           uikit::Context<EditorCanvas>& cx);
void set_canvas_colors(EditorCanvas& canvas, const CanvasColors& colors,
                       uikit::Context<EditorCanvas>& cx);
void set_canvas_placeholder(EditorCanvas& canvas, std::string placeholder,
                            uikit::Context<EditorCanvas>& cx);

// ----- Probe

// The canvas's probe record (widgets::write_canvas_probe) with the undo and redo depths of its
// text history added ("undoDepth", "redoDepth"; 0 without one). Read-only.
Json canvas_probe_snapshot(const EditorCanvas& canvas, const uikit::App& app);

}  // namespace qm
