#include "ui/html_values/html_stack_model.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "core/util/text.h"

namespace qm {
namespace {

// --- characters and names --------------------------------------------------------------------

bool stack_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool stack_is_alpha(char c) {
    return is_ascii_letter(static_cast<unsigned char>(c));
}

char stack_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text at `at` is `</name` (any case) followed by white space, "/" or ">".
bool stack_is_end_tag_of(std::string_view text, std::size_t at, std::string_view name) {
    const std::size_t after = at + 2 + name.size();
    return after < text.size() && text[at] == '<' && text[at + 1] == '/' &&
           equals_ascii_ci(text.substr(at + 2, name.size()), name) &&
           (stack_is_space(text[after]) || text[after] == '/' || text[after] == '>');
}

// HTML elements at which searches for an open element stop (as the tree builder in use has
// them: "main" is not one).
constexpr std::string_view kStackSpecialNames[] = {
    "address",    "applet",  "area",    "article",   "aside",   "base",     "basefont", "bgsound",
    "blockquote", "body",    "br",      "button",    "caption", "center",   "col",      "colgroup",
    "dd",         "details", "dir",     "div",       "dl",      "dt",       "embed",    "fieldset",
    "figcaption", "figure",  "footer",  "form",      "frame",   "frameset", "h1",       "h2",
    "h3",         "h4",      "h5",      "h6",        "head",    "header",   "hgroup",   "hr",
    "html",       "iframe",  "img",     "input",     "keygen",  "li",       "link",     "listing",
    "marquee",    "menu",    "meta",    "nav",       "noembed", "noframes", "noscript", "object",
    "ol",         "p",       "param",   "plaintext", "pre",     "script",   "section",  "select",
    "source",     "style",   "summary", "table",     "tbody",   "td",       "template", "textarea",
    "tfoot",      "th",      "thead",   "title",     "tr",      "track",    "ul",       "wbr",
    "xmp"};

// HTML elements that bound "in scope": a search for an element stops at them. A frameset is
// one as well, so that no end tag closes an element the frameset may have replaced.
constexpr std::string_view kStackScopeBoundariesNames[] = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "frameset"};

constexpr std::string_view kStackFormattingNames[] = {"a",      "b",      "big",  "code", "em",
                                                      "font",   "i",      "nobr", "s",    "small",
                                                      "strike", "strong", "tt",   "u"};

constexpr std::string_view kStackVoidNames[] = {
    "area", "base",  "basefont", "bgsound", "br",       "col",  "embed", "frame",  "hr",    "image",
    "img",  "input", "keygen",   "link",    "menuitem", "meta", "param", "source", "track", "wbr"};

// Elements whose content, up to their end tag, is text.
constexpr std::string_view kStackRawTextNames[] = {
    "script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"};

// Start tags that close an open paragraph.
constexpr std::string_view kStackParagraphClosersNames[] = {
    "address",   "article",  "aside",      "blockquote", "center",  "details", "dir",     "div",
    "dl",        "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",  "main",
    "menu",      "nav",      "ol",         "p",          "section", "summary", "ul",      "h1",
    "h2",        "h3",       "h4",         "h5",         "h6",      "pre",     "listing", "form",
    "plaintext", "hr",       "xmp",        "li",         "dd",      "dt"};

// Start tags before which the active formatting elements are not made again.
constexpr std::string_view kStackNoReconstructionNames[] = {
    "address",   "article",  "aside",      "blockquote", "center",  "details", "dir",      "div",
    "dl",        "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",   "main",
    "menu",      "nav",      "ol",         "p",          "section", "summary", "ul",       "h1",
    "h2",        "h3",       "h4",         "h5",         "h6",      "pre",     "listing",  "form",
    "plaintext", "li",       "dd",         "dt",         "table",   "hr",      "textarea", "iframe",
    "noembed",   "noframes", "base",       "basefont",   "bgsound", "link",    "meta",     "script",
    "style",     "template", "title",      "param",      "source",  "track",   "frameset", "frame",
    "rb",        "rp",       "rt",         "rtc",        "caption", "col",     "colgroup", "tbody",
    "td",        "tfoot",    "th",         "thead",      "tr"};

// Elements that put a marker into the active formatting elements.
constexpr std::string_view kStackMarkersNames[] = {"td",      "th",     "caption", "applet",
                                                   "marquee", "object", "template"};

// Start tags that leave SVG or MathML content (`font` only with some attributes).
constexpr std::string_view kStackBreakoutsNames[] = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

// Start tags that go where the head's rules put them, even in a template.
constexpr std::string_view kStackHeadContentNames[] = {"base",     "basefont", "bgsound", "link",
                                                       "meta",     "noframes", "script",  "style",
                                                       "template", "title"};

// End tags that close their element when it is in scope, whatever lies between; other end tags
// stop at the first special element.
constexpr std::string_view kStackBlockEndsNames[] = {
    "address", "article", "aside",    "blockquote", "button",  "center", "details", "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure",  "footer", "header",  "hgroup",
    "listing", "main",    "menu",     "nav",        "ol",      "pre",    "section", "summary",
    "ul",      "dd",      "dt",       "applet",     "marquee", "object"};

// The element names the tree builder knows. It tells the others apart by nothing: an end tag
// of an unknown name closes the nearest open HTML element of any unknown name.
constexpr std::string_view kStackKnownNames[] = {"html",       "head",
                                                 "title",      "base",
                                                 "link",       "meta",
                                                 "style",      "script",
                                                 "noscript",   "template",
                                                 "body",       "article",
                                                 "section",    "nav",
                                                 "aside",      "h1",
                                                 "h2",         "h3",
                                                 "h4",         "h5",
                                                 "h6",         "hgroup",
                                                 "header",     "footer",
                                                 "address",    "p",
                                                 "hr",         "pre",
                                                 "blockquote", "ol",
                                                 "ul",         "li",
                                                 "dl",         "dt",
                                                 "dd",         "figure",
                                                 "figcaption", "main",
                                                 "div",        "a",
                                                 "em",         "strong",
                                                 "small",      "s",
                                                 "cite",       "q",
                                                 "dfn",        "abbr",
                                                 "data",       "time",
                                                 "code",       "var",
                                                 "samp",       "kbd",
                                                 "sub",        "sup",
                                                 "i",          "b",
                                                 "u",          "mark",
                                                 "ruby",       "rt",
                                                 "rp",         "bdi",
                                                 "bdo",        "span",
                                                 "br",         "wbr",
                                                 "ins",        "del",
                                                 "image",      "img",
                                                 "iframe",     "embed",
                                                 "object",     "param",
                                                 "video",      "audio",
                                                 "source",     "track",
                                                 "canvas",     "map",
                                                 "area",       "math",
                                                 "mi",         "mo",
                                                 "mn",         "ms",
                                                 "mtext",      "mglyph",
                                                 "malignmark", "annotation-xml",
                                                 "svg",        "foreignobject",
                                                 "desc",       "table",
                                                 "caption",    "colgroup",
                                                 "col",        "tbody",
                                                 "thead",      "tfoot",
                                                 "tr",         "td",
                                                 "th",         "form",
                                                 "fieldset",   "legend",
                                                 "label",      "input",
                                                 "button",     "select",
                                                 "datalist",   "optgroup",
                                                 "option",     "textarea",
                                                 "keygen",     "output",
                                                 "progress",   "meter",
                                                 "details",    "summary",
                                                 "menu",       "menuitem",
                                                 "applet",     "acronym",
                                                 "bgsound",    "dir",
                                                 "frame",      "frameset",
                                                 "noframes",   "isindex",
                                                 "listing",    "xmp",
                                                 "nextid",     "noembed",
                                                 "plaintext",  "rb",
                                                 "strike",     "basefont",
                                                 "big",        "blink",
                                                 "center",     "font",
                                                 "marquee",    "multicol",
                                                 "nobr",       "spacer",
                                                 "tt",         "rtc"};

// Elements whose end tags the tree builder makes up when a ruby part starts.
constexpr std::string_view kStackImpliedEndsNames[] = {"dd", "dt", "li", "optgroup", "option",
                                                       "p",  "rb", "rp", "rt"};

// The names the tree builder looks for on its stack when it works out its insertion mode again.
constexpr std::string_view kStackModeNamesNames[] = {
    "select",   "td",    "th",       "tr",   "tbody", "thead",    "tfoot", "caption",
    "colgroup", "table", "template", "head", "body",  "frameset", "html"};

// Start tags after which the tree builder ignores a frameset start tag (as it does after text).
constexpr std::string_view kStackFramesetEndersNames[] = {
    "table",  "li",       "dd",    "dt",     "pre",     "listing", "button", "select",
    "iframe", "textarea", "xmp",   "applet", "marquee", "object",  "area",   "br",
    "embed",  "img",      "image", "keygen", "wbr",     "hr"};

// The start tags of table structure, which the insertion modes of tables handle.
constexpr std::string_view kStackTableStructureNames[] = {
    "caption", "col", "colgroup", "tbody", "thead", "tfoot", "tr", "td", "th", "table"};

// The classes above, as bits.
constexpr std::uint32_t kStackSpecial = 1u << 0;
constexpr std::uint32_t kStackScopeBoundaries = 1u << 1;
constexpr std::uint32_t kStackFormatting = 1u << 2;
constexpr std::uint32_t kStackVoid = 1u << 3;
constexpr std::uint32_t kStackRawText = 1u << 4;
constexpr std::uint32_t kStackParagraphClosers = 1u << 5;
constexpr std::uint32_t kStackNoReconstruction = 1u << 6;
constexpr std::uint32_t kStackMarkers = 1u << 7;
constexpr std::uint32_t kStackBreakouts = 1u << 8;
constexpr std::uint32_t kStackTableStructure = 1u << 9;
constexpr std::uint32_t kStackBlockEnds = 1u << 10;
constexpr std::uint32_t kStackHeadContent = 1u << 11;
constexpr std::uint32_t kStackImpliedEnds = 1u << 12;
constexpr std::uint32_t kStackModeNames = 1u << 13;
constexpr std::uint32_t kStackFramesetEnders = 1u << 14;
constexpr std::uint32_t kStackKnown = 1u << 15;

// The classes of an element name, by one look-up.
std::uint32_t stack_classes(std::string_view name) {
    static const std::unordered_map<std::string_view, std::uint32_t> table = [] {
        std::unordered_map<std::string_view, std::uint32_t> classes;
        const auto add = [&](const auto& list, std::uint32_t bit) {
            for (const std::string_view entry : list) {
                classes[entry] |= bit;
            }
        };
        add(kStackSpecialNames, kStackSpecial);
        add(kStackScopeBoundariesNames, kStackScopeBoundaries);
        add(kStackFormattingNames, kStackFormatting);
        add(kStackVoidNames, kStackVoid);
        add(kStackRawTextNames, kStackRawText);
        add(kStackParagraphClosersNames, kStackParagraphClosers);
        add(kStackNoReconstructionNames, kStackNoReconstruction);
        add(kStackMarkersNames, kStackMarkers);
        add(kStackBreakoutsNames, kStackBreakouts);
        add(kStackTableStructureNames, kStackTableStructure);
        add(kStackBlockEndsNames, kStackBlockEnds);
        add(kStackHeadContentNames, kStackHeadContent);
        add(kStackImpliedEndsNames, kStackImpliedEnds);
        add(kStackModeNamesNames, kStackModeNames);
        add(kStackFramesetEndersNames, kStackFramesetEnders);
        add(kStackKnownNames, kStackKnown);
        return classes;
    }();
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

bool stack_is(std::string_view name, std::uint32_t classes) {
    return (stack_classes(name) & classes) != 0;
}

bool stack_is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool stack_is_section(std::string_view name) {
    return name == "tbody" || name == "thead" || name == "tfoot";
}

bool stack_is_table_context(std::string_view name) {
    return name == "table" || name == "tr" || stack_is_section(name);
}

// --- tags ------------------------------------------------------------------------------------

// What a tag's attributes and end are, read from just past its name.
struct StackTagScan {
    std::size_t gt = std::string_view::npos;  // its ">"; npos when the text ends first
    std::size_t count = 0;
    std::size_t limit_end = std::string_view::npos;
    std::size_t excess_begin = std::string_view::npos;
    bool self_closing = false;
};

// Goes over the attributes as the tokenizer does, calling `visit(name, value)` for each.
template <typename Visit>
StackTagScan stack_scan_attributes(std::string_view text, std::size_t at, std::size_t limit,
                                   Visit visit) {
    StackTagScan scan;
    if (limit == 0) {
        scan.limit_end = at;
    }
    std::size_t pos = at;
    const std::size_t size = text.size();
    while (pos < size) {
        const char c = text[pos];
        if (stack_is_space(c)) {
            ++pos;
            continue;
        }
        if (c == '>') {
            scan.gt = pos;
            return scan;
        }
        if (c == '/') {
            ++pos;
            scan.self_closing = pos < size && text[pos] == '>';
            continue;
        }
        scan.self_closing = false;
        // An attribute name (its first character may be "="), then an optional value.
        const std::size_t name_begin = pos;
        ++pos;
        while (pos < size && !stack_is_space(text[pos]) && text[pos] != '/' && text[pos] != '>' &&
               text[pos] != '=') {
            ++pos;
        }
        const std::string_view name = text.substr(name_begin, pos - name_begin);
        std::string_view value;
        std::size_t next = pos;
        while (next < size && stack_is_space(text[next])) {
            ++next;
        }
        if (next < size && text[next] == '=') {
            ++next;
            while (next < size && stack_is_space(text[next])) {
                ++next;
            }
            if (next < size && (text[next] == '"' || text[next] == '\'')) {
                const std::size_t close = text.find(text[next], next + 1);
                if (close == std::string_view::npos) {
                    return scan;
                }
                value = text.substr(next + 1, close - next - 1);
                pos = close + 1;
            } else {
                const std::size_t value_begin = next;
                while (next < size && !stack_is_space(text[next]) && text[next] != '>') {
                    ++next;
                }
                value = text.substr(value_begin, next - value_begin);
                pos = next;
            }
        }
        ++scan.count;
        if (scan.count == limit) {
            scan.limit_end = pos;
        } else if (scan.count == limit + 1) {
            scan.excess_begin = name_begin;
        }
        visit(name, value);
    }
    return scan;
}

std::size_t stack_name_end(std::string_view text, std::size_t at) {
    while (at < text.size() && !stack_is_space(text[at]) && text[at] != '/' && text[at] != '>') {
        ++at;
    }
    return at;
}

// The value of a tag's first attribute named `name` (lower case), if it has one.
std::optional<std::string_view> stack_attribute(std::string_view attributes,
                                                std::string_view name) {
    std::optional<std::string_view> found;
    stack_scan_attributes(attributes, 0, 0,
                          [&](std::string_view attribute, std::string_view value) {
                              if (!found && equals_ascii_ci(attribute, name)) {
                                  found = value;
                              }
                          });
    return found;
}

}  // namespace

// --- the model -------------------------------------------------------------------------------

HtmlStackModel::HtmlStackModel(std::string_view text, std::size_t attribute_limit)
    : text_(text), attribute_limit_(attribute_limit) {
    for (const char* name : {"html", "body"}) {
        Open open;
        open.name = name;
        open.depth = static_cast<std::uint32_t>(stack_.size() + 1);
        open.id = ++next_id_;
        open.special = true;
        open.scope_boundary = open.name == "html";
        count_open(open, 1);
        stack_.push_back(std::move(open));
    }
    nodes_ = 4;  // the document, html, head and body
    max_depth_ = 2;
}

bool HtmlStackModel::next() {
    if (pending_) {
        keep();
    }
    if (pos_ >= text_.size()) {
        return false;
    }
    read_token();
    pending_ = true;
    return true;
}

void HtmlStackModel::keep() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    placed_depth_ = 0;
    switch (token_.kind) {
        case HtmlStackTokenKind::Text:
            text_token();
            break;
        case HtmlStackTokenKind::StartTag:
            start_tag();
            break;
        case HtmlStackTokenKind::EndTag:
            end_tag();
            break;
        case HtmlStackTokenKind::Comment:
            note_node(insertion_depth(false));
            break;
        case HtmlStackTokenKind::Doctype:
        case HtmlStackTokenKind::Unfinished:
            break;
    }
}

