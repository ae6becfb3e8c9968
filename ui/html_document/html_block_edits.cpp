/*
 * Rewrites the HTML source around one scanned block so that the block gains or loses a format,
 * working on text offsets and not on a tree. Writing renames the block's own element, sets its
 * class or wraps it; removing either edits enclosing elements in place, when they wrap just this
 * block, or splits them around it. These rewrites read the tags again at offsets the scan stored
 * in the document, build the new text completely, and hand it to splice_html_source as their last
 * step. Block indices, ranges and wrapper lists must therefore be looked up afresh after a
 * successful change. Refusals are returned before the splice, so they leave the document as it
 * was.
 */
#include "ui/html_document/html_block_edits.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/util/utf.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_scanner.h"

namespace qm {

namespace {

// The five characters HTML treats as white space. A no-break space or a vertical tab is not among
// them, so it counts as content in a blank check and as part of a class token.
constexpr bool block_is_markup_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The level follows in decimal digits, so level 3 is written `ql-indent-3`. Matching looks at the
// prefix alone, so taking the indentation off drops whatever level is there.
constexpr std::string_view kBlockIndentPrefix = "ql-indent-";
constexpr std::string_view kBlockCodeClass = "ql-code-block";

// Accepts `h1` to `h6` in lower case; `hr` and `h7` fail the digit test.
bool block_is_heading_name(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// The item counts as list markup as well as its container, so stripping the List format turns both
// `ul` and `li` into `div`.
bool block_is_list_name(std::string_view name) {
    return name == "ol" || name == "ul" || name == "li";
}

// The value must match exactly. A `data-list` with another value is not seen as list formatting
// and stays in the tag.
bool block_is_data_list_attribute(const HtmlAttribute& attribute) {
    return attribute.name == "data-list" &&
           (attribute.value == "bullet" || attribute.value == "ordered");
}

// Tests whole tokens, so `my-ql-code-block` does not pass for `ql-code-block`. The callback gets
// non-empty tokens only: trailing white space leaves `j` equal to `i` and ends the loop.
bool block_class_has_token(const HtmlTag& tag, bool (*matches)(std::string_view)) {
    const std::optional<std::string> value = find_html_attribute(tag.attributes, "class");
    if (!value) {
        return false;
    }
    std::string_view rest = *value;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && block_is_markup_space(rest[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < rest.size() && !block_is_markup_space(rest[j])) {
            ++j;
        }
        if (j > i && matches(rest.substr(i, j - i))) {
            return true;
        }
        i = j;
    }
    return false;
}

bool block_is_indent_token(std::string_view token) {
    return token.starts_with(kBlockIndentPrefix);
}

bool block_is_code_token(std::string_view token) {
    return token == kBlockCodeClass;
}

// The class value with the matching tokens dropped and the others joined by one space, or
// nothing when no token matched (the value then stays exactly as written).
std::optional<std::string> block_class_without(std::string_view value,
                                               bool (*matches)(std::string_view)) {
    std::string kept;
    bool dropped = false;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && block_is_markup_space(value[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < value.size() && !block_is_markup_space(value[j])) {
            ++j;
        }
        if (j > i) {
            const std::string_view token = value.substr(i, j - i);
            if (matches(token)) {
                dropped = true;
            } else {
                if (!kept.empty()) {
                    kept += ' ';
                }
                kept += token;
            }
        }
        i = j;
    }
    // Nothing and an empty string mean different things here. `a  ql-indent-2 b` gives `a b`,
    // `ql-indent-2` alone gives an empty string, and `a  b` gives nothing, so its double space
    // survives.
    if (!dropped) {
        return std::nullopt;
    }
    return kept;
}

// The tag text with the element name (`old_length` bytes right after "<" or "</") replaced.
std::string block_rename_tag_text(std::string_view tag_text, bool is_end, std::size_t old_length,
                                  std::string_view new_name) {
    // The name begins after one byte in an opening tag and after two in a closing one. With an old
    // length of 2 and the new name `div`, `<h2 id="x">` becomes `<div id="x">`: the attributes are
    // copied as written. A text too short to hold the old name comes back unchanged.
    const std::size_t at = is_end ? 2 : 1;
    if (tag_text.size() < at + old_length) {
        return std::string(tag_text);
    }
    std::string out;
    out.reserve(tag_text.size() + new_name.size());
    out += tag_text.substr(0, at);
    out += new_name;
    out += tag_text.substr(at + old_length);
    return out;
}

// The text written around a block for a format, and the element name given in place (empty
// when the format is only ever written as a wrapper).
struct BlockFormatTexts {
    std::string opening;
    std::string closing;
    std::string name;
};

// An empty `name` tells write_html_block_format to wrap the block even if it has an element of its
// own. The heading level is written as given, so its range must be checked before the call.
BlockFormatTexts block_format_texts(BlockFormatKind kind, std::uint8_t parameter) {
    switch (kind) {
        case BlockFormatKind::Paragraph:
            return {"<div>", "</div>", "div"};
        case BlockFormatKind::Heading: {
            const std::string name = "h" + std::to_string(parameter);
            return {"<" + name + ">", "</" + name + ">", name};
        }
        case BlockFormatKind::List:
            // Every parameter other than the ordered kind yields a bullet list.
            if (parameter == kHtmlListOrdered) {
                return {"<ol><li>", "</li></ol>", ""};
            }
            return {"<ul><li>", "</li></ul>", ""};
        case BlockFormatKind::Indent:
            return {"<div class=\"" + std::string(kBlockIndentPrefix) + std::to_string(parameter) +
                        "\">",
                    "</div>", ""};
        case BlockFormatKind::Quote:
            return {"<blockquote>", "</blockquote>", ""};
        case BlockFormatKind::Preformatted:
        default:
            return {"<pre>", "</pre>", "pre"};
    }
}

// The view points into document.source, so it must not be used once the source has been spliced.
std::string_view block_source_text(const HtmlEditDocument& document, const HtmlBlock& block) {
    return std::string_view(document.source)
        .substr(block.source_start, block.source_end - block.source_start);
}

std::string_view block_tag_text(const HtmlEditDocument& document, const HtmlTag& tag) {
    return std::string_view(document.source).substr(tag.start, tag.end - tag.start);
}

// The block's own element: the start tag at the block's start, when it is a block element
// whose tag ends inside the block.
std::optional<HtmlTag> block_own_opening(const HtmlEditDocument& document, const HtmlBlock& block) {
    std::optional<HtmlTag> tag = parse_html_tag(document.source, block.source_start);
    // A block that starts with plain text or an inline tag has no element of its own. Writing a
    // format then wraps the whole block, while both ways of removing one refuse it.
    if (!tag || tag->is_end || !is_html_block_element(tag->name) || tag->end > block.source_end) {
        return std::nullopt;
    }
    return tag;
}

// The own element's closing tag as the block's last "</", when it closes the same name and
// ends exactly at the block's end.
std::optional<HtmlTag> block_own_closing(const HtmlEditDocument& document, const HtmlBlock& block,
                                         const HtmlTag& opening) {
    const std::string_view text = block_source_text(document, block);
    const std::size_t at = text.rfind("</");
    // A "</" found before the end of the opening tag lies inside that tag, for example in a quoted
    // attribute value, and closes nothing.
    if (at == std::string_view::npos || block.source_start + at < opening.end) {
        return std::nullopt;
    }
    std::optional<HtmlTag> tag = parse_html_tag(document.source, block.source_start + at);
    if (!tag || !tag->is_end || tag->name != opening.name || tag->end != block.source_end) {
        return std::nullopt;
    }
    return tag;
}

// The own element's closing tag by the element's nesting, when the element ends exactly at the
// block's end: the structure a removal needs.
std::optional<HtmlTag> block_own_extent(const HtmlEditDocument& document, const HtmlBlock& block,
                                        const HtmlTag& opening) {
    std::optional<HtmlTag> closing = find_matching_end_tag(document.source, opening.start);
    if (!closing || closing->end != block.source_end) {
        return std::nullopt;
    }
    return closing;
}

// The index must be in range, which the callers check first. Blocks without items are passed over,
// and a block with exactly the same range as this one counts as held by it.
bool block_holds_other_blocks(const HtmlEditDocument& document, std::uint64_t block_index) {
    const HtmlBlock& block = document.blocks[block_index];
    for (std::uint64_t i = 0; i < document.blocks.size(); ++i) {
        const HtmlBlock& other = document.blocks[i];
        if (i != block_index && !other.items.empty() && other.source_start >= block.source_start &&
            other.source_end <= block.source_end) {
            return true;
        }
    }
    return false;
}

// The index of the outermost enclosing element whose opening tag carries the format.
std::optional<std::size_t> block_outermost_carrier(const std::vector<HtmlWrapperTag>& wrappers,
                                                   BlockFormatKind kind) {
    // The wrappers run from the outermost inwards, so the first hit starts a chain that also takes
    // in deeper elements carrying the same format. Starting at an inner one would leave the outer
    // format in force.
    for (std::size_t i = 0; i < wrappers.size(); ++i) {
        if (tag_has_block_format(wrappers[i].opening_tag, kind)) {
            return i;
        }
    }
    return std::nullopt;
}

// One enclosing element of a block: its opening tag and its matching closing tag.
struct WrapperElement {
    HtmlTag opening;
    HtmlTag closing;
};

// The enclosing elements from the one starting at `wrapper_starts[from]` inwards; none when the
// opening tag or the matching closing tag of one cannot be read.
std::optional<std::vector<WrapperElement>> wrapper_elements(
    const HtmlEditDocument& document, const std::vector<std::uint64_t>& wrapper_starts,
    std::size_t from) {
    std::vector<WrapperElement> elements;
    // The tags are parsed again from the stored offsets, so document.source must still be the text
    // that was scanned. Entry k of the result belongs to wrapper `from` + k;
    // remove_html_block_format relies on that to pair the two lists.
    for (std::size_t i = from; i < wrapper_starts.size(); ++i) {
        std::optional<HtmlTag> opening = parse_html_tag(document.source, wrapper_starts[i]);
        std::optional<HtmlTag> closing = find_matching_end_tag(document.source, wrapper_starts[i]);
        if (!opening || !closing) {
            return std::nullopt;
        }
        elements.push_back({*std::move(opening), *std::move(closing)});
    }
    return elements;
}

// The block's enclosing elements and their starts; the two lists always have equal length in a
// scanned document, and a document where they do not is refused rather than read past its end.
Expected<std::size_t, HtmlEditError> block_wrapper_count(const HtmlEditDocument& document,
                                                         std::uint64_t block_index) {
    if (block_index >= document.block_wrappers.size() ||
        block_index >= document.block_wrapper_starts.size() ||
        document.block_wrappers[block_index].size() !=
            document.block_wrapper_starts[block_index].size()) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    return document.block_wrappers[block_index].size();
}

// Whether the raw-text element whose content starts at `content_start` has its closing tag.
// find_closing_tag_end answers the source length both for a closing tag that ends the source
// and for none at all; one byte more tells the two apart (a closed element still ends at the
// old length, an unclosed one runs on to the new one).
bool block_raw_text_closed(std::string_view source, std::uint64_t content_start,
                           std::string_view name, std::uint64_t& content_end) {
    // HTML has no closing tag for `plaintext`: everything after it is text. `content_end` is left
    // as the caller set it.
    if (name == "plaintext") {
        return false;
    }
    content_end = find_closing_tag_end(source, content_start, name);
    if (content_end < source.size()) {
        return true;
    }
    // `<style>a</style>` has 16 bytes and the padded search still answers 16, so the element is
    // closed. `<style>a` has 8 bytes and the padded search answers 9, so it is not.
    std::string padded(source);
    padded += ' ';
    return find_closing_tag_end(padded, content_start, name) == source.size();
}

}  // namespace

// A byte above Preformatted counts as Preformatted instead of being an error. The functions that
// act on a kind pass it through here first, so a kind numbered above Preformatted would be folded
// into it until this check is changed.
BlockFormatKind block_format_kind_from_byte(std::uint8_t value) {
    if (value > static_cast<std::uint8_t>(BlockFormatKind::Preformatted)) {
        return BlockFormatKind::Preformatted;
    }
    return static_cast<BlockFormatKind>(value);
}

// Looks at one opening tag by itself. The cases must agree with those of
// strip_block_format_from_tag: a format recognised here but not taken off there would be found as
// a carrier and then lead to no change.
bool tag_has_block_format(std::string_view tag_text, BlockFormatKind kind) {
    const std::optional<HtmlTag> tag = parse_html_tag(tag_text, 0);
    if (!tag) {
        return false;
    }
    switch (block_format_kind_from_byte(static_cast<std::uint8_t>(kind))) {
        case BlockFormatKind::Paragraph:
            // No tag counts as carrying Paragraph, so a removal of that kind finds no enclosing
            // element to work on.
            return false;
        case BlockFormatKind::Heading:
            return block_is_heading_name(tag->name);
        case BlockFormatKind::List:
            return block_is_list_name(tag->name) ||
                   std::ranges::any_of(tag->attributes, block_is_data_list_attribute);
        case BlockFormatKind::Indent:
            return block_class_has_token(*tag, block_is_indent_token);
        case BlockFormatKind::Quote:
            return tag->name == "blockquote";
        case BlockFormatKind::Preformatted:
        default:
            return tag->name == "pre" || block_class_has_token(*tag, block_is_code_token);
    }
}

// Returns the new element name beside the new tag text, because the caller has to rename the
// closing tag to match. `<h2 class="x">` without Heading becomes `<div class="x">`. `<li
// data-list="bullet">` without List becomes `<div >`, since only the attribute itself is cut and
// the space before it stays.
StrippedBlockTag strip_block_format_from_tag(std::string_view tag_text, BlockFormatKind kind) {
    // Parsing at offset 0 makes the attribute offsets count from the start of `tag_text`, the same
    // text the edits are applied to below.
    const std::optional<HtmlTag> tag = parse_html_tag(tag_text, 0);
    if (!tag) {
        return {"div", std::string(tag_text)};
    }
    std::string name = tag->name;
    std::vector<SourceReplacement> edits;
    const auto drop_class_tokens = [&](bool (*matches)(std::string_view)) {
        const std::optional<std::string> value = find_html_attribute(tag->attributes, "class");
        if (!value) {
            return;
        }
        // An edit is made only if a token matched, so other class values keep their exact
        // spelling. When the last token goes, the attribute stays with an empty value.
        if (std::optional<std::string> kept = block_class_without(*value, matches)) {
            edits.push_back(set_class_attribute(*tag, *kept));
        }
    };
    switch (block_format_kind_from_byte(static_cast<std::uint8_t>(kind))) {
        case BlockFormatKind::Paragraph:
            break;
        case BlockFormatKind::Heading:
            if (block_is_heading_name(tag->name)) {
                name = "div";
            }
            break;
        case BlockFormatKind::List:
            for (const HtmlAttribute& attribute : tag->attributes) {
                if (block_is_data_list_attribute(attribute)) {
                    edits.push_back({attribute.name_start, attribute.end, ""});
                }
            }
            if (block_is_list_name(tag->name)) {
                name = "div";
            }
            break;
        case BlockFormatKind::Indent:
            drop_class_tokens(block_is_indent_token);
            break;
        case BlockFormatKind::Quote:
            if (tag->name == "blockquote") {
                name = "div";
            }
            break;
        case BlockFormatKind::Preformatted:
        default:
            drop_class_tokens(block_is_code_token);
            if (tag->name == "pre") {
                name = "div";
            }
            break;
    }
    std::string text(tag_text);
    if (!edits.empty()) {
        // The edits lie in distinct attributes of one tag, so they never overlap.
        Expected<std::string, HtmlEditError> edited = apply_source_edits(text, edits);
        if (edited) {
            text = *std::move(edited);
        }
    }
    // The rename must come after the attribute edits, whose offsets were measured on the tag with
    // its old name; a name of another length would shift them.
    if (name != tag->name) {
        text = block_rename_tag_text(text, tag->is_end, tag->name.size(), name);
    }
    return {std::move(name), std::move(text)};
}

// Finds the old name in any letter case, so `</H2 >` with `h2` and `div` becomes `</div >`.
// `old_name` must be in lower case and be the tag's whole name, because just that many bytes are
// compared. A text that does not match comes back unchanged.
std::string rename_closing_tag(std::string_view closing_tag_text, std::string_view old_name,
                               std::string_view new_name) {
    if (!closing_tag_text.starts_with("</") || closing_tag_text.size() < 2 + old_name.size()) {
        return std::string(closing_tag_text);
    }
    const std::string_view written = closing_tag_text.substr(2, old_name.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != old_name[i]) {
            return std::string(closing_tag_text);
        }
    }
    return block_rename_tag_text(closing_tag_text, true, old_name.size(), new_name);
}

// Only describes the edit; the caller applies it. The offsets refer to the source the tag was
// parsed from: the whole document in write_html_block_format, the single tag text in
// strip_block_format_from_tag.
SourceReplacement set_class_attribute(const HtmlTag& tag, std::string_view value) {
    const std::string escaped = escape_html_attribute(value);
    // With a repeated `class`, the first is the one to change, since HTML ignores later attributes
    // of the same name.
    const auto found =
        std::ranges::find(tag.attributes, std::string_view("class"),
                          [](const HtmlAttribute& a) -> std::string_view { return a.name; });
    if (found != tag.attributes.end()) {
        if (found->has_value && found->quoted) {
            return {found->value_start, found->value_end, escaped};
        }
        // An unquoted value gets quotes, because a space between two class names would otherwise
        // end the value after the first.
        if (found->has_value) {
            return {found->value_start, found->value_end, "\"" + escaped + "\""};
        }
        // A bare `class`: its five name bytes become the attribute with a value; the white
        // space after it stays.
        return {found->name_start, found->name_start + 5, "class=\"" + escaped + "\""};
    }
    // Without a `class`, the new one goes after the last attribute or, if there is none, right
    // after the name. For `<p>` starting at 10 that is 10 + 1 + 1 = 12, the offset of the ">". The
    // leading space in the text keeps it apart from what comes before.
    const std::uint64_t at = tag.attributes.empty()
                                 ? tag.start + (tag.is_end ? 2 : 1) + tag.name.size()
                                 : tag.attributes.back().end;
    return {at, at, " class=\"" + escaped + "\""};
}

// All offsets refer to the source as passed in, so no edit has to allow for another, and their
// order in the span does not matter. On `abcd`, replacing 1 to 2 with `X` and inserting `YZ` at 3
// gives `aXcYZd`. One bad edit refuses the whole set.
Expected<std::string, HtmlEditError> apply_source_edits(
    std::string_view source, std::span<const SourceReplacement> replacements) {
    std::vector<const SourceReplacement*> order;
    order.reserve(replacements.size());
    for (const SourceReplacement& edit : replacements) {
        order.push_back(&edit);
    }
    // Sorting by end as well puts an insertion at 5 before a replacement of 5 to 8; the other way
    // round the overlap check would refuse the pair. The stable sort keeps insertions at the same
    // offset in the caller's order.
    std::ranges::stable_sort(order, [](const SourceReplacement* a, const SourceReplacement* b) {
        return a->start != b->start ? a->start < b->start : a->end < b->end;
    });
    const auto on_boundary = [&](std::uint64_t at) {
        return utf8_boundary_at_or_before(source, at) == at;
    };
    for (const SourceReplacement* edit : order) {
        // The range tests come first, so the boundary test sees only offsets within the source. A
        // cut inside a UTF-8 sequence would leave broken characters on both sides of the edit.
        if (edit->end < edit->start || edit->end > source.size() || !on_boundary(edit->start) ||
            !on_boundary(edit->end)) {
            return std::unexpected(HtmlEditError::StaleSourceSelection);
        }
    }
    std::size_t total = source.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Edits may touch: a start equal to the previous end passes. A smaller one would make the
        // copy length below wrap around.
        if (i > 0 && order[i]->start < order[i - 1]->end) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        // The replaced bytes are not subtracted, so the total is an upper bound, used just for the
        // reservation.
        total += order[i]->text.size();
    }
    // Built front to back in one pass: the same text as applying the edits from the last to
    // the first, without moving the tail of the source once per edit.
    std::string out;
    out.reserve(total);
    std::uint64_t copied = 0;
    for (const SourceReplacement* edit : order) {
        out += source.substr(copied, edit->start - copied);
        out += edit->text;
        copied = edit->end;
    }
    out += source.substr(copied);
    return out;
}

