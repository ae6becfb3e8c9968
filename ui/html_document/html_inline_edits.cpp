/*
 * Turns a selection inside one text run into byte splices of the HTML source that add or remove an
 * inline format, and applies splices to a document. A selection in decoded text is first mapped to
 * source bytes; a plan then builds the replacement text and works out where the selected text will
 * lie in the new source; applying the plan splices the source and rebuilds the tables. Planning
 * leaves the document untouched, so an error found there changes nothing. Each splice invalidates
 * the indices and ranges read before it, so callers must take what they need from the tables first
 * and look runs up afresh afterwards.
 */
#include "ui/html_document/html_inline_edits.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_token.h"
#include "core/util/text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// The five white-space bytes of markup and CSS word lists.
bool inline_is_markup_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Accepts offsets at which the text can be cut without splitting a UTF-8 character. The end of the
// text counts as a boundary, so offset 0 of an empty text passes; bytes 0x80 to 0xBF continue a
// character. In the two bytes C3 A9 offsets 0 and 2 pass and 1 does not.
bool inline_is_char_boundary(std::string_view text, std::uint64_t offset) {
    if (offset > text.size()) {
        return false;
    }
    if (offset == text.size()) {
        return true;
    }
    const auto byte = static_cast<unsigned char>(text[offset]);
    return byte < 0x80 || byte >= 0xC0;
}

