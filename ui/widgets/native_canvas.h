#pragma once
// The text canvas: the editing surface of the item editor's plain text fields and of its rich
// editor. A view entity that holds one editable text with its selection, the input method's
// marked text, an optional plain-text undo history and the node lists (styled spans, inline
// objects, block records) that make the text look rich, and that renders itself as a focusable
// element in key context "ClipNativeCanvas".
//
// One type, three uses:
// - rich canvas (no text history): the rich editor's document; its owner keeps the undo history
//   and handles Paste and the block-boundary keys it is told about;
// - single-line (a history and `single_line`): one-line fields such as the rich editor's value
//   input; inserted line breaks become spaces;
// - multiline (a history, `single_line` clear): the editor window's plain text pages.
//
// The files of the canvas:
// - native_canvas.cpp: creation, the key table and its actions (bound once per App), the view
//   shell with its listeners, focus;
// - native_canvas_moves.cpp: caret stops, the moves, vertical moves, mouse, wheel, selection;
// - native_canvas_edit / native_canvas_keys: text changes, clipboard keys, the keys the canvas
//   handles itself, plain undo and redo;
// - native_canvas_ime: the input-method contract and the caret and hit-test geometry;
// - native_canvas_layout: lines and items for a width;
// - native_canvas_paint: the element's prepaint and paint, images, the probe.
//
// Every position is a UTF-8 byte offset into `edit.text` on a code-point boundary; UTF-16
// offsets appear only at the input-method boundary and in the probe. The editing core's fields
// (text_edit.h, canvas_edit_recording.h) are the canvas's own: NativeCanvas is a CanvasEditCore
// over its node records. Everything runs on the UI thread inside updates of the canvas.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/json.h"
#include "ui/html_document/html_document.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/widgets/canvas_edit_recording.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_undo_history.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/image.h"
#include "uikit/input_events.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

QM_UIKIT_ACTIONS(clip_native_canvas, Left, Right, SelectLeft, SelectRight, Up, Down, SelectUp,
                 SelectDown, Home, End, SelectHome, SelectEnd, DocumentHome, DocumentEnd,
                 SelectDocumentHome, SelectDocumentEnd, SelectAll, Backspace, Delete, Copy, Cut,
                 Paste)

namespace qm::widgets {

// The key context of every canvas.
inline constexpr std::string_view kNativeCanvasKeyContext = "ClipNativeCanvas";
// The family of monospace canvases and code spans: the installed monospace family.
inline constexpr std::string_view kCanvasMonospaceFamily = "DejaVu Sans Mono";

// A text and its selection as the text history keeps it: the selection on character
// boundaries, reversed only while not empty.
using CanvasEditState = TextStateSnapshot;
// What a running composition replaced: old_start..old_end of the text before it began are
// new_start..new_end of the current text.
using CompositionEdit = PendingRegion;

// ----- Node records (filled by the canvas's owner, carried through every text change)

// One CSS length of an image's sizing.
struct CssLengthSpec {
    enum class Kind : std::uint32_t {
        Auto = 0,        // auto (width, height) or none (max-width, max-height)
        Pixels = 1,      // `value` pixels
        Percent = 2,     // `value` percent of the available width (width, max-width)
        Unresolved = 3,  // a height percentage (`value`), another unit, a keyword or a function
    };
    Kind kind = Kind::Auto;
    float value = 0;

    bool operator==(const CssLengthSpec&) const = default;
};

// The CSS sizing of an HTML image.
struct ObjectSizing {
    CssLengthSpec width;
    CssLengthSpec height;
    CssLengthSpec max_width;
    CssLengthSpec max_height;

    bool operator==(const ObjectSizing&) const = default;
};

// A styled range of the text (one per run piece of HTML, one per messenger text node).
struct CanvasSpan {
    HtmlInlineStyle style;
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive

