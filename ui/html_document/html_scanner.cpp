// The HTML source scanner (see html_scanner.h).

#include "ui/html_document/html_scanner.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/util/text.h"

namespace qm {

namespace {

template <std::size_t N>
bool scanner_name_in(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 35> kScannerBlockElements = {
    "p",       "dd",      "dl",      "dt",      "h1",       "h2",         "h3",
    "h4",      "h5",      "h6",      "li",      "ol",       "tr",         "ul",
    "div",     "nav",     "pre",     "form",    "main",     "menu",       "aside",
    "table",   "center",  "dialog",  "figure",  "footer",   "header",     "address",
    "article", "details", "section", "summary", "fieldset", "blockquote", "figcaption"};

constexpr std::array<std::string_view, 14> kScannerVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

constexpr std::array<std::string_view, 17> kScannerSkippedElements = {
    "svg",    "xmp",    "head",   "math",   "style",    "video",    "audio",    "embed",    "title",
    "script", "iframe", "object", "canvas", "template", "noscript", "textarea", "plaintext"};

constexpr std::array<std::string_view, 6> kScannerRawTextElements = {
    "script", "style", "title", "textarea", "xmp", "plaintext"};

constexpr std::array<std::string_view, 19> kScannerModelledElements = {
    "a",    "b",    "i",    "s",    "u",    "em",   "del",   "sub",    "sup",   "big",
    "html", "head", "body", "span", "font", "code", "small", "strong", "strike"};

}  // namespace

bool is_html_block_element(std::string_view name) {
    return scanner_name_in(kScannerBlockElements, name);
}

bool is_void_html_element(std::string_view name) {
    return scanner_name_in(kScannerVoidElements, name);
}

bool is_skipped_html_element(std::string_view name) {
    return scanner_name_in(kScannerSkippedElements, name);
}

bool is_raw_text_html_element(std::string_view name) {
    return scanner_name_in(kScannerRawTextElements, name);
}

bool is_modelled_html_element(std::string_view name) {
    return scanner_name_in(kScannerModelledElements, name);
}

std::optional<std::string> find_html_attribute(const std::vector<HtmlAttribute>& attributes,
                                               std::string_view name) {
    for (const HtmlAttribute& attribute : attributes) {
        if (attribute.name == name) {
            return attribute.value;
        }
    }
    return std::nullopt;
}

std::string strip_css_important(std::string_view value) {
    std::string_view v = trim_unicode(value);
    constexpr std::string_view kImportant = "!important";
    if (ends_with_ascii_ci(v, kImportant)) {
        v.remove_suffix(kImportant.size());
        v = trim_unicode_end(v);
    }
    return std::string(v);
}

// ---------------------------------------------------------------------------------------------
// Reading the source: quote-aware search for a tag's end, tags, character references.

namespace {

constexpr std::uint64_t kScannerNone = std::numeric_limits<std::uint64_t>::max();

bool scanner_is_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool scanner_is_letter(char c) {
    return is_ascii_letter(static_cast<unsigned char>(c));
}

bool scanner_is_digit(char c) {
    return is_ascii_digit(static_cast<unsigned char>(c));
}

bool scanner_is_name_byte(char c) {
    return scanner_is_letter(c) || scanner_is_digit(c) || c == '-' || c == ':' || c == '_';
}

// The text of every text node below `root`, in document order, without recursion.
void scanner_collect_gumbo_text(const GumboNode* root, std::string& out) {
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                out.append(node->v.text.text);
                break;
            case GUMBO_NODE_DOCUMENT:
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT
                                                  ? node->v.document.children
                                                  : node->v.element.children;
                for (unsigned i = children.length; i-- > 0;) {
                    pending.push_back(static_cast<const GumboNode*>(children.data[i]));
                }
                break;
            }
            default:
                break;
        }
    }
}

// Parses a small document with the HTML5 parser and hands its output to `use`.
template <typename Use>
void scanner_with_gumbo(const std::string& document, Use&& use) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, document.data(), document.size());
    if (output == nullptr) {
        return;
    }
    use(*output);
    gumbo_destroy_output(&options, output);
}

// The first element below the document (document order) of the given tag, without recursion.
const GumboNode* scanner_find_gumbo_element(const GumboNode* root, GumboTag tag) {
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag) {
            return node;
        }
        if (node->type == GUMBO_NODE_DOCUMENT || node->type == GUMBO_NODE_ELEMENT ||
            node->type == GUMBO_NODE_TEMPLATE) {
            const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT
                                              ? node->v.document.children
                                              : node->v.element.children;
            for (unsigned i = children.length; i-- > 0;) {
                pending.push_back(static_cast<const GumboNode*>(children.data[i]));
            }
        }
    }
    return nullptr;
}

// The source with the helpers every reading pass shares. The quote-aware search for a tag's
// closing `>` normally walks forward from the `<`; the first time such a walk runs off the end
// of the source (an unclosed quote or tag), a table of every position's answer is built in one
// backward pass, so that a source full of unclosed tags is still read in linear time.
// Character references are decoded through the HTML5 parser once per distinct token or value.
class HtmlSourceReader {
public:
    explicit HtmlSourceReader(std::string_view source) : source_(source) {}

    std::string_view source() const { return source_; }
    std::uint64_t size() const { return source_.size(); }

    // The first `>` at or after `from` outside quotes (a double or single quote opens a stretch
    // the same byte closes, counted from `from`); kScannerNone when there is none.
    std::uint64_t find_tag_close(std::uint64_t from) {
        if (from >= source_.size()) {
            return kScannerNone;
        }
        if (!close_table_.empty()) {
            return close_table_[from];
        }
        char quote = 0;
        for (std::uint64_t i = from; i < source_.size(); ++i) {
            const char c = source_[i];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '>') {
                return i;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
        }
        build_close_table();
        return kScannerNone;
    }

