#pragma once
// The HTML edit document: an HTML item kept as its markup (`source`) together with tables that
// point into it by byte ranges (text runs with their inline style, blocks with their block
// format, images, line breaks and the elements the editor does not model). The tables are
// derived: the source scanner (html_scanner.h) builds them, and every change of the source
// rebuilds them from scratch, so the markup stays the one truth and whatever the editor does
// not understand survives every edit untouched.
//
// This module holds the records, the ten edit errors and their messages, the deep copy of a
// document, and the two value rules every writer of colours and references applies: the inert
// CSS colour and the safe reference. Every position is a byte offset into UTF-8 text; positions
// into `source` fall on character boundaries.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One attribute of a tag as read from the source (see parse_html_tag in html_scanner.h). It
// lives here because an image keeps its `src` attribute with its ranges.
struct HtmlAttribute {
    std::string name;   // ASCII-lower-cased
    std::string value;  // decoded; empty when there is none
    bool has_value = false;
    std::uint64_t value_start = 0;  // the raw value in the source, without quotes
    std::uint64_t value_end = 0;
    std::uint64_t name_start = 0;
    // Just after the attribute: after the closing quote, after an unquoted value, or, without
    // a value, at the next byte that is not white space.
    std::uint64_t end = 0;
    bool quoted = false;
    std::uint8_t quote = 0;  // '"' or '\'', 0 when unquoted

    bool operator==(const HtmlAttribute&) const = default;
};

// The inline style in force at a piece of text. The empty style has every text absent and
// every flag false.
struct HtmlInlineStyle {
    std::optional<std::string> color;       // a CSS colour as written in the source
    std::optional<std::string> background;  // a CSS background colour as written
    std::optional<std::string> href;        // a link target as written (decoded)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool subscript = false;
    bool superscript = false;
    bool code = false;

    bool operator==(const HtmlInlineStyle&) const = default;
};

// A piece of a run's decoded text and where it came from. A run's segments cover its text and
// its source range without gaps, in order. Edits may split a segment only where it is verbatim.
struct HtmlTextSegment {
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t text_start = 0;
    std::uint64_t text_end = 0;
    // True when the text bytes equal the source bytes (a plain stretch, or a reference that
    // decoding left unchanged); false for a decoded reference and a CR or CR LF turned into LF.
    bool verbatim = false;

    bool operator==(const HtmlTextSegment&) const = default;
};

// One stretch of character data between two pieces of markup.
struct HtmlTextRun {
    // Decoded: references resolved, every CR and CR LF pair one LF; white space kept as is.
    std::string text;
    HtmlInlineStyle style;
    std::uint64_t source_start = 0;  // the raw stretch in `source` (references undecoded)
    std::uint64_t source_end = 0;
    std::uint64_t block = 0;  // index into `blocks`

    bool operator==(const HtmlTextRun&) const = default;
};

// What a block item is.
inline constexpr std::uint64_t kHtmlItemTextRun = 0;
inline constexpr std::uint64_t kHtmlItemImage = 1;
inline constexpr std::uint64_t kHtmlItemLineBreak = 2;
inline constexpr std::uint64_t kHtmlItemRule = 3;

// One item of a block: a text run (index into `runs`), an image (index into `images`), a
// `<br>` or an `<hr>` (index meaningless for the last two).
struct HtmlBlockItem {
    std::uint64_t kind = kHtmlItemTextRun;
    std::uint64_t index = 0;

    bool operator==(const HtmlBlockItem&) const = default;
};

// Block kinds.
inline constexpr std::uint8_t kHtmlBlockParagraph = 0;
inline constexpr std::uint8_t kHtmlBlockHeading = 1;
inline constexpr std::uint8_t kHtmlBlockListItem = 2;
inline constexpr std::uint8_t kHtmlBlockPreformatted = 3;
inline constexpr std::uint8_t kHtmlBlockRule = 4;

// The list a block belongs to.
inline constexpr std::uint8_t kHtmlListOrdered = 0;
inline constexpr std::uint8_t kHtmlListBullet = 1;
inline constexpr std::uint8_t kHtmlListNone = 2;