void HtmlStackModel::drop() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    placed_depth_ = 0;
    if (token_closes_raw_) {
        // Without its end tag the element's content goes on to the next one.
        find_raw_text_end(token_.end, token_closes_raw_state_);
    }
}

void HtmlStackModel::drop_element() {
    if (!pending_ || token_.kind != HtmlStackTokenKind::StartTag) {
        drop();
        return;
    }
    pending_ = false;
    placed_depth_ = 0;
    std::size_t nesting = 1;
    std::size_t at = token_.end;
    const std::size_t size = text_.size();
    while (nesting > 0) {
        at = text_.find('<', at);
        if (at == std::string_view::npos) {
            at = size;
            break;
        }
        const bool end_tag = at + 2 < size && text_[at + 1] == '/' && stack_is_alpha(text_[at + 2]);
        if (!end_tag && !(at + 1 < size && stack_is_alpha(text_[at + 1]))) {
            ++at;
            continue;
        }
        const std::size_t name_begin = at + (end_tag ? 2 : 1);
        const std::size_t name_end = stack_name_end(text_, name_begin);
        const StackTagScan scan = stack_scan_attributes(text_, name_end, attribute_limit_,
                                                        [](std::string_view, std::string_view) {});
        if (scan.gt == std::string_view::npos) {
            at = size;
            break;
        }
        if (equals_ascii_ci(text_.substr(name_begin, name_end - name_begin), token_.name)) {
            if (end_tag) {
                --nesting;
            } else if (!scan.self_closing) {
                ++nesting;
            }
        }
        at = scan.gt + 1;
    }
    pos_ = at;
    raw_close_at_ = std::string_view::npos;
}

