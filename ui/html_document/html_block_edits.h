#pragma once
// Block formatting edits of an HTML edit document: give one block a new block format
// (paragraph, heading 1 to 6, ordered or bullet list item, indentation level, blockquote,
// preformatted text) or take one away, by rewriting the source around the block. A rewrite
// renames the block's own element, wraps the block in new elements, edits `class` and
// `data-list` attributes, or splits an enclosing list, blockquote or indented `div` around the
// block. Every write goes through splice_html_source, so the document is rescanned after it.
//
// Also here: the small tag helpers these rewrites share, the batch application of
// non-overlapping source edits, the blank-markup test, and the position where new top-level
// body content goes. Which block to rewrite, the caret marker and the check that the visible
// text stays the same belong to the block format commands that call these primitives.
//
// Every operation checks before it writes: a failed edit leaves the document as it was.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_scanner.h"

namespace qm {

// The block format to write or remove; the numbers are part of the contract. A number above 5
// acts as Preformatted.
enum class BlockFormatKind : std::uint8_t {
    Paragraph = 0,     // written as <div>, given in place as the name `div`
    Heading = 1,       // parameter: level 1..6; <hN>, given in place as `hN`
    List = 2,          // parameter: 0 ordered, any other bullet; <ol><li> or <ul><li>
    Indent = 3,        // parameter: the level (callers keep 0..8); class "ql-indent-N"
    Quote = 4,         // <blockquote>
    Preformatted = 5,  // <pre>, given in place as `pre`
};

// The kind a format byte stands for (above 5: Preformatted).
BlockFormatKind block_format_kind_from_byte(std::uint8_t value);

// One edit of a batch: put `text` in place of source bytes [start, end).
struct SourceReplacement {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string text;

    bool operator==(const SourceReplacement&) const = default;
};

// A tag with a block format taken off: the element's new name and the new tag text.
struct StrippedBlockTag {
    std::string name;
    std::string tag;

    bool operator==(const StrippedBlockTag&) const = default;
};

// What strip_ancestor_block_format did.
enum class AncestorFormatStrip : std::uint8_t {
    NotHandled = 0,  // no enclosing element could lose the format in place; nothing written
    Handled = 1,     // the enclosing elements lost the format; the document is rescanned
};

// Writes the format on block `block_index`: renames its own element, wraps it, sets its indent
// class, and splits an enclosing list around a list item. Fails with BlockGone for an index out
// of range and InvalidHeadingLevel for a heading level outside 1..6. A list item already in a
// list of the requested kind is left alone (success).
Expected<void, HtmlEditError> write_html_block_format(HtmlEditDocument& document,
                                                      std::uint64_t block_index,
                                                      BlockFormatKind kind, std::uint8_t parameter);

// Takes the format off block `block_index`: off its own element, and off the outermost
// enclosing element that carries it by splitting the chain of enclosing elements around the
// block. Fails with BlockGone for an index out of range, and with UnsafeBlockStructure when the
// block holds other blocks, has no own element reaching its end, or nothing would change.
Expected<void, HtmlEditError> remove_html_block_format(HtmlEditDocument& document,
                                                       std::uint64_t block_index,
                                                       BlockFormatKind kind);

// Takes the format off the enclosing elements of block `block_index` in place when they wrap
// nothing but the block (only blank markup beside it). NotHandled when no enclosing element
// carries the format, the elements hold anything else, or no tag would change. Fails with
// BlockGone, or UnsafeBlockStructure when the block holds other blocks or has no own element
// reaching its end.
Expected<AncestorFormatStrip, HtmlEditError> strip_ancestor_block_format(HtmlEditDocument& document,
                                                                         std::uint64_t block_index,
                                                                         BlockFormatKind kind);

// Whether an opening tag carries the format: a heading name; `ol`, `ul`, `li` or a `data-list`
// of "bullet" or "ordered"; a `class` token beginning "ql-indent-"; `blockquote`; `pre` or the
// class token "ql-code-block". Paragraph: never. False for text that does not read as a tag.
bool tag_has_block_format(std::string_view tag_text, BlockFormatKind kind);

// The opening tag with the format taken off (the element renamed to `div`, `data-list`
// attributes deleted, class tokens dropped). Unchanged when nothing applies; text that does not
// read as a tag comes back unchanged with the name `div`.
StrippedBlockTag strip_block_format_from_tag(std::string_view tag_text, BlockFormatKind kind);

// The closing tag with `new_name` in place of `old_name` right after "</". Unchanged when the
// text is not a closing tag of `old_name` (compared in ASCII lower case).
std::string rename_closing_tag(std::string_view closing_tag_text, std::string_view old_name,
                               std::string_view new_name);

// The one edit that gives the tag's `class` attribute the value (escaped for a double-quoted
// attribute), in the positions of the source the tag was read from: the existing value
// replaced, a valueless `class` given one, or ` class="value"` inserted after the last
// attribute.
SourceReplacement set_class_attribute(const HtmlTag& tag, std::string_view value);

// The source with every replacement applied. Fails with StaleSourceSelection when an edit is
// reversed, ends past the source or cuts a UTF-8 character, and with UnsafeBlockStructure when
// two edits overlap (adjacent edits are fine). Nothing is applied unless every edit passes.
Expected<std::string, HtmlEditError> apply_source_edits(
    std::string_view source, std::span<const SourceReplacement> replacements);

// True when the text holds nothing but the five ASCII white-space bytes and complete comments.
bool is_blank_html(std::string_view text);

// Where new top-level body content goes: the start of the last "</body>" (else "</html>") seen
// outside skipped content, else the source length; when the source ends inside an unclosed
// comment, raw-text element or skipped element, the start of the outermost open skipped element,
// else of that comment or raw-text element.
std::uint64_t html_append_position(std::string_view source);

}  // namespace qm