    std::optional<HtmlTag> read_tag(std::uint64_t position);

    // A raw attribute value decoded as inside a double-quoted attribute.
    std::string decode_attribute(std::string_view raw);

    // Character data [start, end) decoded into `text`, with its segments appended.
    void decode_text(std::uint64_t start, std::uint64_t end, std::string& text,
                     std::vector<HtmlTextSegment>& segments);

private:
    void build_close_table() {
        const std::uint64_t n = source_.size();
        close_table_.assign(n + 1, kScannerNone);
        std::uint64_t next_double = kScannerNone;
        std::uint64_t next_single = kScannerNone;
        for (std::uint64_t p = n; p-- > 0;) {
            const char c = source_[p];
            if (c == '>') {
                close_table_[p] = p;
            } else if (c == '"' || c == '\'') {
                const std::uint64_t partner = c == '"' ? next_double : next_single;
                close_table_[p] =
                    partner == kScannerNone ? kScannerNone : close_table_[partner + 1];
                (c == '"' ? next_double : next_single) = p;
            } else {
                close_table_[p] = close_table_[p + 1];
            }
        }
    }

    // The reference token starting at the `&` at `at`: `&`, then `#`, letters and digits, then
    // one `;` when it follows.
    std::uint64_t token_end(std::uint64_t at) const {
        std::uint64_t i = at + 1;
        while (i < source_.size() && (source_[i] == '#' || scanner_is_letter(source_[i]) ||
                                      scanner_is_digit(source_[i]))) {
            ++i;
        }
        if (i < source_.size() && source_[i] == ';') {
            ++i;
        }
        return i;
    }

    void decode_tokens(const std::vector<std::string_view>& tokens);

    std::string_view source_;
    std::vector<std::uint64_t> close_table_;
    // Keyed by views into the source, which outlives the reader.
    std::unordered_map<std::string_view, std::string> token_cache_;
    std::unordered_map<std::string_view, std::string> attribute_cache_;
};

std::optional<HtmlTag> HtmlSourceReader::read_tag(std::uint64_t position) {
    const std::string_view s = source_;
    const std::uint64_t n = s.size();
    if (position >= n || s[position] != '<') {
        return std::nullopt;
    }
    HtmlTag tag;
    tag.start = position;
    std::uint64_t i = position + 1;
    if (i < n && s[i] == '/') {
        tag.is_end = true;
        ++i;
    }
    if (i >= n || !scanner_is_letter(s[i])) {
        return std::nullopt;
    }
    const std::uint64_t close = find_tag_close(position);
    if (close == kScannerNone) {
        return std::nullopt;
    }
    tag.end = close + 1;
    tag.attributes_end = close;
    std::uint64_t k = i;
    while (k < close && scanner_is_name_byte(s[k])) {
        ++k;
    }
    tag.name = ascii_lower(s.substr(i, k - i));
    while (true) {
        while (k < close && scanner_is_space(s[k])) {
            ++k;
        }
        if (k >= close) {
            break;
        }
        if (s[k] == '/') {
            std::uint64_t m = k + 1;
            while (m < close && scanner_is_space(s[m])) {
                ++m;
            }
            if (m == close) {
                tag.self_closing = true;
                tag.attributes_end = k;
                break;
            }
            ++k;
            continue;
        }
        if (s[k] == '=') {
            ++k;
            continue;
        }
        HtmlAttribute attribute;
        attribute.name_start = k;
        while (k < close && !scanner_is_space(s[k]) && s[k] != '/' && s[k] != '=') {
            ++k;
        }
        attribute.name = ascii_lower(s.substr(attribute.name_start, k - attribute.name_start));
        std::uint64_t m = k;
        while (m < close && scanner_is_space(s[m])) {
            ++m;
        }
        if (m >= close || s[m] != '=') {
            attribute.end = m;
            attribute.value_start = m;
            attribute.value_end = m;
            tag.attributes.push_back(std::move(attribute));
            k = m;
            continue;
        }
        ++m;
        while (m < close && scanner_is_space(s[m])) {
            ++m;
        }
        attribute.has_value = true;
        if (m < close && (s[m] == '"' || s[m] == '\'')) {
            const char quote = s[m];
            attribute.quoted = true;
            attribute.quote = static_cast<std::uint8_t>(quote);
            attribute.value_start = m + 1;
            const std::uint64_t found = s.substr(0, close).find(quote, m + 1);
            if (found == std::string_view::npos) {
                attribute.value_end = close;
                attribute.end = close;
            } else {
                attribute.value_end = found;
                attribute.end = found + 1;
            }
        } else {
            attribute.value_start = m;
            while (m < close && !scanner_is_space(s[m])) {
                ++m;
            }
            attribute.value_end = m;
            attribute.end = m;
        }
        const std::string_view raw =
            s.substr(attribute.value_start, attribute.value_end - attribute.value_start);
        attribute.value =
            raw.find('&') == std::string_view::npos ? std::string(raw) : decode_attribute(raw);
        k = attribute.end;
        tag.attributes.push_back(std::move(attribute));
    }
    return tag;
}

