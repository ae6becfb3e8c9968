#pragma once
// What a paste puts into the visual HTML editor's document, with its formatting.
//
// A paste arrives as a RichPasteFragment (html_paste_sanitiser.h): text with "\n" line ends,
// styled runs, and one block format per line end. It is inserted on a copy of the document in
// verified steps: the text first (as typing would insert it, splitting the block at each line
// end), then each line's block format, then the runs' inline styles; the copy replaces the
// document only when its canvas text is exactly the text the paste should produce. Plain text
// becomes a fragment of unstyled lines.
//
// The inline and block steps are also what other structural edits of the editor use: setting
// every inline format of a range to a given style, giving the block at a canvas line end a
// whole block format, and rewriting that block with one block format command.
//
// Positions are byte offsets of the document's canvas text (html_canvas_text.h). Pure
// functions; the rich editor calls them on the UI thread.

#include <cstdint>
#include <string_view>

#include "ui/html_document/html_block_edits.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_paste_sanitiser.h"

namespace qm {

// A fragment of plain text: CR LF and lone CR become LF, one unstyled run over the whole text
// (none for an empty text), and one break per LF whose format is a paragraph, or a
// preformatted block when `preformatted` is set.
RichPasteFragment plain_text_paste_fragment(std::string_view text, bool preformatted);

// Replaces canvas bytes [start, end) by the fragment: its text, then (unless the caret's block
// is preformatted, which keeps its format for every pasted line) each line's block format,
// then the runs' inline styles over an unstyled base. Returns the caret after the inserted text
// and replaces the document; on failure the document is unchanged. A fragment holding a CR, a
// run or break off its text, or a range off the canvas text fails with InvalidTextSelection; a
// result whose canvas text is not the expected one with UnsafeBlockStructure.
HtmlEditResult<std::uint64_t> insert_rich_paste_fragment(HtmlEditDocument& document,
                                                         std::uint64_t start, std::uint64_t end,
                                                         const RichPasteFragment& fragment);

// Gives the text runs inside [start, end) the style: its flags (bold stays on in headings, code
// follows the block's preformatting and not the style), and its colour, background and link
// where it has them (runs keep their own where it has none). On failure the document may hold
// the formats already changed: callers work on a copy.
HtmlEditResult<void> set_inline_style_in_range(HtmlEditDocument& document, std::uint64_t start,
                                               std::uint64_t end, const HtmlInlineStyle& style);

// Gives the block whose line feed is at `offset` the format's preformatting, heading and level,
// list kind, quote and indent, one block command at a time. Fails with UnsafeBlockStructure
// when no block ends at the offset or the block does not end up in the format, BlockGone when
// its reference no longer resolves, and with the commands' errors. Callers work on a copy.
HtmlEditResult<void> set_block_format_at(HtmlEditDocument& document, std::uint64_t offset,
                                         const HtmlBlock& format);

// One block format command (toggling as rewrite_html_block does) on the block whose line feed
// is at `offset`; UnsafeBlockStructure when no block ends there, BlockGone when its reference
// no longer resolves.
HtmlEditResult<void> rewrite_block_at_canvas_offset(HtmlEditDocument& document,
                                                    std::uint64_t offset, BlockFormatKind kind,
                                                    std::uint8_t parameter);

}  // namespace qm