std::size_t HtmlStackModel::active_formatting() const {
    std::size_t count = 0;
    for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
        ++count;
    }
    return count;
}

// --- reading ---------------------------------------------------------------------------------

void HtmlStackModel::read_token() {
    token_.kind = HtmlStackTokenKind::Text;
    token_.begin = pos_;
    token_.name.clear();
    token_.attribute_count = 0;
    token_.self_closing = false;
    token_.opens = false;
    token_.content_is_text = false;
    token_.formatting = false;
    token_.unsafe = false;
    token_classes_ = 0;
    attributes_ = {};
    raw_text_token_ = false;
    token_closes_raw_ = false;

    if (raw_end_) {
        const std::size_t end = *raw_end_;
        raw_end_.reset();
        if (end > pos_) {
            // Text after "plaintext" stays in the body's rules; other such content does not.
            raw_text_token_ = top().name != "plaintext";
            token_.end = end;
            token_.limit_end = token_.excess_begin = end;
            pos_ = end;
            return;
        }
    }
    const std::size_t size = text_.size();
    const bool markup = text_[pos_] == '<' && pos_ + 1 < size &&
                        (stack_is_alpha(text_[pos_ + 1]) || text_[pos_ + 1] == '!' ||
                         text_[pos_ + 1] == '?' || (text_[pos_ + 1] == '/' && pos_ + 2 < size));
    if (!markup) {
        read_text();
    } else if (text_[pos_ + 1] == '!') {
        read_markup_declaration();
    } else if (text_[pos_ + 1] == '?') {
        read_bogus_comment(pos_ + 1);
    } else if (text_[pos_ + 1] == '/') {
        if (stack_is_alpha(text_[pos_ + 2])) {
            read_tag(pos_ + 2, true);
        } else if (text_[pos_ + 2] == '>') {
            token_.kind = HtmlStackTokenKind::Doctype;  // `</>`: nothing at all
            token_.end = pos_ + 3;
        } else {
            read_bogus_comment(pos_ + 2);
        }
    } else {
        read_tag(pos_ + 1, false);
    }
    if (token_.kind != HtmlStackTokenKind::StartTag && token_.kind != HtmlStackTokenKind::EndTag &&
        token_.kind != HtmlStackTokenKind::Unfinished) {
        token_.limit_end = token_.excess_begin = token_.end;
    }
    if (token_.begin == raw_close_at_) {
        raw_close_at_ = std::string_view::npos;
        if (token_.kind == HtmlStackTokenKind::EndTag) {
            token_closes_raw_ = true;
            token_closes_raw_state_ = raw_end_state_;
        }
    }
    pos_ = token_.end;
}

// Character data up to the next "<" that starts markup ("<" before anything else is text).
void HtmlStackModel::read_text() {
    const std::size_t size = text_.size();
    std::size_t at = pos_ + (text_[pos_] == '<' ? 1 : 0);
    while (true) {
        const void* found = std::memchr(text_.data() + at, '<', size - at);
        if (found == nullptr) {
            token_.end = size;
            return;
        }
        const std::size_t lt =
            static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
        if (lt + 1 < size && (stack_is_alpha(text_[lt + 1]) || text_[lt + 1] == '!' ||
                              text_[lt + 1] == '?' || (text_[lt + 1] == '/' && lt + 2 < size))) {
            token_.end = lt;
            return;
        }
        at = lt + 1;
    }
}

void HtmlStackModel::read_markup_declaration() {
    const std::string_view rest = text_.substr(pos_);
    const std::size_t size = text_.size();
    if (rest.starts_with("<!--")) {
        token_.kind = HtmlStackTokenKind::Comment;
        if (rest.starts_with("<!-->")) {
            token_.end = pos_ + 5;
        } else if (rest.starts_with("<!--->")) {
            token_.end = pos_ + 6;
        } else {
            // A comment ends at the first "-->" or "--!>".
            token_.end = size;
            for (std::size_t dash = text_.find("--", pos_ + 4); dash != std::string_view::npos;
                 dash = text_.find("--", dash + 1)) {
                if (text_.compare(dash + 2, 1, ">") == 0) {
                    token_.end = dash + 3;
                    break;
                }
                if (text_.compare(dash + 2, 2, "!>") == 0) {
                    token_.end = dash + 4;
                    break;
                }
            }
        }
        return;
    }
    if (rest.size() >= 9 && equals_ascii_ci(rest.substr(2, 7), "doctype")) {
        token_.kind = HtmlStackTokenKind::Doctype;
        const std::size_t close = text_.find('>', pos_);
        token_.end = close == std::string_view::npos ? size : close + 1;
        return;
    }
    if (rest.starts_with("<![CDATA[") && top().space != Space::Html) {
        token_.kind = HtmlStackTokenKind::Text;
        const std::size_t close = text_.find("]]>", pos_ + 9);
        token_.end = close == std::string_view::npos ? size : close + 3;
        return;
    }
    read_bogus_comment(pos_ + 2);
}

void HtmlStackModel::read_bogus_comment(std::size_t from) {
    token_.kind = HtmlStackTokenKind::Comment;
    const std::size_t close = text_.find('>', from);
    token_.end = close == std::string_view::npos ? text_.size() : close + 1;
}

void HtmlStackModel::read_tag(std::size_t name_begin, bool end_tag) {
    const std::size_t name_end = stack_name_end(text_, name_begin);
    token_.name.reserve(name_end - name_begin);
    for (std::size_t i = name_begin; i < name_end; ++i) {
        token_.name.push_back(stack_lower(text_[i]));
    }
    token_classes_ = stack_classes(token_.name);
    const StackTagScan scan = stack_scan_attributes(text_, name_end, attribute_limit_,
                                                    [](std::string_view, std::string_view) {});
    token_.attribute_count = scan.count;
    if (scan.gt == std::string_view::npos) {
        token_.kind = HtmlStackTokenKind::Unfinished;
        token_.end = text_.size();
    } else {
        token_.kind = end_tag ? HtmlStackTokenKind::EndTag : HtmlStackTokenKind::StartTag;
        token_.end = scan.gt + 1;
        token_.self_closing = scan.self_closing;
        attributes_ = text_.substr(name_end, scan.gt - name_end);
    }
    const bool over = scan.count > attribute_limit_;
    token_.limit_end = over ? scan.limit_end : token_.end;
    token_.excess_begin = over ? scan.excess_begin : token_.end;
    if (token_.kind == HtmlStackTokenKind::StartTag) {
        classify_start_tag();
    }
}