std::string HtmlSourceReader::decode_attribute(std::string_view raw) {
    if (const auto it = attribute_cache_.find(raw); it != attribute_cache_.end()) {
        return it->second;
    }
    std::string document = "<body><span data-value=\"";
    document += replace_all(raw, "\"", "&quot;");
    document += "\"></span></body>";
    std::string decoded(raw);
    scanner_with_gumbo(document, [&](const GumboOutput& output) {
        // The first element met in document order that carries the attribute.
        std::vector<const GumboNode*> pending{output.document};
        while (!pending.empty()) {
            const GumboNode* node = pending.back();
            pending.pop_back();
            if (node->type == GUMBO_NODE_ELEMENT) {
                const GumboAttribute* attribute =
                    gumbo_get_attribute(&node->v.element.attributes, "data-value");
                if (attribute != nullptr) {
                    decoded = attribute->value;
                    return;
                }
            }
            if (node->type == GUMBO_NODE_DOCUMENT || node->type == GUMBO_NODE_ELEMENT ||
                node->type == GUMBO_NODE_TEMPLATE) {
                const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT
                                                  ? node->v.document.children
                                                  : node->v.element.children;
                for (unsigned i = children.length; i-- > 0;) {
                    pending.push_back(static_cast<const GumboNode*>(children.data[i]));
                }
            }
        }
    });
    attribute_cache_.emplace(raw, decoded);
    return decoded;
}

// Decodes every token not yet cached with one parse: each token in a span of its own, so that
// each decodes exactly as it would alone between `<span>` and `</span>`.
void HtmlSourceReader::decode_tokens(const std::vector<std::string_view>& tokens) {
    if (tokens.empty()) {
        return;
    }
    std::string document = "<body>";
    for (std::string_view token : tokens) {
        document += "<span>";
        document += token;  // a token never holds `<`
        document += "</span>";
    }
    document += "</body>";
    std::vector<std::string> decoded;
    scanner_with_gumbo(document, [&](const GumboOutput& output) {
        const GumboNode* body = scanner_find_gumbo_element(output.document, GUMBO_TAG_BODY);
        if (body == nullptr) {
            return;
        }
        const GumboVector& children = body->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_SPAN) {
                std::string text;
                scanner_collect_gumbo_text(child, text);
                decoded.push_back(std::move(text));
            }
        }
    });
    if (decoded.size() == tokens.size()) {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            token_cache_.emplace(tokens[i], std::move(decoded[i]));
        }
        return;
    }
    // Not one span per token (never seen): decode each token alone.
    for (std::string_view token : tokens) {
        std::string text;
        scanner_with_gumbo(
            "<body><span>" + std::string(token) + "</span></body>", [&](const GumboOutput& output) {
                const GumboNode* span = scanner_find_gumbo_element(output.document, GUMBO_TAG_SPAN);
                if (span != nullptr) {
                    scanner_collect_gumbo_text(span, text);
                }
            });
        token_cache_.emplace(token, std::move(text));
    }
}

void HtmlSourceReader::decode_text(std::uint64_t start, std::uint64_t end, std::string& text,
                                   std::vector<HtmlTextSegment>& segments) {
    const std::string_view s = source_;
    // First every token of the stretch that is not decoded yet, in one parse.
    std::vector<std::string_view> missing;
    std::unordered_set<std::string_view> seen;
    for (std::uint64_t at = s.find('&', start); at < end; at = s.find('&', at)) {
        const std::uint64_t stop = std::min(token_end(at), end);
        const std::string_view token = s.substr(at, stop - at);
        if (!token_cache_.contains(token) && seen.insert(token).second) {
            missing.push_back(token);
        }
        at = stop;
    }
    decode_tokens(missing);

    std::uint64_t at = start;
    while (at < end) {
        const char c = s[at];
        HtmlTextSegment segment;
        segment.source_start = at;
        segment.text_start = text.size();
        if (c == '\r') {
            at += (at + 1 < end && s[at + 1] == '\n') ? 2 : 1;
            text.push_back('\n');
            segment.verbatim = false;
        } else if (c == '&') {
            const std::uint64_t stop = std::min(token_end(at), end);
            const std::string_view token = s.substr(at, stop - at);
            const auto it = token_cache_.find(token);
            const std::string_view decoded =
                it != token_cache_.end() ? std::string_view(it->second) : token;
            text.append(decoded);
            segment.verbatim = decoded == token;
            at = stop;
        } else {
            std::uint64_t stop = at;
            while (stop < end && s[stop] != '\r' && s[stop] != '&') {
                ++stop;
            }
            text.append(s.substr(at, stop - at));
            segment.verbatim = true;
            at = stop;
        }
        segment.source_end = at;
        segment.text_end = text.size();
        segments.push_back(segment);
    }
}

// Where a comment that starts at `at` ends (just after `-->`), or kScannerNone.
std::uint64_t scanner_comment_end(std::string_view s, std::uint64_t at) {
    const std::size_t found = s.find("-->", at + 4);
    return found == std::string_view::npos ? kScannerNone : found + 3;
}

bool scanner_starts_comment(std::string_view s, std::uint64_t at) {
    return s.substr(at, 4) == "<!--";
}

bool scanner_starts_declaration(std::string_view s, std::uint64_t at) {
    return at + 1 < s.size() && (s[at + 1] == '!' || s[at + 1] == '?');
}

// Where a declaration or processing instruction at `at` ends, or kScannerNone.
std::uint64_t scanner_declaration_end(HtmlSourceReader& reader, std::uint64_t at) {
    const std::uint64_t close = reader.find_tag_close(at + 2);
    return close == kScannerNone ? kScannerNone : close + 1;
}

