/*
 * Turns Enter or Backspace at a block's edge into one block format change. rich_boundary_key
 * flattens the document, finds the block around the caret with rich_block_holding and picks a
 * format mode from the block's kind, indent and emptiness. It applies that mode to a clone, and
 * the clone replaces the document only if its canvas text is the expected one. A key that matches
 * no case returns before anything is applied.
 */
#include "ui/editor/model/rich_boundary_keys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/util/utf.h"
#include "ui/html_document/html_block_commands.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {

namespace {

RichBoundaryOutcome rich_boundary_refused(HtmlEditError error) {
    return {RichBoundaryResult::Refused, error, 0};
}

// The block-end piece whose span (from the previous block end to its own line feed, both
// included) holds `p`, and that span's start.
std::optional<std::pair<const HtmlCanvasPiece*, std::uint64_t>> rich_block_holding(
    const HtmlCanvasText& flat, std::uint64_t p) {
    std::uint64_t span_start = 0;
    for (const HtmlCanvasPiece& piece : flat.pieces) {
        if (piece.as_block_end() == nullptr)
            continue;
        // Both ends count, so an empty block still has one position: "ab\n\ncd\n" has the spans 0
        // to 2, 3 to 3 and 4 to 6.
        if (span_start <= p && p <= piece.canvas_start)
            return std::pair{&piece, span_start};
        span_start = piece.canvas_end;
    }
    return std::nullopt;
}

}  // namespace

RichBoundaryOutcome rich_boundary_key(HtmlEditDocument& document, std::uint64_t caret,
                                      bool backspace) {
    const HtmlCanvasText flat = flatten_html_model_to_canvas_text(document);
    if (caret > flat.text.size() || utf8_boundary_at_or_before(flat.text, caret) != caret) {
        return rich_boundary_refused(HtmlEditError::InvalidTextSelection);
    }
    // A caret after the final line feed is moved before it: in "ab\n", 3 becomes 2.
    const std::uint64_t p = std::min<std::uint64_t>(caret, flat.text.size() - 1);
    const auto holding = rich_block_holding(flat, p);
    if (!holding)
        return {};
    const HtmlCanvasPiece& end_piece = *holding->first;
    const std::uint64_t span_start = holding->second;
    const HtmlBlockRef reference = end_piece.as_block_end()->block;
    const auto block = resolve_html_block_ref(document, reference);
    if (!block)
        return rich_boundary_refused(HtmlEditError::UnsafeBlockStructure);
    const bool empty = span_start == end_piece.canvas_start;
    const bool list_item = block->kind == kHtmlBlockListItem;

    HtmlEditDocument copy = clone_html_document(document);
    std::string expected = flat.text;
    std::uint64_t result_caret = p;
    std::optional<HtmlBlockFormatMode> mode;
    std::optional<HtmlBlockRef> target = reference;
    if (!backspace) {
        if (empty && list_item) {
            // Enter adds no line here; the empty item itself changes, so the expected text stays
            // as it was.
            mode = HtmlBlockFormatMode::toggle_list(block->list & 1, true);
        } else if (block->kind == kHtmlBlockHeading && (empty || p == end_piece.canvas_start)) {
            // With the caret at the end of a heading, the line is split first. "Hi\n" at 2 becomes
            // "Hi\n\n" with the caret at 3.
            HtmlCanvasText after;
            auto inserted = replace_html_text_range(copy, p, p, "\n", std::nullopt, &after);
            if (!inserted)
                return rich_boundary_refused(inserted.error());
            result_caret = *inserted;
            expected = after.text;
            // The old reference predates the insertion. The block to change is the new empty one,
            // whose line feed sits at the returned caret.
            target.reset();
            for (const HtmlCanvasPiece& piece : after.pieces) {
                if (piece.as_block_end() != nullptr && piece.canvas_start == result_caret) {
                    target = piece.as_block_end()->block;
                    break;
                }
            }
            if (!target)
                return rich_boundary_refused(HtmlEditError::UnsafeBlockStructure);
            mode = HtmlBlockFormatMode::toggle_heading(block->heading_level);
        } else {
            return {};
        }
    } else {
        if (p != span_start)
            return {};
        // Indent goes before the list: an item at level 2 needs two presses to reach level 0, and
        // a third takes it out of the list. The test also keeps the subtraction from wrapping.
        if (block->indent > 0) {
            mode = HtmlBlockFormatMode::set_indent(static_cast<std::uint8_t>(block->indent - 1));
        } else if (list_item) {
            mode = HtmlBlockFormatMode::toggle_list(block->list & 1, false);
        } else {
            return {};
        }
    }
    auto applied = apply_html_block_format(copy, *target, *mode);
    if (!applied)
        return rich_boundary_refused(applied.error());
    // A format change may not alter the canvas text, which keeps the result caret valid.
    if (flatten_html_model_to_canvas_text(copy).text != expected) {
        return rich_boundary_refused(HtmlEditError::UnsafeBlockStructure);
    }
    document = std::move(copy);
    // The error is just a filler here; it has meaning with Refused.
    return {RichBoundaryResult::Handled, HtmlEditError::UnsafeBlockStructure, result_caret};
}

}  // namespace qm