void HtmlStackModel::classify_start_tag() {
    const std::string& name = token_.name;
    if (foreign_rules_for(name) && !breaks_out(name)) {
        token_.opens = !token_.self_closing;
        token_.unsafe = token_is(kStackModeNames);
        return;
    }
    if (name == "html" || name == "body" || name == "head") {
        token_.opens = false;
    } else if (name == "svg" || name == "math") {
        token_.opens = !token_.self_closing;
    } else {
        token_.opens = !token_is(kStackVoid);
    }
    token_.content_is_text = token_is(kStackRawText);
    token_.formatting = token_is(kStackFormatting);
}

// Whether a start tag (or, for `name` empty, text) is processed by the rules of foreign
// content: the current node is SVG or MathML and not a point where HTML comes back.
bool HtmlStackModel::foreign_rules_for(std::string_view name) const {
    const Open& node = top();
    if (node.space == Space::Html || node.html_integration) {
        return false;
    }
    if (node.text_integration && name != "mglyph" && name != "malignmark") {
        return false;
    }
    return !(node.space == Space::MathMl && node.name == "annotation-xml" && name == "svg");
}

bool HtmlStackModel::breaks_out(std::string_view name) const {
    if (token_is(kStackBreakouts)) {
        return true;
    }
    return name == "font" &&
           (stack_attribute(attributes_, "color") || stack_attribute(attributes_, "face") ||
            stack_attribute(attributes_, "size"));
}

// The end of the run of letters from `at`.
std::size_t HtmlStackModel::script_word_end(std::size_t at) const {
    while (at < text_.size() && stack_is_alpha(text_[at])) {
        ++at;
    }
    return at;
}

// Whether the letters [begin, end) spell "script" and white space, "/" or ">" follows them:
// the word that starts or ends the tokenizer's double escape.
bool HtmlStackModel::is_script_word(std::size_t begin, std::size_t end) const {
    return end < text_.size() &&
           (stack_is_space(text_[end]) || text_[end] == '/' || text_[end] == '>') &&
           equals_ascii_ci(text_.substr(begin, end - begin), "script");
}

// Where the content of the element just opened (the current node) ends: its end tag, or the
// text's end. A script's content follows the tokenizer's escapes: inside "<!--" a nested
// "<script>" makes its end tag part of the text until "-->".
void HtmlStackModel::find_raw_text_end(std::size_t from, ScriptState state) {
    const std::string_view name = top().name;
    const std::size_t size = text_.size();
    std::size_t end = size;
    if (name == "script") {
        std::size_t at = from;
        int dashes = 0;
        while (at < size && end == size) {
            if (state == ScriptState::Data) {
                const std::size_t lt = text_.find('<', at);
                if (lt == std::string_view::npos) {
                    break;
                }
                if (stack_is_end_tag_of(text_, lt, "script")) {
                    end = lt;
                } else if (text_.compare(lt, 4, "<!--") == 0) {
                    state = ScriptState::Escaped;
                    dashes = 2;
                    at = lt + 4;
                } else {
                    at = lt + 1;
                }
                continue;
            }
            const std::size_t found = text_.find_first_of("-<>", at);
            if (found == std::string_view::npos) {
                break;
            }
            if (found > at) {
                dashes = 0;
            }
            at = found + 1;
            if (text_[found] == '-') {
                dashes = std::min(dashes + 1, 2);
                continue;
            }
            if (text_[found] == '>') {
                if (dashes >= 2) {
                    state = ScriptState::Data;
                }
                dashes = 0;
                continue;
            }
            dashes = 0;
            if (state == ScriptState::Escaped) {
                if (stack_is_end_tag_of(text_, found, "script")) {
                    end = found;
                } else if (found + 1 < size && stack_is_alpha(text_[found + 1])) {
                    at = script_word_end(found + 1);
                    if (is_script_word(found + 1, at)) {
                        state = ScriptState::DoubleEscaped;
                    }
                }
            } else if (found + 2 < size && text_[found + 1] == '/' &&
                       stack_is_alpha(text_[found + 2])) {
                at = script_word_end(found + 2);
                if (is_script_word(found + 2, at)) {
                    state = ScriptState::Escaped;
                }
            }
        }
    } else if (name != "plaintext") {
        for (std::size_t at = text_.find("</", from); at != std::string_view::npos;
             at = text_.find("</", at + 2)) {
            if (stack_is_end_tag_of(text_, at, name)) {
                end = at;
                break;
            }
        }
    }
    raw_end_ = end;
    raw_end_state_ = state;
    raw_close_at_ = end < size ? end : std::string_view::npos;
}

// --- the stack -------------------------------------------------------------------------------

bool HtmlStackModel::is_open(std::string_view name) const {
    const auto found = open_counts_.find(name);
    return found != open_counts_.end() && found->second > 0;
}

// The depth that foster-parented content gets: beside the nearest open table, or in the
// nearest template when that is nearer.
std::uint32_t HtmlStackModel::table_depth(std::size_t below) const {
    for (std::size_t i = std::min(below, stack_.size()); i-- > 0;) {
        if (stack_[i].space == Space::Html && stack_[i].name == "table") {
            return stack_[i].depth;
        }
        if (stack_[i].space == Space::Html && stack_[i].name == "template") {
            return stack_[i].depth + 1;
        }
    }
    return top().depth + 1;
}

// The depth a node inserted now gets: under the current node, or beside the table when it is
// foster-parented (the current node is a table part).
std::uint32_t HtmlStackModel::insertion_depth(bool fostered) const {
    if (fostered && top().space == Space::Html && stack_is_table_context(top().name)) {
        return table_depth(stack_.size());
    }
    return top().depth + 1;
}

void HtmlStackModel::note_node(std::uint32_t depth) {
    ++nodes_;
    max_depth_ = std::max(max_depth_, depth);
    placed_depth_ = depth;
    last_was_text_ = false;
}

void HtmlStackModel::insert_leaf(bool fostered) {
    note_node(insertion_depth(fostered));
}

void HtmlStackModel::push(std::string name, Space space, std::string_view attributes,
                          bool fostered) {
    const std::uint32_t depth = insertion_depth(fostered);
    note_node(depth);
    Open open;
    open.depth = depth;
    open.id = ++next_id_;
    open.space = space;
    const std::uint32_t classes = stack_classes(name);
    if (space == Space::Html) {
        open.special = (classes & kStackSpecial) != 0;
        open.scope_boundary = (classes & kStackScopeBoundaries) != 0;
        open.marker = (classes & kStackMarkers) != 0;
        open.formatting = (classes & kStackFormatting) != 0;
    } else if (space == Space::Svg) {
        open.html_integration = name == "foreignobject" || name == "desc" || name == "title";
        open.special = open.scope_boundary = open.html_integration;
    } else {
        open.text_integration =
            name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext";
        open.special = open.scope_boundary = open.text_integration || name == "annotation-xml";
        if (name == "annotation-xml") {
            const auto encoding = stack_attribute(attributes, "encoding");
            open.html_integration =
                encoding && (equals_ascii_ci(*encoding, "text/html") ||
                             equals_ascii_ci(*encoding, "application/xhtml+xml"));
        }
    }
    if (open.formatting) {
        // Of identical entries after the last marker at most three stay: the earliest goes.
        std::size_t identical = 0;
        std::optional<std::size_t> earliest;
        for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
            if (active_[i].name == name && active_[i].attributes == attributes) {
                ++identical;
                earliest = i;
            }
        }
        if (identical >= 3 && earliest) {
            erase_active_at(*earliest);
        }
        active_.push_back(Active{.name = name, .attributes = attributes, .id = open.id});
        listed_.insert(open.id);
        open_formatting_.insert(open.id);
    }
    if (open.marker) {
        active_.push_back(Active{.marker = true});
    }
    open.unknown = space == Space::Html && (classes & kStackKnown) == 0;
    open.name = std::move(name);
    count_open(open, 1);
    stack_.push_back(std::move(open));
}