// The position of the `</` that ends a raw-text element's content and the end of that end tag,
// searched from `from`; nothing without a closing tag (the content then runs to the end).
std::optional<std::pair<std::uint64_t, std::uint64_t>> scanner_raw_text_close(
    HtmlSourceReader& reader, std::uint64_t from, std::string_view name) {
    const std::string_view s = reader.source();
    if (name == "plaintext") {
        return std::nullopt;
    }
    for (std::size_t at = s.find("</", from); at != std::string_view::npos;
         at = s.find("</", at + 1)) {
        const std::uint64_t after = at + 2 + name.size();
        if (after < s.size() && equals_ascii_ci(s.substr(at + 2, name.size()), name) &&
            (scanner_is_space(s[after]) || s[after] == '>')) {
            const std::uint64_t close = reader.find_tag_close(at);
            return std::pair{static_cast<std::uint64_t>(at),
                             close == kScannerNone ? s.size() : close + 1};
        }
    }
    return std::nullopt;
}

std::uint64_t scanner_closing_tag_end(HtmlSourceReader& reader, std::uint64_t from,
                                      std::string_view name) {
    const auto close = scanner_raw_text_close(reader, from, name);
    return close ? close->second : reader.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tag effects.

namespace {

// A plain unsigned decimal: an optional leading `+`, then digits only, at most `max`.
std::optional<std::uint64_t> scanner_plain_decimal(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (!scanner_is_digit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) {
            return std::nullopt;
        }
    }
    return value;
}

// The pieces of a text split at markup white space.
std::vector<std::string_view> scanner_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && scanner_is_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !scanner_is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

void scanner_apply_css_declaration(std::string_view name, const std::string& value,
                                   HtmlInlineStyle& style) {
    const std::string keyword = ascii_lower(value);
    if (name == "color") {
        if (keyword == "unset" || keyword == "initial") {
            style.color.reset();
        } else if (is_inert_css_color(value)) {
            style.color = value;
        }
    } else if (name == "background" || name == "background-color") {
        if (keyword == "unset" || keyword == "initial" || keyword == "transparent") {
            style.background.reset();
        } else if (is_inert_css_color(value)) {
            style.background = value;
        }
    } else if (name == "font-weight") {
        if (keyword == "bold" || keyword == "bolder") {
            style.bold = true;
        } else if (keyword == "normal") {
            style.bold = false;
        } else if (const auto weight = scanner_plain_decimal(keyword, 0xFFFF)) {
            style.bold = *weight >= 600;
        }
    } else if (name == "font-style") {
        if (keyword == "italic" || keyword == "oblique") {
            style.italic = true;
        } else if (keyword == "normal") {
            style.italic = false;
        }
    } else if (name == "font-family") {
        if (keyword == "initial") {
            style.code = false;
        }
    } else if (name == "vertical-align") {
        if (keyword == "sub") {
            style.subscript = true;
            style.superscript = false;
        } else if (keyword == "super") {
            style.superscript = true;
            style.subscript = false;
        } else if (keyword == "baseline") {
            style.subscript = false;
            style.superscript = false;
        }
    } else if (name == "text-decoration" || name == "text-decoration-line") {
        if (keyword == "none") {
            style.underline = false;
            style.strike = false;
        } else {
            for (std::string_view word : scanner_words(keyword)) {
                if (word == "underline") {
                    style.underline = true;
                } else if (word == "line-through") {
                    style.strike = true;
                }
            }
        }
    }
}

// The declarations of a `style` attribute: normal ones in source order, then important ones.
void scanner_apply_css(std::string_view css, HtmlInlineStyle& style) {
    struct Declaration {
        std::string name;
        std::string value;
        bool important;
    };
    std::vector<Declaration> declarations;
    std::size_t start = 0;
    while (start <= css.size()) {
        std::size_t stop = css.find(';', start);
        if (stop == std::string_view::npos) {
            stop = css.size();
        }
        const std::string_view piece = css.substr(start, stop - start);
        start = stop + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view raw_value = trim_unicode(piece.substr(colon + 1));
        const std::string value = strip_css_important(raw_value);
        declarations.push_back({ascii_lower(trim_unicode(piece.substr(0, colon))), value,
                                value.size() != raw_value.size()});
    }
    for (const bool important : {false, true}) {
        for (const Declaration& declaration : declarations) {
            if (declaration.important == important) {
                scanner_apply_css_declaration(declaration.name, declaration.value, style);
            }
        }
    }
}

const HtmlAttribute* scanner_first_attribute(const HtmlTag& tag, std::string_view name) {
    for (const HtmlAttribute& attribute : tag.attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

}  // namespace

void apply_html_tag_effects(const HtmlTag& tag, HtmlInlineStyle& style, HtmlBlockContext& context) {
    const std::string& name = tag.name;
    if (name == "a") {
        const HtmlAttribute* href = scanner_first_attribute(tag, "href");
        style.href = href ? std::optional<std::string>(href->value) : std::nullopt;
    } else if (name == "b" || name == "strong") {
        style.bold = true;
    } else if (name == "i" || name == "em") {
        style.italic = true;
    } else if (name == "u") {
        style.underline = true;
    } else if (name == "s" || name == "del" || name == "strike") {
        style.strike = true;
    } else if (name == "sub") {
        style.subscript = true;
        style.superscript = false;
    } else if (name == "sup") {
        style.superscript = true;
        style.subscript = false;
    } else if (name == "code") {
        style.code = true;
    } else if (name == "font") {
        const HtmlAttribute* color = scanner_first_attribute(tag, "color");
        style.color = color && is_inert_css_color(color->value)
                          ? std::optional<std::string>(color->value)
                          : std::nullopt;
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        style.bold = true;
        context.kind = kHtmlBlockHeading;
        context.heading_level = static_cast<std::uint8_t>(name[1] - '0');
    } else if (name == "pre") {
        style.code = true;
        context.preformatted = 1;
        context.kind = kHtmlBlockPreformatted;
    } else if (name == "li") {
        context.kind = kHtmlBlockListItem;
    } else if (name == "ol") {
        context.list = kHtmlListOrdered;
    } else if (name == "ul") {
        context.list = kHtmlListBullet;
    } else if (name == "blockquote") {
        context.in_blockquote = 1;
    }

    if (const HtmlAttribute* classes = scanner_first_attribute(tag, "class")) {
        constexpr std::string_view kIndentPrefix = "ql-indent-";
        for (std::string_view word : scanner_words(classes->value)) {
            if (word.starts_with(kIndentPrefix)) {
                if (const auto level =
                        scanner_plain_decimal(word.substr(kIndentPrefix.size()), 255)) {
                    context.indent = static_cast<std::uint8_t>(*level);
                }
            } else if (word == "ql-code-block") {
                style.code = true;
                context.preformatted = 1;
                context.kind = kHtmlBlockPreformatted;
            }
        }
    }
    if (const HtmlAttribute* list = scanner_first_attribute(tag, "data-list")) {
        if (list->value == "bullet") {
            context.list = kHtmlListBullet;
        } else if (list->value == "ordered") {
            context.list = kHtmlListOrdered;
        }
    }
    if (const HtmlAttribute* css = scanner_first_attribute(tag, "style")) {
        scanner_apply_css(css->value, style);
    }
}

std::optional<HtmlTag> parse_html_tag(std::string_view source, std::uint64_t position) {
    HtmlSourceReader reader(source);
    return reader.read_tag(position);
}

std::uint64_t find_closing_tag_end(std::string_view source, std::uint64_t from,
                                   std::string_view name) {
    HtmlSourceReader reader(source);
    return scanner_closing_tag_end(reader, from, ascii_lower(name));
}

// ---------------------------------------------------------------------------------------------
// The scan.

namespace {

// How many bytes of derived records beyond the runs' own text the scan may write: wrapper lists
// and style copies grow with the nesting depth times the amount of content, so a hostile source
// (hundreds of thousands of nested elements, each with text) could otherwise ask for terabytes.
// Real documents stay far below this; a source that reaches it is shown up to that point (its
// source is kept whole and untouched).
constexpr std::uint64_t kScanBudgetBase = 64ull << 20;
constexpr std::uint64_t kScanBudgetPerSourceByte = 16;
constexpr std::uint64_t kScanWrapperCost = 64;

std::uint64_t scanner_style_cost(const HtmlInlineStyle& style) {
    return (style.color ? style.color->size() : 0) +
           (style.background ? style.background->size() : 0) +
           (style.href ? style.href->size() : 0);
}

bool scanner_is_white_space_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), scanner_is_space);
}

