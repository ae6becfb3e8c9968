#pragma once
// Tab and list autofill in the visual HTML editor: two planners the rich editor consults on
// keystrokes in HTML mode. Both only read the document; they work in canvas coordinates (byte
// offsets into the canvas text of html_canvas_text.h) and return a plan that the editor applies
// through the text replace (html_text_replace.h) and the block rewrite (html_block_commands.h).
//
//   - plan_html_tab: what Tab and Shift+Tab do at the selection: raise or lower the indent level
//     of whole lines (lists, quotes, indented blocks), indent or outdent preformatted lines by
//     two spaces, or insert or remove a literal tab character.
//   - plan_html_list_autofill: when Space is pressed right after a list marker ("-", "*", "1.")
//     typed at the very start of an ordinary block, plans turning the block into a list item.
//
// Neither planner caches anything: each call flattens the current document once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_document.h"

namespace qm {

// One canvas line as the Tab planner sees it.
struct TabLine {
    HtmlBlockRef block_ref;   // the block the line belongs to
    HtmlBlock block;          // what the reference resolved to
    std::uint64_t start = 0;  // the line's first byte
    std::uint64_t end = 0;    // the "\n" that closes the line

    bool operator==(const TabLine&) const = default;
};

// Canvas bytes [start, end) replaced by `text` (empty for a deletion).
struct CanvasTextEdit {
    std::string text;
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(const CanvasTextEdit&) const = default;
};

// The block of the line that starts at `line_start` gets indent level `level` (0 to 8).
struct IndentUpdate {
    std::uint64_t line_start = 0;
    std::uint8_t level = 0;

    bool operator==(const IndentUpdate&) const = default;
};

// What a Tab or Shift+Tab does.
struct HtmlTabPlan {
    std::vector<CanvasTextEdit> text_edits;    // ascending canvas order, not overlapping
    std::vector<IndentUpdate> indent_updates;  // in line order
    std::uint64_t selection_start = 0;         // the canvas selection after the plan
    std::uint64_t selection_end = 0;
    // True only when the plan replaces the selection with a tab character: the editor makes that
    // edit an undo step of its own.
    bool inserts_tab = false;

    bool operator==(const HtmlTabPlan&) const = default;
};

// The list marker kinds; the numbers match HtmlBlock::list.
enum class ListMarkerKind : std::uint8_t {
    Ordered = 0,
    Bullet = 1,
    None = 2,
};

// Turning the block that starts with a typed list marker into a list item.
struct HtmlListAutofillPlan {
    std::uint64_t marker_start = 0;       // where the marker text begins: the block's first byte
    std::uint64_t marker_end = 0;         // the caret
    std::uint64_t block_start = 0;        // the block's text range on the canvas; block_end is the
    std::uint64_t block_end = 0;          // offset of the block's "\n"
    std::uint64_t caret_after_start = 0;  // where the caret goes afterwards (the marker start)
    std::uint64_t caret_after_end = 0;
    // Ordered or Bullet for a plan; None when nothing applies (every other field is then 0).
    ListMarkerKind kind = ListMarkerKind::None;

    bool operator==(const HtmlListAutofillPlan&) const = default;
};

// The plan for Tab (Shift+Tab when `shift`) at canvas selection [selection_start,
// selection_end); nothing when the key is not handled here and is left to others. Fails with
// InvalidTextSelection for a selection off the canvas text or off character boundaries, or a line
// no piece covers, and with UnsafeBlockStructure when a line's block no longer resolves.
Expected<std::optional<HtmlTabPlan>, HtmlEditError> plan_html_tab(const HtmlEditDocument& document,
                                                                  std::uint64_t selection_start,
                                                                  std::uint64_t selection_end,
                                                                  bool shift);

// Where a canvas offset lands once the edits (sorted, disjoint) are applied. An offset strictly
// inside a replaced range goes to the end of its replacement; an insertion at exactly the offset
// moves it behind the inserted text.
std::uint64_t map_canvas_offset_through_edits(std::uint64_t offset,
                                              std::span<const CanvasTextEdit> edits);

// The list autofill plan for the caret at [selection_start, selection_end) just before Space is
// inserted; kind None when nothing applies (a selection, no marker, a marker after other text or
// in different inline styles, a block that is already a list item). Fails with
// InvalidTextSelection for a selection off the canvas text or off character boundaries, RunGone
// for a stale run, and UnsafeBlockStructure when the caret's block cannot be found or resolved.
Expected<HtmlListAutofillPlan, HtmlEditError> plan_html_list_autofill(
    const HtmlEditDocument& document, std::uint64_t selection_start, std::uint64_t selection_end);

// What a typed marker stands for: after leading white space, "-" or "*" alone is Bullet, one or
// more ASCII digits followed by "." is Ordered, anything else None.
ListMarkerKind classify_list_marker(std::string_view text);

// The inline style the elements open at the run's start give it, block elements counting as plain
// `span`s (so a heading adds no bold); the empty style in a preformatted block. Nothing when the
// run or its block is gone, the markup before it is unclosed or mis-nested, or a tag no longer
// reads.
std::optional<HtmlInlineStyle> html_run_inline_style(const HtmlEditDocument& document,
                                                     std::uint64_t run_index);

}  // namespace qm