// True for empty text and for any mix of white space and complete comments. An entity such as
// `&nbsp;` is content.
bool is_blank_html(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (block_is_markup_space(text[i])) {
            ++i;
        } else if (text.substr(i).starts_with("<!--")) {
            const std::size_t close = text.find("-->", i + 4);
            // An unclosed comment takes in whatever follows it, so it must not be passed over as
            // blank.
            if (close == std::string_view::npos) {
                return false;
            }
            i = close + 3;
        } else {
            return false;
        }
    }
    return true;
}

// Finds where new content can be added at the end: before `</body>`, else before `</html>`, else
// at the source's end. For `<body><p>a</p></body></html>` that is 14. An unclosed comment,
// raw-text element or skipped element would swallow text put after it, so the answer is then a
// place before it. The single forward pass keeps a stack of the elements still open.
std::uint64_t html_append_position(std::string_view source) {
    struct OpenElement {
        std::string name;
        std::uint64_t start = 0;
    };
    std::vector<OpenElement> open;
    std::optional<std::uint64_t> body_close;
    std::optional<std::uint64_t> html_close;
    const auto outermost_skipped = [&]() -> std::optional<std::uint64_t> {
        // The stack runs from the outermost inwards, and the outermost skipped element is the one
        // wanted: a place before an inner one would still lie inside the outer.
        for (const OpenElement& element : open) {
            if (is_skipped_html_element(element.name)) {
                return element.start;
            }
        }
        return std::nullopt;
    };

    std::uint64_t position = 0;
    while (true) {
        const std::size_t lt = source.find('<', position);
        if (lt == std::string_view::npos) {
            break;
        }
        const std::string_view rest = source.substr(lt);
        if (rest.starts_with("<!--")) {
            const std::size_t close = source.find("-->", lt + 4);
            if (close == std::string_view::npos) {
                return outermost_skipped().value_or(lt);
            }
            position = close + 3;
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            const std::size_t close = find_unquoted_tag_close(source, lt + 2);
            if (close == std::string_view::npos) {
                break;  // the declaration takes the rest of the source
            }
            position = close + 1;
            continue;
        }
        const std::optional<HtmlTag> tag = parse_html_tag(source, lt);
        if (!tag) {
            // This "<" is plain text. Moving on by one byte keeps the loop advancing and still
            // finds a tag that starts right after it.
            position = lt + 1;
            continue;
        }
        if (tag->is_end) {
            // A closing tag inside an open skipped element does not mark the end of the content.
            // Of several that count, the last one wins.
            if ((tag->name == "body" || tag->name == "html") && !outermost_skipped()) {
                (tag->name == "body" ? body_close : html_close) = lt;
            }
            // Closes the nearest open element of that name together with those opened inside it:
            // with `div`, `p`, `span` open, `</p>` leaves `div`. A closing tag without a partner
            // leaves the stack alone.
            for (std::size_t i = open.size(); i > 0; --i) {
                if (open[i - 1].name == tag->name) {
                    open.resize(i - 1);
                    break;
                }
            }
            position = tag->end;
            continue;
        }
        // A "<" inside raw text is not a tag, so the scan jumps over the whole element, which is
        // not put on the stack.
        if (is_raw_text_html_element(tag->name)) {
            std::uint64_t content_end = source.size();
            if (!block_raw_text_closed(source, tag->end, tag->name, content_end)) {
                return outermost_skipped().value_or(lt);
            }
            position = content_end;
            continue;
        }
        // Void and self-closing elements get no closing tag that would take them off the stack
        // again.
        if (!tag->self_closing && !is_void_html_element(tag->name)) {
            open.push_back({tag->name, lt});
        }
        position = tag->end;
    }
    if (const std::optional<std::uint64_t> skipped = outermost_skipped()) {
        return *skipped;
    }
    return body_close.value_or(html_close.value_or(source.size()));
}