class HtmlScan {
public:
    HtmlScan(HtmlEditDocument& document)
        : document_(document),
          reader_(document.source),
          budget_(kScanBudgetBase + kScanBudgetPerSourceByte * document.source.size()) {}

    void run();

private:
    struct Element {
        std::uint32_t name = 0;  // index into names_
        std::vector<std::uint64_t> blocks;
        std::shared_ptr<const HtmlInlineStyle> style;
        std::uint64_t start = 0;
        std::uint64_t tag_end = 0;
        HtmlBlockContext context;
        bool skipped = false;
        bool is_block = false;
    };

    std::uint32_t intern(const std::string& name) {
        const auto [it, added] =
            name_ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
        if (added) {
            names_.push_back(name);
            by_name_.emplace_back();
        }
        return it->second;
    }

    bool charge(std::uint64_t cost) {
        if (cost > budget_) {
            budget_ = 0;
            exhausted_ = true;
            return false;
        }
        budget_ -= cost;
        return true;
    }

    const Element* innermost() const { return stack_.empty() ? nullptr : &stack_.back(); }

    // The stack index of the innermost open block element, if any.
    std::optional<std::size_t> innermost_block() const {
        return block_positions_.empty() ? std::nullopt
                                        : std::optional<std::size_t>(block_positions_.back());
    }

    void push(Element element) {
        by_name_[element.name].push_back(stack_.size());
        if (element.is_block) {
            block_positions_.push_back(stack_.size());
        }
        stack_.push_back(std::move(element));
    }

    // Removes the elements from stack index `from` on, ending their blocks at `end`; true when
    // one of them was a block element.
    bool pop_from(std::size_t from, std::uint64_t end) {
        bool removed_block = false;
        while (stack_.size() > from) {
            Element& element = stack_.back();
            for (std::uint64_t block : element.blocks) {
                document_.blocks[block].source_end = end;
            }
            by_name_[element.name].pop_back();
            if (element.is_block) {
                block_positions_.pop_back();
                removed_block = true;
            }
            stack_.pop_back();
        }
        return removed_block;
    }

    // The wrapper tags of stack entries [from, to); false when the budget ran out.
    bool collect_wrappers(std::size_t from, std::size_t to, std::vector<HtmlWrapperTag>& out,
                          std::vector<std::uint64_t>* starts) {
        out.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) {
            const Element& element = stack_[i];
            const std::string& name = names_[element.name];
            const std::string_view tag =
                std::string_view(document_.source)
                    .substr(element.start, element.tag_end - element.start);
            if (!charge(kScanWrapperCost + name.size() + tag.size())) {
                return false;
            }
            out.push_back({name, std::string(tag)});
            if (starts != nullptr) {
                starts->push_back(element.start);
            }
        }
        return true;
    }

    std::optional<std::uint64_t> ensure_block(std::uint64_t content_start,
                                              std::uint64_t content_end);
    void emit_text(std::uint64_t start, std::uint64_t end);
    void start_tag(const HtmlTag& tag, std::uint64_t& resume);
    void end_tag(const HtmlTag& tag);
    void break_or_image(const HtmlTag& tag);

    HtmlEditDocument& document_;
    HtmlSourceReader reader_;
    std::uint64_t budget_;
    bool exhausted_ = false;
    std::vector<Element> stack_;
    std::vector<std::size_t> block_positions_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> name_ids_;
    std::vector<std::vector<std::size_t>> by_name_;  // stack indices per name, innermost last
    std::optional<std::uint64_t> current_block_;
    std::shared_ptr<const HtmlInlineStyle> empty_style_ = std::make_shared<HtmlInlineStyle>();
};