    bool operator==(const CanvasSpan&) const = default;
};

// An inline object: one U+FFFC of the text (3 bytes).
struct CanvasObject {
    // Shown when the object cannot be drawn as a picture.
    std::string label;
    // The local file of the picture to draw.
    std::optional<std::string> image_path;
    // HTML images only.
    std::optional<ObjectSizing> sizing;
    // "image", "file", "placeholder" or "protected".
    std::string_view role = "image";
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const CanvasObject&) const = default;
};

// Where a block's line is drawn in a table: a column of a row of the table's grid. The table,
// row and cell are told apart by any numbers that differ (the rich editor gives the source
// offsets of their elements).
struct CanvasTableCell {
    std::uint64_t table = 0;
    std::uint64_t row = 0;
    std::uint64_t cell = 0;
    std::size_t column = 0;
    std::size_t columns = 1;
    bool header = false;  // drawn bold

    bool operator==(const CanvasTableCell&) const = default;
};

// A block of an HTML document over its canvas bytes.
struct CanvasBlock {
    // Absent when the block no longer resolves.
    std::optional<HtmlBlock> block;
    // Just after the previous block's line break (0 for the first block).
    std::size_t start = 0;
    // Just after this block's own line break.
    std::size_t end = 0;
    // The table cell the block is drawn in; absent outside tables.
    std::optional<CanvasTableCell> cell;

    bool operator==(const CanvasBlock&) const = default;
};

// What a canvas tells its subscribers, after the listener that caused it returned.
struct NativeCanvasEvent {
    enum class Kind : std::uint8_t {
        // A text change was applied: `text` replaced bytes start..end of the text before it
        // (after undo or redo: the whole new text, start 0, end the old length).
        Edited,
        // Paste on a canvas without history; the owner pastes.
        PasteRequested,
        // Backspace (`backspace`) or Enter at a block boundary of a `terminal_newline` canvas.
        BlockBoundaryKey,
        // After every caret or selection change the canvas made.
        SelectionChanged,
        // Enter in a single-line canvas; Ctrl+S.
        Submitted,
        // Escape.
        Cancelled,
    };
    Kind kind = Kind::Edited;
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
    bool backspace = false;

    bool operator==(const NativeCanvasEvent&) const = default;
};

// The seven colours of a canvas, in the palette's order.
struct CanvasColors {
    uikit::Hsla search_background;  // the background
    uikit::Hsla text;               // the default text colour, the border
    uikit::Hsla text_muted;         // the placeholder
    uikit::Hsla border;             // quote bar, rule, border of unsized object boxes
    uikit::Hsla selected;           // the selection
    uikit::Hsla accent;             // the caret, the selection bar over objects
    uikit::Hsla secondary;          // the code block background

    bool operator==(const CanvasColors&) const = default;
};

// The seven colours of one palette (each through theme_color_hsla).
CanvasColors canvas_colors_from_palette(const ThemeTokens& palette);

// ----- Layout (native_canvas_layout)

// A run of text of one style on one line. The item keeps what placing it needs (its measures),
// not its shaped line: a layout of a few hundred thousand lines would hold several hundred bytes
// a line for lines nobody looks at. The line is shaped again, from the layout's text and the
// item's run, when it is measured or painted (canvas_item_line), the same as it was shaped.
struct LayoutTextItem {
    // The run's style, its length aside (the items of one style share it).
    std::shared_ptr<const uikit::TextRun> run;
    float font_size = 0;  // the size the line is shaped at (sub- and superscript smaller)
    // The shaped line's ascent and descent.
    float ascent = 0;
    float descent = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    float x = 0;
    float y = 0;  // the top of the item's own line box
    float width = 0;
    float height = 0;      // font size + 6
    float box_height = 0;  // font size + 6
    // +0.2 x font size for subscript, -0.2 x font size for superscript; downward positive.
    float baseline_shift = 0;
};

// An atomic object box on one line.
struct LayoutObjectItem {
    std::size_t start = 0;
    std::size_t end = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::size_t object_index = 0;  // into NativeCanvas::objects