// Renames the block's own element where the format has a name for it, and wraps the block
// otherwise: `<p>a</p>` becomes `<h2>a</h2>` for Heading 2 but `<blockquote><p>a</p></blockquote>`
// for Quote. Indent changes the element's class, and an item of a list also has that list split
// around it.
Expected<void, HtmlEditError> write_html_block_format(HtmlEditDocument& document,
                                                      std::uint64_t block_index,
                                                      BlockFormatKind kind,
                                                      std::uint8_t parameter) {
    if (block_index >= document.blocks.size()) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    kind = block_format_kind_from_byte(static_cast<std::uint8_t>(kind));
    const HtmlBlock& block = document.blocks[block_index];
    const std::uint64_t start = block.source_start;
    const std::uint64_t end = block.source_end;
    const std::string text(block_source_text(document, block));
    const std::optional<HtmlTag> own = block_own_opening(document, block);
    const std::optional<HtmlTag> own_closing =
        own ? block_own_closing(document, block, *own) : std::nullopt;

    // The opening tag is enough here, so an element without a closing tag can be indented too. The
    // old level is dropped before the new one is added: `a ql-indent-1` becomes `a ql-indent-3`
    // for level 3 and `a` for level 0.
    if (kind == BlockFormatKind::Indent && own) {
        std::string value;
        if (const std::optional<std::string> old = find_html_attribute(own->attributes, "class")) {
            value = block_class_without(*old, block_is_indent_token).value_or(*old);
        }
        if (parameter != 0) {
            if (!value.empty()) {
                value += ' ';
            }
            value += std::string(kBlockIndentPrefix) + std::to_string(parameter);
        }
        SourceReplacement edit = set_class_attribute(*own, value);
        splice_html_source(document, edit.start, edit.end, edit.text);
        return {};
    }
    // Checked before the texts are built, because block_format_texts would write `<h7>` for a 7.
    if (kind == BlockFormatKind::Heading && (parameter < 1 || parameter > 6)) {
        return std::unexpected(HtmlEditError::InvalidHeadingLevel);
    }
    const BlockFormatTexts texts = block_format_texts(kind, parameter);
    const bool own_element = own && own_closing;
    // Offsets of the own element's name in the block text.
    const std::size_t closing_at = own_element ? own_closing->start - start : 0;
    const std::size_t name_length = own_element ? own->name.size() : 0;
    const auto renamed = [&](std::string_view new_name) {
        std::string out = text;
        // The closing name is replaced first, since a new opening name of another length would
        // move it. In `<p>a</p>` the closing tag is at 4, so its name is at 6, past the "</"; the
        // opening name is at 1.
        out.replace(closing_at + 2, name_length, new_name);
        out.replace(1, name_length, new_name);
        return out;
    };

    std::string replacement;
    if (own_element && !texts.name.empty()) {
        replacement = renamed(texts.name);
    } else if (own_element) {
        // An `li` belongs directly in a list, so inside the wrapper it becomes a `div`: Quote
        // turns `<li>a</li>` into `<blockquote><div>a</div></blockquote>`.
        replacement = texts.opening + (own->name == "li" ? renamed("div") : text) + texts.closing;
    } else {
        replacement = texts.opening + text + texts.closing;
    }

    if (own_element && own->name == "li") {
        auto wrapper_count = block_wrapper_count(document, block_index);
        if (!wrapper_count) {
            return std::unexpected(wrapper_count.error());
        }
        const std::vector<HtmlWrapperTag>& wrappers = document.block_wrappers[block_index];
        std::optional<std::size_t> list_at;
        // Searches from the inside out, so that in nested lists only the list the item belongs to
        // is split and the outer ones stay whole.
        for (std::size_t i = wrappers.size(); i > 0; --i) {
            if (wrappers[i - 1].name == "ol" || wrappers[i - 1].name == "ul") {
                list_at = i - 1;
                break;
            }
        }
        if (list_at) {
            const HtmlWrapperTag& list = wrappers[*list_at];
            if (kind == BlockFormatKind::List) {
                const std::string_view wanted = parameter == kHtmlListOrdered ? "ol" : "ul";
                // The list already has the wanted kind, which counts as success without an edit.
                if (list.name == wanted) {
                    return {};
                }
                // Replaces the wrapped text built above: the item keeps its own `li`, and the new
                // list reuses the old opening tag with just the name changed, so its attributes
                // carry over.
                replacement =
                    block_rename_tag_text(list.opening_tag, false, list.name.size(), wanted) +
                    text + "</" + std::string(wanted) + ">";
            }
            // The new element may not stand among list items, so the list is closed before it and
            // opened again after it. Heading 2 on the middle item of
            // `<ul><li>a</li><li>b</li><li>c</li></ul>` gives
            // `<ul><li>a</li></ul><h2>b</h2><ul><li>c</li></ul>`.
            const std::vector<HtmlWrapperTag> split(wrappers.begin() + *list_at, wrappers.end());
            replacement = html_wrapper_closers(split) + replacement + html_wrapper_openers(split);
        }
    }
    splice_html_source(document, start, end, replacement);
    return {};
}

