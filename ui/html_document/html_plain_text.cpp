#include "ui/html_document/html_plain_text.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/util/text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// --- names -----------------------------------------------------------------------------------

bool plain_name_in(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content the text leaves out, children unvisited.
bool plain_is_left_out(std::string_view name) {
    return plain_name_in(name, {"svg", "wbr", "style", "video", "audio", "script", "iframe",
                                "object", "canvas", "template", "noscript"});
}

bool plain_is_cell(std::string_view name) {
    return name == "td" || name == "th";
}

// --- the nesting guard -----------------------------------------------------------------------
//
// The tree builder checks scopes by walking its stack of open elements, so its time grows with
// the depth of the tree, and a few megabytes of nested tags would take hours. This guard goes
// once over the text with a small model of that stack (implied ends of paragraphs, list items,
// cells and rows, end tags that stop at a scope or special element, formatting elements that are
// made again after an outer end tag popped them) and leaves out every start tag that would open
// an element deeper than kHtmlPlainTextMaxDepth, with its end tag; an element whose content is
// left out of the text anyway is left out whole. It also caps the attributes of one tag, which
// the tree builder compares pairwise. Text is never dropped. The model errs towards a deeper
// stack, so ordinary documents pass unchanged.

constexpr std::size_t kPlainMaxAttributes = 256;      // per tag
constexpr std::size_t kPlainMaxRootAttributes = 256;  // over all html and body start tags

bool plain_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool plain_is_void(std::string_view name) {
    return plain_name_in(
        name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
               "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

bool plain_is_raw_text(std::string_view name) {
    return plain_name_in(name, {"script", "style", "xmp", "iframe", "noembed", "noframes",
                                "noscript", "textarea", "title", "plaintext"});
}

bool plain_is_formatting(std::string_view name) {
    return plain_name_in(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                                "strike", "strong", "tt", "u"});
}

bool plain_is_marker(std::string_view name) {
    return plain_name_in(name, {"td", "th", "caption", "marquee", "object", "applet", "template"});
}

bool plain_is_scope_boundary(std::string_view name) {
    return plain_name_in(name, {"applet", "caption", "html", "table", "td", "th", "marquee",
                                "object", "template", "svg", "math", "foreignobject"});
}

bool plain_is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool plain_breaks_out_of_foreign(std::string_view name) {
    return plain_is_heading(name) ||
           plain_name_in(name,
                         {"b",   "big",   "blockquote", "body",  "br",    "center", "code",   "dd",
                          "div", "dl",    "dt",         "em",    "embed", "head",   "hr",     "i",
                          "img", "li",    "listing",    "menu",  "meta",  "nobr",   "ol",     "p",
                          "pre", "ruby",  "s",          "small", "span",  "strong", "strike", "sub",
                          "sup", "table", "tt",         "u",     "ul",    "var"});
}

// Start tags that close an open paragraph.
bool plain_closes_paragraph(std::string_view name) {
    return is_html_block_element(name) || plain_is_heading(name) ||
           plain_name_in(name,
                         {"dir", "hgroup", "listing", "plaintext", "xmp", "hr", "li", "dd", "dt"});
}

bool plain_is_special(std::string_view name) {
    return is_html_block_element(name) || plain_is_heading(name) || plain_is_void(name) ||
           plain_is_raw_text(name) ||
           plain_name_in(
               name, {"applet", "body",   "button",   "caption", "colgroup", "dir",    "frameset",
                      "head",   "hgroup", "html",     "listing", "marquee",  "object", "select",
                      "tbody",  "td",     "template", "tfoot",   "th",       "thead",  "tr"});
}

// Elements at which a search for an open element stops, besides scopes and special elements.
constexpr std::uint8_t kPlainBarrierButton = 1;  // button
constexpr std::uint8_t kPlainBarrierList = 2;    // ul, ol, menu, dir
constexpr std::uint8_t kPlainBarrierDl = 4;      // dl
constexpr std::uint8_t kPlainBarrierTable = 8;   // table

std::uint8_t plain_barrier(std::string_view name) {
    if (name == "button") {
        return kPlainBarrierButton;
    }
    if (plain_name_in(name, {"ul", "ol", "menu", "dir"})) {
        return kPlainBarrierList;
    }
    if (name == "dl") {
        return kPlainBarrierDl;
    }
    return name == "table" ? kPlainBarrierTable : 0;
}

// The most formatting elements kept active at once: the tree builder makes all of them again
// before each later text, so further formatting start tags (which add nothing to the text) are
// left out.
constexpr std::size_t kPlainMaxActiveFormatting = 12;

constexpr std::size_t kPlainMaxSearch = 64;

// One tag read by the guard.
struct PlainTag {
    std::string name;  // ASCII lower case
    std::size_t start = 0;
    std::size_t end = 0;  // just after `>`
    std::size_t name_end = 0;
    std::string_view attributes;  // the raw text between the name and `>`, for comparing tags
    std::size_t attribute_count = 0;
    std::size_t cap_end = 0;  // just after the last attribute within kPlainMaxAttributes
    bool is_end = false;
    bool self_closing = false;
};

// Reads the tag at `at` (a `<` followed by a letter, or `</` and a letter); none when the text
// ends inside it (the tree builder drops such a tag).
std::optional<PlainTag> plain_read_tag(std::string_view text, std::size_t at) {
    PlainTag tag;
    tag.start = at;
    std::size_t i = at + 1;
    if (text[i] == '/') {
        tag.is_end = true;
        ++i;
    }
    const std::size_t name_start = i;
    while (i < text.size() && !plain_is_space(text[i]) && text[i] != '/' && text[i] != '>') {
        ++i;
    }
    tag.name = ascii_lower(text.substr(name_start, i - name_start));
    tag.name_end = i;
    tag.cap_end = i;
    while (true) {
        while (i < text.size() && (plain_is_space(text[i]) || text[i] == '/')) {
            ++i;
        }
        if (i >= text.size()) {
            return std::nullopt;
        }
        if (text[i] == '>') {
            tag.self_closing = text[i - 1] == '/';
            tag.attributes = text.substr(tag.name_end, i - tag.name_end);
            tag.end = i + 1;
            return tag;
        }
        // An attribute name (its first byte may be `=`), then an optional value.
        ++i;
        while (i < text.size() && !plain_is_space(text[i]) && text[i] != '/' && text[i] != '>' &&
               text[i] != '=') {
            ++i;
        }
        std::size_t j = i;
        while (j < text.size() && plain_is_space(text[j])) {
            ++j;
        }
        if (j < text.size() && text[j] == '=') {
            ++j;
            while (j < text.size() && plain_is_space(text[j])) {
                ++j;
            }
            if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                const std::size_t close = text.find(text[j], j + 1);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                j = close + 1;
            } else {
                while (j < text.size() && !plain_is_space(text[j]) && text[j] != '>') {
                    ++j;
                }
            }
            i = j;
        }
        ++tag.attribute_count;
        if (tag.attribute_count <= kPlainMaxAttributes) {
            tag.cap_end = i;
        }
    }
}

// Just after the end tag of a raw-text element whose content starts at `from`: the first
// `</name` followed by white space, `/` or `>`, through its `>`; the text's end when there is
// none (always for `plaintext`).
std::size_t plain_raw_text_end(std::string_view text, std::size_t from, std::string_view name) {
    if (name == "plaintext") {
        return text.size();
    }
    std::size_t at = from;
    while ((at = text.find("</", at)) != std::string_view::npos) {
        const std::size_t after = at + 2 + name.size();
        if (after <= text.size() && equals_ascii_ci(text.substr(at + 2, name.size()), name) &&
            (after == text.size() || plain_is_space(text[after]) || text[after] == '/' ||
             text[after] == '>')) {
            const std::size_t close = text.find('>', after);
            return close == std::string_view::npos ? text.size() : close + 1;
        }
        at += 2;
    }
    return text.size();
}

struct PlainNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};