    bool operator==(const LayoutObjectItem&) const = default;
};

using LayoutItem = std::variant<LayoutTextItem, LayoutObjectItem>;

// One visual line.
struct LayoutLine {
    // The shaped list marker.
    std::optional<uikit::ShapedLine> marker;
    // A copy of the paragraph's block record.
    std::optional<HtmlBlock> block;
    // The line's bytes (end excludes the "\n").
    std::size_t start = 0;
    std::size_t end = 0;
    // Index range into CanvasLayout::items.
    std::size_t items_start = 0;
    std::size_t items_end = 0;
    float top = 0;
    float height = 0;  // largest ascent plus largest descent
    float x = 0;       // the content start (the block indent)
    float width = 0;   // the x reached by the last item
    float baseline = 0;
    // A line of a table cell: the cell box's left and right edges.
    std::optional<std::pair<float, float>> cell_columns;
};

// The box of one table cell, its grid lines drawn on its edges (layout coordinates), and the
// bytes of its lines: from its first line's start to its last line's end.
struct LayoutTableCellBox {
    std::size_t start = 0;
    std::size_t end = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const LayoutTableCellBox&) const = default;
};

// The text cut into visual lines for one width.
//
// The layout of a long plain text may hold only its first paragraphs: the frame that shows it
// first lays out what it shows and a bounded amount more, and the following frames lay out the
// rest (see CanvasLayoutGoal). Its lines are exactly the first lines of the whole layout; `rest`
// says where the paragraphs not laid out yet begin, and `height` sums the lines laid out so far.
// Whatever needs a line further down lays it out first (canvas_layout_through_offset and
// canvas_layout_through_y).
struct CanvasLayout {
    std::vector<LayoutLine> lines;  // in text order, tops increasing (but see `cells`)
    std::vector<LayoutItem> items;  // in text order
    // The boxes of the table cells, in text order. The lines of the cells of one row stand side
    // by side, so within a table the lines' tops grow cell by cell, not line by line.
    std::vector<LayoutTableCellBox> cells;
    float height = 0;  // the bottom of the last line (or table)
    float width = 0;   // the wrap width
    // The start of the first paragraph not laid out yet; absent once every line is.
    std::optional<std::size_t> rest;
    // Set by the layout memo: its record of this very layout (0: none).
    std::uint64_t memo_id = 0;
    // What shapes the text items' lines again.
    uikit::LineShaper shaper;

    bool complete() const { return !rest.has_value(); }
};

// How much of a layout to lay out now: every line that starts at or before `through_offset`,
// the lines down past `through_y` (layout coordinates), and then paragraphs until at least
// `budget_bytes` of text were laid out in this step.
struct CanvasLayoutGoal {
    std::size_t through_offset = 0;
    float through_y = 0;
    std::size_t budget_bytes = 0;
};

// ----- Painting (native_canvas_paint)

// What the last paint saw.
struct CanvasPaintRecord {
    std::optional<ByteRange> marked_range;
    std::uint64_t frame_id = 0;
    std::uint64_t revision = 0;
    uikit::Bounds bounds;
    // The bounds clipped to the content mask in force.
    uikit::Bounds visible_bounds;
    std::size_t selection_start = 0;
    std::size_t selection_end = 0;
    float scroll_y = 0;
    float scale_factor = 1;
    bool selection_reversed = false;
    bool read_only = false;
};

// A loaded picture and its natural size.
struct CanvasImageSize {
    uikit::Image image;
    float width = 0;
    float height = 0;
};

// ----- The canvas

// What the canvas's layouts remember of their paragraphs (native_canvas_layout.h).
struct CanvasLayoutMemo;

