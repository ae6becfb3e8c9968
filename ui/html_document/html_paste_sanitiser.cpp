// The pasted HTML sanitiser (see html_paste_sanitiser.h).

#include "ui/html_document/html_paste_sanitiser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_paste_tokenizer.h"
#include "ui/html_document/html_scanner.h"

namespace qm {

namespace {

// Turns pasted HTML into a RichPasteFragment by way of an intermediate string of rewritten markup.
// PasteSanitiserSink takes the tokens, keeps a stack of open elements and stores in each entry the
// text that will close it, so the output balances in whatever order end tags arrive.
// build_paste_fragment reads that string back as a document and feeds its runs, breaks and block
// ends, in order, to PasteFragmentBuilder, which holds white space back until it knows whether it
// shows. Both classes gather state over one paste, and finish() comes last because it completes
// what is pending and moves the result out.
template <std::size_t N>
bool paste_name_in(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements dropped with everything inside them.
constexpr std::array<std::string_view, 19> kPasteDroppedElements = {
    "svg",      "xmp",      "head",     "math",     "style",    "video",  "audio",
    "embed",    "title",    "script",   "iframe",   "object",   "canvas", "noembed",
    "template", "noscript", "textarea", "noframes", "plaintext"};

constexpr std::array<std::string_view, 24> kPasteKeptElements = {
    "a",  "b",  "i",  "p",  "s",   "u",   "em",  "ol",  "ul",     "li",         "h1", "h2",
    "h3", "h4", "h5", "h6", "sub", "sup", "div", "pre", "strong", "blockquote", "br", "img"};

// Written as "div", which is in kPasteLineBlockNames, so a table row or a section still ends its
// line. "td" is absent and falls through to "span", so a cell does not count as a line element of
// its own.
constexpr std::array<std::string_view, 15> kPasteDivElements = {
    "dl",     "dt",     "dd",     "tr",      "nav",     "main",    "aside",     "table",
    "header", "footer", "figure", "address", "article", "section", "figcaption"};

constexpr std::array<std::string_view, 11> kPasteIndentableElements = {
    "p", "div", "pre", "blockquote", "li", "h1", "h2", "h3", "h4", "h5", "h6"};

// Compared with names in the sanitised markup. "ul" and "ol" are absent because their items end
// the lines; a block end for the container as well would add a further "\n".
constexpr std::array<std::string_view, 11> kPasteLineBlockNames = {
    "p", "li", "h1", "h2", "h3", "h4", "h5", "h6", "div", "pre", "blockquote"};

bool is_paste_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Write puts a tag in the output, Unwrap leaves the tag out but keeps its content, and Drop leaves
// no trace, not even a stack entry. Drop therefore suits void elements only; content-bearing ones
// go in kPasteDroppedElements, which suppresses what is inside them.
enum class PasteMapping : std::uint8_t { Write, Unwrap, Drop };

struct PasteElementMap {
    PasteMapping mapping = PasteMapping::Write;
    std::string_view output;  // the name written, for Write
    bool is_void = false;
};

// The first match wins, so "br" and "img" are tested before the kept list, which would return them
// as non-void and leave them open on the stack. A name in none of the lists, such as "font" or
// "td", is written as "span" and keeps its text and colours.
PasteElementMap map_pasted_element(std::string_view name) {
    if (name == "br" || name == "img") {
        return {PasteMapping::Write, name, true};
    }
    if (paste_name_in(kPasteKeptElements, name)) {
        return {PasteMapping::Write, name, false};
    }
    if (paste_name_in(kPasteDivElements, name)) {
        return {PasteMapping::Write, "div", false};
    }
    if (name == "html" || name == "body") {
        return {PasteMapping::Unwrap, {}, false};
    }
    if (name == "meta" || name == "link" || name == "input" || name == "track") {
        return {PasteMapping::Unwrap, {}, true};
    }
    if (name == "hr" || name == "embed" || name == "source") {
        return {PasteMapping::Drop, {}, true};
    }
    if (name == "col" || name == "wbr" || name == "area" || name == "base" || name == "param") {
        return {PasteMapping::Write, "span", true};
    }
    return {PasteMapping::Write, "span", false};
}

// Depends on the element's name, not on whether the element is kept, because the tokenizer has to
// find the right end tag even inside dropped content. "noscript" is absent: its content is read as
// ordinary markup and vanishes through suppressed stack entries.
HtmlTokenizerState paste_tokenizer_state_after(std::string_view name) {
    if (name == "script") {
        return HtmlTokenizerState::ScriptData;
    }
    if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" ||
        name == "noframes") {
        return HtmlTokenizerState::RawText;
    }
    if (name == "title" || name == "textarea") {
        return HtmlTokenizerState::Rcdata;
    }
    if (name == "plaintext") {
        return HtmlTokenizerState::PlainText;
    }
    return HtmlTokenizerState::Data;
}

bool is_paste_class_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::vector<std::string_view> split_paste_classes(std::string_view value) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_paste_class_space(value[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < value.size() && !is_paste_class_space(value[i])) {
            ++i;
        }
        if (i > start) {
            tokens.push_back(value.substr(start, i - start));
        }
    }
    return tokens;
}

const HtmlTokenAttribute* find_paste_attribute(const HtmlStartTagToken& tag,
                                               std::string_view name) {
    for (const HtmlTokenAttribute& attribute : tag.attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// A colour taken from a class token, kept only when it is an inert colour (a class token holds
// no spaces, so this is the whole value).
// The colour is written as the style attribute's colours are, without the white space around it
// (a class token ends only at ASCII white space, so a no-break space can trail it).
void append_class_colour(std::string& style, std::string_view property, std::string_view value) {
    const std::string_view colour = trim_unicode(value);
    if (is_inert_css_color(colour)) {
        style.append(property).append(":").append(colour).append(";");
    }
}

// One entry of the open stack. End tags arrive under the source name while the output has its own,
// so both are held: "section" pairs with "</div>", and "h2" with "</span></h2>".
struct PasteOpenElement {
    std::string name;     // as it arrived, lower case
    std::string closing;  // written when the element closes; may be empty
    // Passed on to each descendant that is pushed, which is why looking at the innermost entry is
    // enough.
    bool suppressed = false;
};

// The token handler of the sanitising pass: writes the small markup as tokens arrive.
class PasteSanitiserSink : public HtmlTokenSink {
public:
    void on_text(std::string_view text) override {
        // Escaping is needed because the tokenizer has decoded the references: "&lt;b&gt;" arrives
        // as "<b>" and has to stay text when the markup is parsed again.
        if (open_.empty() || !open_.back().suppressed) {
            output_.append(escape_html_text(text));
        }
    }

    void on_end_tag(std::string_view name) override {
        // Asking the count first spares a walk of the whole stack for each stray end tag, which
        // would be quadratic on deep markup. Closed names stay in the map with a count of 0, so
        // both cases are tested.
        const auto count = open_counts_.find(std::string(name));
        if (count == open_counts_.end() || count->second == 0) {
            return;  // nothing of that name is open: a stray end tag
        }
        // Every entry walked over here is closed, so the walks add up to the pushes.
        std::size_t match = open_.size();
        while (match-- > 0) {
            if (open_[match].name == name) {
                break;
            }
        }
        // Closes what was left open inside the element too. With div, b and i open, "</b>" finds
        // index 1, so i and b are closed and div stays; a later "</i>" is then a stray.
        while (open_.size() > match) {
            pop();
        }
    }

    HtmlTokenizerState on_start_tag(const HtmlStartTagToken& tag) override {
        const HtmlTokenizerState next = paste_tokenizer_state_after(tag.name);
        start_tag(tag, next);
        return next;
    }

    std::string finish() {
        while (!open_.empty()) {
            pop();
        }
        return std::move(output_);
    }

private:
    void pop() {
        output_.append(open_.back().closing);
        --open_counts_[open_.back().name];
        if (open_.back().name == "ol" || open_.back().name == "ul") {
            --open_lists_;
        }
        open_.pop_back();
    }

    // Suppressed and unwrapped elements are pushed too, so that their end tags find a partner and
    // do not close an outer element of the same name.
    void push(const std::string& name, std::string closing, bool suppressed) {
        ++open_counts_[name];
        if (name == "ol" || name == "ul") {
            ++open_lists_;
        }
        open_.push_back({name, std::move(closing), suppressed});
    }

    void start_tag(const HtmlStartTagToken& tag, HtmlTokenizerState next) {
        const HtmlTokenAttribute* class_attribute = find_paste_attribute(tag, "class");
        const std::vector<std::string_view> classes =
            class_attribute != nullptr ? split_paste_classes(class_attribute->value)
                                       : std::vector<std::string_view>{};
        bool suppressed = false;
        // Tested first, so a formula inside a dropped element or inside another formula writes no
        // "<img>" of its own.
        if (!open_.empty() && open_.back().suppressed) {
            suppressed = true;
        } else if (std::find(classes.begin(), classes.end(), "ql-formula") != classes.end()) {
            output_.append("<img>");
            suppressed = true;
        } else {
            suppressed = paste_name_in(kPasteDroppedElements, tag.name);
        }
        const PasteElementMap map = map_pasted_element(tag.name);
        if (map.mapping == PasteMapping::Drop) {
            return;
        }
        // An element whose content the tokenizer reads as raw text stays open up to its end
        // tag even when written with "/>": that text is its content, never the page's.
        const bool stays_open =
            !map.is_void && (!tag.self_closing || next != HtmlTokenizerState::Data);
        // Nothing is written, but an entry with empty closing text goes on the stack, so the end
        // tag matches it and, if it is suppressed, the text up to there is skipped.
        if (suppressed || map.mapping == PasteMapping::Unwrap) {
            if (stays_open) {
                push(tag.name, {}, suppressed);
            }
            return;
        }
        const std::string_view output = map.output;
        std::vector<std::string_view> kept_classes;
        // Class colours go in first and the style attribute after them, so on a clash the
        // attribute's declaration comes later, and in CSS the later one wins.
        std::string style;
        const bool indentable = paste_name_in(kPasteIndentableElements, output);
        for (const std::string_view token : classes) {
            constexpr std::string_view kIndent = "ql-indent-";
            constexpr std::string_view kColor = "ql-color-";
            constexpr std::string_view kBackground = "ql-bg-";
            // The token is kept as written when its level is 1 to 8, the same ceiling that
            // paste_format_of applies: "ql-indent-3" stays, while "ql-indent-0", "ql-indent-9" and
            // "ql-indent--1" go.
            if (indentable && token.starts_with(kIndent)) {
                const std::string_view digits = token.substr(kIndent.size());
                const auto level =
                    digits.starts_with('-') ? std::nullopt : parse_decimal<std::uint8_t>(digits);
                if (level && *level >= 1 && *level <= 8) {
                    kept_classes.push_back(token);
                }
            }
            if (token.starts_with(kColor)) {
                append_class_colour(style, "color", token.substr(kColor.size()));
            } else if (token.starts_with(kBackground)) {
                append_class_colour(style, "background-color", token.substr(kBackground.size()));
            }
        }
        if (const HtmlTokenAttribute* style_attribute = find_paste_attribute(tag, "style")) {
            const std::string_view value = style_attribute->value;
            std::size_t start = 0;
            // The "<=" lets the part after a final ";" run as an empty one, which the filter
            // refuses for want of a colon. Each part has to pass the filter by itself:
            // "color:red;position:fixed" leaves at most the colour.
            while (start <= value.size()) {
                const std::size_t semicolon = value.find(';', start);
                const std::size_t end =
                    semicolon == std::string_view::npos ? value.size() : semicolon;
                if (auto kept = filter_pasted_css_declaration(value.substr(start, end - start))) {
                    style.append(*kept);
                }
                if (semicolon == std::string_view::npos) {
                    break;
                }
                start = semicolon + 1;
            }
        }
        std::string class_text;
        for (const std::string_view token : kept_classes) {
            if (!class_text.empty()) {
                class_text.push_back(' ');
            }
            class_text.append(token);
        }
        // Depth in nested lists becomes an indent class: one open list adds none, three add
        // "ql-indent-2", and nine or more give "ql-indent-8".
        if (output == "li" && open_lists_ >= 2) {
            if (!class_text.empty()) {
                class_text.push_back(' ');
            }
            class_text.append("ql-indent-" +
                              std::to_string(std::min<std::size_t>(open_lists_ - 1, 8)));
        }
        const bool heading = is_paste_heading(output);
        // The name comes from the fixed lists above and needs no escaping, unlike the class, href
        // and style values, which carry text from the input.
        output_.append("<").append(output);
        if (!class_text.empty()) {
            output_.append(" class=\"").append(escape_html_text(class_text)).append("\"");
        }
        // An "a" is always given an href; without one in the source it is written as href="",
        // since the empty target passes the check unchanged.
        if (output == "a") {
            const HtmlTokenAttribute* href = find_paste_attribute(tag, "href");
            output_.append(" href=\"")
                .append(escape_html_text(sanitize_pasted_href(href ? href->value : "")))
                .append("\"");
        }
        if (!heading && !style.empty()) {
            output_.append(" style=\"").append(escape_html_text(style)).append("\"");
        }
        output_.append(">");
        std::string closing;
        if (heading) {
            // font-weight:normal comes first so that a bold kept in `style` can still override it:
            // a bold h2 gives "font-weight:normal;font-weight:bold;".
            output_.append("<span style=\"font-weight:normal;")
                .append(escape_html_text(style))
                .append("\">");
            closing = "</span>";
        }
        // A void element written as a span is closed at once: left open, its style would reach
        // the text after it, which the element never held.
        if (!map.is_void || (output != "br" && output != "img")) {
            closing.append("</").append(output).append(">");
        }
        if (stays_open) {
            push(tag.name, std::move(closing), false);
        } else {
            output_.append(closing);
        }
    }

    std::string output_;
    std::vector<PasteOpenElement> open_;
    std::unordered_map<std::string, std::size_t> open_counts_;  // open entries by name
    std::size_t open_lists_ = 0;                                // open entries named ol or ul
};

// The format a line of the fragment takes from the document block it comes from.
HtmlBlock paste_format_of(const HtmlBlock& block) {
    // Starts from a fresh block and copies format fields only, so the source offsets stay at their
    // defaults and two lines of one format do not differ by where they came from.
    HtmlBlock format;
    format.kind = kHtmlBlockParagraph;
    format.heading_level = block.heading_level;
    format.in_blockquote = block.in_blockquote;
    format.preformatted = block.preformatted;
    format.list = block.list;
    switch (block.kind) {
        // Heading, list item and preformatted exclude one another here, so each clears the flags
        // of the others; a quoted heading is pasted as a heading without its quote.
        case kHtmlBlockHeading:
            format.kind = kHtmlBlockHeading;
            format.in_blockquote = false;
            format.preformatted = false;
            format.list = kHtmlListNone;
            break;
        case kHtmlBlockListItem:
            if (block.list != kHtmlListNone) {
                format.kind = kHtmlBlockListItem;
                format.in_blockquote = false;
                format.preformatted = false;
            }
            break;
        case kHtmlBlockPreformatted:
            format.kind = kHtmlBlockPreformatted;
            format.preformatted = true;
            format.in_blockquote = false;
            format.list = kHtmlListNone;
            break;
        default:
            break;
    }
    format.indent = std::min<std::uint8_t>(block.indent, 8);
    return format;
}

bool is_plain_paste_format(const HtmlBlock& format) {
    return format.kind == kHtmlBlockParagraph && format.list == kHtmlListNone &&
           format.indent == 0 && !format.in_blockquote && !format.preformatted;
}

// True when the block's source starts with the start tag of an element that ends a line.
bool paste_block_starts_line_element(std::string_view source, const HtmlBlock& block) {
    // The offsets are checked before the source is indexed. A block that begins with bare text has
    // no "<" there and ends no line.
    if (block.source_start >= block.source_end || block.source_end > source.size() ||
        source[block.source_start] != '<') {
        return false;
    }
    std::size_t i = block.source_start + 1;
    const std::size_t start = i;
    while (i < block.source_end && (is_ascii_letter(static_cast<unsigned char>(source[i])) ||
                                    is_ascii_digit(static_cast<unsigned char>(source[i])))) {
        ++i;
    }
    return paste_name_in(kPasteLineBlockNames, source.substr(start, i - start));
}

constexpr std::string_view kPasteNoBreakSpace = "\xC2\xA0";

// Builds the fragment from the canvas pieces, collapsing white space as a browser shows it.
class PasteFragmentBuilder {
public:
    // Extends the last run if it ends where the new text starts and has the same style, so text
    // added one character at a time still gives one run. After a line end the "\n" lies between,
    // so a new run begins: "ab\nc" gives 0..2 and 3..4.
    void append_paste_text(std::string_view text, const HtmlInlineStyle& style) {
        const std::uint64_t start = fragment_.text.size();
        fragment_.text.append(text);
        const std::uint64_t end = fragment_.text.size();
        if (!fragment_.runs.empty() && fragment_.runs.back().end == start &&
            inline_styles_equal(fragment_.runs.back().style, style)) {
            fragment_.runs.back().end = end;
        } else {
            fragment_.runs.push_back({clone_inline_style(style), start, end});
        }
        after_block_end_ = false;
    }

    // Writes the held space only inside a line; at the start of the text or after a "\n" it
    // vanishes. The reset matters because a moved-from optional still holds a value.
    void flush_pending_paste_space() {
        std::optional<HtmlInlineStyle> pending = std::move(pending_space_);
        pending_space_.reset();
        if (pending && !fragment_.text.empty() && !fragment_.text.ends_with('\n')) {
            append_paste_text(" ", *pending);
        }
    }

    // With `merge`, a line end straight after another adds no second "\n" but gives the existing
    // one the new format. Held white space is dropped first, so a collapsed space never ends a
    // line.
    void break_paste_line(const HtmlBlock& format, bool merge) {
        pending_space_.reset();
        if (merge && !fragment_.text.empty() && fragment_.text.ends_with('\n') &&
            !fragment_.breaks.empty()) {
            fragment_.breaks.back().format = format;
            return;
        }
        fragment_.text.push_back('\n');
        fragment_.breaks.push_back({format, fragment_.text.size() - 1});
    }

    // The held space lives in the builder and not in this call, so white space also collapses
    // across runs: "a " followed by " b" gives "a b", with the space in the style of the first
    // run.
    void add_run(const HtmlTextRun& run, const HtmlBlock& format) {
        HtmlInlineStyle style = clone_inline_style(run.style);
        style.code = false;
        if (style.href) {
            style.href = sanitize_pasted_href(*style.href);
        }
        const std::string_view text = run.text;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = decode_utf8_at(text, i).length;
            const std::string_view ch = text.substr(i, length);
            i += length;
            // White space is kept as it is, and each "\n" is a line end of its own (no merge), so
            // blank lines survive. A space held from earlier collapsing text goes out first.
            if (format.preformatted) {
                flush_pending_paste_space();
                after_block_end_ = false;
                if (ch == "\n") {
                    break_paste_line(format, false);
                } else {
                    append_paste_text(ch, style);
                }
                continue;
            }
            if (ch == "\t" || ch == "\n" || ch == "\f" || ch == "\r" || ch == " ") {
                if (!fragment_.text.ends_with(kPasteNoBreakSpace) && !pending_space_) {
                    pending_space_ = clone_inline_style(style);
                }
            } else if (ch == kPasteNoBreakSpace) {
                pending_space_.reset();
                append_paste_text(ch, style);
            } else {
                flush_pending_paste_space();
                append_paste_text(ch, style);
            }
        }
    }

    // Clearing the flag lets a block end that follows at once merge with this break instead of
    // adding an empty line.
    void add_break(const HtmlBlock& format) {
        break_paste_line(format, !after_block_end_);
        after_block_end_ = false;
    }

    void add_block_end(const HtmlBlock& format) {
        // Merges unless a block has just ended. A break followed by a block end gives one "\n",
        // while two block ends in a row give two, so an empty block keeps its line.
        break_paste_line(format, !after_block_end_);
        after_block_end_ = true;
    }

    RichPasteFragment finish() {
        flush_pending_paste_space();
        // The last line end goes when its format is plain, so a single paragraph pastes as bare
        // text and does not split the target line. For a heading or list item it stays, since the
        // break alone carries the format. Text and break shrink together to keep one break per
        // "\n".
        if (fragment_.text.ends_with('\n') && !fragment_.breaks.empty() &&
            is_plain_paste_format(fragment_.breaks.back().format)) {
            fragment_.text.pop_back();
            fragment_.breaks.pop_back();
        }
        return std::move(fragment_);
    }

private:
    RichPasteFragment fragment_;
    std::optional<HtmlInlineStyle> pending_space_;
    bool after_block_end_ = false;
};

}  // namespace

std::string sanitize_pasted_href(std::string_view href) {
    constexpr std::string_view kBlank = "about:blank";
    // Scans code points, not bytes, because U+0080..U+009F take two bytes in UTF-8. The target is
    // not trimmed yet, so a trailing line feed is enough to give "about:blank".
    for (std::size_t i = 0; i < href.size();) {
        const Utf8Char ch = decode_utf8_at(href, i);
        if (ch.code_point < 0x20 || (ch.code_point >= 0x7F && ch.code_point <= 0x9F)) {
            return std::string(kBlank);
        }
        i += ch.length;
    }
    const std::string lowered = ascii_lower(trim_unicode(href));
    const std::size_t colon = lowered.find(':');
    if (colon != std::string::npos) {
        const std::string_view scheme = std::string_view(lowered).substr(0, colon);
        if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
            return std::string(kBlank);
        }
    }
    return std::string(href);
}

