#pragma once
// The HTML source scanner: builds the tables of an HtmlEditDocument from its source in one
// left-to-right pass. It is not an HTML5 tree builder: it reads tags, attributes, comments and
// character data straight from the text, keeps a stack of open elements and records every piece
// of character data as a text run with the inline style and block format in force, so that each
// run, block, image and break can later be rewritten in place. Markup it does not model is
// stepped over and left untouched. It never fails: any text yields a document.
//
// The tag reader and the structure queries built on it (matching end tag, elements open at a
// position, empty blocks) serve the edits as well. The queries give no result instead of
// guessing when the markup is unclosed or mis-nested.
//
// "White space" in markup means the five bytes TAB, LF, FF, CR and space; CSS names and values,
// colours and references are trimmed of Unicode white space. Character references are decoded
// by the HTML5 rules (through gumbo), only for text that contains "&".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"
#include "ui/html_document/html_document.h"

namespace qm {

// One tag read from the source.
struct HtmlTag {
    std::string name;                       // ASCII letters lower-cased
    std::vector<HtmlAttribute> attributes;  // in source order, duplicates kept
    std::uint64_t start = 0;                // the `<`
    std::uint64_t end = 0;                  // just after the closing `>`
    std::uint64_t attributes_end = 0;       // the closing `>`, or the `/` of a closing `/>`
    bool is_end = false;                    // began with `</`
    bool self_closing = false;              // ended with `/`, white space and `>`

    bool operator==(const HtmlTag&) const = default;
};

// The block format carried by every open element and copied into a block when it opens.
struct HtmlBlockContext {
    std::uint8_t in_blockquote = 0;  // 0 or 1
    std::uint8_t preformatted = 0;   // 0 or 1
    std::uint8_t list = kHtmlListNone;
    std::uint8_t kind = kHtmlBlockParagraph;
    std::uint8_t heading_level = 0;
    std::uint8_t indent = 0;
    std::uint8_t table_cell = kHtmlTableNoCell;

    bool operator==(const HtmlBlockContext&) const = default;
};

// An element that would show as an empty line: `<p></p>`, `<p> <br> </p>`, ...
struct EmptyBlockRange {
    std::uint64_t start = 0;          // the start tag's `<`
    std::uint64_t end = 0;            // just after the end tag
    std::uint64_t content_start = 0;  // just after the start tag
    std::uint64_t content_end = 0;    // the end tag's `<`

    bool operator==(const EmptyBlockRange&) const = default;
};

// Fills runs, blocks, images, opaque elements, segments, wrappers and breaks from `source`.
// The lists must be empty on entry; `caret_hint` is not touched. Never fails.
void scan_html_source_segments(HtmlEditDocument& document);

// A new document with the given source, no caret hint, scanned once.
HtmlEditDocument make_html_document(std::string source);

// Replaces source bytes [start, end) with `text` and rebuilds every table: the result is exactly
// that of scanning the new source from scratch, but only the stretch around the change is read
// again when the document's scan cache still describes it (the rest of the old records are kept,
// shifted). `caret_hint` is not touched. Precondition: start <= end <= source length, both
// character boundaries.
void splice_and_rescan_html_source(HtmlEditDocument& document, std::uint64_t start,
                                   std::uint64_t end, std::string_view text);

// True when the document carries a scan cache that describes it as it is: the source that scan
// read and the table sizes it left (the tables themselves are written by the scanner alone).
bool html_scan_cache_describes(const HtmlEditDocument& document);

// Reads the tag whose `<` is at the position; nothing when no tag starts there.
std::optional<HtmlTag> parse_html_tag(std::string_view source, std::uint64_t position);

// The end of a raw-text element's content and closing tag, searched from `from` (the end of its
// start tag): just after the `>` of the first `</name` followed by white space or `>`, or the
// source length (always for `plaintext`).
std::uint64_t find_closing_tag_end(std::string_view source, std::uint64_t from,
                                   std::string_view name);

// The element classes, on lower-case names.
bool is_html_block_element(std::string_view name);
bool is_void_html_element(std::string_view name);
bool is_skipped_html_element(std::string_view name);
// `script`, `style`, `title`, `textarea`, `xmp`, `plaintext`: content not read as markup.
bool is_raw_text_html_element(std::string_view name);
// The inline and document names the scanner models (`a`, `b`, `span`, `body`, ...).
bool is_modelled_html_element(std::string_view name);

// Changes a style and a block context by what a start tag says (its name, then its first
// `class`, `data-list` and `style` attributes).
void apply_html_tag_effects(const HtmlTag& tag, HtmlInlineStyle& style, HtmlBlockContext& context);

// The decoded value of the first attribute with that (lower-case) name.
std::optional<std::string> find_html_attribute(const std::vector<HtmlAttribute>& attributes,
                                               std::string_view name);

// The value trimmed of Unicode white space; a trailing "!important" (any ASCII case) removed
// and the rest trimmed at its end again.
std::string strip_css_important(std::string_view value);

// The end tag that closes the element whose start tag is at the position; nothing when the tag
// there is not a start tag of a non-void element, when the nesting is broken, or when the
// element never closes.
std::optional<HtmlTag> find_matching_end_tag(std::string_view source, std::uint64_t position);

// The starts of the elements open at the position, outermost first; nothing when the markup
// before it is unclosed or mis-nested, or a tag spans the position.
std::optional<std::vector<std::uint64_t>> open_elements_at(std::string_view source,
                                                           std::uint64_t position);

// Every `p` (and with the flag every `li`, `h1`..`h6`, `td` and `th`) whose content is only white
// space and at most one bare `<br>`, in source order.
std::vector<EmptyBlockRange> find_empty_block_ranges(std::string_view source,
                                                     bool with_items_and_headings);
// The same answer found by reading every tag of the source; find_empty_block_ranges first looks
// only at the candidate elements' start tags and reads everything only when one of them could
// be empty.
std::vector<EmptyBlockRange> find_empty_block_ranges_reading_every_tag(
    std::string_view source, bool with_items_and_headings);

}  // namespace qm