class PlainNestingGuard {
public:
    explicit PlainNestingGuard(std::string_view text) : text_(text) {}

    // The text to parse: the input itself when nothing had to be left out.
    std::optional<std::string> run();

private:
    struct Open {
        std::string name;
        std::uint64_t active_id = 0;  // its entry among the active formatting elements, 0 none
        bool scope_boundary = false;
        bool special = false;
        std::uint8_t barrier = 0;  // kPlainBarrier... bits
    };
    struct Active {
        std::string name;
        std::string_view attributes;
        std::uint64_t id = 0;  // ascending along the list
        bool marker = false;
        bool open = true;
    };

    void keep_until(std::size_t end) {
        if (cursor_ < end) {
            kept_.emplace_back(cursor_, end);
            cursor_ = end;
        }
    }
    void drop_until(std::size_t end) {
        dropped_any_ = true;
        if (cursor_ < end) {
            cursor_ = end;
        }
    }
    void text_token(std::size_t end);
    void start_tag(const PlainTag& tag);
    void end_tag(const PlainTag& tag);

    void push(std::string name, std::string_view attributes);
    void pop();
    void pop_through(std::size_t index);
    std::optional<std::size_t> find_open(std::initializer_list<std::string_view> names,
                                         bool stop_at_scope, bool stop_at_special,
                                         std::uint8_t barriers) const;
    void close_formatting(const std::string& name);
    void leave_foreign();
    void reconstruct();
    std::size_t active_since_marker() const {
        std::size_t count = 0;
        for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
            ++count;
        }
        return count;
    }
    Active* find_active(std::uint64_t id);
    void erase_active(std::uint64_t id);
    bool foreign() const { return foreign_depth_ > 0; }

    std::string_view text_;
    std::size_t cursor_ = 0;  // everything before it is kept or dropped
    std::vector<std::pair<std::size_t, std::size_t>> kept_;
    bool dropped_any_ = false;
    std::vector<Open> stack_;
    // How many elements of each name the stack holds.
    std::unordered_map<std::string, std::size_t, PlainNameHash, std::equal_to<>> open_counts_;
    std::vector<Active> active_;
    std::uint64_t next_id_ = 1;
    std::size_t foreign_depth_ = 0;
    std::size_t root_attributes_ = 0;
    // Start tags left out, by name, whose end tags are still to come.
    std::vector<std::pair<std::string, std::size_t>> dropped_open_;
};