std::optional<std::string> filter_pasted_css_declaration(std::string_view declaration) {
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string name = ascii_lower(trim_unicode(declaration.substr(0, colon)));
    const std::string value = strip_css_important(declaration.substr(colon + 1));
    bool keep = false;
    if (name == "color" || name == "background" || name == "background-color") {
        // Only a colour: a url(), expression() or var() would reach outside the pasted text.
        keep = is_inert_css_color(value);
    } else if (name == "font-style") {
        keep = equals_ascii_ci(value, "italic");
    } else if (name == "font-weight") {
        if (equals_ascii_ci(value, "bold") || equals_ascii_ci(value, "bolder")) {
            keep = true;
        } else if (!value.starts_with('-')) {
            const auto weight = parse_decimal<std::uint16_t>(value);
            keep = weight && *weight >= 700;
        }
    }
    if (!keep) {
        return std::nullopt;
    }
    return name + ":" + value + ";";
}

// Decides in append_paste_text whether two stretches share one run. A field added to
// HtmlInlineStyle has to be compared here, or runs that differ in it alone would merge.
bool inline_styles_equal(const HtmlInlineStyle& a, const HtmlInlineStyle& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strike == b.strike && a.subscript == b.subscript && a.superscript == b.superscript &&
           a.code == b.code && a.color == b.color && a.background == b.background &&
           a.href == b.href;
}

