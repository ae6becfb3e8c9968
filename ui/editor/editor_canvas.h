#pragma once
// The editor window's text canvas: one view entity per text surface of the window (the title
// input, the link-title input, the content canvas, the rich editor's surface and metadata
// input). It shows its text in one of the program's plain text fields, a one-row SearchInput
// while single-line and a MultilineInput otherwise (switching keeps the text and selection),
// and adds what the editor asks of a canvas on top of them:
//
// - modes: single-line (line breaks become spaces), read-only, monospace (drawn in "DejaVu Sans
//   Mono", the installed monospace family that stands for "Consolas"), rich;
// - layout settings: horizontal and vertical padding, the one-row height, the text size and the
//   multi-line minimum height (a multi-line canvas fills its parent's height, at least that);
// - seven colour slots (background, text, placeholder, border, selection, caret and focus,
//   secondary) and a placeholder text (drawn by the one-row field);
// - an optional text history (model/editor_text_history.h): every change the field reports is
//   recorded, Ctrl+Z and Ctrl+Y undo and redo, whole-text replacements by the editor are either
//   unrecorded (`replace_canvas_text`: the history starts over) or one undoable step
//   (`set_canvas_text_recorded`);
// - the key table of model/editor_canvas_keys.h, run before the field's own keys;
// - events: Changed (the text changed, with the inserted text and the replaced byte range),
//   Submit (Ctrl+S, Enter in a single-line canvas), Cancel (Escape), emitted after the update;
// - a probe object for inspection (`canvas_probe_snapshot`).
//
// Colours and sizes are the owner's to set; the owner's box draws the border. Everything runs on
// the UI thread, the setters inside an update of the canvas (or through the entity overloads
// from another view's update).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/editor/model/editor_text_history.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

// The key context of every editor canvas.
inline constexpr std::string_view kEditorCanvasKeyContext = "ClipNativeCanvas";
// The family of a monospace canvas.
inline constexpr std::string_view kEditorMonospaceFamily = "DejaVu Sans Mono";

// The colour slots of a canvas.
struct CanvasColors {
    uikit::Hsla background;
    uikit::Hsla text;
    uikit::Hsla placeholder;
    uikit::Hsla border;
    uikit::Hsla selection;
    uikit::Hsla caret;  // the caret and the focus colour
    uikit::Hsla secondary;

    bool operator==(const CanvasColors&) const = default;
};

// The slots of an input on a colour set: searchBackground, text, textMuted, border, selected,
// accent, secondary.
CanvasColors canvas_colors_from_theme(const ThemeTokens& colors);

// What a canvas tells its subscribers.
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

struct EditorCanvas {
    // The field that shows the text: `single` while single-line, else `multi` (each made when
    // the canvas first needs it).
    std::optional<uikit::Entity<widgets::SearchInput>> single;
    std::optional<uikit::Entity<widgets::MultilineInput>> multi;
    std::vector<uikit::Subscription> subscriptions;

    bool single_line = false;
    bool read_only = false;
    bool monospace = false;
    // The canvas shows a rich document whose owner handles Tab and list keys.
    bool rich = false;
    float padding_x = 10;
    float padding_y = 6;
    // The height of the one-row layout, and the text size.
    float row_height = 30;
    float text_size = 13;
    // The least height of the multi-line layout.
    float min_height = 300;
    CanvasColors colors;
    std::string placeholder;

    std::optional<TextEditHistory> history;
    // The state before an edit that an action makes in several steps; the next recorded edit
    // takes it as its before-state.
    std::optional<TextSnapshot> pending_before;
    // The kind the next replace records; reset after it.
    std::optional<TextEditKind> pending_kind;
    // Advanced by every change of the text; the layout version by every change of its look.
    std::uint64_t content_revision = 0;
    std::uint64_t layout_version = 0;

    // What the last paint saw (for the probe).
    bool painted = false;
    std::uint64_t painted_revision = 0;
    std::uint64_t painted_layout_version = 0;
    float painted_scale = 1;
    bool focus_observed = false;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<EditorCanvas>& cx);
};

// ----- Construction

// A canvas without a history: multi-line, colours from the dark or the light set of `tokens`,
// text size the typography's base size, placeholder empty.
EditorCanvas create_editor_canvas(const DesignTokens& tokens, bool dark,
                                  uikit::Context<EditorCanvas>& cx);

