#pragma once
// Block format commands of the visual HTML editor: the guarded entry points that turn a request
// ("make this line a heading", "indent this line to level 3", "toggle the bullet list") into the
// block formatting edits of html_block_edits.h.
//
//   - apply_html_block_format: one change on the block behind a block reference. A one-byte
//     marker text is written into the block first so that the block can be found again after
//     each rewrite has rescanned the document (block indices and ranges move), and is taken out
//     at the end; a block the marker was the only text of keeps its line with a `<br>`. Also
//     decides between adding and removing a format (toggling).
//   - rewrite_html_block: the entry for one canvas line. Finds the block reference among the
//     block ends of the canvas text, creates a first block in a document that has none, works on
//     a copy and keeps the result only when the canvas text is exactly what it was before: a
//     block format never changes the visible text.

#include <cstdint>

#include "core/util/expected.h"
#include "ui/html_document/html_block_edits.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_scanner.h"

namespace qm {

// What apply_html_block_format does: a mode byte and two argument bytes; the numbers are part of
// the contract.
struct HtmlBlockFormatMode {
    // 0 toggle the format `argument` (a BlockFormatKind: Paragraph, Heading, List, Quote or
    //   Preformatted) with `parameter` (heading level, list kind);
    // 1 set the indent level to `argument`;
    // 2 toggle a list of kind `argument` (bit 0: 0 ordered, 1 bullet); bit 0 of `parameter` set
    //   also clears the block's indentation;
    // 3 toggle heading level `argument`.
    std::uint8_t mode = 0;
    std::uint8_t argument = 0;
    std::uint8_t parameter = 0;

    static constexpr HtmlBlockFormatMode toggle(BlockFormatKind kind, std::uint8_t parameter) {
        return {0, static_cast<std::uint8_t>(kind), parameter};
    }
    static constexpr HtmlBlockFormatMode set_indent(std::uint8_t level) { return {1, level, 0}; }
    static constexpr HtmlBlockFormatMode toggle_list(std::uint8_t list_kind, bool clear_indent) {
        return {2, list_kind, static_cast<std::uint8_t>(clear_indent ? 1 : 0)};
    }
    static constexpr HtmlBlockFormatMode toggle_heading(std::uint8_t level) {
        return {3, level, 0};
    }

    bool operator==(const HtmlBlockFormatMode&) const = default;
};

// Applies one block format change to the block `block` names, in place (callers pass a copy; on
// failure the document may hold a partial rewrite). The block must be a `p`, `h1`..`h6`, `li`,
// `div`, `pre` or `blockquote` element spanning the reference and holding no other block with
// content. Toggles remove a format the block already has (first off enclosing elements that wrap
// only this block) and write it otherwise. On success the caret hint is where the block's text
// starts. Fails with BlockGone for a stale index, RunGone when the block's text cannot be found
// again, UnsafeBlockStructure for any other shape, and passes on the errors of the edits.
Expected<void, HtmlEditError> apply_html_block_format(HtmlEditDocument& document,
                                                      const HtmlBlockRef& block,
                                                      HtmlBlockFormatMode mode);

// Gives the canvas line whose block end carries `block` the format `kind` with `parameter`
// (Indent: the new level; Heading: the level; List: 0 ordered, 1 bullet), toggling as
// apply_html_block_format does. The reference of an empty document's only line (no index, empty
// range) first gets a real `p` element to work on. The document is replaced by the rewritten one
// only when its canvas text is unchanged; otherwise, and on every error, it stays as it was.
// Fails with StaleSourceSelection when no block end of the canvas text carries the reference,
// UnsafeBlockStructure when the visible text would change, and with the errors of
// apply_html_block_format.
Expected<void, HtmlEditError> rewrite_html_block(HtmlEditDocument& document,
                                                 const HtmlBlockRef& block, BlockFormatKind kind,
                                                 std::uint8_t parameter);

// True for an opening or self-closing tag named `br`.
bool is_br_tag(const HtmlTag& tag);

}  // namespace qm