// Takes the format off the block's own tag and off the enclosing elements, for this block alone.
// Removing Quote from b in `<blockquote><p>a</p><p>b</p><p>c</p></blockquote>` gives
// `<blockquote><p>a</p></blockquote><div><p>b</p></div><blockquote><p>c</p></blockquote>`.
Expected<void, HtmlEditError> remove_html_block_format(HtmlEditDocument& document,
                                                       std::uint64_t block_index,
                                                       BlockFormatKind kind) {
    if (block_index >= document.blocks.size()) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    kind = block_format_kind_from_byte(static_cast<std::uint8_t>(kind));
    // Other lines inside this block would lose the format along with it.
    if (block_holds_other_blocks(document, block_index)) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    const HtmlBlock& block = document.blocks[block_index];
    const std::optional<HtmlTag> own = block_own_opening(document, block);
    const std::optional<HtmlTag> own_closing =
        own ? block_own_extent(document, block, *own) : std::nullopt;
    if (!own_closing) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    const std::uint64_t start = block.source_start;
    const std::uint64_t end = block.source_end;
    const std::string_view text = block_source_text(document, block);

    const StrippedBlockTag stripped =
        strip_block_format_from_tag(block_tag_text(document, *own), kind);
    // The block with the format off its own element: the stripped opening tag, the content byte
    // for byte, and the closing tag renamed to match. The tag offsets count from the start of the
    // document and `text` from the start of the block, hence the subtraction.
    std::string inner = stripped.tag;
    inner += text.substr(own->end - start, own_closing->start - own->end);
    inner += rename_closing_tag(block_tag_text(document, *own_closing), own->name, stripped.name);

    auto wrapper_count = block_wrapper_count(document, block_index);
    if (!wrapper_count) {
        return std::unexpected(wrapper_count.error());
    }
    const std::vector<HtmlWrapperTag>& wrappers = document.block_wrappers[block_index];
    const std::vector<std::uint64_t>& wrapper_starts = document.block_wrapper_starts[block_index];
    const std::optional<std::size_t> carrier = block_outermost_carrier(wrappers, kind);
    if (!carrier) {
        // Neither the block nor an enclosing element had anything to take off. That is reported as
        // an error, so a caller cannot mistake it for a removal.
        if (inner == text) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        splice_html_source(document, start, end, inner);
        return {};
    }

    // Split the chain of enclosing elements, from the carrier inwards, around the block: the
    // part before the block is closed, the block gets the chain without the format, and the
    // part after it is opened again as it was.
    std::optional<std::vector<WrapperElement>> elements =
        wrapper_elements(document, wrapper_starts, *carrier);
    // An element that closes before the block ends does not really enclose it, and closing and
    // reopening it around the block would upset the nesting.
    if (!elements || std::any_of(elements->begin(), elements->end(), [end](const auto& element) {
            return element.closing.start < end;
        })) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    const std::vector<WrapperElement>& chain = *elements;
    // A list item that holds nothing before the block (or nothing after it) is not split on
    // that side: its empty half would show as a line of its own. Its opening tag (or closing
    // tag) goes into the replaced range instead, so that the block leaves the item whole, as a
    // block that is itself the item does.
    const std::string_view source = document.source;
    // Counts the chain elements, from the carrier inwards, that are closed before the block. In
    // `<ul><li>x</li><li><p>a</p></li><li>b</li></ul>` it drops from 2 to 1 for a, as does
    // `kept_after`. The result is
    // `<ul><li>x</li></ul><div><div><p>a</p></div></div><ul><li>b</li></ul>`.
    std::size_t kept_before = chain.size();
    std::uint64_t replaced_start = start;
    // Stops at the first element that is not an `li` or has content before the block. The offset
    // comparison must precede the blank check, whose unsigned subtraction would wrap otherwise.
    while (kept_before > 0 && wrappers[*carrier + kept_before - 1].name == "li" &&
           chain[kept_before - 1].opening.end <= replaced_start &&
           is_blank_html(source.substr(chain[kept_before - 1].opening.end,
                                       replaced_start - chain[kept_before - 1].opening.end))) {
        --kept_before;
        replaced_start = chain[kept_before].opening.start;
    }
    // Decided apart from the other side: an item with text before the block and none after it is
    // split only in front.
    std::size_t kept_after = chain.size();
    std::uint64_t replaced_end = end;
    while (kept_after > 0 && wrappers[*carrier + kept_after - 1].name == "li" &&
           replaced_end <= chain[kept_after - 1].closing.start &&
           is_blank_html(
               source.substr(replaced_end, chain[kept_after - 1].closing.start - replaced_end))) {
        --kept_after;
        replaced_end = chain[kept_after].closing.end;
    }
    std::string old_closers;
    std::string new_openers;
    std::string new_closers;
    std::string old_openers;
    // Closing tags are inserted at the front and opening tags added at the back, so both come out
    // properly nested. The block gets the stripped form of every chain element, while the old tags
    // of items taken into the replaced range are left out.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const HtmlWrapperTag& wrapper = wrappers[*carrier + i];
        const std::string_view old_opener = wrapper.opening_tag;
        const std::string_view old_closer = block_tag_text(document, chain[i].closing);
        const StrippedBlockTag new_opener = strip_block_format_from_tag(old_opener, kind);
        if (i < kept_before) {
            old_closers.insert(0, old_closer);
        }
        new_openers += new_opener.tag;
        new_closers.insert(0, rename_closing_tag(old_closer, wrapper.name, new_opener.name));
        if (i < kept_after) {
            old_openers += old_opener;
        }
    }
    std::string replacement = old_closers + new_openers + inner + new_closers + old_openers;
    // Putting the same text back would pass for a removal although the format is still there.
    if (replacement == source.substr(replaced_start, replaced_end - replaced_start)) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    splice_html_source(document, replaced_start, replaced_end, replacement);
    return {};
}