// Keeps the counts of open elements by name (and of unknown names) as one comes or goes.
void HtmlStackModel::count_open(const Open& open, int change) {
    open_counts_[open.name] += static_cast<std::uint32_t>(change);
    if (open.unknown) {
        unknown_open_ += static_cast<std::size_t>(change);
    }
}

// The list entry of an active formatting element. Entries that are changed belong to elements
// opened after the last marker, so they are looked for from the end; the whole list (which
// keeps entries before markers whose elements have gone) is only the fall-back.
HtmlStackModel::Active* HtmlStackModel::active_of(std::uint64_t id) {
    if (!listed_.contains(id)) {
        return nullptr;
    }
    for (std::size_t i = active_.size(); i-- > 0;) {
        if (!active_[i].marker && active_[i].id == id) {
            return &active_[i];
        }
    }
    return nullptr;
}

void HtmlStackModel::erase_active_at(std::size_t index) {
    listed_.erase(active_[index].id);
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
}

void HtmlStackModel::erase_active(std::uint64_t id) {
    if (Active* entry = active_of(id)) {
        erase_active_at(static_cast<std::size_t>(entry - active_.data()));
    }
}

// A formatting element of the list takes a new element's place (a copy the tree builder made).
void HtmlStackModel::relist(std::uint64_t from, std::uint64_t to) {
    if (Active* entry = active_of(from)) {
        entry->id = to;
        listed_.erase(from);
        listed_.insert(to);
    }
}

void HtmlStackModel::pop_one() {
    Open& open = stack_.back();
    count_open(open, -1);
    open_formatting_.erase(open.id);
    stack_.pop_back();
    last_was_text_ = false;
}

// The active formatting elements after the last marker go, with the marker. The tree builder
// does this when it closes a cell or caption, an applet, marquee or object, or a template, not
// whenever such an element leaves the stack.
void HtmlStackModel::clear_to_marker() {
    while (!active_.empty()) {
        const bool marker = active_.back().marker;
        listed_.erase(active_.back().id);
        active_.pop_back();
        if (marker) {
            break;
        }
    }
}

// Closes the open cell or caption (the nearest in table scope): false when there is none.
bool HtmlStackModel::close_cell(bool caption) {
    const auto found = find_open(
        [&](const Open& e) {
            return e.space == Space::Html &&
                   (caption ? e.name == "caption" : (e.name == "td" || e.name == "th"));
        },
        [](const Open& e) {
            return e.space == Space::Html && (e.name == "table" || e.name == "template" ||
                                              e.name == "html" || e.name == "frameset");
        });
    if (!found) {
        return false;
    }
    pop_to(*found);
    clear_to_marker();
    return true;
}

void HtmlStackModel::pop_to(std::size_t index) {
    while (stack_.size() > std::max<std::size_t>(index, 2)) {
        pop_one();
    }
}

// Takes one element off the stack, leaving those above it open where they are.
void HtmlStackModel::erase_open(std::size_t index) {
    Open& open = stack_[index];
    count_open(open, -1);
    open_formatting_.erase(open.id);
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
    last_was_text_ = false;
}

