#pragma once
// Edits and queries of an HTML edit document by canvas range that the rich editor's commands
// share: an inline format switched on or off over a range that may cover many text runs, the
// parts of a range that lie in text runs, the blocks a range touches, whether a run's style
// carries a format, and line-break normalisation of typed and pasted text.
//
// Positions are byte offsets into the document's canvas text (html_canvas_text.h), valid only
// for the document they were taken from. Format edits never change the canvas text: an edit
// that would is refused and leaves the document as it was. All pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_inline_edits.h"

namespace qm {

// A stretch [start, end) of the canvas text.
struct HtmlCanvasRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(const HtmlCanvasRange&) const = default;
};

// A block touched by a range and a canvas position inside it (its terminating line feed).
struct HtmlBlockAt {
    HtmlBlockRef reference;
    std::uint64_t position = 0;

    bool operator==(const HtmlBlockAt&) const = default;
};

// Switches the format on (`on`) or off over [start, end), run piece by run piece from the last
// to the first. Switching on skips pieces that already match; switching off touches only
// pieces that carry the format (colours and links with the run's own value). Refused with
// RunGone when a piece is no longer one run, with UnsafeBlockStructure when the canvas text
// would change, or with the toggle's own error; the document is then unchanged. On success
// `previous`, when given, receives the document as it was (moved there, not copied), and the
// document keeps its new canvas text (html_canvas_text).
HtmlEditResult<void> apply_inline_format_to_range(HtmlEditDocument& document, std::uint64_t start,
                                                  std::uint64_t end, const InlineFormat& format,
                                                  bool on, HtmlEditDocument* previous = nullptr);

// The flags compare the style's flag; Color and Background the texts ASCII-case-insensitively
// (absent never matches); Link the href exactly.
bool inline_format_matches(const HtmlInlineStyle& style, const InlineFormat& format);

// The non-empty intersections of [start, end) with the run pieces, in canvas order.
std::vector<HtmlCanvasRange> text_run_pieces_in_range(const HtmlEditDocument& document,
                                                      std::uint64_t start, std::uint64_t end);

// The blocks whose span (from the previous block end to this block's line feed, inclusive)
// overlaps [start, end); for an empty range the one block whose span contains the offset.
// Unique by source range, in canvas order.
std::vector<HtmlBlockAt> block_refs_in_range(const HtmlEditDocument& document, std::uint64_t start,
                                             std::uint64_t end);
std::vector<HtmlBlockRef> block_refs_at_range(const HtmlEditDocument& document, std::uint64_t start,
                                              std::uint64_t end);
// The same over the document's canvas text already flattened (`canvas` must be the flattening
// of the document the references are for).
std::vector<HtmlBlockAt> block_refs_in_range(const HtmlCanvasText& canvas, std::uint64_t start,
                                             std::uint64_t end);
std::vector<HtmlBlockRef> block_refs_at_range(const HtmlCanvasText& canvas, std::uint64_t start,
                                              std::uint64_t end);

// CR LF becomes LF; with `lone_cr` every remaining CR too.
std::string normalize_line_breaks(std::string_view text, bool lone_cr);

}  // namespace qm
