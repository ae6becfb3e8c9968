#pragma once
// Inline edits of an HTML edit document: the one primitive that changes the source (replace a
// byte range, then rescan from scratch), the two escaping rules, the mapping of a selection in
// a text run's decoded text to a byte range of the source, and applying or removing an inline
// format (bold, italic, underline, strike-through, text colour, background colour, subscript,
// superscript, link, code) on part of one run. Also deletes an image.
//
// No tree is ever edited in place: each edit builds one replacement string for one source range
// and splices it; the scanner then rebuilds runs, blocks, images and their ranges, so markup the
// editor does not model survives byte for byte outside the replaced range. Every check runs
// before the first splice, so a failed edit leaves the document as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/html_document/html_document.h"

namespace qm {

// The inline formats; the numbers are part of the contract.
enum class InlineFormatKind : std::uint8_t {
    Bold = 0,
    Italic = 1,
    Underline = 2,
    Strike = 3,
    Color = 4,       // text: the CSS colour
    Background = 5,  // text: the CSS colour
    Subscript = 6,
    Superscript = 7,
    Link = 8,  // text: the link target
    Code = 9,
};

// A format to apply or remove: its kind and, for Color, Background and Link, its value (an
// absent value counts as the empty text).
struct InlineFormat {
    InlineFormatKind kind = InlineFormatKind::Bold;
    std::optional<std::string> text;

    bool operator==(const InlineFormat&) const = default;
};

// Where a selection inside one run lies in the source and what replaces it there.
struct RunSelectionSpan {
    // Decoded text of the first touched segment before the selection start; empty when the start
    // falls inside a verbatim segment or on a segment boundary. Not escaped.
    std::string head;
    // The source bytes [source_start, source_end) as written when head and tail are both empty;
    // otherwise the selected decoded text escaped with escape_html_edit_text.
    std::string middle;
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    // Decoded text of the last touched segment after the selection end. Not escaped.
    std::string tail;

    bool operator==(const RunSelectionSpan&) const = default;
};

// The opening and closing tag written for a format.
struct InlineFormatTags {
    std::string opening;
    std::string closing;

    bool operator==(const InlineFormatTags&) const = default;
};

// The source range of the selected text after an inline edit.
struct InlineEditRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(const InlineEditRange&) const = default;
};

// Replaces source bytes [start, end) with `text`, empties every derived list, clears
// caret_hint and rescans the whole source. The caller guarantees start <= end <= source length
// and that both are character boundaries of the source.
void splice_html_source(HtmlEditDocument& document, std::uint64_t start, std::uint64_t end,
                        std::string_view text);

// Removes the image's tag. Fails with ImageGone when the index is out of range.
Expected<void, HtmlEditError> delete_html_image(HtmlEditDocument& document,
                                                std::uint64_t image_index);

// "&", "<" and ">" as references, in that order; nothing else changes.
std::string escape_html_edit_text(std::string_view text);
// escape_html_edit_text, then the double quote as "&quot;" and the single quote as "&#39;".
std::string escape_html_attribute(std::string_view text);

// Locates [text_start, text_end) of the run's decoded text in the source. Fails when the run
// is gone or the offsets are reversed, past the text, or not on character boundaries.
Expected<RunSelectionSpan, HtmlEditError> locate_run_selection(const HtmlEditDocument& document,
                                                               std::uint64_t run_index,
                                                               std::uint64_t text_start,
                                                               std::uint64_t text_end);

// The tags of a format. Colours must be inert CSS colours and link targets safe references;
// the value is written as given, escaped for a double-quoted attribute.
Expected<InlineFormatTags, HtmlEditError> inline_format_tags(const InlineFormat& format);

// Whether text of this style already carries the format (for Color and Background the colours
// compare equal by css_colors_equal, for Link the target is equal byte for byte).
bool run_has_inline_format(const HtmlInlineStyle& style, const InlineFormat& format);

// The style's value of a flag format (bold, italic, underline, strike, subscript, superscript,
// code); nothing for the valued formats (colour, background, link).
std::optional<bool> inline_style_flag(const HtmlInlineStyle& style, InlineFormatKind kind);

// Two CSS colour texts are equal when they match with ASCII white space removed and every
// character lower-cased.
bool css_colors_equal(std::string_view a, std::string_view b);

// The wrappers that may be closed and opened again around a piece of text: those inside the
// innermost table cell or caption. Closing and re-opening a cell would split it into two cells.
std::vector<HtmlWrapperTag> html_reopenable_wrappers(const std::vector<HtmlWrapperTag>& wrappers);

// The closing tags ("</name>") of a run's wrapper elements, innermost first, and their raw
// opening tags, outermost first: written around a piece of text, they close every element
// around it and open them again after it.
std::string html_wrapper_closers(const std::vector<HtmlWrapperTag>& wrappers);
std::string html_wrapper_openers(const std::vector<HtmlWrapperTag>& wrappers);

// Applies the format to [text_start, text_end) of the run's decoded text. A collapsed
// selection writes an empty element and sets caret_hint between its tags. The format is
// checked before the selection.
Expected<InlineEditRange, HtmlEditError> wrap_run_selection(HtmlEditDocument& document,
                                                            std::uint64_t run_index,
                                                            std::uint64_t text_start,
                                                            std::uint64_t text_end,
                                                            const InlineFormat& format);

// Removes the format from the selection when the run carries it, applies it otherwise. A
// collapsed selection changes nothing and yields (source start, source start). Removing closes
// the reopenable wrappers before the selection, opens them again inside it with the format's
// elements renamed to `span` and its declarations switched off, wraps the text in a `span` that
// switches the format off, and reopens the wrappers as they were after it. Checks run in the
// order run index, selection, format.
Expected<InlineEditRange, HtmlEditError> toggle_run_inline_format(HtmlEditDocument& document,
                                                                  std::uint64_t run_index,
                                                                  std::uint64_t text_start,
                                                                  std::uint64_t text_end,
                                                                  const InlineFormat& format);

// One replacement of the source bytes [start, end) by `text`.
struct HtmlSourceSplice {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string text;

    bool operator==(const HtmlSourceSplice&) const = default;
};

// What toggle_run_inline_format would do to the document, worked out without changing it: the
// splice it would make (none for a collapsed selection), the range it would return, and whether
// it would leave the caret hint at `range.start` after its splice. The same checks, in the same
// order, refuse the same calls.
struct InlineFormatToggle {
    std::optional<HtmlSourceSplice> splice;
    InlineEditRange range;
    bool sets_caret_hint = false;
};
Expected<InlineFormatToggle, HtmlEditError> plan_run_inline_format_toggle(
    const HtmlEditDocument& document, std::uint64_t run_index, std::uint64_t text_start,
    std::uint64_t text_end, const InlineFormat& format);

// Makes every splice of the list in one pass and rescans the source once; the tables come out as
// a scan of the new source from scratch gives them, and `caret_hint` is cleared (when the list
// is not empty). The splices must be ordered by position and must not overlap (one may end
// where the next starts); each range is one of the current source, on character boundaries.
// The result is that of splicing them one by one from the last to the first.
void splice_html_source_all(HtmlEditDocument& document,
                            const std::vector<HtmlSourceSplice>& splices);

// A new document equal to what splice_html_source_all makes of a copy of `document` (the same
// source, tables and caret hint), without copying tables that a rescan would replace: when the
// splices span at least half the source, the new source is scanned from scratch; otherwise a
// copy is spliced and rescanned around the change.
HtmlEditDocument spliced_html_document(const HtmlEditDocument& document,
                                       const std::vector<HtmlSourceSplice>& splices);

}  // namespace qm