struct NativeCanvas : CanvasEditCore<CanvasSpan, CanvasObject, CanvasBlock> {
    // Shown while the text is empty.
    std::optional<std::string> placeholder;
    std::optional<CanvasPaintRecord> paint_record;
    // The base font size and the layout constants' source.
    DesignTokens theme;
    // The laid-out lines; dropped by every text change and every layout setting change.
    std::optional<CanvasLayout> layout;
    // What the layouts of this canvas remember, so that the next one lays out again only what
    // changed; kept with the canvas so that a layout laid out further outside a frame (a caret
    // move, a click) is remembered as well. Made by the first prepaint.
    std::shared_ptr<CanvasLayoutMemo> layout_memo;
    uikit::FocusHandle focus_handle;
    // Image paths requested, and the pictures loaded with their natural sizes.
    std::set<std::string> image_loads;
    std::map<std::string, CanvasImageSize> image_sizes;
    CanvasColors colors;
    // +1 per paint; the frame id when no frame source is shared.
    std::uint64_t paint_count = 0;
    // The owner's frame counter; when present its value is the frame id.
    std::shared_ptr<const std::atomic<std::uint64_t>> frame_source;
    // Where the element was last painted (window logical pixels).
    std::optional<uikit::Bounds> bounds;
    // The vertical scroll of the content (px, >= 0).
    float scroll_y = 0;
    float min_height = 320;
    float padding_x = 8;
    float padding_y = 6;
    // A left-button drag is extending the selection.
    bool drag_selecting = false;
    // The element takes its parent's full height instead of min_height.
    bool fill_height = false;
    // Every run in the monospace family.
    bool monospace = false;
    // The canvas had the focus at the last paint.
    bool focus_observed = false;

    NativeCanvas(uikit::App& app, DesignTokens tokens);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<NativeCanvas>& cx);

    // The caret (the selection's active end) and the anchor.
    std::size_t caret() const { return edit.caret(); }
    std::size_t anchor() const { return edit.anchor(); }
    const std::string& text() const { return edit.text; }
    // A composition or marked text is open: caret moves and selection actions wait.
    bool composing() const { return composition.has_value() || edit.marked_range.has_value(); }
};

// ----- Creation and the key table (native_canvas.cpp)

// A rich canvas (no history): binds the key table once per App, a new focus handle, the seven
// colours of the dark or light palette of `theme`, every field at its initial value.
NativeCanvas create_native_canvas(const DesignTokens& theme, bool dark,
                                  uikit::Context<NativeCanvas>& cx);
// create_native_canvas, then single-line (min height 30, vertical padding 3) or multiline (300,
// 6), and a new text history reset to the empty text with the caret at 0.
NativeCanvas create_plain_text_canvas(const DesignTokens& theme, bool dark, bool single_line,
                                      uikit::Context<NativeCanvas>& cx);
// Adds the 22 bindings to the App's keymap and the actions to its registry, once per App.
void install_native_canvas_bindings(uikit::App& app);

// ----- Caret stops, moves, mouse and wheel (native_canvas_moves.cpp)

// The text length, or one less when `terminal_newline` is set and the text ends with "\n".
std::size_t canvas_caret_limit(const NativeCanvas& canvas);
// A position capped at the caret limit and moved back to a code-point boundary.
std::size_t canvas_boundary_clamp(const NativeCanvas& canvas, std::size_t position);
// The caret stop before / after the caret: grapheme clusters, never inside an object.
std::size_t previous_caret_stop(const NativeCanvas& canvas);
std::size_t next_caret_stop(const NativeCanvas& canvas);
// Runs one of the 17 caret and selection actions (the Backspace, Delete, Copy, Cut and Paste
// actions are the editing file's); nothing while composing.
void move_canvas_caret(NativeCanvas& canvas, const uikit::Action& action,
                       uikit::Context<NativeCanvas>& cx);
// Up or Down (direction -1, +1) at the caret's x, collapsing or extending; needs a layout.
void move_caret_vertically(NativeCanvas& canvas, int direction, bool extend,
                           uikit::Context<NativeCanvas>& cx);