void PlainNestingGuard::push(std::string name, std::string_view attributes) {
    Open open;
    if (plain_is_formatting(name)) {
        // At most three equal entries after the last marker: the earliest goes.
        std::size_t equal = 0;
        std::optional<std::size_t> earliest;
        for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
            if (active_[i].name == name && active_[i].attributes == attributes) {
                ++equal;
                earliest = i;
            }
        }
        if (equal >= 3 && earliest) {
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(*earliest));
        }
        open.active_id = next_id_++;
        active_.push_back({name, attributes, open.active_id, false, true});
    } else if (plain_is_marker(name)) {
        active_.push_back({name, {}, next_id_++, true, true});
    }
    if (name == "svg" || name == "math") {
        ++foreign_depth_;
    }
    open.scope_boundary = plain_is_scope_boundary(name);
    open.special = plain_is_special(name);
    open.barrier = plain_barrier(name);
    ++open_counts_[name];
    open.name = std::move(name);
    stack_.push_back(std::move(open));
}

PlainNestingGuard::Active* PlainNestingGuard::find_active(std::uint64_t id) {
    auto at =
        std::lower_bound(active_.begin(), active_.end(), id,
                         [](const Active& entry, std::uint64_t key) { return entry.id < key; });
    return at != active_.end() && at->id == id ? &*at : nullptr;
}

void PlainNestingGuard::pop() {
    Open& top = stack_.back();
    if (top.name == "svg" || top.name == "math") {
        --foreign_depth_;
    }
    if (top.active_id != 0) {
        if (Active* entry = find_active(top.active_id)) {
            entry->open = false;
        }
    }
    if (plain_is_marker(top.name)) {
        while (!active_.empty()) {
            const bool marker = active_.back().marker;
            active_.pop_back();
            if (marker) {
                break;
            }
        }
    }
    --open_counts_.find(top.name)->second;
    stack_.pop_back();
}

void PlainNestingGuard::pop_through(std::size_t index) {
    while (stack_.size() > index) {
        pop();
    }
}