// The table cell a block lies in: none, a `<td>` or a `<th>` (the innermost one open).
inline constexpr std::uint8_t kHtmlTableNoCell = 0;
inline constexpr std::uint8_t kHtmlTableDataCell = 1;
inline constexpr std::uint8_t kHtmlTableHeaderCell = 2;

// One visual block: a paragraph, heading, list item, preformatted block or rule.
struct HtmlBlock {
    std::vector<HtmlBlockItem> items;  // in source order
    // The `<` of the innermost open block element when the block was opened, or the start of
    // the first content when no block element was open.
    std::uint64_t source_start = 0;
    // The end of that element's closing tag once it closes, the source length when it never
    // closes, and otherwise the end of the last content added.
    std::uint64_t source_end = 0;
    std::uint8_t kind = kHtmlBlockParagraph;
    std::uint8_t heading_level = 0;  // 1 to 6 for headings, else 0
    bool in_blockquote = false;
    bool preformatted = false;
    std::uint8_t list = kHtmlListNone;
    std::uint8_t indent = 0;
    std::uint8_t table_cell = kHtmlTableNoCell;

    bool operator==(const HtmlBlock&) const = default;
};

// One `<img>` tag.
struct HtmlImage {
    // The whole first `src` attribute with its ranges, so that an edit can rewrite it in place.
    std::optional<HtmlAttribute> src_attribute;
    std::string src;  // decoded; empty when absent
    std::string alt;  // decoded; empty when absent
    std::optional<std::string> title;
    std::optional<std::string> style;
    // The attribute read as a plain unsigned decimal (optional leading "+", digits only, no
    // overflow); absent otherwise.
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::uint64_t tag_start = 0;
    std::uint64_t tag_end = 0;
    std::uint64_t block = 0;  // index into `blocks`
    // The tag's closing `>`, or the `/` of a closing `/>`: where further attributes can go.
    std::uint64_t attributes_end = 0;

    bool operator==(const HtmlImage&) const = default;
};

// One `<br>` or `<hr>` outside skipped content.
struct HtmlBreak {
    std::uint64_t block = 0;
    std::uint64_t item_index = 0;  // the break's position among the block's items
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;

    bool operator==(const HtmlBreak&) const = default;
};

// A start tag the editor does not model. The range is the start tag alone; for an element whose
// content is raw text it runs through the end of the closing tag.
struct HtmlOpaqueElement {
    std::string name;  // lower case
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;

    bool operator==(const HtmlOpaqueElement&) const = default;
};

// An element open around a run or a block: edits close and re-open these around a piece of text.
struct HtmlWrapperTag {
    std::string name;         // lower case
    std::string opening_tag;  // the exact source text of the start tag, `<` through `>`

    bool operator==(const HtmlWrapperTag&) const = default;
};

// A block named by its index and source range. An absent index names a block that exists only
// in the source (an element with no content).
struct HtmlBlockRef {
    std::optional<std::uint64_t> index;
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;

    bool operator==(const HtmlBlockRef&) const = default;
};

// What the scanner keeps about the scan that built a document's tables (html_scanner.cpp): the
// source it read and resumable states of the scan at intervals, so that a splice rescans only
// around the changed bytes and reuses the rest. It is a derived cache like the tables: every scan
// and splice rebuilds it, a copy of the document shares it (it is never changed in place), and
// it is no part of the document's value (every two caches compare equal). A splice of a document
// whose source or table sizes no longer match its cache scans the whole source.
struct HtmlScanCheckpoints;
struct HtmlScanCache {
    std::shared_ptr<const HtmlScanCheckpoints> checkpoints;

    bool operator==(const HtmlScanCache&) const { return true; }
};

// The canvas text last worked out for a document (html_canvas_text.h), kept together with the
// scan it was taken from. It holds only while the document still carries that very scan (the same
// scan cache record, describing the same source and table sizes): every scan and splice makes a
// new record, so an edit of the source can never meet a stale canvas text. Like the scan cache it
// is shared by copies and no part of the document's value.
struct HtmlCanvasMemo;
struct HtmlCanvasCache {
    std::shared_ptr<const HtmlCanvasMemo> memo;