// After every selection change the canvas made: history grouping, reveal, SelectionChanged.
void notify_canvas_selection(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
// Sets a selection from outside (boundary-clamped, ordered, moved off object interiors);
// nothing while composing.
void set_canvas_selection(NativeCanvas& canvas, std::size_t start, std::size_t end, bool reversed,
                          uikit::Context<NativeCanvas>& cx);
// The word around `position` (not white space, not in an object), for a double click.
ByteRange canvas_word_at(const NativeCanvas& canvas, std::size_t position);
void canvas_mouse_down(NativeCanvas& canvas, const uikit::MouseDownEvent& event,
                       uikit::Window& window, uikit::Context<NativeCanvas>& cx);
void canvas_mouse_move(NativeCanvas& canvas, const uikit::MouseMoveEvent& event,
                       uikit::Window& window, uikit::Context<NativeCanvas>& cx);
void canvas_mouse_up(NativeCanvas& canvas, const uikit::MouseUpEvent& event, uikit::Window& window,
                     uikit::Context<NativeCanvas>& cx);
void canvas_scroll_wheel(NativeCanvas& canvas, const uikit::ScrollWheelEvent& event,
                         uikit::Window& window, uikit::Context<NativeCanvas>& cx);

// ----- Editing, clipboard and undo (native_canvas_edit, native_canvas_keys)

// Replaces a UTF-16 range (else the marked range, else the selection) with `text`.
void replace_canvas_text_in_range(NativeCanvas& canvas, std::optional<Utf16Range> range_utf16,
                                  std::string_view text, uikit::Context<NativeCanvas>& cx);
// An edit range moved off object interiors and below a protected final line feed.
ByteRange normalize_canvas_edit_range(const NativeCanvas& canvas, std::size_t start,
                                      std::size_t end);
// Records an applied edit (history, node lists, revision, Edited).
void record_canvas_edit(NativeCanvas& canvas, std::size_t start, std::size_t old_end,
                        std::string inserted, std::optional<CanvasEditState> snapshot,
                        EditKind kind, uikit::Context<NativeCanvas>& cx);
// Writes the selected text (objects as their labels) to the clipboard.
void copy_canvas_selection(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
// The Backspace, Delete, Copy, Cut and Paste actions.
void canvas_backspace(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
void canvas_delete(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
void canvas_copy(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
void canvas_cut(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
void canvas_paste(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
// The key-down listener: Tab, Enter, Escape, Ctrl+S, Ctrl+Z and Ctrl+Y by input mode.
void handle_canvas_key_down(NativeCanvas& canvas, const uikit::KeyDownEvent& event,
                            uikit::Window& window, uikit::Context<NativeCanvas>& cx);
// Puts a state into the canvas: text, selection, no composition, empty node lists, notified.
void restore_canvas_state(NativeCanvas& canvas, const CanvasEditState& state,
                          uikit::Context<NativeCanvas>& cx);
// Puts a whole text into the canvas (nothing while composing); a history starts over.
void replace_canvas_text(NativeCanvas& canvas, std::string_view text,
                         uikit::Context<NativeCanvas>& cx);

// ----- Input method and geometry (native_canvas_ime)

// Ends the running composition, recording it as one edit.
void finish_canvas_composition(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx);
// The input method's composition update.
void replace_and_mark_canvas_text(NativeCanvas& canvas, std::optional<Utf16Range> range,
                                  std::string_view text, std::optional<Utf16Range> selected,
                                  uikit::Context<NativeCanvas>& cx);
// The text of a UTF-16 range; `adjusted` is always set.
std::string canvas_text_for_range(const NativeCanvas& canvas, Utf16Range range,
                                  Utf16Range& adjusted);
// The caret at `offset` inside `line`: x, line top, line height (layout coordinates).
struct CanvasCaretPoint {
    float x = 0;
    float top = 0;
    float height = 0;

    bool operator==(const CanvasCaretPoint&) const = default;
};
// `text` is the text the layout was made from (the canvas's edit text).
CanvasCaretPoint canvas_caret_point(const CanvasLayout& layout, std::string_view text,
                                    std::size_t offset, const LayoutLine& line);
// The offset nearest to a point in layout coordinates (0 without lines).
std::size_t canvas_offset_for_point(const CanvasLayout& layout, std::string_view text, float x,
                                    float y);
// The same for a window point, clamped to caret positions (needs `bounds` and `layout`).
std::size_t canvas_offset_for_window_point(const NativeCanvas& canvas, float x, float y);

// ----- Layout (native_canvas_layout)

// The canvas's text cut into lines for `width`.
CanvasLayout layout_canvas(const NativeCanvas& canvas, uikit::TextSystem& text_system, float width);
// The first present block whose (composition-mapped) range holds `position`.
std::optional<HtmlBlock> canvas_block_at(const NativeCanvas& canvas, std::size_t position);
// The style of the first span whose (composition-mapped) range holds `position`.
std::optional<HtmlInlineStyle> canvas_span_style_at(const NativeCanvas& canvas,
                                                    std::size_t position);
// The styled run of a byte range.
uikit::TextRun canvas_text_run(const NativeCanvas& canvas, std::size_t start, std::size_t end,
                               bool heading, bool code);
// A CSS colour text as a colour.
std::optional<uikit::Hsla> parse_canvas_css_color(std::string_view text);
// A natural size scaled to fit a maximum width (and height); absent when not finite.
std::optional<std::pair<float, float>> fit_natural_size(float width, float height, float max_width,
                                                        float max_height, bool use_max_height);
// The shaped line of a text item of `layout`, made again from `text` (the text the layout was
// made from: the canvas's edit text) through the frame cache of shaped lines; an empty line when
// the item lies past the text.
uikit::ShapedLine canvas_item_line(const CanvasLayout& layout, std::string_view text,
                                   const LayoutTextItem& item);
// A deep copy of a layout.
CanvasLayout clone_canvas_layout(const CanvasLayout& layout);
// The cached layout, when it holds only its first lines, laid out further until it holds every
// line that starts at or before `offset` (the line of `offset` and those above it).
void canvas_layout_through_offset(NativeCanvas& canvas, uikit::TextSystem& text_system,
                                  std::size_t offset);
// The same until its lines reach below `y` (layout coordinates), or the text ends.
void canvas_layout_through_y(NativeCanvas& canvas, uikit::TextSystem& text_system, float y);
// The cached layout, if any, laid out to the end of the text.
void complete_canvas_layout(NativeCanvas& canvas, uikit::TextSystem& text_system);
// Drops the cached layout after a text change, handing it back to the canvas's memo, which
// takes the lines the change keeps from it.
void drop_canvas_layout(NativeCanvas& canvas);

// ----- Painting and probe (native_canvas_paint)

// The window rectangle of a UTF-16 range (for the input method's candidate window).
std::optional<uikit::Bounds> canvas_range_bounds(NativeCanvas& canvas, Utf16Range range,
                                                 uikit::Bounds element_bounds,
                                                 uikit::Window& window);
// Scrolls so that the caret is in a viewport of `viewport_height`; the new scroll_y. A layout
// that holds only its first lines must hold the caret's line and reach below the view it
// scrolls to (the prepaint and canvas_range_bounds lay those out first).
float scroll_canvas_caret_into_view(NativeCanvas& canvas, const CanvasLayout& layout,
                                    float viewport_height);
// The canvas described for inspection (the editor window's paint probe).
Json write_canvas_probe(const NativeCanvas& canvas);
// The last paint matches the canvas as it is now, at frame `frame_id`.
bool canvas_paint_is_current(const NativeCanvas& canvas, std::uint64_t frame_id);
// The element that lays out and paints the canvas and is its input handler.
uikit::AnyElement native_canvas_element(const uikit::Entity<NativeCanvas>& canvas);

}  // namespace qm::widgets
