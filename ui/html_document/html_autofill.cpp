/*
 * Works out what Tab, Shift+Tab, or Space after a typed list marker should do, and returns it as a
 * plan in canvas offsets. Both planners flatten the document to canvas text, check the selection
 * against it, then go from canvas pieces to runs and blocks. The Tab planner cuts the canvas into
 * lines and tries whole-line indent, preformatted spaces and a literal tab, in that order. The
 * list planner gathers the text before the caret across runs of equal inline style and classifies
 * it. Both count on the pieces being in canvas order.
 */
#include "ui/html_document/html_autofill.h"

#include <algorithm>
#include <utility>

#include "core/util/utf.h"
#include "ui/html_document/html_scanner.h"

namespace qm {

namespace {

// True when the offset is the text's end or the start of a UTF-8 character.
bool autofill_is_char_boundary(std::string_view text, std::uint64_t offset) {
    if (offset > text.size()) {
        return false;
    }
    if (offset == text.size()) {
        return true;
    }
    // A continuation byte has the form 10xxxxxx. In "é" (bytes C3 A9) offsets 0 and 2 are
    // boundaries and offset 1 is not.
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// The white space a typed list marker may follow at the block start. U+0085 does not count.
bool autofill_is_marker_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The reference of the block a canvas piece belongs to, or nothing when the piece names a run,
// image or block that does not exist.
std::optional<HtmlBlockRef> autofill_piece_block_ref(const HtmlEditDocument& document,
                                                     const HtmlCanvasPiece& piece) {
    if (const auto* end = piece.as_block_end()) {
        return end->block;
    }
    std::optional<std::uint64_t> block_index;
    if (const auto* brk = piece.as_break()) {
        block_index = brk->block;
    } else if (const auto* run = piece.as_run()) {
        if (run->run < document.runs.size()) {
            block_index = document.runs[run->run].block;
        }
    } else if (const auto* image = piece.as_image()) {
        if (image->image < document.images.size()) {
            block_index = document.images[image->image].block;
        }
    }
    if (!block_index || *block_index >= document.blocks.size()) {
        return std::nullopt;
    }
    const HtmlBlock& block = document.blocks[*block_index];
    return HtmlBlockRef{*block_index, block.source_start, block.source_end};
}

// Every line of the canvas text with its resolved block. Text after the last "\n" forms no line.
Expected<std::vector<TabLine>, HtmlEditError> autofill_tab_lines(const HtmlEditDocument& document,
                                                                 const HtmlCanvasText& canvas) {
    // Each "\n" closes one line, so a block whose text holds further "\n" bytes gives several
    // lines with the same reference. For "a\nb\n" the lines are 0 to 1 and 2 to 3, each end being
    // the offset of its "\n".
    std::vector<TabLine> lines;
    std::uint64_t line_start = 0;
    std::size_t piece = 0;
    for (std::uint64_t at = 0; at < canvas.text.size(); ++at) {
        if (canvas.text[at] != '\n') {
            continue;
        }
        // Pieces are in canvas order, so the search for the piece holding this line's start
        // goes on from the previous line's piece.
        while (piece < canvas.pieces.size() && canvas.pieces[piece].canvas_end <= line_start) {
            // A piece that ends exactly at line_start belongs to the line before, hence the <=. On
            // an empty line the piece that is left is the one covering the "\n" itself.
            ++piece;
        }
        if (piece >= canvas.pieces.size() || canvas.pieces[piece].canvas_start > line_start) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
        const auto reference = autofill_piece_block_ref(document, canvas.pieces[piece]);
        if (!reference) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        auto block = resolve_html_block_ref(document, *reference);
        if (!block) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        lines.push_back(TabLine{*reference, std::move(*block), line_start, at});
        line_start = at + 1;
    }
    return lines;
}

}  // namespace

// One pass with a running shift: delta is the net growth of the edits before the offset. With two
// spaces inserted at 0 and at 4, offset 5 gathers 2 + 2 and lands at 9, while offset 3 meets only
// the first insertion and lands at 5.
std::uint64_t map_canvas_offset_through_edits(std::uint64_t offset,
                                              std::span<const CanvasTextEdit> edits) {
    // Signed: deletions before the offset pull it back.
    std::int64_t delta = 0;
    for (const CanvasTextEdit& edit : edits) {
        if (offset < edit.start) {
            break;
        }
        // An insertion has start == end and never gets in here, so its length goes into delta. For
        // the deletion of bytes 4 and 5, the offsets 4 and 5 both land at 4 plus the shift so far.
        if (offset < edit.end) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(edit.start) + delta +
                                              static_cast<std::int64_t>(edit.text.size()));
        }
        delta += static_cast<std::int64_t>(edit.text.size()) -
                 static_cast<std::int64_t>(edit.end - edit.start);
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + delta);
}