    bool operator==(const HtmlCanvasCache&) const { return true; }
};

// The HTML markup and its derived tables. Lists are ordered; `runs`, `run_segments` and
// `run_wrappers` have equal length, and so do `blocks`, `block_wrappers` and
// `block_wrapper_starts`; every stored index is valid and every range lies within `source`.
struct HtmlEditDocument {
    // Where in the source the caret belongs after an edit that wrote an empty element; empty
    // when a document is built or its source is spliced.
    std::optional<std::uint64_t> caret_hint;
    // A complete document, a fragment, or a clipboard HTML document with its version header.
    std::string source;
    std::vector<HtmlTextRun> runs;
    // In the order in which the scanner opened them (not necessarily source order).
    std::vector<HtmlBlock> blocks;
    std::vector<HtmlImage> images;
    std::vector<HtmlOpaqueElement> opaque_elements;
    std::vector<std::vector<HtmlTextSegment>> run_segments;  // per run
    // Per run: the open elements strictly inside the run's innermost block element (all open
    // elements when there is none), outermost first.
    std::vector<std::vector<HtmlWrapperTag>> run_wrappers;
    // Per block: the open elements outside the block's element, outermost first (all open
    // elements when the block has no element).
    std::vector<std::vector<HtmlWrapperTag>> block_wrappers;
    // Per block: the start (the `<`) of each element of `block_wrappers`, in the same order.
    std::vector<std::vector<std::uint64_t>> block_wrapper_starts;
    std::vector<HtmlBreak> breaks;
    // The scanner's cache (see HtmlScanCache); not part of the document's value.
    HtmlScanCache scan_cache;
    // The canvas text kept for the current scan (see HtmlCanvasCache); not part of the value.
    HtmlCanvasCache canvas_cache;

    bool operator==(const HtmlEditDocument&) const = default;
};

// Why an edit of an HTML document was refused; the numbers are part of the contract.
enum class HtmlEditError : std::uint8_t {
    RunGone = 0,               // a stored run index no longer exists
    ImageGone = 1,             // a stored image index no longer exists
    BlockGone = 2,             // a stored block index no longer exists
    InvalidTextSelection = 3,  // selection ends are not character boundaries of the run text
    StaleSourceSelection = 4,  // a source range no longer covers editable text
    InvalidHeadingLevel = 5,   // a heading level outside 1 to 6
    UnsafeColor = 6,           // a colour that is not an inert CSS colour
    UnsafeReference = 7,       // a reference with an unsafe scheme or control characters
    UnsafeBlockStructure = 8,  // the source structure does not allow the block change
    TableCellBoundary = 9,     // the edit would join two table cells or split one
};

// The result of an operation on an HTML document.
template <typename T>
using HtmlEditResult = std::expected<T, HtmlEditError>;

// The message the editor shows for an edit error, in the UI language.
std::string html_edit_error_message(HtmlEditError kind);

// A deep copy: the source, every list and record, `caret_hint` and the style flags as they are.
HtmlEditDocument clone_html_document(const HtmlEditDocument& document);
HtmlInlineStyle clone_inline_style(const HtmlInlineStyle& style);

// True when the text, trimmed of Unicode white space, is a colour that cannot reach outside:
// "#" with 3, 4, 6 or 8 hexadecimal digits; a word of ASCII letters; or rgb(), rgba(), hsl(),
// hsla() (lower case) with only digits, spaces and "%+,-./" inside.
bool is_inert_css_color(std::string_view text);

// Succeeds for a reference that is safe to write: no control characters, and a relative
// reference, an http/https/mailto/tel/file/cid scheme, "about:blank" for a link, and for an
// image source a drive path or a raster data: image. Fails with UnsafeReference otherwise.
HtmlEditResult<void> check_html_reference(std::string_view text, bool image_source);

}  // namespace qm