void PlainNestingGuard::erase_active(std::uint64_t id) {
    if (Active* entry = find_active(id)) {
        active_.erase(active_.begin() + (entry - active_.data()));
    }
}

// The nearest open element with one of the names, searched from the innermost outwards and
// stopping at the first scope boundary, special element or barrier as asked, and after
// kPlainMaxSearch elements (a tag that would close an element further out is taken to close
// nothing, which only makes the stack look deeper).
std::optional<std::size_t> PlainNestingGuard::find_open(
    std::initializer_list<std::string_view> names, bool stop_at_scope, bool stop_at_special,
    std::uint8_t barriers) const {
    if (std::none_of(names.begin(), names.end(), [this](std::string_view name) {
            auto count = open_counts_.find(name);
            return count != open_counts_.end() && count->second > 0;
        })) {
        return std::nullopt;
    }
    const std::size_t lowest =
        stack_.size() > kPlainMaxSearch ? stack_.size() - kPlainMaxSearch : 0;
    for (std::size_t i = stack_.size(); i-- > lowest;) {
        const std::string& open = stack_[i].name;
        if (plain_name_in(open, names)) {
            return i;
        }
        if ((stop_at_scope && stack_[i].scope_boundary) || (stop_at_special && stack_[i].special) ||
            (stack_[i].barrier & barriers) != 0) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Formatting elements that an outer end tag popped while they stayed active are made again.
void PlainNestingGuard::reconstruct() {
    if (active_.empty() || active_.back().marker || active_.back().open) {
        return;
    }
    std::size_t first = active_.size() - 1;
    while (first > 0 && !active_[first - 1].marker && !active_[first - 1].open) {
        --first;
    }
    for (std::size_t i = first; i < active_.size(); ++i) {
        active_[i].open = true;
        ++open_counts_[active_[i].name];
        stack_.push_back({active_[i].name, active_[i].id, false, false});
    }
}

// The end tag of a formatting element (or a new `a` or `nobr` while one is active).
void PlainNestingGuard::close_formatting(const std::string& name) {
    const auto at = find_open({name}, false, false, 0);
    if (!at) {
        for (std::size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
            if (active_[i].name == name) {
                active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        return;
    }
    const std::uint64_t id = stack_[*at].active_id;
    const bool special_above =
        std::any_of(stack_.begin() + static_cast<std::ptrdiff_t>(*at) + 1, stack_.end(),
                    [](const Open& open) { return open.special; });
    if (special_above) {
        // The tree builder moves what follows the special element into a copy of the
        // formatting element: one element leaves the stack and one comes on top.
        --open_counts_.find(name)->second;
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(*at));
        erase_active(id);
        push(name, {});
        return;
    }
    pop_through(*at);
    erase_active(id);
}

// An HTML element inside SVG or MathML closes the foreign elements around it.
void PlainNestingGuard::leave_foreign() {
    while (foreign_depth_ > 0 && !stack_.empty()) {
        pop();
    }
}

void PlainNestingGuard::text_token(std::size_t end) {
    const std::string_view text = text_.substr(cursor_, end - cursor_);
    if (std::any_of(text.begin(), text.end(), [](char c) { return !plain_is_space(c); })) {
        reconstruct();
    }
    keep_until(end);
}

void PlainNestingGuard::start_tag(const PlainTag& tag) {
    const std::string& name = tag.name;
    std::size_t end = tag.end;
    if (name == "html" || name == "body") {
        root_attributes_ += tag.attribute_count;
        if (root_attributes_ > kPlainMaxRootAttributes) {
            // The tree builder adds each new attribute to the one html or body element
            // after comparing it with all it has; the text needs none of them.
            drop_until(end);
            return;
        }
    }
    // A tag with very many attributes keeps the first ones.
    const bool capped = tag.attribute_count > kPlainMaxAttributes;
    auto keep_tag = [&] {
        if (capped) {
            keep_until(tag.cap_end);
            drop_until(tag.end - 1);
        }
        keep_until(tag.end);
    };

    if (foreign() && plain_breaks_out_of_foreign(name)) {
        leave_foreign();
    }
    if (!foreign() && plain_is_raw_text(name)) {
        // Content and end tag in one token; it opens nothing that stays open.
        end = plain_raw_text_end(text_, tag.end, name);
        if (!plain_is_left_out(name)) {
            reconstruct();
        }
        keep_tag();
        keep_until(end);
        return;
    }
    if (foreign() ? tag.self_closing : plain_is_void(name)) {
        if (!plain_closes_paragraph(name)) {
            reconstruct();
        } else if (auto p = find_open({"p"}, true, false, kPlainBarrierButton)) {
            pop_through(*p);
        }
        keep_tag();
        return;
    }

    // Implied ends.
    if (!foreign()) {
        if (plain_closes_paragraph(name)) {
            if (auto p = find_open({"p"}, true, false, kPlainBarrierButton)) {
                pop_through(*p);
            }
        }
        std::optional<std::size_t> closed;
        if (name == "li") {
            closed = find_open({"li"}, true, false, kPlainBarrierList);
        } else if (name == "dd" || name == "dt") {
            closed = find_open({"dd", "dt"}, true, false, kPlainBarrierDl);
        } else if (plain_is_cell(name)) {
            closed = find_open({"td", "th"}, false, false, kPlainBarrierTable);
        } else if (name == "tr") {
            closed = find_open({"tr"}, false, false, kPlainBarrierTable);
        } else if (plain_name_in(name, {"tbody", "thead", "tfoot"})) {
            closed = find_open({"tbody", "thead", "tfoot"}, false, false, kPlainBarrierTable);
        } else if (plain_is_heading(name)) {
            if (!stack_.empty() && plain_is_heading(stack_.back().name)) {
                closed = stack_.size() - 1;
            }
        } else if (name == "option" || name == "optgroup") {
            if (!stack_.empty() && stack_.back().name == "option") {
                pop();
            }
            if (name == "optgroup" && !stack_.empty() && stack_.back().name == "optgroup") {
                pop();
            }
        } else if (name == "a" || name == "nobr") {
            close_formatting(name);
        } else if (name == "button") {
            closed = find_open({"button"}, true, false, 0);
        }
        if (closed) {
            pop_through(*closed);
        }
        if (!plain_closes_paragraph(name) && !plain_name_in(name, {"tr", "tbody", "thead"})) {
            reconstruct();
        }
        // Rows and row groups the tree builder adds around a cell or row written straight
        // into a table.
        const std::string_view top = stack_.empty() ? std::string_view() : stack_.back().name;
        if ((plain_is_cell(name) || name == "tr") && top == "table") {
            push("tbody", {});
        }
        if (plain_is_cell(name) &&
            (top == "table" || plain_name_in(top, {"tbody", "thead", "tfoot"}))) {
            push("tr", {});
        }
    }
    if (plain_name_in(name, {"html", "head", "body", "frameset"})) {
        keep_tag();  // never a second one of these: the tree builder merges or ignores it
        return;
    }

    if (stack_.size() >= kHtmlPlainTextMaxDepth ||
        (plain_is_formatting(name) && active_since_marker() >= kPlainMaxActiveFormatting)) {
        if (plain_is_left_out(name)) {
            // Left out of the text anyway: the element goes whole, through its matching end.
            std::size_t nesting = 1;
            std::size_t at = tag.end;
            while (nesting > 0 && (at = text_.find('<', at)) != std::string_view::npos) {
                if (at + 2 < text_.size() && text_[at + 1] == '/' &&
                    is_ascii_letter(text_[at + 2])) {
                    auto inner = plain_read_tag(text_, at);
                    if (!inner) {
                        at = text_.size();
                        break;
                    }
                    nesting -= inner->name == name ? 1 : 0;
                    at = inner->end;
                } else if (at + 1 < text_.size() && is_ascii_letter(text_[at + 1])) {
                    auto inner = plain_read_tag(text_, at);
                    if (!inner) {
                        at = text_.size();
                        break;
                    }
                    nesting += inner->name == name && !inner->self_closing ? 1 : 0;
                    at = inner->end;
                } else {
                    ++at;
                }
            }
            drop_until(at == std::string_view::npos ? text_.size() : at);
            return;
        }
        auto counted = std::find_if(dropped_open_.begin(), dropped_open_.end(),
                                    [&](const auto& entry) { return entry.first == name; });
        if (counted == dropped_open_.end()) {
            dropped_open_.emplace_back(name, 1);
        } else {
            ++counted->second;
        }
        drop_until(tag.end);
        return;
    }
    keep_tag();
    push(name, tag.attributes);
}

void PlainNestingGuard::end_tag(const PlainTag& tag) {
    const std::string& name = tag.name;
    auto counted = std::find_if(dropped_open_.begin(), dropped_open_.end(),
                                [&](const auto& entry) { return entry.first == name; });
    if (counted != dropped_open_.end() && counted->second > 0) {
        --counted->second;
        drop_until(tag.end);
        return;
    }
    keep_until(tag.end);
    if (plain_is_formatting(name)) {
        close_formatting(name);
        return;
    }
    const bool special = plain_is_special(name) || foreign();
    if (auto at = find_open({name}, special, !special, 0)) {
        pop_through(*at);
    }
}

std::optional<std::string> PlainNestingGuard::run() {
    std::size_t at = 0;
    while ((at = text_.find('<', at)) != std::string_view::npos) {
        const std::size_t rest = text_.size() - at;
        if (rest >= 4 && text_.substr(at, 4) == "<!--") {
            text_token(at);
            std::size_t close = text_.find("-->", at + 2);
            if (text_.substr(at, 5) == "<!-->") {
                close = at + 2;
            } else if (text_.substr(at, 6) == "<!--->") {
                close = at + 3;
            }
            at = close == std::string_view::npos ? text_.size() : close + 3;
            keep_until(at);
        } else if (rest >= 9 && foreign() && text_.substr(at, 9) == "<![CDATA[") {
            text_token(at);
            const std::size_t close = text_.find("]]>", at + 9);
            at = close == std::string_view::npos ? text_.size() : close + 3;
            keep_until(at);
        } else if (rest >= 2 && (text_[at + 1] == '!' || text_[at + 1] == '?' ||
                                 (text_[at + 1] == '/' && (rest == 2 || text_[at + 2] == '>' ||
                                                           !is_ascii_letter(text_[at + 2]))))) {
            // A doctype, a bogus comment or `</>`: nothing that opens or closes an element.
            text_token(at);
            const std::size_t close = text_.find('>', at + 2);
            at = close == std::string_view::npos ? text_.size() : close + 1;
            keep_until(at);
        } else if (rest >= 2 &&
                   (is_ascii_letter(text_[at + 1]) ||
                    (text_[at + 1] == '/' && rest >= 3 && is_ascii_letter(text_[at + 2])))) {
            text_token(at);
            auto tag = plain_read_tag(text_, at);
            if (!tag) {
                // Unfinished at the end of the text: the tree builder drops it.
                keep_until(text_.size());
                break;
            }
            if (tag->is_end) {
                end_tag(*tag);
            } else {
                start_tag(*tag);
            }
            at = cursor_;
        } else {
            ++at;
        }
    }
    if (cursor_ < text_.size()) {
        text_token(text_.size());
    }
    if (!dropped_any_) {
        return std::nullopt;
    }
    std::string guarded;
    for (const auto& [start, end] : kept_) {
        guarded.append(text_.substr(start, end - start));
    }
    return guarded;
}

// --- parsing ---------------------------------------------------------------------------------
//
// The tree builder's own clean-up recurses once per level of the tree; every block it hands
// out is therefore kept on a list of our own and freed at once, and the clean-up never runs.

struct PlainAllocation {
    PlainAllocation* previous;
    PlainAllocation* next;
};
static_assert(sizeof(PlainAllocation) <= sizeof(std::max_align_t));

class PlainParseArena {
public:
    PlainParseArena() { head_.previous = head_.next = &head_; }
    PlainParseArena(const PlainParseArena&) = delete;
    PlainParseArena& operator=(const PlainParseArena&) = delete;
    ~PlainParseArena() {
        for (PlainAllocation* block = head_.next; block != &head_;) {
            PlainAllocation* next = block->next;
            std::free(block);
            block = next;
        }
    }

    static void* allocate(void* userdata, std::size_t size) {
        auto* arena = static_cast<PlainParseArena*>(userdata);
        void* memory = std::malloc(sizeof(std::max_align_t) + size);
        if (memory == nullptr) {
            return nullptr;  // as the tree builder's default allocator would
        }
        auto* block = static_cast<PlainAllocation*>(memory);
        block->next = arena->head_.next;
        block->previous = &arena->head_;
        arena->head_.next->previous = block;
        arena->head_.next = block;
        return static_cast<char*>(memory) + sizeof(std::max_align_t);
    }
    static void deallocate(void*, void* pointer) {
        if (pointer == nullptr) {
            return;
        }
        auto* block = reinterpret_cast<PlainAllocation*>(static_cast<char*>(pointer) -
                                                         sizeof(std::max_align_t));
        block->previous->next = block->next;
        block->next->previous = block->previous;
        std::free(block);
    }

private:
    PlainAllocation head_;
};

std::string plain_tag_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return gumbo_normalized_tagname(element.tag);
    }
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return ascii_lower(std::string_view(original.data, original.length));
}

bool plain_is_element(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool plain_is_text(const GumboNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
           node->type == GUMBO_NODE_CDATA;
}

const GumboVector* plain_children(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) {
        return &node->v.document.children;
    }
    if (plain_is_element(node)) {
        return &node->v.element.children;
    }
    return nullptr;
}

const GumboNode* plain_child(const GumboVector& children, std::size_t index) {
    return static_cast<const GumboNode*>(children.data[index]);
}

// The first `body` element in document order, else the document.
const GumboNode* plain_start_node(const GumboNode* document) {
    std::vector<const GumboNode*> pending{document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (plain_is_element(node) && plain_tag_name(node->v.element) == "body") {
            return node;
        }
        if (const GumboVector* children = plain_children(node)) {
            for (std::size_t i = children->length; i-- > 0;) {
                pending.push_back(plain_child(*children, i));
            }
        }
    }
    return document;
}

// --- text ------------------------------------------------------------------------------------

bool plain_ends_line(const std::string& output) {
    return output.empty() || output.back() == '\n';
}

bool plain_is_fold_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Appends one piece of character data: no-break spaces become spaces; outside preformatted
// text every line keeps its leading spaces and tabs, folds each later run of spaces, tabs,
// vertical tabs and form feeds into one space and loses the white space at its end. The last
// line of the piece has no line end yet: what follows may continue it (`a <b>b</b>`), so a run
// of white space at its end stays as one space, and a piece of nothing but spaces counts as
// one only within a line and after no other space.
void plain_append_text(std::string& output, std::string_view text, bool preformatted) {
    std::string spaced = replace_all(text, "\xC2\xA0", " ");
    if (preformatted) {
        output += spaced;
        return;
    }
    spaced = replace_all(replace_all(spaced, "\r\n", "\n"), "\r", "\n");
    std::string_view rest = spaced;
    while (true) {
        const std::size_t line_end = rest.find('\n');
        const bool last = line_end == std::string_view::npos;
        const std::string_view line = last ? rest : rest.substr(0, line_end);
        std::size_t lead = 0;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) {
            ++lead;
        }
        std::string converted(line.substr(0, lead));
        bool in_run = false;
        for (std::size_t i = lead; i < line.size(); ++i) {
            if (plain_is_fold_space(line[i])) {
                if (!in_run) {
                    converted += ' ';
                }
                in_run = true;
            } else {
                converted += line[i];
                in_run = false;
            }
        }
        const std::string_view trimmed = trim_unicode_end(converted);
        if (!last) {
            output.append(trimmed);
            output += '\n';
            rest.remove_prefix(line_end + 1);
            continue;
        }
        if (trimmed.empty()) {
            if (!converted.empty() && !plain_ends_line(output) && output.back() != ' ' &&
                output.back() != '\t') {
                output += ' ';
            }
        } else {
            output.append(trimmed);
            if (trimmed.size() < converted.size()) {
                output += ' ';
            }
        }
        return;
    }
}