// The editor's canvas factory: create_editor_canvas, then single-line (minimum height 30,
// vertical padding 3) or multi-line (minimum height 300, vertical padding 6), then a new text
// history with the canvas's text and selection as baseline.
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
// The focus handle of the field that shows the text now (none before the canvas is made).
std::optional<uikit::FocusHandle> canvas_focus_handle(const EditorCanvas& canvas,
                                                      const uikit::App& app);
// Moves the window's keyboard focus to the canvas.
void focus_editor_canvas(const uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                         uikit::Window& window);

// ----- Text

// Replaces the whole text without recording: nothing while composing; line breaks flattened on
// a single-line canvas; with a history, the history starts over from the new text with the
// caret at its end (single-line) or its start (multi-line); then the canvas shows that state.
void replace_canvas_text(EditorCanvas& canvas, std::string_view text,
                         uikit::Context<EditorCanvas>& cx);
void replace_canvas_text(uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                         std::string_view text);

// Replaces the whole text as one undoable step (kind Replace), keeping the selection where it
// still fits: nothing while composing or when the (flattened) text is the current one. Emits
// nothing.
void set_canvas_text_recorded(EditorCanvas& canvas, std::string_view text,
                              uikit::Context<EditorCanvas>& cx);
void set_canvas_text_recorded(uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                              std::string_view text);

// Shows `snapshot`: its text, no composition, no pending before-state, the selection with its
// direction (clamped to the text and to character boundaries). Records and emits nothing.
void apply_text_snapshot(EditorCanvas& canvas, const TextSnapshot& snapshot,
                         uikit::Context<EditorCanvas>& cx);

// Replaces `range` (UTF-16; else the composition, else the selection) with `text` as the user's
// typing would: nothing on a read-only canvas; line breaks flattened on a single-line canvas; the
// caret after the insertion; recorded (with the pending kind when one is set) and announced as
// Changed. A replacement into an open composition commits it.
void replace_canvas_range(EditorCanvas& canvas, std::optional<uikit::Utf16Range> range,
                          std::string_view text, uikit::Window& window,
                          uikit::Context<EditorCanvas>& cx);

// Sets the selection (byte offsets, clamped to the text and moved back to character boundaries,
// ordered) and its direction; nothing while composing.
void set_canvas_selection(EditorCanvas& canvas, std::size_t start, std::size_t end, bool reversed,
                          uikit::Context<EditorCanvas>& cx);

// ----- Modes, layout and look (each change drops the cached layout and re-renders)

void set_canvas_single_line(EditorCanvas& canvas, bool single_line,
                            uikit::Context<EditorCanvas>& cx);
void set_canvas_read_only(EditorCanvas& canvas, bool read_only, uikit::Context<EditorCanvas>& cx);
void set_canvas_monospace(EditorCanvas& canvas, bool monospace, uikit::Context<EditorCanvas>& cx);
void set_canvas_padding(EditorCanvas& canvas, float padding_x, float padding_y,
                        uikit::Context<EditorCanvas>& cx);
void set_canvas_row_height(EditorCanvas& canvas, float row_height,
                           uikit::Context<EditorCanvas>& cx);
void set_canvas_text_size(EditorCanvas& canvas, float text_size, uikit::Context<EditorCanvas>& cx);
void set_canvas_min_height(EditorCanvas& canvas, float min_height,
                           uikit::Context<EditorCanvas>& cx);
void set_canvas_colors(EditorCanvas& canvas, const CanvasColors& colors,
                       uikit::Context<EditorCanvas>& cx);
void set_canvas_placeholder(EditorCanvas& canvas, std::string placeholder,
                            uikit::Context<EditorCanvas>& cx);

// ----- Keys

// The canvas's key-down listener (run in the capture phase, before the field's own keys).
void handle_canvas_keys(EditorCanvas& canvas, const uikit::KeyDownEvent& event,
                        uikit::Window& window, uikit::Context<EditorCanvas>& cx);

// ----- Probe

// The canvas described for inspection, members in this order: "paintCompleted",
// "coordinateSpace" ("window-client-logical-pixels"), "scaleFactor", "inputMode" ("multiline",
// "single-line" or "rich-canvas"), "textLengthBytes", "textLengthUtf16", "selectionBytes" and
// "selectionUtf16" ([start, end]), "selectionReversed", "markedRangeUtf16" ([start, end] or
// null), "composing", "undoDepth", "redoDepth", "focusObserved", "layoutReady", "caretBounds"
// and "visibleBounds" (bounds objects or null), "caretStops" (the caret positions between code
// points, both ends included), "terminalNewline" (the text ends with a line feed). Read-only.
Json canvas_probe_snapshot(const EditorCanvas& canvas, const uikit::App& app);

}  // namespace qm