std::string sanitize_pasted_html_markup(std::string_view html) {
    PasteSanitiserSink sink;
    tokenize_html(html, sink);
    return sink.finish();
}

RichPasteFragment build_paste_fragment(std::string markup) {
    const HtmlEditDocument document = make_html_document(std::move(markup));
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    PasteFragmentBuilder builder;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (const HtmlCanvasRun* run = piece.as_run()) {
            const HtmlTextRun& text_run = document.runs[run->run];
            builder.add_run(text_run, paste_format_of(document.blocks[text_run.block]));
        } else if (const HtmlCanvasBreak* line_break = piece.as_break()) {
            builder.add_break(paste_format_of(document.blocks[line_break->block]));
        } else if (const HtmlCanvasBlockEnd* end = piece.as_block_end()) {
            // The index is optional and is range-checked before use. A block whose source does not
            // open with a line element adds no "\n".
            if (end->block.index && *end->block.index < document.blocks.size()) {
                const HtmlBlock& block = document.blocks[*end->block.index];
                if (paste_block_starts_line_element(document.source, block)) {
                    builder.add_block_end(paste_format_of(block));
                }
            }
        }
        // Images are not pasted.
    }
    return builder.finish();
}

RichPasteFragment sanitize_pasted_html(std::string_view html) {
    return build_paste_fragment(sanitize_pasted_html_markup(html));
}

}  // namespace qm