std::optional<std::uint64_t> HtmlScan::ensure_block(std::uint64_t content_start,
                                                    std::uint64_t content_end) {
    if (current_block_) {
        document_.blocks[*current_block_].source_end = content_end;
        return current_block_;
    }
    const std::optional<std::size_t> owner = innermost_block();
    const std::size_t outside = owner ? *owner : stack_.size();
    std::vector<HtmlWrapperTag> wrappers;
    std::vector<std::uint64_t> starts;
    if (!collect_wrappers(0, outside, wrappers, &starts)) {
        return std::nullopt;
    }
    HtmlBlock block;
    block.source_start = owner ? stack_[*owner].start : content_start;
    block.source_end = content_end;
    const HtmlBlockContext context = stack_.empty() ? HtmlBlockContext{} : stack_.back().context;
    block.kind = context.kind;
    block.heading_level = context.heading_level;
    block.in_blockquote = context.in_blockquote != 0;
    block.preformatted = context.preformatted != 0;
    block.list = context.list;
    block.indent = context.indent;
    const std::uint64_t index = document_.blocks.size();
    document_.blocks.push_back(std::move(block));
    document_.block_wrappers.push_back(std::move(wrappers));
    document_.block_wrapper_starts.push_back(std::move(starts));
    if (owner) {
        stack_[*owner].blocks.push_back(index);
    }
    current_block_ = index;
    return index;
}

void HtmlScan::emit_text(std::uint64_t start, std::uint64_t end) {
    if (start >= end || exhausted_) {
        return;
    }
    const Element* top = innermost();
    if (top != nullptr && top->skipped) {
        return;
    }
    HtmlTextRun run;
    std::vector<HtmlTextSegment> segments;
    reader_.decode_text(start, end, run.text, segments);
    if (run.text.empty()) {
        return;
    }
    if (!current_block_ && scanner_is_white_space_text(run.text) &&
        !(top != nullptr && top->context.preformatted != 0) && block_positions_.empty()) {
        return;
    }
    const HtmlInlineStyle& style = top != nullptr ? *top->style : *empty_style_;
    const std::optional<std::size_t> owner = innermost_block();
    std::vector<HtmlWrapperTag> wrappers;
    if (!charge(scanner_style_cost(style)) ||
        !collect_wrappers(owner ? *owner + 1 : 0, stack_.size(), wrappers, nullptr)) {
        return;
    }
    const std::optional<std::uint64_t> block = ensure_block(start, end);
    if (!block) {
        return;
    }
    run.style = style;
    run.source_start = start;
    run.source_end = end;
    run.block = *block;
    const std::uint64_t index = document_.runs.size();
    document_.runs.push_back(std::move(run));
    document_.run_segments.push_back(std::move(segments));
    document_.run_wrappers.push_back(std::move(wrappers));
    document_.blocks[*block].items.push_back({kHtmlItemTextRun, index});
}

void HtmlScan::break_or_image(const HtmlTag& tag) {
    if (tag.name == "hr") {
        current_block_.reset();
    }
    const std::optional<std::uint64_t> block = ensure_block(tag.start, tag.end);
    if (!block) {
        return;
    }
    HtmlBlock& target = document_.blocks[*block];
    if (tag.name == "img") {
        HtmlImage image;
        if (const HtmlAttribute* src = scanner_first_attribute(tag, "src")) {
            image.src_attribute = *src;
            image.src = src->value;
        }
        image.alt = find_html_attribute(tag.attributes, "alt").value_or(std::string());
        image.title = find_html_attribute(tag.attributes, "title");
        image.style = find_html_attribute(tag.attributes, "style");
        for (auto [name, field] : {std::pair{"width", &image.width}, {"height", &image.height}}) {
            if (const auto value = find_html_attribute(tag.attributes, name)) {
                if (const auto number = scanner_plain_decimal(*value, 0xFFFFFFFFull)) {
                    *field = static_cast<std::uint32_t>(*number);
                }
            }
        }
        image.tag_start = tag.start;
        image.tag_end = tag.end;
        image.block = *block;
        image.attributes_end = tag.attributes_end;
        target.items.push_back({kHtmlItemImage, document_.images.size()});
        document_.images.push_back(std::move(image));
        return;
    }
    document_.breaks.push_back({*block, target.items.size(), tag.start, tag.end});
    if (tag.name == "hr") {
        target.kind = kHtmlBlockRule;
        target.items.push_back({kHtmlItemRule, 0});
        current_block_.reset();
    } else {
        target.items.push_back({kHtmlItemLineBreak, 0});
    }
}