Expected<std::optional<HtmlTabPlan>, HtmlEditError> plan_html_tab(const HtmlEditDocument& document,
                                                                  std::uint64_t selection_start,
                                                                  std::uint64_t selection_end,
                                                                  bool shift) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    const std::string_view text = canvas.text;
    if (selection_start > selection_end || selection_end > text.size() ||
        !autofill_is_char_boundary(text, selection_start) ||
        !autofill_is_char_boundary(text, selection_end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }

    // The final "\n" of the canvas text is never part of a selection.
    const std::uint64_t last = text.empty() ? 0 : text.size() - 1;
    // For "ab\n" last is 2, so a selection of 0 to 3 shrinks to 0 to 2, and one of 2 to 3, which
    // covers only the final "\n", becomes a caret at 2.
    const std::uint64_t s = std::min(selection_start, last);
    const std::uint64_t e = std::min(selection_end, last);
    const bool has_selection = selection_start < e;

    std::vector<TabLine> lines;
    QM_TRY_ASSIGN(lines, autofill_tab_lines(document, canvas));

    const auto caret_line = std::find_if(lines.begin(), lines.end(), [&](const TabLine& line) {
        return line.start <= s && s <= line.end;
    });
    if (caret_line == lines.end()) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }

    // The pointers go into lines, which must not grow or be reordered from here on. The list is
    // never empty, because the caret line meets either form of the test below.
    std::vector<const TabLine*> selected;
    for (const TabLine& line : lines) {
        // A line that starts exactly at the selection's end is left out: in "a\nb\n" a selection
        // of 0 to 2 takes the first line only. A selection that starts on a line's "\n" does take
        // that line.
        const bool touched =
            has_selection ? (line.end >= s && line.start < e) : (line.start <= s && s <= line.end);
        if (touched) {
            selected.push_back(&line);
        }
    }

    // Plain text unless every selected line is structured: three independent tests, so a
    // selection over one plain paragraph and one list item is plain.
    const bool any_outside_list = std::any_of(selected.begin(), selected.end(), [](auto* line) {
        return line->block.list == kHtmlListNone;
    });
    const bool any_outside_quote = std::any_of(
        selected.begin(), selected.end(), [](auto* line) { return !line->block.in_blockquote; });
    const bool any_unindented = std::any_of(selected.begin(), selected.end(),
                                            [](auto* line) { return line->block.indent == 0; });
    // A list item outside any quote and a quoted paragraph outside any list, both at indent 0,
    // also make all three tests true when selected together, though either line alone would not.
    const bool plain = any_outside_list && any_outside_quote && any_unindented;

    bool block_mode = false;
    if (!plain) {
        // A structured line changes its level from its start; in a preformatted block only from
        // the start of the block's first line, its other lines take two spaces.
        std::uint64_t anchor = caret_line->start;
        if (caret_line->block.preformatted) {
            const auto first = std::find_if(lines.begin(), lines.end(), [&](const TabLine& line) {
                return line.block_ref == caret_line->block_ref;
            });
            anchor = first->start;
        }
        block_mode = has_selection || s == anchor;
    }

    if (block_mode) {
        HtmlTabPlan plan;
        for (const TabLine* line : selected) {
            // Kept as int so that lowering level 0 gives -1 and is caught by the range test
            // instead of wrapping to 255. The level is absolute: two lines of one block at indent
            // 3 both get 4, not 4 and 5.
            const int level = static_cast<int>(line->block.indent) + (shift ? -1 : 1);
            if (level < 0 || level > 8) {
                continue;
            }
            plan.indent_updates.push_back(
                IndentUpdate{line->start, static_cast<std::uint8_t>(level)});
        }
        plan.selection_start = s;
        plan.selection_end = e;
        return std::optional<HtmlTabPlan>(std::move(plan));
    }

    const bool all_preformatted =
        !selected.empty() && std::all_of(selected.begin(), selected.end(),
                                         [](auto* line) { return line->block.preformatted; });
    if (all_preformatted) {
        const TabLine* last_selected = selected.back();
        HtmlTabPlan plan;
        // Goes over all lines again with a wider rule than selected: a line starting exactly at e
        // is taken too when it belongs to the last selected block. That also covers a caret at a
        // line start, where s, e and line.start are equal.
        for (const TabLine& line : lines) {
            const bool taken =
                line.end >= s &&
                (line.start < e || (line.start == e && line.block_ref == last_selected->block_ref));
            if (!taken || !line.block.preformatted) {
                continue;
            }
            if (!shift) {
                plan.text_edits.push_back(CanvasTextEdit{"  ", line.start, line.start});
            } else if (line.end - line.start >= 2 && text.substr(line.start, 2) == "  ") {
                plan.text_edits.push_back(CanvasTextEdit{"", line.start, line.start + 2});
            }
        }
        // With two spaces put before both lines of "a\nb\n", a selection of 0 to 2 becomes 2 to 6,
        // in front of the same letters as before.
        plan.selection_start = map_canvas_offset_through_edits(s, plan.text_edits);
        plan.selection_end = map_canvas_offset_through_edits(e, plan.text_edits);
        return std::optional<HtmlTabPlan>(std::move(plan));
    }

    if (!shift) {
        HtmlTabPlan plan;
        plan.text_edits.push_back(CanvasTextEdit{"\t", s, e});
        plan.selection_start = s + 1;
        plan.selection_end = s + 1;
        plan.inserts_tab = true;
        return std::optional<HtmlTabPlan>(std::move(plan));
    }
    if (!has_selection && s > caret_line->start && text[s - 1] == '\t') {
        HtmlTabPlan plan;
        plan.text_edits.push_back(CanvasTextEdit{"", s - 1, s});
        plan.selection_start = s - 1;
        plan.selection_end = s - 1;
        return std::optional<HtmlTabPlan>(std::move(plan));
    }
    return std::optional<HtmlTabPlan>();
}

