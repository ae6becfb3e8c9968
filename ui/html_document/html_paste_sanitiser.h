#pragma once
// The pasted HTML sanitiser: turns HTML from another application's clipboard into a
// RichPasteFragment (plain text with line ends, styled runs and one block format per line) that
// the rich editor inserts at its selection.
//
// It works in two passes. The sanitising pass runs the markup through the HTML5 tokenizer
// (html_paste_tokenizer.h) and writes new, small markup: a fixed set of elements, only `class`
// (indentation classes), `style` (colours, italic and bold) and `href` (safe schemes), escaped
// text, and closing tags that always balance. Scripts, frames, forms, embedded documents and
// foreign content (svg, math) are dropped with everything inside them; other elements are mapped
// to a kept name or unwrapped. The conversion pass scans that markup into an HtmlEditDocument,
// flattens it to canvas text and walks the pieces, collapsing white space the way a browser
// renders it.
//
// Pure functions: no state between calls, no window; safe on any thread (a paste runs it on a
// background thread). Any input ends in time linear in its size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/html_document/html_document.h"

namespace qm {

// A styled range of a fragment's text; the "\n" of a line end belongs to no run.
struct RichPasteRun {
    HtmlInlineStyle style;
    std::uint64_t start = 0;  // byte offsets into the fragment's text, end exclusive
    std::uint64_t end = 0;

    bool operator==(const RichPasteRun&) const = default;
};

// The line that one "\n" of a fragment ends, and its block format (an item-less block at 0..0).
struct RichPasteBreak {
    HtmlBlock format;
    std::uint64_t position = 0;  // the byte offset of its "\n"

    bool operator==(const RichPasteBreak&) const = default;
};

// What a paste inserts. The last line has no break: it takes the format of the line it is pasted
// into.
struct RichPasteFragment {
    std::string text;                    // lines separated by "\n"
    std::vector<RichPasteRun> runs;      // in order, not overlapping
    std::vector<RichPasteBreak> breaks;  // one per "\n" of `text`, in the same order

    bool operator==(const RichPasteFragment&) const = default;
};

// The fragment of pasted HTML (for a clipboard HTML document, the part between its fragment
// markers). Never fails.
RichPasteFragment sanitize_pasted_html(std::string_view html);

// The sanitising pass alone: the small, balanced markup the fragment is built from.
std::string sanitize_pasted_html_markup(std::string_view html);

// The fragment of markup the sanitising pass wrote (the conversion pass alone).
RichPasteFragment build_paste_fragment(std::string markup);

// A pasted link target as it may be kept: "about:blank" for one holding a control character
// (below U+0020, U+007F..U+009F) or a scheme other than http, https, mailto and tel (checked
// trimmed and ASCII-lower-cased); otherwise the target as written (relative ones unresolved).
std::string sanitize_pasted_href(std::string_view href);

// One CSS declaration of a pasted style attribute as it may be kept ("name:value;", the name
// lower-cased, the value trimmed and without "!important"), or nothing: kept are color,
// background and background-color with an inert colour, font-style italic, and font-weight
// bold, bolder or a number of 700 or more.
std::optional<std::string> filter_pasted_css_declaration(std::string_view declaration);

// True when the seven flags are equal and colour, background and link are each absent in both
// or present in both with byte-equal texts.
bool inline_styles_equal(const HtmlInlineStyle& a, const HtmlInlineStyle& b);

}  // namespace qm