// Cuts the text at runs of markup white space, so leading, trailing and doubled spaces give no
// empty words and a blank text gives an empty list. The words are views into the text, which must
// outlive them.
std::vector<std::string_view> inline_split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && inline_is_markup_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !inline_is_markup_space(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Unlike inline_split_words this keeps empty pieces: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty piece. Joining the pieces with the separator therefore gives back the same
// bytes, which the style rewriting relies on. The pieces are views into the text.
std::vector<std::string_view> inline_split_at(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// An absent text reads as empty, which is_inert_css_color refuses, so a colour format without a
// value ends as UnsafeColor. The view points into the format and must not outlive it.
std::string_view inline_format_value(const InlineFormat& format) {
    return format.text ? std::string_view(*format.text) : std::string_view();
}

// The element names that carry the format (what is renamed to `span` when it is removed).
bool inline_is_format_element(InlineFormatKind kind, std::string_view name) {
    switch (kind) {
        case InlineFormatKind::Bold:
            return name == "b" || name == "strong";
        case InlineFormatKind::Italic:
            return name == "i" || name == "em";
        case InlineFormatKind::Underline:
            return name == "u";
        case InlineFormatKind::Strike:
            return name == "s" || name == "del" || name == "strike";
        case InlineFormatKind::Subscript:
            return name == "sub";
        case InlineFormatKind::Superscript:
            return name == "sup";
        case InlineFormatKind::Code:
            return name == "code";
        // These kinds rename no element: a font element loses its color attribute and an a element
        // its href in inline_rewrite_wrapper, and both keep their names and other attributes.
        case InlineFormatKind::Color:
        case InlineFormatKind::Background:
        case InlineFormatKind::Link:
            return false;
    }
    return false;
}

// Expects the name trimmed and in lower case, as both callers prepare it.
bool inline_is_decoration_property(std::string_view property) {
    return property == "text-decoration" || property == "text-decoration-line";
}

// The value of one declaration of a style attribute rewritten so that it no longer applies the
// format, or nothing when the declaration is left as it is. `value` is stripped of
// "!important" already.
std::optional<std::string> inline_neutral_value(InlineFormatKind kind, std::string_view property,
                                                std::string_view value) {
    switch (kind) {
        case InlineFormatKind::Bold:
            if (property == "font-weight") {
                return "normal";
            }
            return std::nullopt;
        case InlineFormatKind::Italic:
            if (property == "font-style") {
                return "normal";
            }
            return std::nullopt;
        case InlineFormatKind::Underline:
        case InlineFormatKind::Strike: {
            // Shorthand and longhand are both treated as word lists, so one removal rule serves
            // for the two properties.
            if (!inline_is_decoration_property(property)) {
                return std::nullopt;
            }
            const std::string_view removed =
                kind == InlineFormatKind::Underline ? "underline" : "line-through";
            std::vector<std::string> kept;
            bool any_removed = false;
            // Drops the one line word and keeps the rest in order: for Underline, "underline
            // overline" becomes "overline", and "underline" alone becomes "none", since an empty
            // value would not be a valid declaration.
            for (const std::string_view word : inline_split_words(value)) {
                if (equals_ascii_ci(word, removed)) {
                    any_removed = true;
                } else {
                    kept.emplace_back(word);
                }
            }
            // Without the word the declaration does not apply the format; returning nothing keeps
            // its bytes, including the spacing that the join below would normalise.
            if (!any_removed) {
                return std::nullopt;
            }
            return kept.empty() ? std::string("none") : join(kept, " ");
        }
        case InlineFormatKind::Color:
            if (property == "color") {
                return "initial";
            }
            return std::nullopt;
        case InlineFormatKind::Background:
            // The background shorthand is replaced only when its whole value is a plain colour. A
            // value that also carries an image or a position is left alone, because replacing it
            // would lose those parts too.
            if (property == "background-color" ||
                (property == "background" && is_inert_css_color(value))) {
                return "transparent";
            }
            return std::nullopt;
        case InlineFormatKind::Subscript:
            // Other alignments such as "middle" are not subscript and stay. Superscript follows
            // the same rule with "super".
            if (property == "vertical-align" && equals_ascii_ci(value, "sub")) {
                return "baseline";
            }
            return std::nullopt;
        case InlineFormatKind::Superscript:
            if (property == "vertical-align" && equals_ascii_ci(value, "super")) {
                return "baseline";
            }
            return std::nullopt;
        // Neither kind is switched off through a declaration here: a link goes with its href
        // attribute, and code through the element's renaming and the font-family of the neutral
        // span.
        case InlineFormatKind::Link:
        case InlineFormatKind::Code:
            return std::nullopt;
    }
    return std::nullopt;
}

// A style value with every declaration that applies the format switched off; the other
// declarations keep their bytes.
std::string inline_neutralize_css_declaration(std::string_view style, InlineFormatKind kind) {
    // Works piece by piece between semicolons, so with nothing to switch off the result equals the
    // input, and inline_rewrite_wrapper takes equality to mean that the attribute needs no edit.
    // For Bold, "color:red;font-weight:bold !important" becomes "color:red;font-weight:normal
    // !important".
    std::vector<std::string> pieces;
    for (const std::string_view piece : inline_split_at(style, ';')) {
        // A piece without a colon is no declaration, for instance the empty one after a trailing
        // semicolon; it is kept so that the joined text does not lose its separator.
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            pieces.emplace_back(piece);
            continue;
        }
        const std::string_view property_text = piece.substr(0, colon);
        const std::string property = ascii_lower(trim_unicode(property_text));
        const std::string_view raw_value = piece.substr(colon + 1);
        const std::string value = strip_css_important(raw_value);
        // The importance mark is noticed by length: if stripping made the value shorter than
        // trimming alone does, there was one. It is written back below, so that the neutral value
        // keeps the rank the old one had against other declarations.
        const bool important = value.size() != trim_unicode(raw_value).size();
        std::optional<std::string> replaced = inline_neutral_value(kind, property, value);
        if (!replaced) {
            pieces.emplace_back(piece);
            continue;
        }
        // The property is copied as written, with its case and surrounding white space; the
        // lower-cased form serves only for matching.
        std::string rewritten(property_text);
        rewritten += ':';
        rewritten += *replaced;
        if (important) {
            rewritten += " !important";
        }
        pieces.push_back(std::move(rewritten));
    }
    return join(pieces, ";");
}

// True when a wrapper's style sets a text decoration that includes an overline, which the
// neutral declaration of Underline and Strike has to keep.
bool inline_has_overline_decoration(const std::vector<HtmlWrapperTag>& wrappers) {
    // Reads the style attributes only. An opening tag that does not parse is passed over and
    // counts as having no overline.
    for (const HtmlWrapperTag& wrapper : wrappers) {
        const std::optional<HtmlTag> tag = parse_html_tag(wrapper.opening_tag, 0);
        if (!tag) {
            continue;
        }
        for (const HtmlAttribute& attribute : tag->attributes) {
            if (attribute.name != "style" || !attribute.has_value) {
                continue;
            }
            for (const std::string_view piece : inline_split_at(attribute.value, ';')) {
                const std::size_t colon = piece.find(':');
                if (colon == std::string_view::npos) {
                    continue;
                }
                const std::string property = ascii_lower(trim_unicode(piece.substr(0, colon)));
                if (!inline_is_decoration_property(property)) {
                    continue;
                }
                const std::string value = strip_css_important(piece.substr(colon + 1));
                for (const std::string_view word : inline_split_words(value)) {
                    if (equals_ascii_ci(word, "overline")) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// The declaration of the `span` that switches the format off inside the run's elements.
std::string inline_neutral_declaration(InlineFormatKind kind, const HtmlTextRun& run,
                                       const std::vector<HtmlWrapperTag>& wrappers) {
    switch (kind) {
        case InlineFormatKind::Bold:
            return "font-weight:normal";
        case InlineFormatKind::Italic:
            return "font-style:normal";
        case InlineFormatKind::Underline:
        // Switching one line off must not take the others with it, so those still wanted are
        // listed again. The run's style has flags for underline and strike but none for overline,
        // hence the look into the wrappers.
        case InlineFormatKind::Strike: {
            std::vector<std::string> lines;
            if (kind == InlineFormatKind::Underline && run.style.strike) {
                lines.emplace_back("line-through");
            }
            if (kind == InlineFormatKind::Strike && run.style.underline) {
                lines.emplace_back("underline");
            }
            if (inline_has_overline_decoration(wrappers)) {
                lines.emplace_back("overline");
            }
            // The longhand has to come second: the shorthand resets the line as well, so in the
            // other order "none" would win. Removing Underline from a run that is also struck
            // gives "text-decoration:none;text-decoration-line:line-through".
            return "text-decoration:none;text-decoration-line:" +
                   (lines.empty() ? std::string("none") : join(lines, " "));
        }
        case InlineFormatKind::Color:
            return "color:initial";
        case InlineFormatKind::Background:
            return "background-color:transparent";
        case InlineFormatKind::Subscript:
        case InlineFormatKind::Superscript:
            return "vertical-align:baseline";
        case InlineFormatKind::Code:
            return "font-family:initial";
        // A link has no declaration that undoes it; plan_run_inline_format_toggle writes a bare
        // span for this kind and does not call here.
        case InlineFormatKind::Link:
            return {};
    }
    return {};
}

// A pending replacement of the bytes [start, end) of one opening tag. Offsets count from the tag's
// "<", because the tag is parsed on its own from position 0; they are not positions in the
// document's source. An empty text deletes the range.
struct InlineTagEdit {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string text;
};

// An opening tag after rewriting together with the element name its end tag must carry, which
// differs from the wrapper's name once the element has become a span.
struct InlineRewrittenTag {
    std::string opening_tag;
    std::string name;
};

// One element around the run, re-opened inside the removed stretch: its attributes that apply
// the format are removed or neutralised, and an element of the format itself becomes a `span`.
InlineRewrittenTag inline_rewrite_wrapper(const HtmlWrapperTag& wrapper, InlineFormatKind kind) {
    const std::optional<HtmlTag> tag = parse_html_tag(wrapper.opening_tag, 0);
    if (!tag) {
        return {wrapper.opening_tag, "span"};
    }
    std::vector<InlineTagEdit> edits;
    // Where the previous attribute (or the name) ends: the white space between it and a removed
    // attribute goes with the attribute, and nothing before it.
    std::uint64_t previous_end = 1 + tag->name.size();
    for (const HtmlAttribute& attribute : tag->attributes) {
        // The floor is taken before previous_end moves on, and it moves on for every attribute,
        // including those left alone, so that it always marks the end of the direct neighbour.
        const std::uint64_t attribute_floor = previous_end;
        previous_end = attribute.end;
        // The attributes that carry a format by themselves are cut out whole. A color attribute
        // counts only on a font element; elsewhere it has no such effect and stays.
        const bool drop =
            (kind == InlineFormatKind::Link && attribute.name == "href") ||
            (kind == InlineFormatKind::Color && tag->name == "font" && attribute.name == "color");
        if (drop) {
            std::uint64_t start = attribute.name_start;
            // Takes the separating white space along, so an a element whose only attribute is a
            // quoted href ends as a bare a tag with no gap before the ">".
            while (start > attribute_floor &&
                   inline_is_markup_space(wrapper.opening_tag[start - 1])) {
                --start;
            }
            edits.push_back({start, attribute.end, {}});
            continue;
        }
        if (attribute.name != "style" || !attribute.has_value) {
            continue;
        }
        const std::string rewritten = inline_neutralize_css_declaration(attribute.value, kind);
        // An unchanged value keeps its source bytes; writing it back would needlessly turn its
        // references and quotes into this module's own escapes.
        if (rewritten == attribute.value) {
            continue;
        }
        // The attribute's value is decoded, so it has to be escaped again before it goes back into
        // markup. The value range excludes the quotes: a quoted value keeps its own pair, of
        // either sort, while an unquoted one gains quotes, since the new value may hold spaces, as
        // in "normal !important".
        const std::string escaped = escape_html_attribute(rewritten);
        edits.push_back({attribute.value_start, attribute.value_end,
                         attribute.quoted ? escaped : "\"" + escaped + "\""});
    }
    // Applied from the back to the front, each replacement leaves the offsets of those still to
    // come valid.
    std::sort(edits.begin(), edits.end(),
              [](const InlineTagEdit& a, const InlineTagEdit& b) { return a.start > b.start; });
    std::string text = wrapper.opening_tag;
    for (const InlineTagEdit& edit : edits) {
        text.replace(edit.start, edit.end - edit.start, edit.text);
    }
    // The name is replaced last: it lies at byte 1, before every edit, and a change of its length
    // would shift all the offsets above. A b element with "font-weight:bold" in its style thus
    // becomes a span with "font-weight:normal", its other attributes intact.
    if (inline_is_format_element(kind, tag->name)) {
        text.replace(1, tag->name.size(), "span");
        return {std::move(text), "span"};
    }
    return {std::move(text), tag->name};
}

}  // namespace

void splice_html_source(HtmlEditDocument& document, std::uint64_t start, std::uint64_t end,
                        std::string_view text) {
    // The tables come out as a scan of the new source from scratch gives them; the scanner
    // reads again only what the change can have affected.
    splice_and_rescan_html_source(document, start, end, text);
    // A hint is a position in the source before the splice. Whoever wants one for the new source
    // must set it after this call, as inline_apply_plan does.
    document.caret_hint.reset();
}

Expected<void, HtmlEditError> delete_html_image(HtmlEditDocument& document,
                                                std::uint64_t image_index) {
    if (image_index >= document.images.size()) {
        return std::unexpected(HtmlEditError::ImageGone);
    }
    // This refers into a table that the splice rebuilds, so it must not be used after the call
    // below; the two positions are passed by value and are read beforehand.
    const HtmlImage& image = document.images[image_index];
    splice_html_source(document, image.tag_start, image.tag_end, {});
    return {};
}

// For character data between tags. Text that goes into an attribute needs escape_html_attribute,
// which also replaces quotes.
std::string escape_html_edit_text(std::string_view text) {
    return escape_xml_text(text);
}

// Both quote characters are replaced, so the result fits between either kind: rewritten style
// values go back inside whichever quotes the source used.
std::string escape_html_attribute(std::string_view text) {
    // The escaped text holds no quote but those of `text`.
    const std::string escaped = escape_html_edit_text(text);
    std::string out;
    out.reserve(escaped.size());
    for (const char c : escaped) {
        if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&#39;";
        } else {
            out += c;
        }
    }
    return out;
}

// Maps [text_start, text_end) of the run's decoded text to source bytes through the run's
// segments. With source "a&amp;b" and text "a&b", the selection [1, 2) falls in the decoded
// segment and gives the source range [1, 6), counted from the run's start, with the reference kept
// as written in the middle. Fails without side effects on a missing run, a reversed range or an
// offset inside a character.
Expected<RunSelectionSpan, HtmlEditError> locate_run_selection(const HtmlEditDocument& document,
                                                               std::uint64_t run_index,
                                                               std::uint64_t text_start,
                                                               std::uint64_t text_end) {
    if (run_index >= document.runs.size() || run_index >= document.run_segments.size()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    const HtmlTextRun& run = document.runs[run_index];
    const std::string_view text = run.text;
    if (text_start > text_end || !inline_is_char_boundary(text, text_start) ||
        !inline_is_char_boundary(text, text_end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    const std::vector<HtmlTextSegment>& segments = document.run_segments[run_index];
    const HtmlTextSegment* first = nullptr;
    // The first segment that ends after the selection's start. At a seam between two segments this
    // picks the right-hand one, so a selection that starts there does not draw in the segment
    // before it.
    for (const HtmlTextSegment& segment : segments) {
        if (segment.text_end > text_start) {
            first = &segment;
            break;
        }
    }
    const HtmlTextSegment* last = nullptr;
    // Searched from the back for the last segment that starts before the selection's end, the
    // mirror of the rule above: at a seam it picks the left-hand one. A caret at a seam therefore
    // gets an empty source range exactly between the two.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->text_start < text_end) {
            last = &*it;
            break;
        }
    }

    RunSelectionSpan span;
    // No segment ends after the start: the selection is a caret at the end of the text, or the run
    // is empty.
    if (first == nullptr) {
        span.source_start = run.source_end;
    } else if (first->verbatim) {
        span.source_start = first->source_start + (text_start - first->text_start);
    } else {
        // A decoded segment cannot be cut in the source, so the range takes all of it, and the
        // decoded text before the selection is handed back as the head. It is empty when the
        // selection begins with the segment; otherwise the caller has to write it again, or it
        // would vanish.
        span.source_start = first->source_start;
        span.head = std::string(text.substr(first->text_start, text_start - first->text_start));
    }
    // Nothing starts before the end, as for a caret at offset 0; the range is then empty.
    if (last == nullptr) {
        span.source_end = span.source_start;
    } else if (last->verbatim) {
        span.source_end = last->source_start + (text_end - last->text_start);
    } else {
        // As for the head: the whole segment is replaced, and its decoded text after the selection
        // is returned as the tail to be written back.
        span.source_end = last->source_end;
        span.tail = std::string(text.substr(text_end, last->text_end - text_end));
    }
    // The tables are derived from this source, so this holds; a range outside the source or
    // off a character boundary would corrupt it when spliced.
    const std::string_view source = document.source;
    if (span.source_start > span.source_end || span.source_end > source.size() ||
        !inline_is_char_boundary(source, span.source_start) ||
        !inline_is_char_boundary(source, span.source_end)) {
        return std::unexpected(HtmlEditError::StaleSourceSelection);
    }
    // When the selection covers whole segments or verbatim bytes, the source range matches it
    // exactly and its bytes are reused, so references keep their spelling. With a head or tail the
    // range covers more than the selection, so the middle is made anew from the decoded text. The
    // middle is ready to be written as markup, whereas head and tail are still decoded and must be
    // escaped by the caller.
    if (span.head.empty() && span.tail.empty()) {
        span.middle =
            std::string(source.substr(span.source_start, span.source_end - span.source_start));
    } else {
        span.middle = escape_html_edit_text(text.substr(text_start, text_end - text_start));
    }
    return span;
}

// Gives the tags that apply the format and, for kinds with a value, decides whether that value may
// be written at all; the toggle also calls it for this check alone. Color with "red" gives a span
// whose style is "color:red".
Expected<InlineFormatTags, HtmlEditError> inline_format_tags(const InlineFormat& format) {
    switch (format.kind) {
        case InlineFormatKind::Bold:
            return InlineFormatTags{"<strong>", "</strong>"};
        case InlineFormatKind::Italic:
            return InlineFormatTags{"<em>", "</em>"};
        case InlineFormatKind::Underline:
            return InlineFormatTags{"<u>", "</u>"};
        case InlineFormatKind::Strike:
            return InlineFormatTags{"<s>", "</s>"};
        case InlineFormatKind::Subscript:
            return InlineFormatTags{"<sub>", "</sub>"};
        case InlineFormatKind::Superscript:
            return InlineFormatTags{"<sup>", "</sup>"};
        case InlineFormatKind::Code:
            return InlineFormatTags{"<code>", "</code>"};
        case InlineFormatKind::Color:
        case InlineFormatKind::Background: {
            const std::string_view value = inline_format_value(format);
            if (!is_inert_css_color(value)) {
                return std::unexpected(HtmlEditError::UnsafeColor);
            }
            const std::string_view property =
                format.kind == InlineFormatKind::Color ? "color" : "background-color";
            // The value has passed the colour rule and is written as given, not trimmed or
            // normalised; escaping still applies, as for every attribute value written here.
            return InlineFormatTags{"<span style=\"" + std::string(property) + ":" +
                                        escape_html_attribute(value) + "\">",
                                    "</span>"};
        }
        case InlineFormatKind::Link: {
            const std::string_view value = inline_format_value(format);
            // Checked as a link target, not as an image source, so the link rules hold:
            // about:blank passes, and data: images and drive paths do not.
            if (auto checked = check_html_reference(value, false); !checked) {
                return std::unexpected(checked.error());
            }
            return InlineFormatTags{"<a href=\"" + escape_html_attribute(value) + "\">", "</a>"};
        }
    }
    // Not a kind of the enumeration: there is no tag to write.
    return std::unexpected(HtmlEditError::StaleSourceSelection);
}

// Compares spelling, not colour: ASCII case and white space are ignored, so "RGB(1, 2, 3)" equals
// "rgb(1,2,3)", but "#fff" and "white" count as different.
bool css_colors_equal(std::string_view a, std::string_view b) {
    const auto normalized = [](std::string_view text) {
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            if (!inline_is_markup_space(c)) {
                out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        return out;
    };
    return normalized(a) == normalized(b);
}

// The optional separates "this kind is on or off" from "this kind carries a value": nothing is
// returned for colours and links, which have to be compared by value instead.
std::optional<bool> inline_style_flag(const HtmlInlineStyle& style, InlineFormatKind kind) {
    switch (kind) {
        case InlineFormatKind::Bold:
            return style.bold;
        case InlineFormatKind::Italic:
            return style.italic;
        case InlineFormatKind::Underline:
            return style.underline;
        case InlineFormatKind::Strike:
            return style.strike;
        case InlineFormatKind::Subscript:
            return style.subscript;
        case InlineFormatKind::Superscript:
            return style.superscript;
        case InlineFormatKind::Code:
            return style.code;
        case InlineFormatKind::Color:
        case InlineFormatKind::Background:
        case InlineFormatKind::Link:
            return std::nullopt;
    }
    return std::nullopt;
}

bool run_has_inline_format(const HtmlInlineStyle& style, const InlineFormat& format) {
    // The condition tests whether a flag exists, not whether it is set; a flag that is off is
    // returned from here as false and does not fall through to the value kinds.
    if (const std::optional<bool> flag = inline_style_flag(style, format.kind)) {
        return *flag;
    }
    switch (format.kind) {
        // A run in another colour does not have the format, so a toggle from red to blue wraps the
        // text in blue instead of removing red.
        case InlineFormatKind::Color:
            return style.color && css_colors_equal(*style.color, inline_format_value(format));
        case InlineFormatKind::Background:
            return style.background &&
                   css_colors_equal(*style.background, inline_format_value(format));
        case InlineFormatKind::Link:
            // Link targets are compared byte for byte, since case can matter in them.
            return style.href && *style.href == inline_format_value(format);
        default:
            return false;
    }
}

// Keeps the wrappers inside the innermost cell or caption, or all of them when there is none:
// table, tr, td, b leaves b. Closing and re-opening a cell around a piece of text would split the
// cell in two.
std::vector<HtmlWrapperTag> html_reopenable_wrappers(const std::vector<HtmlWrapperTag>& wrappers) {
    auto first = wrappers.begin();
    for (auto it = wrappers.begin(); it != wrappers.end(); ++it) {
        if (it->name == "td" || it->name == "th" || it->name == "caption") {
            first = it + 1;
        }
    }
    return std::vector<HtmlWrapperTag>(first, wrappers.end());
}

// End tags in reverse order, because wrappers are listed outermost first: for b, i the i closes
// before the b.
std::string html_wrapper_closers(const std::vector<HtmlWrapperTag>& wrappers) {
    std::string out;
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
        out += "</";
        out += it->name;
        out += '>';
    }
    return out;
}

// The inverse of html_wrapper_closers: start tags outermost first, in their exact source text, so
// attributes come back unchanged.
std::string html_wrapper_openers(const std::vector<HtmlWrapperTag>& wrappers) {
    std::string out;
    for (const HtmlWrapperTag& wrapper : wrappers) {
        out += wrapper.opening_tag;
    }
    return out;
}

namespace {

// The splice and range of wrapping [text_start, text_end) of the run in the format's tags.
Expected<InlineFormatToggle, HtmlEditError> inline_plan_wrap(const HtmlEditDocument& document,
                                                             std::uint64_t run_index,
                                                             std::uint64_t text_start,
                                                             std::uint64_t text_end,
                                                             const InlineFormat& format) {
    QM_ASSIGN_OR_RETURN(const InlineFormatTags tags, inline_format_tags(format));
    QM_ASSIGN_OR_RETURN(const RunSelectionSpan span,
                        locate_run_selection(document, run_index, text_start, text_end));
    // Escaped before the range is computed, since the range counts bytes of the new source and
    // escaping can lengthen the text.
    const std::string head = escape_html_edit_text(span.head);
    std::string replacement = head;
    replacement += tags.opening;
    replacement += span.middle;
    replacement += tags.closing;
    replacement += escape_html_edit_text(span.tail);
    InlineFormatToggle plan;
    // Positions in the source as it will be after the splice. Making "el" bold at source [11, 13)
    // puts the 8-byte strong tag before it, so the range becomes [19, 21).
    plan.range.start = span.source_start + head.size() + tags.opening.size();
    plan.range.end = plan.range.start + span.middle.size();
    // An empty middle writes an element without text, which leaves no run to put the caret in; the
    // hint records the place between its tags.
    plan.sets_caret_hint = span.middle.empty();
    plan.splice = HtmlSourceSplice{span.source_start, span.source_end, std::move(replacement)};
    return plan;
}

InlineEditRange inline_apply_plan(HtmlEditDocument& document, const InlineFormatToggle& plan) {
    if (plan.splice) {
        splice_html_source(document, plan.splice->start, plan.splice->end, plan.splice->text);
    }
    // Has to follow the splice, which clears the hint. A plan without a splice leaves the document
    // as it is and just hands back its range.
    if (plan.sets_caret_hint) {
        document.caret_hint = plan.range.start;
    }
    return plan.range;
}

}  // namespace

// Wraps whether or not the run already has the format, and for a caret writes an empty element
// with a caret hint; the toggle below differs on both points. On failure the document is
// unchanged.
Expected<InlineEditRange, HtmlEditError> wrap_run_selection(HtmlEditDocument& document,
                                                            std::uint64_t run_index,
                                                            std::uint64_t text_start,
                                                            std::uint64_t text_end,
                                                            const InlineFormat& format) {
    QM_ASSIGN_OR_RETURN(const InlineFormatToggle plan,
                        inline_plan_wrap(document, run_index, text_start, text_end, format));
    return inline_apply_plan(document, plan);
}

// Plans the toggle without touching the document: a run that lacks the format is wrapped, and one
// that has it gets the selected stretch lifted out of its elements. The plan's positions hold only
// for the source it was made from, so it must be applied before any other edit.
Expected<InlineFormatToggle, HtmlEditError> plan_run_inline_format_toggle(
    const HtmlEditDocument& document, std::uint64_t run_index, std::uint64_t text_start,
    std::uint64_t text_end, const InlineFormat& format) {
    if (run_index >= document.runs.size()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    const bool carried = run_has_inline_format(document.runs[run_index].style, format);
    QM_ASSIGN_OR_RETURN(const RunSelectionSpan span,
                        locate_run_selection(document, run_index, text_start, text_end));
    // Called for its check alone, so a colour or link value that may not be written is refused in
    // every case, even when the selection is empty or the format is about to be removed.
    QM_TRY(inline_format_tags(format));
    // A reversed range has already been refused by locate_run_selection, so this is the caret: the
    // plan has no splice, and its range is the caret's place in the source.
    if (text_start >= text_end) {
        InlineFormatToggle plan;
        plan.range = InlineEditRange{span.source_start, span.source_start};
        return plan;
    }
    if (!carried) {
        return inline_plan_wrap(document, run_index, text_start, text_end, format);
    }

    const HtmlTextRun& run = document.runs[run_index];
    const std::vector<HtmlWrapperTag>& all_wrappers = document.run_wrappers[run_index];
    // Two lists are in play: the elements that are closed and re-opened stop at the innermost
    // cell, while the search for an overline further down looks at all wrappers, because a cell's
    // decoration shows on the text as well.
    const std::vector<HtmlWrapperTag> wrappers = html_reopenable_wrappers(all_wrappers);
    std::string modified_openers;
    std::string modified_closers;
    std::vector<std::string> modified_names;
    for (const HtmlWrapperTag& wrapper : wrappers) {
        InlineRewrittenTag rewritten = inline_rewrite_wrapper(wrapper, format.kind);
        modified_openers += rewritten.opening_tag;
        // The names are collected as rewritten, so that the end tags match the new start tags: a b
        // that became a span must be closed as a span.
        modified_names.push_back(std::move(rewritten.name));
    }
    for (auto it = modified_names.rbegin(); it != modified_names.rend(); ++it) {
        modified_closers += "</" + *it + ">";
    }
    // Rewriting the wrappers does not reach formats inherited from further out, such as the weight
    // of a heading or a cell; the neutral span inside them overrides those. For a link, dropping
    // href is enough and the span stays bare.
    std::string neutral_span = "<span>";
    if (format.kind != InlineFormatKind::Link) {
        neutral_span =
            "<span style=\"" +
            escape_html_attribute(inline_neutral_declaration(format.kind, run, all_wrappers)) +
            "\">";
    }

    const std::string head = escape_html_edit_text(span.head);
    const std::string closers = html_wrapper_closers(wrappers);
    // Order matters here: leave the original elements, enter their rewritten copies and the
    // neutral span, write the text, leave those again, then re-open the originals. The originals
    // must be open at the end because their own end tags still follow in the source behind the
    // range.
    std::string replacement = head;
    replacement += closers;
    replacement += modified_openers;
    replacement += neutral_span;
    replacement += span.middle;
    replacement += "</span>";
    replacement += modified_closers;
    replacement += html_wrapper_openers(wrappers);
    replacement += escape_html_edit_text(span.tail);

    InlineFormatToggle plan;
    // Sums what is written before the middle. Taking bold off "ell" in a b element at source 0
    // that holds "hello": the splice starts at 4, and the closer (4 bytes), the span opener (6)
    // and the neutral span (33) put the text at [47, 50).
    plan.range.start = span.source_start + head.size() + closers.size() + modified_openers.size() +
                       neutral_span.size();
    plan.range.end = plan.range.start + span.middle.size();
    plan.splice = HtmlSourceSplice{span.source_start, span.source_end, std::move(replacement)};
    return plan;
}

// Plans first and applies only a complete plan, so a refused toggle leaves the document as it was;
// a caret changes nothing either. The range returned refers to the new source.
Expected<InlineEditRange, HtmlEditError> toggle_run_inline_format(HtmlEditDocument& document,
                                                                  std::uint64_t run_index,
                                                                  std::uint64_t text_start,
                                                                  std::uint64_t text_end,
                                                                  const InlineFormat& format) {
    QM_ASSIGN_OR_RETURN(
        const InlineFormatToggle plan,
        plan_run_inline_format_toggle(document, run_index, text_start, text_end, format));
    return inline_apply_plan(document, plan);
}

// The splices must be in ascending order without overlap, and all positions refer to the source
// before any of them is applied, so no caller has to shift later ones. An unordered list would
// make the unsigned length of a gap wrap around.
void splice_html_source_all(HtmlEditDocument& document,
                            const std::vector<HtmlSourceSplice>& splices) {
    if (splices.empty()) {
        return;
    }
    if (splices.size() == 1) {
        splice_html_source(document, splices.front().start, splices.front().end,
                           splices.front().text);
        return;
    }
    // One replacement from the first splice's start to the last one's end: the new texts with
    // the untouched source between them, so the scanner reads the stretch once.
    const std::string_view source = document.source;
    // The order of the list is what makes its first start and last end the outer bounds of the
    // change.
    const std::uint64_t first = splices.front().start;
    const std::uint64_t last = splices.back().end;
    std::uint64_t size = 0;
    for (const HtmlSourceSplice& splice : splices) {
        size += splice.text.size();
    }
    std::string text;
    text.reserve(size + (last - first));
    std::uint64_t at = first;
    // Each step copies the untouched gap, then the new text. For "abcdef" with [1, 2) as "X" and
    // [4, 5) as "Y", the text is "XcdY" replacing [1, 5), which gives "aXcdYf".
    for (const HtmlSourceSplice& splice : splices) {
        text.append(source.substr(at, splice.start - at));
        text += splice.text;
        at = splice.end;
    }
    splice_html_source(document, first, last, text);
}

// The same splices applied to a copy; the given document stays as it is. The list must meet the
// same rules as for splice_html_source_all. With no splices the result is a plain copy, caret hint
// included.
HtmlEditDocument spliced_html_document(const HtmlEditDocument& document,
                                       const std::vector<HtmlSourceSplice>& splices) {
    if (!splices.empty()) {
        const std::string_view source = document.source;
        const std::uint64_t first = splices.front().start;
        const std::uint64_t last = splices.back().end;
        // Measures the stretch from the first splice to the last, not the bytes changed: in a
        // source of 100 bytes, two small splices at 20 and 70 span half of it and lead to a full
        // scan.
        if (2 * (last - first) >= source.size()) {
            // The rescan would read nearly all of the source again and replace nearly every
            // record of the copy; a scan from scratch gives the same tables (and no caret hint,
            // as a splice leaves it).
            std::uint64_t size = source.size();
            for (const HtmlSourceSplice& splice : splices) {
                size += splice.text.size();
            }
            std::string spliced;
            spliced.reserve(size);
            std::uint64_t at = 0;
            for (const HtmlSourceSplice& splice : splices) {
                spliced.append(source.substr(at, splice.start - at));
                spliced += splice.text;
                at = splice.end;
            }
            // The rest after the last splice; this branch builds the whole source, unlike
            // splice_html_source_all, which stops at the last end.
            spliced.append(source.substr(at));
            return make_html_document(std::move(spliced));
        }
    }
    HtmlEditDocument copy = clone_html_document(document);
    splice_html_source_all(copy, splices);
    return copy;
}

}  // namespace qm