ListMarkerKind classify_list_marker(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Char c = decode_utf8_at(text, at);
        if (!autofill_is_marker_space(c.code_point)) {
            break;
        }
        at += c.length;
    }
    const std::string_view rest = text.substr(at);
    if (rest.empty()) {
        return ListMarkerKind::None;
    }
    // Settles all one-character texts, so a lone "." is None here. It has to be: without its dot
    // nothing would be left, and the digit test below is true for an empty text.
    if (decode_utf8_at(rest, 0).length == rest.size()) {
        return rest == "-" || rest == "*" ? ListMarkerKind::Bullet : ListMarkerKind::None;
    }
    if (rest.back() != '.') {
        return ListMarkerKind::None;
    }
    const std::string_view digits = rest.substr(0, rest.size() - 1);
    // Only the last dot is cut off, so "12." is Ordered, while "1.2." and "1 ." fail on the byte
    // that is no digit.
    const bool all_digits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    return all_digits ? ListMarkerKind::Ordered : ListMarkerKind::None;
}

std::optional<HtmlInlineStyle> html_run_inline_style(const HtmlEditDocument& document,
                                                     std::uint64_t run_index) {
    if (run_index >= document.runs.size()) {
        return std::nullopt;
    }
    const HtmlTextRun& run = document.runs[run_index];
    if (run.block >= document.blocks.size()) {
        return std::nullopt;
    }
    HtmlInlineStyle style;
    if (document.blocks[run.block].preformatted) {
        return style;
    }
    const auto open = open_elements_at(document.source, run.source_start);
    if (!open) {
        return std::nullopt;
    }
    HtmlBlockContext context;
    for (const std::uint64_t position : *open) {
        auto tag = parse_html_tag(document.source, position);
        if (!tag) {
            return std::nullopt;
        }
        // Block elements give the text no inline style of their own here (a heading is not
        // bold text), only their attributes count.
        if (is_html_block_element(tag->name)) {
            tag->name = "span";
        }
        apply_html_tag_effects(*tag, style, context);
    }
    return style;
}