void HtmlScan::start_tag(const HtmlTag& tag, std::uint64_t& resume) {
    const Element* top = innermost();
    const bool skipped = (top != nullptr && top->skipped) || is_skipped_html_element(tag.name);
    const bool is_block = is_html_block_element(tag.name);
    const bool is_void = is_void_html_element(tag.name);
    std::optional<std::size_t> opaque;
    if ((!is_block && !is_void && !is_modelled_html_element(tag.name)) ||
        is_skipped_html_element(tag.name) || tag.name == "table") {
        opaque = document_.opaque_elements.size();
        document_.opaque_elements.push_back({tag.name, tag.start, tag.end});
    }
    if (is_raw_text_html_element(tag.name)) {
        resume = scanner_closing_tag_end(reader_, tag.end, tag.name);
        if (opaque) {
            document_.opaque_elements[*opaque].source_end = resume;
        }
        return;
    }
    if (skipped) {
        if (!is_void && !tag.self_closing) {
            Element element;
            element.name = intern(tag.name);
            element.style = empty_style_;
            element.start = tag.start;
            element.tag_end = tag.end;
            element.skipped = true;
            push(std::move(element));
        }
        return;
    }
    if (tag.name == "br" || tag.name == "hr" || tag.name == "img") {
        break_or_image(tag);
        return;
    }
    const HtmlInlineStyle& parent_style = top != nullptr ? *top->style : *empty_style_;
    if (!charge(scanner_style_cost(parent_style))) {
        return;
    }
    auto style = std::make_shared<HtmlInlineStyle>(parent_style);
    HtmlBlockContext context = top != nullptr ? top->context : HtmlBlockContext{};
    apply_html_tag_effects(tag, *style, context);
    if (is_block) {
        current_block_.reset();
    }
    if (is_void || tag.self_closing) {
        return;
    }
    Element element;
    element.name = intern(tag.name);
    element.style = *style == parent_style && top != nullptr ? top->style : std::move(style);
    element.start = tag.start;
    element.tag_end = tag.end;
    element.context = context;
    element.is_block = is_block;
    push(std::move(element));
}

void HtmlScan::end_tag(const HtmlTag& tag) {
    const auto id = name_ids_.find(tag.name);
    if (id == name_ids_.end() || by_name_[id->second].empty()) {
        return;
    }
    if (pop_from(by_name_[id->second].back(), tag.end)) {
        current_block_.reset();
    }
}

void HtmlScan::run() {
    const std::string_view s = document_.source;
    const std::uint64_t n = s.size();
    std::uint64_t cursor = 0;
    if (is_cf_html(s)) {
        const std::size_t first_tag = s.find('<');
        const auto fragment = html_fragment_bounds(s);
        cursor = std::min<std::uint64_t>(first_tag == std::string_view::npos ? n : first_tag,
                                         fragment ? fragment->first : n);
    }
    std::uint64_t search = cursor;
    while (!exhausted_) {
        const std::size_t lt = s.find('<', search);
        if (lt == std::string_view::npos) {
            break;
        }
        if (scanner_starts_comment(s, lt)) {
            emit_text(cursor, lt);
            const std::uint64_t end = scanner_comment_end(s, lt);
            cursor = search = end == kScannerNone ? n : end;
            continue;
        }
        if (scanner_starts_declaration(s, lt)) {
            emit_text(cursor, lt);
            const std::uint64_t end = scanner_declaration_end(reader_, lt);
            cursor = search = end == kScannerNone ? n : end;
            continue;
        }
        const std::optional<HtmlTag> tag = reader_.read_tag(lt);
        if (!tag) {
            search = lt + 1;
            continue;
        }
        emit_text(cursor, lt);
        std::uint64_t resume = tag->end;
        if (tag->is_end) {
            end_tag(*tag);
        } else {
            start_tag(*tag, resume);
        }
        cursor = search = resume;
    }
    emit_text(cursor, n);
    for (const Element& element : stack_) {
        for (std::uint64_t block : element.blocks) {
            document_.blocks[block].source_end = n;
        }
    }
}

}  // namespace

void scan_html_source_segments(HtmlEditDocument& document) {
    HtmlScan scan(document);
    scan.run();
}

HtmlEditDocument make_html_document(std::string source) {
    HtmlEditDocument document;
    document.source = std::move(source);
    scan_html_source_segments(document);
    return document;
}

// ---------------------------------------------------------------------------------------------
// Structure queries.