// The stack index of the nearest open element that matches, searching from the current node
// down and giving up at a boundary (html and body are never matched).
template <typename Match, typename Boundary>
std::optional<std::size_t> HtmlStackModel::find_open(Match match, Boundary boundary) const {
    for (std::size_t i = stack_.size(); i-- > 2;) {
        if (match(stack_[i])) {
            return i;
        }
        if (boundary(stack_[i])) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// An HTML element "in scope", in button scope or in list item scope.
std::optional<std::size_t> HtmlStackModel::in_scope(std::string_view name, bool button,
                                                    bool list_item) const {
    if (!is_open(name)) {
        return std::nullopt;
    }
    return find_open([&](const Open& e) { return e.space == Space::Html && e.name == name; },
                     [&](const Open& e) {
                         if (e.scope_boundary) {
                             return true;
                         }
                         if (e.space != Space::Html) {
                             return false;
                         }
                         return (button && e.name == "button") ||
                                (list_item && (e.name == "ol" || e.name == "ul"));
                     });
}

std::optional<std::size_t> HtmlStackModel::in_table_scope(std::string_view name) const {
    if (!is_open(name)) {
        return std::nullopt;
    }
    return find_open([&](const Open& e) { return e.space == Space::Html && e.name == name; },
                     [](const Open& e) {
                         return e.space == Space::Html &&
                                (e.name == "table" || e.name == "template" || e.name == "html" ||
                                 e.name == "frameset");
                     });
}

// The formatting elements that an outer end tag closed are made again, in order, as new
// elements.
void HtmlStackModel::reconstruct() {
    const auto stays = [&](const Active& entry) {
        return entry.marker || open_formatting_.contains(entry.id);
    };
    if (active_.empty() || stays(active_.back())) {
        return;
    }
    std::size_t first = active_.size() - 1;
    while (first > 0 && !stays(active_[first - 1])) {
        --first;
    }
    for (std::size_t i = first; i < active_.size(); ++i) {
        const std::uint32_t depth = insertion_depth(true);
        note_node(depth);
        Open open;
        open.name = active_[i].name;
        open.depth = depth;
        open.id = ++next_id_;
        open.formatting = true;
        listed_.erase(active_[i].id);
        listed_.insert(open.id);
        active_[i].id = open.id;
        open_formatting_.insert(open.id);
        count_open(open, 1);
        stack_.push_back(std::move(open));
    }
}

// The current node is a template whose content is columns.
bool HtmlStackModel::template_of_columns() const {
    return top().space == Space::Html && top().name == "template" &&
           top().template_mode == TableMode::ColumnGroup;
}

// The select of select content.
const HtmlStackModel::Open& HtmlStackModel::current_select() const {
    std::size_t i = stack_.size() - 1;
    while (i > 2 && stack_[i].name != "select") {
        --i;
    }
    return stack_[i];
}

// Select content: the current node is a select, or an option or option group in one.
bool HtmlStackModel::in_select() const {
    if (!is_open("select")) {
        return false;
    }
    for (std::size_t i = stack_.size(); i-- > 2;) {
        const Open& e = stack_[i];
        if (e.space == Space::Html && (e.name == "option" || e.name == "optgroup")) {
            continue;
        }
        return e.space == Space::Html && e.name == "select";
    }
    return false;
}

// --- tokens taken into the model -------------------------------------------------------------

void HtmlStackModel::text_token() {
    if (raw_text_token_) {
        note_node(top().depth + 1);
        last_was_text_ = true;
        return;
    }
    bool blank = true;
    for (std::size_t i = token_.begin; i < token_.end && blank; ++i) {
        blank = stack_is_space(text_[i]);
    }
    if (before_body_ && in_head_phase()) {
        if (blank) {
            // White space before the body stays in the head (or its noscript).
            if (!last_was_text_) {
                note_node(top().depth + 1);
            }
            last_was_text_ = true;
            return;
        }
        leave_head();
    }
    if (template_of_columns()) {
        return;
    }
    const bool foreign = foreign_rules_for({});
    const bool select = !foreign && in_select();
    if (!foreign && !select && !blank && top().space == Space::Html && top().name == "colgroup") {
        pop_one();  // text ends a column group
    }
    const bool in_table = top().space == Space::Html && stack_is_table_context(top().name);
    if (!foreign && !select && !(in_table && blank)) {
        reconstruct();
    }
    if (!foreign && !select && !blank) {
        frameset_ok_ = false;
    }
    if (!last_was_text_) {
        note_node(insertion_depth(in_table && !blank));
    }
    last_was_text_ = true;
}

void HtmlStackModel::start_tag() {
    const std::string& name = token_.name;
    if (foreign_rules_for(name)) {
        if (!breaks_out(name)) {
            push(name, top().space, attributes_, false);
            if (token_.self_closing) {
                pop_one();
            }
            return;
        }
        while (stack_.size() > 2 && top().space != Space::Html && !top().html_integration &&
               !top().text_integration) {
            pop_one();
        }
    }
    html_start_tag();
}

void HtmlStackModel::html_start_tag() {
    const std::string& name = token_.name;
    if (before_body_ && head_start_tag()) {
        return;
    }
    if (template_of_columns() && name != "col" && name != "template" && name != "html") {
        return;  // a template of columns takes nothing else
    }
    if (top().space == Space::Html && top().name == "template" &&
        top().template_mode == TableMode::Template && !token_is(kStackTableStructure) &&
        !token_is(kStackHeadContent)) {
        stack_.back().template_mode = TableMode::None;  // a template of body content
    }
    if (in_select() && select_start_tag()) {
        return;
    }
    if (top().space == Space::Html && top().name == "colgroup" && name != "col" &&
        name != "template") {
        pop_one();  // anything else ends a column group
    }
    if (name == "html" || name == "body") {
        // Their attributes are merged onto the one element of each.
        (name == "html" ? html_attributes_ : body_attributes_) += token_.attribute_count;
        return;
    }
    if (name == "head") {
        return;
    }
    if (name == "frameset" && !frameset_ok_) {
        return;  // once the body has content a frameset is ignored
    }
    if (name == "svg" || name == "math") {
        reconstruct();
        push(name, name == "svg" ? Space::Svg : Space::MathMl, attributes_, true);
        if (token_.self_closing) {
            pop_one();
        }
        return;
    }
    if (token_is(kStackTableStructure) && table_start_tag()) {
        return;
    }
    const bool template_open = is_open("template");
    if (name == "isindex") {
        // Made into a form holding a rule, a label with a prompt and a field, and a rule.
        if (form_id_ != 0 && !template_open) {
            return;
        }
        if (const auto p = in_scope("p", true)) {
            pop_to(*p);
        }
        const std::uint32_t depth = insertion_depth(true);
        for (const std::uint32_t part : {0, 1, 1, 2, 2, 1}) {
            note_node(depth + part);
        }
        placed_depth_ = depth;
        return;
    }
    if (name == "form") {
        if (form_id_ != 0 && !template_open) {
            return;  // a form inside a form is ignored
        }
        const TableMode mode = table_mode();
        if (mode == TableMode::Table || mode == TableMode::Section || mode == TableMode::Row) {
            // In a table the form is made and closed at once.
            insert_leaf(false);
            if (!template_open) {
                form_id_ = ++next_id_;
            }
            return;
        }
    }
    if (token_is(kStackParagraphClosers)) {
        close_list_parts(name);
        if (const auto p = in_scope("p", true)) {
            pop_to(*p);
        }
        if (stack_is_heading(name) && top().space == Space::Html && stack_is_heading(top().name)) {
            pop_one();
        }
    }
    if (name == "button") {
        if (const auto button = in_scope("button")) {
            pop_to(*button);
        }
    } else if (name == "a") {
        // An open "a" is closed by the next one.
        for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
            if (active_[i].name == "a") {
                const std::uint64_t id = active_[i].id;
                adoption("a");
                erase_active(id);
                for (std::size_t j = stack_.size(); j-- > 2;) {
                    if (stack_[j].id == id) {
                        erase_open(j);
                        break;
                    }
                }
                break;
            }
        }
    } else if (name == "nobr") {
        reconstruct();
        if (in_scope("nobr")) {
            adoption("nobr");
        }
    } else if (name == "option" || name == "optgroup") {
        if (top().space == Space::Html && top().name == "option") {
            pop_one();
        }
    } else if (name == "rb" || name == "rtc" || name == "rp" || name == "rt") {
        // Ruby parts close the open parts before them (an rtc stays around rp and rt).
        if (in_scope("ruby")) {
            const bool keep_rtc = name == "rp" || name == "rt";
            while (top().space == Space::Html && (stack_is(top().name, kStackImpliedEnds) ||
                                                  (!keep_rtc && top().name == "rtc"))) {
                pop_one();
            }
        }
    }
    if (token_is(kStackFramesetEnders)) {
        frameset_ok_ = false;
    }
    if (!token_is(kStackNoReconstruction)) {
        reconstruct();
    }
    if (token_is(kStackVoid)) {
        // A hidden input in a table stays in the table.
        const auto type = name == "input" ? stack_attribute(attributes_, "type") : std::nullopt;
        insert_leaf(!(type && equals_ascii_ci(*type, "hidden")));
        return;
    }
    const bool in_head_rules = name == "script" || name == "style" || name == "template";
    const bool select_in_table = name == "select" && table_mode() != TableMode::None;
    push(name, Space::Html, attributes_, !in_head_rules);
    top_mutable().select_in_table = select_in_table;
    if (name == "form" && !template_open) {
        form_id_ = top().id;
    }
    if (token_is(kStackRawText)) {
        find_raw_text_end(token_.end, ScriptState::Data);
    }
}

// An li closes the open li of its list, a dd or dt the open dd or dt.
void HtmlStackModel::close_list_parts(std::string_view name) {
    const bool item = name == "li";
    if (!item && name != "dd" && name != "dt") {
        return;
    }
    const auto found = find_open(
        [&](const Open& e) {
            return e.space == Space::Html &&
                   (item ? e.name == "li" : (e.name == "dd" || e.name == "dt"));
        },
        [](const Open& e) {
            return e.special && !(e.space == Space::Html &&
                                  (e.name == "address" || e.name == "div" || e.name == "p"));
        });
    if (found) {
        pop_to(*found);
    }
}

// The start tags of table structure, by the insertion mode that the nearest open table part
// sets. True when the tag was taken (or ignored); false when it is handled as any other start
// tag.
bool HtmlStackModel::table_start_tag() {
    const std::string& name = token_.name;
    const auto pop_through = [&](std::string_view part) {
        if (const auto found = in_table_scope(part)) {
            pop_to(*found);
            return true;
        }
        return false;
    };
    for (int round = 0; round < 8; ++round) {
        switch (table_mode()) {
            case TableMode::None:
                return name != "table";  // table parts outside a table are ignored
            case TableMode::Template:
                // The first start tag in a template chooses the mode of its content.
                stack_.back().template_mode = name == "col"  ? TableMode::ColumnGroup
                                              : name == "tr" ? TableMode::Section
                                              : name == "td" || name == "th" ? TableMode::Row
                                              : name == "table"              ? TableMode::None
                                                                             : TableMode::Table;
                break;
            case TableMode::Cell:
                if (name == "table") {
                    return false;
                }
                if (!close_cell(false)) {
                    return true;
                }
                break;
            case TableMode::Caption:
                if (name == "table") {
                    return false;
                }
                if (!close_cell(true)) {
                    return true;
                }
                break;
            case TableMode::ColumnGroup:
                if (name == "col") {
                    insert_leaf(false);
                    return true;
                }
                if (top().name != "colgroup") {
                    return true;  // in a template of columns anything else is ignored
                }
                pop_one();
                break;
            case TableMode::Row:
                if (name == "td" || name == "th") {
                    clear_to({"tr"});
                    push(name, Space::Html, attributes_, false);
                    return true;
                }
                if (!pop_through(name == "table" ? "table" : "tr")) {
                    return true;
                }
                break;
            case TableMode::Section:
                if (name == "table") {
                    if (!pop_through("table")) {
                        return true;
                    }
                    break;
                }
                if (name != "tr" && name != "td" && name != "th") {
                    // Another section or a caption or column ends this section, if there is one.
                    if (!in_table_scope("tbody") && !in_table_scope("thead") &&
                        !in_table_scope("tfoot")) {
                        return true;
                    }
                    clear_to({"tbody", "thead", "tfoot"});
                    pop_one();
                    break;
                }
                clear_to({"tbody", "thead", "tfoot"});
                if (name == "tr") {
                    push(name, Space::Html, attributes_, false);
                    return true;
                }
                push("tr", Space::Html, {}, false);
                break;
            case TableMode::Table:
                if (name == "table") {
                    if (!pop_through("table")) {
                        return true;
                    }
                    break;
                }
                clear_to({"table"});
                if (name == "col") {
                    push("colgroup", Space::Html, {}, false);
                    insert_leaf(false);
                    return true;
                }
                if (name == "td" || name == "th" || name == "tr") {
                    push("tbody", Space::Html, {}, false);
                    break;
                }
                push(name, Space::Html, attributes_, false);
                return true;
        }
    }
    return true;
}

// The insertion mode for table parts: set by the nearest open table part (or template, or
// nothing of a table).
HtmlStackModel::TableMode HtmlStackModel::table_mode() const {
    if (!is_open("table") && !is_open("template")) {
        return TableMode::None;
    }
    for (std::size_t i = stack_.size(); i-- > 0;) {
        const Open& e = stack_[i];
        if (e.space != Space::Html) {
            continue;
        }
        if (e.name == "td" || e.name == "th") {
            return TableMode::Cell;
        }
        if (e.name == "tr") {
            return TableMode::Row;
        }
        if (stack_is_section(e.name)) {
            return TableMode::Section;
        }
        if (e.name == "caption") {
            return TableMode::Caption;
        }
        if (e.name == "colgroup") {
            return TableMode::ColumnGroup;
        }
        if (e.name == "table") {
            return TableMode::Table;
        }
        if (e.name == "template") {
            return e.template_mode;
        }
        if (e.name == "html" || e.name == "frameset") {
            return TableMode::None;
        }
    }
    return TableMode::None;
}

// Pops down to the nearest of the named parts, a template or html.
void HtmlStackModel::clear_to(std::initializer_list<std::string_view> parts) {
    while (stack_.size() > 2 &&
           !(top().space == Space::Html &&
             (top().name == "template" ||
              std::find(parts.begin(), parts.end(), top().name) != parts.end()))) {
        pop_one();
    }
}

// Before the body: the current node is the document's own (html and body stand for html and
// head) or a noscript in the head.
bool HtmlStackModel::in_head_phase() const {
    return stack_.size() == 2 || (head_noscript_ && stack_.size() == 3);
}

// Content that the head cannot hold starts the body (and ends a noscript in the head).
void HtmlStackModel::leave_head() {
    if (head_noscript_ && stack_.size() == 3) {
        pop_one();
    }
    head_noscript_ = false;
    before_body_ = false;
}

// A start tag before the body. True when the head took it (or ignored it); false when it starts
// the body and is handled as any other start tag.
bool HtmlStackModel::head_start_tag() {
    if (!in_head_phase()) {
        return false;
    }
    const std::string& name = token_.name;
    const bool noscript = head_noscript_;
    if (name == "html") {
        return false;
    }
    if (name == "head" || (noscript && name == "noscript")) {
        return true;
    }
    if (name == "basefont" || name == "bgsound" || name == "link" || name == "meta" ||
        (!noscript && name == "base")) {
        insert_leaf(false);
        return true;
    }
    if (name == "noframes" || name == "style" ||
        (!noscript && (name == "title" || name == "script" || name == "template"))) {
        push(name, Space::Html, attributes_, false);
        if (token_is(kStackRawText)) {
            find_raw_text_end(token_.end, ScriptState::Data);
        }
        return true;
    }
    if (!noscript && name == "noscript") {
        push(name, Space::Html, attributes_, false);
        head_noscript_ = true;
        return true;
    }
    if (name == "body") {
        leave_head();
        body_attributes_ += token_.attribute_count;
        return true;
    }
    leave_head();
    return false;
}

// An end tag before the body: most are ignored; br (and, outside a noscript, body and html)
// start the body.
bool HtmlStackModel::head_end_tag() {
    if (!in_head_phase()) {
        return false;
    }
    const std::string& name = token_.name;
    if (head_noscript_ && name == "noscript") {
        pop_one();
        head_noscript_ = false;
        return true;
    }
    // A noscript in the head ignores the others; the head takes body and html as br.
    if (name == "br" || (!head_noscript_ && (name == "body" || name == "html"))) {
        leave_head();
        return false;
    }
    return true;
}

// A start tag in select content. True when taken (or ignored); false when it is handled as any
// other start tag.
bool HtmlStackModel::select_start_tag() {
    const std::string& name = token_.name;
    const auto close_select = [&] {
        if (const auto select = find_open(
                [](const Open& e) { return e.space == Space::Html && e.name == "select"; },
                [](const Open&) { return false; })) {
            pop_to(*select);
        }
    };
    if (name == "html" || name == "script" || name == "template") {
        return false;
    }
    if (name == "option" || name == "optgroup") {
        if (top().name == "option") {
            pop_one();
        }
        if (name == "optgroup" && top().name == "optgroup") {
            pop_one();
        }
        push(name, Space::Html, attributes_, false);
        return true;
    }
    if (name == "select") {
        close_select();
        return true;
    }
    if (name == "input" || name == "keygen" || name == "textarea") {
        close_select();
        return false;
    }
    if (token_is(kStackTableStructure) && name != "col" && name != "colgroup" &&
        current_select().select_in_table) {
        close_select();
        return false;
    }
    return true;  // anything else is ignored
}

void HtmlStackModel::end_tag() {
    const std::string& name = token_.name;
    if (top().space != Space::Html) {
        for (std::size_t i = stack_.size(); i-- > 2;) {
            if (stack_[i].space == Space::Html) {
                break;
            }
            if (stack_[i].name == name) {
                pop_to(i);
                return;
            }
        }
    }
    html_end_tag();
}

void HtmlStackModel::html_end_tag() {
    const std::string& name = token_.name;
    if (template_of_columns() && name != "template") {
        return;
    }
    if (before_body_ && head_end_tag()) {
        return;
    }
    if (in_select() && select_end_tag()) {
        return;
    }
    if (top().space == Space::Html && top().name == "colgroup") {
        if (name == "colgroup") {
            pop_one();
            return;
        }
        if (name == "col") {
            return;
        }
        pop_one();  // anything else ends the column group first
    }
    if (name == "html" || name == "body" || name == "head") {
        return;
    }
    if (name == "frameset") {
        // Only a frameset that is the current node closes: the tree builder ignores a frameset
        // start tag once the body has content, and then this end tag too.
        if (top().space == Space::Html && top().name == "frameset") {
            pop_one();
        }
        return;
    }
    if (name == "br") {
        reconstruct();
        insert_leaf(true);
        return;
    }
    if (name == "p") {
        if (const auto p = in_scope("p", true)) {
            pop_to(*p);
        } else {
            insert_leaf(true);  // an empty paragraph
        }
        return;
    }
    if (name == "form") {
        // The elements whose end tags are implied close, then only the form itself leaves the
        // stack.
        const bool template_open = is_open("template");
        const std::uint64_t id = form_id_;
        if (!template_open) {
            form_id_ = 0;
        }
        const auto find_form = [&] {
            return find_open(
                [&](const Open& e) {
                    return template_open ? e.space == Space::Html && e.name == "form"
                                         : id != 0 && e.id == id;
                },
                [](const Open& e) { return e.scope_boundary; });
        };
        if (find_form()) {
            while (top().space == Space::Html &&
                   (stack_is(top().name, kStackImpliedEnds) || top().name == "rtc")) {
                pop_one();
            }
            if (!template_open) {
                if (const auto form = find_form()) {
                    erase_open(*form);
                }
            } else if (top().space == Space::Html && top().name == "form") {
                pop_one();  // in a template the form closes only when it is the current node
            }
        }
        return;
    }
    if (name == "template") {
        if (const auto found = find_open(
                [](const Open& e) { return e.space == Space::Html && e.name == "template"; },
                [](const Open&) { return false; })) {
            pop_to(*found);
            clear_to_marker();
        }
        return;
    }
    if (token_is(kStackFormatting)) {
        adoption(name);
        return;
    }
    if (name == "li") {
        if (const auto found = in_scope("li", false, true)) {
            pop_to(*found);
        }
        return;
    }
    if (stack_is_heading(name)) {
        const auto found = find_open(
            [](const Open& e) { return e.space == Space::Html && stack_is_heading(e.name); },
            [](const Open& e) { return e.scope_boundary; });
        if (found) {
            pop_to(*found);
        }
        return;
    }
    if (token_is(kStackTableStructure)) {
        table_end_tag();
        return;
    }
    if (token_is(kStackBlockEnds)) {
        if (const auto found = in_scope(name)) {
            pop_to(*found);
            if (name == "applet" || name == "marquee" || name == "object") {
                clear_to_marker();
            }
        }
        return;
    }
    any_other_end(name);
}

// The end tags of table structure, by the insertion mode that the nearest open table part sets:
// an end tag of an outer part first closes the inner ones (when they are open in table scope).
void HtmlStackModel::table_end_tag() {
    const std::string& name = token_.name;
    const bool section_tag = stack_is_section(name);
    const auto any_section = [&] {
        return in_table_scope("tbody") || in_table_scope("thead") || in_table_scope("tfoot");
    };
    for (int round = 0; round < 6; ++round) {
        switch (table_mode()) {
            case TableMode::Cell:
                if (name == "td" || name == "th") {
                    if (in_table_scope(name)) {
                        close_cell(false);
                    }
                    return;
                }
                if (!(name == "table" || name == "tr" || section_tag) || !in_table_scope(name)) {
                    return;
                }
                close_cell(false);
                break;
            case TableMode::Caption:
                if (name == "caption" || name == "table") {
                    if (!in_table_scope("caption")) {
                        return;
                    }
                    close_cell(true);
                    if (name == "caption") {
                        return;
                    }
                    break;
                }
                return;
            case TableMode::Row:
                if (name == "tr" || name == "table" || section_tag) {
                    if (!in_table_scope("tr") || (section_tag && !in_table_scope(name))) {
                        return;
                    }
                    clear_to({"tr"});
                    pop_one();
                    if (name == "tr") {
                        return;
                    }
                    break;
                }
                return;
            case TableMode::Section:
                if (section_tag || name == "table") {
                    if (section_tag ? !in_table_scope(name) : !any_section()) {
                        return;
                    }
                    clear_to({"tbody", "thead", "tfoot"});
                    pop_one();
                    if (section_tag) {
                        return;
                    }
                    break;
                }
                return;
            case TableMode::Table:
                if (name == "table") {
                    if (const auto found = in_table_scope("table")) {
                        pop_to(*found);
                    }
                }
                return;
            default:
                return;
        }
    }
}

// An end tag in select content. True when taken (or ignored); false when it is handled as any
// other end tag.
bool HtmlStackModel::select_end_tag() {
    const std::string& name = token_.name;
    if (name == "template") {
        return false;
    }
    if (name == "optgroup") {
        if (top().name == "option" && stack_[stack_.size() - 2].name == "optgroup") {
            pop_one();
        }
        if (top().name == "optgroup") {
            pop_one();
        }
        return true;
    }
    if (name == "option") {
        if (top().name == "option") {
            pop_one();
        }
        return true;
    }
    const bool table_part = token_is(kStackTableStructure) && name != "col" && name != "colgroup" &&
                            current_select().select_in_table;
    if (name == "select" || (table_part && in_table_scope(name))) {
        if (const auto select = find_open(
                [](const Open& e) { return e.space == Space::Html && e.name == "select"; },
                [](const Open&) { return false; })) {
            pop_to(*select);
        }
        return name == "select";
    }
    return true;  // anything else is ignored
}

// An end tag pops to its element unless a special element lies between; one of an unknown
// name pops to the nearest element of any unknown name.
void HtmlStackModel::any_other_end(std::string_view name) {
    const bool unknown = !token_is(kStackKnown);
    if (unknown ? unknown_open_ == 0 : !is_open(name)) {
        return;
    }
    const auto found = find_open(
        [&](const Open& e) {
            return e.space == Space::Html && (unknown ? e.unknown : e.name == name);
        },
        [](const Open& e) { return e.special; });
    if (found) {
        pop_to(*found);
    }
}

// A formatting end tag: pops to its element, or, when a special element opened inside it is
// still open (the furthest block), moves that block out of it with copies of the formatting
// elements between (at most three) and puts a new copy of the element inside the block, at
// most eight times for one tag.
void HtmlStackModel::adoption(std::string_view name) {
    if (top().space == Space::Html && top().name == name && !listed_.contains(top().id)) {
        pop_one();
        return;
    }
    for (int round = 0; round < 8; ++round) {
        std::optional<std::size_t> entry;
        for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
            if (active_[i].name == name) {
                entry = i;
                break;
            }
        }
        if (!entry) {
            return;  // the tree builder ignores it
        }
        const std::uint64_t id = active_[*entry].id;
        if (!open_formatting_.contains(id)) {
            erase_active_at(*entry);  // no longer open: it only leaves the list
            return;
        }
        std::optional<std::size_t> at;
        for (std::size_t i = stack_.size(); i-- > 2;) {
            if (stack_[i].id == id) {
                at = i;
                break;
            }
            if (stack_[i].scope_boundary) {
                return;  // not in scope: ignored
            }
        }
        if (!at) {
            erase_active_at(*entry);
            return;
        }
        std::optional<std::size_t> block;
        for (std::size_t i = *at + 1; i < stack_.size(); ++i) {
            if (stack_[i].special) {
                block = i;
                break;
            }
        }
        if (!block) {
            pop_to(*at);
            erase_active(id);
            return;
        }
        // Between the element and the block, from the block up: elements that are not active
        // formatting elements leave the stack; of the active ones the three nearest the block
        // are copied, the others leave the list but stay on the stack where they are.
        std::vector<bool> copied(*block - *at, false);
        std::vector<bool> kept(*block - *at, false);
        for (std::size_t i = *block; i-- > *at + 1;) {
            if (!stack_[i].formatting || !listed_.contains(stack_[i].id)) {
                continue;
            }
            if (*block - i <= 3) {
                copied[i - *at] = true;
            } else {
                erase_active(stack_[i].id);
                kept[i - *at] = true;
            }
        }
        // The copies and the block go under the common ancestor (beside a table when that is a
        // table part); the new element takes the block's children.
        const Open& ancestor = stack_[*at - 1];
        const std::uint32_t base =
            ancestor.space == Space::Html && stack_is_table_context(ancestor.name)
                ? table_depth(*at)
                : ancestor.depth + 1;
        std::vector<Open> rebuilt;
        rebuilt.reserve(stack_.size() - *at + 1);
        for (std::size_t i = *at + 1; i < *block; ++i) {
            if (kept[i - *at]) {
                rebuilt.push_back(std::move(stack_[i]));
            }
        }
        std::uint32_t depth = base;
        for (std::size_t i = *at + 1; i < *block; ++i) {
            if (copied[i - *at]) {
                stack_[i].depth = depth++;
                rebuilt.push_back(std::move(stack_[i]));
                ++nodes_;
            } else if (!kept[i - *at]) {
                count_open(stack_[i], -1);
                open_formatting_.erase(stack_[i].id);
            }
        }
        const std::uint32_t old_block = stack_[*block].depth;
        stack_[*block].depth = depth;
        rebuilt.push_back(std::move(stack_[*block]));
        Open copy;
        copy.name = std::string(name);
        copy.depth = depth + 1;
        copy.id = ++next_id_;
        copy.formatting = true;
        relist(id, copy.id);  // the element leaves the stack, its copy takes its place
        count_open(stack_[*at], -1);
        open_formatting_.erase(id);
        open_formatting_.insert(copy.id);
        count_open(copy, 1);
        ++nodes_;
        rebuilt.push_back(std::move(copy));
        max_depth_ = std::max(max_depth_, depth + 1);
        for (std::size_t i = *block + 1; i < stack_.size(); ++i) {
            const std::int64_t moved = static_cast<std::int64_t>(stack_[i].depth) +
                                       static_cast<std::int64_t>(depth) + 1 -
                                       static_cast<std::int64_t>(old_block);
            stack_[i].depth = static_cast<std::uint32_t>(std::max<std::int64_t>(moved, 1));
            max_depth_ = std::max(max_depth_, stack_[i].depth);
            rebuilt.push_back(std::move(stack_[i]));
        }
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(*at), stack_.end());
        for (Open& open : rebuilt) {
            stack_.push_back(std::move(open));
        }
        last_was_text_ = false;
    }
}

}  // namespace qm