// Removes the format without splitting, by editing the tags of the enclosing elements:
// `<blockquote><p>a</p></blockquote>` becomes `<div><p>a</p></div>`. The block's own tag stays as
// it is. NotHandled means that nothing was changed and that this way does not fit, which leaves
// the caller free to try remove_html_block_format.
Expected<AncestorFormatStrip, HtmlEditError> strip_ancestor_block_format(HtmlEditDocument& document,
                                                                         std::uint64_t block_index,
                                                                         BlockFormatKind kind) {
    if (block_index >= document.blocks.size()) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    kind = block_format_kind_from_byte(static_cast<std::uint8_t>(kind));
    if (block_holds_other_blocks(document, block_index)) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    auto wrapper_count = block_wrapper_count(document, block_index);
    if (!wrapper_count) {
        return std::unexpected(wrapper_count.error());
    }
    const HtmlBlock& block = document.blocks[block_index];
    const std::vector<HtmlWrapperTag>& wrappers = document.block_wrappers[block_index];
    const std::vector<std::uint64_t>& wrapper_starts = document.block_wrapper_starts[block_index];
    const std::optional<std::size_t> carrier = block_outermost_carrier(wrappers, kind);
    if (!carrier) {
        return AncestorFormatStrip::NotHandled;
    }
    const std::optional<HtmlTag> own = block_own_opening(document, block);
    if (!own || !block_own_extent(document, block, *own)) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }

    const std::optional<std::vector<WrapperElement>> elements =
        wrapper_elements(document, wrapper_starts, *carrier);
    if (!elements) {
        return AncestorFormatStrip::NotHandled;
    }
    const std::vector<WrapperElement>& chain = *elements;
    const std::string_view source = document.source;
    // Walks from the carrier inwards and requires that each element holds nothing but the next
    // one, and the innermost nothing but the block. With a second paragraph in the quote the rest
    // is not blank, and changing the shared tags would reformat that line too.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool innermost = i + 1 == chain.size();
        const std::uint64_t inner_start =
            innermost ? block.source_start : chain[i + 1].opening.start;
        const std::uint64_t inner_end = innermost ? block.source_end : chain[i + 1].closing.end;
        const WrapperElement& outer = chain[i];
        // The order of the offsets is tested first, so that the lengths in the blank checks cannot
        // wrap around.
        if (outer.opening.end > inner_start || inner_end > outer.closing.start ||
            !is_blank_html(source.substr(outer.opening.end, inner_start - outer.opening.end)) ||
            !is_blank_html(source.substr(inner_end, outer.closing.start - inner_end))) {
            return AncestorFormatStrip::NotHandled;
        }
    }

    std::vector<SourceReplacement> edits;
    for (const WrapperElement& element : chain) {
        const std::string_view opener = block_tag_text(document, element.opening);
        const StrippedBlockTag stripped = strip_block_format_from_tag(opener, kind);
        if (stripped.tag != opener) {
            edits.push_back({element.opening.start, element.opening.end, stripped.tag});
        }
        // The closing tag needs an edit only when the name changed. Dropping an indent class, for
        // instance, leaves `</div>` as it is.
        if (stripped.name != element.opening.name) {
            edits.push_back({element.closing.start, element.closing.end,
                             rename_closing_tag(block_tag_text(document, element.closing),
                                                element.opening.name, stripped.name)});
        }
    }
    if (edits.empty()) {
        return AncestorFormatStrip::NotHandled;
    }
    // All edits are made on a copy and put in with one splice. A splice for each edit would move
    // the offsets of those still to come.
    Expected<std::string, HtmlEditError> edited = apply_source_edits(document.source, edits);
    if (!edited) {
        return std::unexpected(edited.error());
    }
    splice_html_source(document, 0, document.source.size(), *edited);
    return AncestorFormatStrip::Handled;
}

}  // namespace qm
