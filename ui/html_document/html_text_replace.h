#pragma once
// Plain-text edits of the visual HTML editor, written back into the HTML source. The editor shows
// a document as canvas text (html_canvas_text.h); replace_html_text_range replaces a byte range
// of that text with a new text, the way a text field would, and rewrites the markup so that the
// rescanned document shows exactly that change. Typing, deleting, cutting, Enter, Tab and pasted
// text all come through here.
//
// Three structural cases make it more than a splice:
//   - deleting the "\n" that ends a block joins the blocks: the first block's element absorbs the
//     following ones, which become `span` elements inside it;
//   - inserting text that holds newlines splits the block at the caret: each newline closes the
//     open inline elements and the block element and opens them again, byte for byte;
//   - a block whose only content is a bare `<br>` placeholder loses it when text arrives.
// Whatever the markup does not allow safely (blocks in different containers, markup between the
// blocks, a split inside a tag) is refused with an HtmlEditError and the document stays as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/html_document/html_block_edits.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_scanner.h"

namespace qm {

// The element of a plain block: the start tag at the block's source start and the end tag that
// matches it, ending at the block's source end.
struct HtmlBlockElement {
    HtmlTag start_tag;
    HtmlTag end_tag;
};

// Blocks joined into the first one, in document order (two or more).
struct BlockJoinGroup {
    std::vector<HtmlBlockRef> blocks;
};

// Replaces canvas bytes [start, end) of the document's canvas text with `text` ("\r\n" and "\r"
// count as "\n") and rewrites the source to match. With `markup`, that source fragment is
// inserted unescaped in place of the escaped text, and `text` only states what it adds to the
// canvas (U+FFFC for one image). On success the document is replaced by the rewritten one and the
// result is the canvas offset just after the inserted text; when `new_canvas` is given it
// receives the new document's canvas text (the same as a fresh flatten). On failure the
// document is unchanged. The final "\n" of the canvas text is never deleted.
Expected<std::uint64_t, HtmlEditError> replace_html_text_range(
    HtmlEditDocument& document, std::uint64_t start, std::uint64_t end, std::string_view text,
    std::optional<std::string_view> markup = std::nullopt, HtmlCanvasText* new_canvas = nullptr);

// The element of a block: its start tag must be one of p, h1..h6, li, div, pre, blockquote at
// the reference's source start, with a matching end tag ending at its source end, and the block
// must hold no nested block with items. A stale index fails as a block that no longer exists,
// any other shape as a structure that cannot be changed safely.
Expected<HtmlBlockElement, HtmlEditError> resolve_block_element(const HtmlEditDocument& document,
                                                                const HtmlBlockRef& block);

// The end tag that closes the element whose start tag is given, or nothing.
std::optional<HtmlTag> end_tag_of_start_tag(std::string_view source, const HtmlTag& start_tag);

// The starts of the elements around a block (outermost first), each of which must have a
// matching end tag (else the structure cannot be changed safely).
Expected<std::vector<std::uint64_t>, HtmlEditError> block_enclosing_tag_positions(
    const HtmlEditDocument& document, const HtmlBlockRef& block);

// The source text that inserts `text` with its newlines as block splits at `insertion_point`
// inside the block: each "\n" becomes the closing tags of the open inline elements, the block's
// end tag and start tag, and the inline elements' opening tags again. `caret_run` is the run that
// holds the caret, when it is in one (its wrappers are the open inline elements); otherwise they
// are read from the source between the block's start tag and the insertion point.
Expected<std::string, HtmlEditError> build_block_split_markup(
    const HtmlEditDocument& document, const HtmlBlockRef& block,
    std::optional<std::uint64_t> caret_run, std::uint64_t insertion_point, std::string_view text);

// When the block's last item is a `<br>` without attributes, adds its deletion to
// `replacements` (unless the very same range is already there). A `<br>` with attributes, or
// one without its break record, fails as a structure that cannot be changed safely.
Expected<void, HtmlEditError> drop_trailing_line_break(
    const HtmlEditDocument& document, const HtmlBlockRef& block,
    std::vector<SourceReplacement>& replacements);

// A document of the given source, scanned.
HtmlEditDocument html_document_from_source(std::string source);

}  // namespace qm