namespace {

// A stack of open element names for the structure queries, with the innermost element of each
// name found in constant time.
class QueryElementStack {
public:
    void push(const std::string& name, std::uint64_t start) {
        by_name_[name].push_back(entries_.size());
        entries_.push_back({name, start});
        if (is_skipped_html_element(name)) {
            ++skipped_open_;
        }
    }
    // How many open elements are skipped elements.
    std::size_t skipped_open() const { return skipped_open_; }
    bool empty() const { return entries_.empty(); }
    bool innermost_is(const std::string& name) const {
        return !entries_.empty() && entries_.back().name == name;
    }
    bool is_open(const std::string& name) const {
        const auto it = by_name_.find(name);
        return it != by_name_.end() && !it->second.empty();
    }
    void pop() {
        if (is_skipped_html_element(entries_.back().name)) {
            --skipped_open_;
        }
        by_name_[entries_.back().name].pop_back();
        entries_.pop_back();
    }
    // Removes the innermost element of that name and every element opened after it.
    void close(const std::string& name) {
        if (!is_open(name)) {
            return;
        }
        const std::size_t from = by_name_[name].back();
        while (entries_.size() > from) {
            pop();
        }
    }
    std::vector<std::uint64_t> starts() const {
        std::vector<std::uint64_t> out;
        out.reserve(entries_.size());
        for (const Entry& entry : entries_) {
            out.push_back(entry.start);
        }
        return out;
    }

private:
    struct Entry {
        std::string name;
        std::uint64_t start;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_name_;
    std::size_t skipped_open_ = 0;
};

}  // namespace

std::optional<HtmlTag> find_matching_end_tag(std::string_view source, std::uint64_t position) {
    HtmlSourceReader reader(source);
    const std::optional<HtmlTag> opening = reader.read_tag(position);
    if (!opening || opening->is_end || opening->self_closing ||
        is_void_html_element(opening->name)) {
        return std::nullopt;
    }
    if (is_raw_text_html_element(opening->name)) {
        // Its content is not markup: the end tag is the one that closes the raw text.
        const auto close = scanner_raw_text_close(reader, opening->end, opening->name);
        return close ? reader.read_tag(close->first) : std::nullopt;
    }
    QueryElementStack stack;
    stack.push(opening->name, opening->start);
    std::uint64_t search = opening->end;
    while (true) {
        const std::size_t lt = source.find('<', search);
        if (lt == std::string_view::npos) {
            return std::nullopt;
        }
        if (scanner_starts_comment(source, lt)) {
            const std::uint64_t end = scanner_comment_end(source, lt);
            if (end == kScannerNone) {
                return std::nullopt;
            }
            search = end;
            continue;
        }
        if (scanner_starts_declaration(source, lt)) {
            const std::uint64_t end = scanner_declaration_end(reader, lt);
            if (end == kScannerNone) {
                return std::nullopt;
            }
            search = end;
            continue;
        }
        const std::optional<HtmlTag> tag = reader.read_tag(lt);
        if (!tag) {
            search = lt + 1;
            continue;
        }
        search = tag->end;
        if (!tag->is_end) {
            if (is_raw_text_html_element(tag->name)) {
                // Stepped over only when its content holds no `</` before its own end tag.
                const std::size_t first = source.find("</", tag->end);
                if (first == std::string_view::npos) {
                    return std::nullopt;
                }
                const std::optional<HtmlTag> closing = reader.read_tag(first);
                if (!closing || !closing->is_end || closing->name != tag->name ||
                    closing->end != scanner_closing_tag_end(reader, tag->end, tag->name)) {
                    return std::nullopt;
                }
                search = closing->end;
            } else if (!tag->self_closing && !is_void_html_element(tag->name)) {
                stack.push(tag->name, tag->start);
            }
            continue;
        }
        if (stack.innermost_is(tag->name)) {
            stack.pop();
            if (stack.empty()) {
                return tag;
            }
        } else if (stack.is_open(tag->name)) {
            return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint64_t>> open_elements_at(std::string_view source,
                                                           std::uint64_t position) {
    HtmlSourceReader reader(source);
    position = std::min<std::uint64_t>(position, source.size());
    QueryElementStack stack;
    std::uint64_t search = 0;
    while (true) {
        const std::size_t lt = source.find('<', search);
        if (lt == std::string_view::npos || lt >= position) {
            return stack.starts();
        }
        if (scanner_starts_comment(source, lt) || scanner_starts_declaration(source, lt)) {
            const std::uint64_t end = scanner_starts_comment(source, lt)
                                          ? scanner_comment_end(source, lt)
                                          : scanner_declaration_end(reader, lt);
            // Unclosed, or the position lies inside it: not a place between elements.
            if (end == kScannerNone || end > position) {
                return std::nullopt;
            }
            search = end;
            continue;
        }
        const std::optional<HtmlTag> tag = reader.read_tag(lt);
        if (!tag) {
            search = lt + 1;
            continue;
        }
        if (tag->end > position) {
            return std::nullopt;
        }
        search = tag->end;
        if (!tag->is_end) {
            if (is_raw_text_html_element(tag->name)) {
                search = scanner_closing_tag_end(reader, tag->end, tag->name);
                if (search > position) {
                    return std::nullopt;
                }
            } else if (!tag->self_closing && !is_void_html_element(tag->name)) {
                stack.push(tag->name, tag->start);
            }
            continue;
        }
        if (stack.innermost_is(tag->name)) {
            stack.pop();
        } else if (stack.is_open(tag->name)) {
            return std::nullopt;
        }
    }
}

std::vector<EmptyBlockRange> find_empty_block_ranges(std::string_view source,
                                                     bool with_items_and_headings) {
    HtmlSourceReader reader(source);
    std::vector<EmptyBlockRange> ranges;
    QueryElementStack stack;
    const auto skip_space = [&](std::uint64_t at) {
        while (at < source.size() && scanner_is_space(source[at])) {
            ++at;
        }
        return at;
    };
    std::uint64_t search = 0;
    while (true) {
        const std::size_t lt = source.find('<', search);
        if (lt == std::string_view::npos) {
            return ranges;
        }
        if (scanner_starts_comment(source, lt) || scanner_starts_declaration(source, lt)) {
            const std::uint64_t end = scanner_starts_comment(source, lt)
                                          ? scanner_comment_end(source, lt)
                                          : scanner_declaration_end(reader, lt);
            if (end == kScannerNone) {
                return ranges;
            }
            search = end;
            continue;
        }
        const std::optional<HtmlTag> tag = reader.read_tag(lt);
        if (!tag) {
            search = lt + 1;
            continue;
        }
        search = tag->end;
        const std::string& name = tag->name;
        if (tag->is_end) {
            stack.close(name);
            continue;
        }
        if (is_raw_text_html_element(name)) {
            search = scanner_closing_tag_end(reader, tag->end, name);
            continue;
        }
        const bool candidate =
            name == "p" ||
            (with_items_and_headings && (name == "li" || (name.size() == 2 && name[0] == 'h' &&
                                                          name[1] >= '1' && name[1] <= '6')));
        if (candidate && !tag->self_closing && stack.skipped_open() == 0) {
            std::uint64_t at = skip_space(tag->end);
            if (const auto br = reader.read_tag(at);
                br && !br->is_end && br->name == "br" && br->attributes.empty()) {
                at = skip_space(br->end);
            }
            if (const auto closing = reader.read_tag(at);
                closing && closing->is_end && closing->name == name) {
                ranges.push_back({tag->start, closing->end, tag->end, at});
            }
        }
        if (!tag->self_closing && !is_void_html_element(name)) {
            stack.push(name, tag->start);
        }
    }
}

}  // namespace qm