Expected<HtmlListAutofillPlan, HtmlEditError> plan_html_list_autofill(
    const HtmlEditDocument& document, std::uint64_t selection_start, std::uint64_t selection_end) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    const std::string_view text = canvas.text;
    const std::uint64_t last = text.empty() ? 0 : text.size() - 1;
    if (selection_start > selection_end || selection_end > last ||
        !autofill_is_char_boundary(text, selection_start) ||
        !autofill_is_char_boundary(text, selection_end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    const HtmlListAutofillPlan nothing;
    if (selection_start < selection_end) {
        return nothing;
    }
    const std::uint64_t caret = selection_start;

    // The run the caret sits in or at the end of; an image there ends it.
    const auto caret_piece =
        std::find_if(canvas.pieces.begin(), canvas.pieces.end(), [&](const HtmlCanvasPiece& p) {
            return (p.as_run() || p.as_image()) && p.canvas_start <= caret && caret <= p.canvas_end;
        });
    // The first piece that touches the caret wins. Where a run ends and an image begins, the run
    // is used; where an image ends at the caret, nothing is planned, even if text follows.
    if (caret_piece == canvas.pieces.end() || caret_piece->as_image()) {
        return nothing;
    }
    const std::uint64_t run_index = caret_piece->as_run()->run;
    if (run_index >= document.runs.size()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    const HtmlTextRun& caret_run = document.runs[run_index];
    if (caret_run.text.size() != caret_piece->canvas_end - caret_piece->canvas_start ||
        !autofill_is_char_boundary(caret_run.text, caret - caret_piece->canvas_start)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    const auto caret_style = html_run_inline_style(document, run_index);
    if (!caret_style) {
        return nothing;
    }

    // The marker may span several runs of the block as long as they all look the same.
    std::uint64_t chain_start = caret_piece->canvas_start;
    for (auto piece = caret_piece; piece != canvas.pieces.begin();) {
        --piece;
        const auto* previous = piece->as_run();
        if (!previous) {
            break;
        }
        if (previous->run >= document.runs.size()) {
            return std::unexpected(HtmlEditError::RunGone);
        }
        // A run whose style cannot be found compares unequal, as caret_style holds a value here.
        // With "1" and "." in two runs of the same style the chain starts at "1" and reads "1.";
        // were only the "." bold, the chain would be just "." and no marker.
        if (document.runs[previous->run].block != caret_run.block ||
            piece->canvas_end != chain_start ||
            html_run_inline_style(document, previous->run) != caret_style) {
            break;
        }
        chain_start = piece->canvas_start;
    }

    const ListMarkerKind kind = classify_list_marker(text.substr(chain_start, caret - chain_start));
    if (kind == ListMarkerKind::None) {
        return nothing;
    }

    // Blocks follow one another on the canvas, so the end of an earlier block's closing piece is
    // where the next block starts. For "ab\n-\n" with the caret at 4, the plan has the marker at 3
    // to 4, block_start 3 and block_end 4.
    std::uint64_t block_start = 0;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        const auto* end = piece.as_block_end();
        if (!end) {
            continue;
        }
        if (end->block.index != caret_run.block) {
            block_start = piece.canvas_end;
            continue;
        }
        const auto block = resolve_html_block_ref(document, end->block);
        if (!block) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        // chain_start lies behind block_start when other content, or text in another style, comes
        // before the marker. The tests against the caret make sure that it stands inside this
        // block's range.
        if (block->list != kHtmlListNone || chain_start > block_start || block_start > caret ||
            caret > piece.canvas_start) {
            return nothing;
        }
        HtmlListAutofillPlan plan;
        plan.marker_start = chain_start;
        plan.marker_end = caret;
        plan.block_start = block_start;
        plan.block_end = piece.canvas_start;
        plan.caret_after_start = chain_start;
        plan.caret_after_end = chain_start;
        plan.kind = kind;
        return plan;
    }
    return std::unexpected(HtmlEditError::UnsafeBlockStructure);
}

}  // namespace qm
