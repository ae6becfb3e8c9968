#pragma once
// The canvas text of an HTML edit document: the plain text the user edits on the text canvas,
// with a map that says, for every byte of it, which text run, image, line break or block end of
// the document it shows. Every block (the last one included) ends with one LF; a `<br>` inside a
// block is an LF, an image is U+FFFC. Edits map canvas positions back into the source through the
// pieces, and edits that must not change what the user sees compare two flattenings.
//
// Block references name a block shown on the canvas so that it can be found again after a
// rescan: by its index and exact source range, or, for an element with no content (an empty
// paragraph, heading or list item), by the element's range alone. A reference whose block has
// moved no longer resolves, and callers refuse the edit ("HTML block no longer exists").
//
// The canvas text is valid only for the document it was taken from. A document keeps the last
// one worked out for its current scan (HtmlCanvasCache): a keystroke's edit, the node rebuild and
// the toolbar then share one flattening, and any scan or splice of the source starts afresh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/html_document/html_document.h"

namespace qm {

// The one LF that ends a block.
struct HtmlCanvasBlockEnd {
    HtmlBlockRef block;                // the block this LF ends
    std::optional<HtmlBlockRef> next;  // the block shown on the next line; absent after the last
    bool is_last = false;

    bool operator==(const HtmlCanvasBlockEnd&) const = default;
};

// A text run's whole decoded text.
struct HtmlCanvasRun {
    std::uint64_t run = 0;  // index into `runs`

    bool operator==(const HtmlCanvasRun&) const = default;
};

// One U+FFFC (three bytes) standing for an image.
struct HtmlCanvasImage {
    std::uint64_t image = 0;  // index into `images`

    bool operator==(const HtmlCanvasImage&) const = default;
};

// One LF standing for a `<br>` inside a block, or for an `<hr>`.
struct HtmlCanvasBreak {
    std::uint64_t block = 0;       // index into `blocks`
    std::uint64_t item_index = 0;  // position of the break among the block's items
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;  // the tag's range in `source`

    bool operator==(const HtmlCanvasBreak&) const = default;
};

// What a piece shows; the variant index is the piece kind.
using HtmlCanvasPieceKind =
    std::variant<HtmlCanvasBlockEnd, HtmlCanvasRun, HtmlCanvasImage, HtmlCanvasBreak>;

// One stretch [canvas_start, canvas_end) of the canvas text and what it shows.
struct HtmlCanvasPiece {
    std::uint64_t canvas_start = 0;
    std::uint64_t canvas_end = 0;
    HtmlCanvasPieceKind kind;

    // The piece's record when it is of that kind, else null.
    const HtmlCanvasBlockEnd* as_block_end() const {
        return std::get_if<HtmlCanvasBlockEnd>(&kind);
    }
    const HtmlCanvasRun* as_run() const { return std::get_if<HtmlCanvasRun>(&kind); }
    const HtmlCanvasImage* as_image() const { return std::get_if<HtmlCanvasImage>(&kind); }
    const HtmlCanvasBreak* as_break() const { return std::get_if<HtmlCanvasBreak>(&kind); }

    bool operator==(const HtmlCanvasPiece&) const = default;
};

// The canvas text of a document; `pieces` are in canvas order and cover `text` exactly, without
// gaps or overlaps.
struct HtmlCanvasText {
    std::string text;
    std::vector<HtmlCanvasPiece> pieces;

    bool operator==(const HtmlCanvasText&) const = default;
};

// A block reference together with the block it resolved to.
struct HtmlResolvedBlock {
    HtmlBlockRef reference;
    HtmlBlock block;
};

// The canvas text and its pieces. Never fails: an empty document is a single LF. A copy of the
// kept canvas text when the document has one for its current scan.
HtmlCanvasText flatten_html_model_to_canvas_text(const HtmlEditDocument& document);

// The same canvas text without a copy: the one the document keeps for its current scan, else
// worked out now and kept in the document (and in the copies made of it from then on) until a
// scan or splice replaces its tables. A document without a scan cache (tables not built by the
// scanner) keeps nothing and gets a fresh flattening each time.
std::shared_ptr<const HtmlCanvasText> html_canvas_text(HtmlEditDocument& document);

// The canvas text the document keeps for its current scan, or null; never works anything out.
const HtmlCanvasText* kept_html_canvas_text(const HtmlEditDocument& document);

// The block a reference names, or nothing when it has gone stale: with an index, a copy of the
// block at that index when its source range is still exactly the reference's; without one, an
// item-less block for the element at the range, its format computed as the scanner would (or an
// empty paragraph for an empty range). Nothing for a stale index, a changed range, an element
// whose start tag no longer reads or whose end tag does not end at the range, and for
// mis-nested or unclosed markup before the element.
std::optional<HtmlBlock> resolve_html_block_ref(const HtmlEditDocument& document,
                                                const HtmlBlockRef& reference);

// Flattens the document and resolves the block whose terminating LF is at `canvas_offset`;
// nothing when no block end starts there or its reference does not resolve.
std::optional<HtmlResolvedBlock> resolve_and_flatten_html_block(const HtmlEditDocument& document,
                                                                std::uint64_t canvas_offset);

// The index of the piece whose range [canvas_start, canvas_end) contains the position, or
// nothing (the position is at or past the end of the text).
std::optional<std::size_t> find_html_canvas_piece(const HtmlCanvasText& canvas,
                                                  std::uint64_t position);

}  // namespace qm