// Line ends as LF, no spaces or tabs at line ends, at most one empty line in a row, no white
// space at the end.
std::string plain_clean_up(std::string_view output) {
    const std::string lines = replace_all(replace_all(output, "\r\n", "\n"), "\r", "\n");
    std::string cleaned;
    cleaned.reserve(lines.size());
    std::size_t newlines = 0;
    for (char c : lines) {
        if (c == '\n') {
            while (!cleaned.empty() && (cleaned.back() == ' ' || cleaned.back() == '\t')) {
                cleaned.pop_back();
            }
            if (++newlines <= 2) {
                cleaned += '\n';
            }
            continue;
        }
        newlines = 0;
        cleaned += c;
    }
    cleaned.resize(trim_unicode_end(cleaned).size());
    return cleaned;
}

// --- the walk --------------------------------------------------------------------------------

struct PlainFrame {
    const GumboNode* node;
    std::size_t next_child = 0;
    bool preformatted = false;
    bool block = false;
};

std::optional<std::string_view> plain_alt(const GumboElement& element) {
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (std::string_view(attribute->name) == "alt") {
            return std::string_view(attribute->value);
        }
    }
    return std::nullopt;
}

std::string plain_walk(const GumboNode* start) {
    std::string output;
    std::vector<PlainFrame> frames{{start, 0, false, false}};
    while (!frames.empty()) {
        PlainFrame& frame = frames.back();
        const GumboVector& children = *plain_children(frame.node);
        if (frame.next_child >= children.length) {
            if (frame.block && !plain_ends_line(output)) {
                output += '\n';
            }
            frames.pop_back();
            continue;
        }
        const std::size_t index = frame.next_child++;
        const GumboNode* child = plain_child(children, index);
        if (plain_is_text(child)) {
            // Adjacent pieces of character data are one text.
            std::string text = child->v.text.text;
            while (frame.next_child < children.length &&
                   plain_is_text(plain_child(children, frame.next_child))) {
                text += plain_child(children, frame.next_child++)->v.text.text;
            }
            plain_append_text(output, text, frame.preformatted);
            continue;
        }
        if (!plain_is_element(child)) {
            continue;  // comments and the like show nothing
        }
        const GumboElement& element = child->v.element;
        const std::string name = plain_tag_name(element);
        if (name == "br") {
            output += '\n';
        } else if (name == "hr") {
            if (!plain_ends_line(output)) {
                output += '\n';
            }
            output += "---\n";
        } else if (name == "img" || name == "area") {
            if (const auto alt = plain_alt(element)) {
                const std::string_view trimmed = trim_unicode(*alt);
                if (!trimmed.empty()) {
                    plain_append_text(output, "[" + std::string(trimmed) + "]", false);
                }
            }
        } else if (!plain_is_left_out(name)) {
            if (plain_is_cell(name)) {
                for (std::size_t i = index; i-- > 0;) {
                    const GumboNode* sibling = plain_child(children, i);
                    if (plain_is_element(sibling)) {
                        if (plain_is_cell(plain_tag_name(sibling->v.element))) {
                            output += '\t';
                        }
                        break;
                    }
                }
            }
            const bool preformatted = frame.preformatted || name == "pre";
            // `frame` is not used past this point: the push may move it.
            frames.push_back({child, 0, preformatted, is_html_block_element(name)});
        }
    }
    return output;
}

}  // namespace

std::string html_to_plain_text(std::string_view html) {
    std::optional<ParsedCfHtml> cf_html = parse_cf_html(html);
    const std::string_view markup =
        trim_unicode(cf_html ? std::string_view(cf_html->fragment) : html);
    if (markup.empty()) {
        return {};
    }
    const std::optional<std::string> guarded = PlainNestingGuard(markup).run();
    const std::string_view parsed = guarded ? std::string_view(*guarded) : markup;

    PlainParseArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &PlainParseArena::allocate;
    options.deallocator = &PlainParseArena::deallocate;
    options.userdata = &arena;
    options.max_errors = 0;  // parse errors are not read
    const GumboOutput* output = gumbo_parse_with_options(&options, parsed.data(), parsed.size());
    if (output == nullptr) {
        return {};
    }
    return plain_clean_up(plain_walk(plain_start_node(output->document)));
}

}  // namespace qm
