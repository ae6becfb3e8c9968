#include "ui/html_preview/html_preview_dom.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "ui/html_preview/html_preview_blocks.h"

namespace qm {
namespace {

std::string dom_lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string dom_tag_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return gumbo_normalized_tagname(element.tag);
    }
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return dom_lower_ascii(std::string_view(original.data, original.length));
}

HtmlNamespace dom_namespace(GumboNamespaceEnum name_space) {
    switch (name_space) {
    case GUMBO_NAMESPACE_SVG:
        return HtmlNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return HtmlNamespace::MathMl;
    default:
        return HtmlNamespace::Html;
    }
}

std::vector<HtmlAttribute> dom_attributes(const GumboVector& attributes) {
    std::vector<HtmlAttribute> copied;
    copied.reserve(attributes.length);
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        copied.push_back({attribute->name, attribute->value});
    }
    return copied;
}

}  // namespace

HtmlPreviewSink::HtmlPreviewSink() {
    document_ = &make(HtmlNodeKind::Document);
}

HtmlPreviewNode& HtmlPreviewSink::make(HtmlNodeKind kind) {
    HtmlPreviewNode& node = nodes_.emplace_back();
    node.kind = kind;
    return node;
}

HtmlPreviewNode& HtmlPreviewSink::create_element(std::string local_name,
                                                 std::vector<HtmlAttribute> attributes,
                                                 HtmlNamespace name_space) {
    HtmlPreviewNode& node = make(HtmlNodeKind::Element);
    node.element.local_name = std::move(local_name);
    node.element.attributes = std::move(attributes);
    node.name_space = name_space;
    return node;
}

HtmlPreviewNode& HtmlPreviewSink::create_comment(std::string text) {
    HtmlPreviewNode& node = make(HtmlNodeKind::Comment);
    node.text = std::move(text);
    return node;
}

HtmlPreviewNode& HtmlPreviewSink::create_other() {
    return make(HtmlNodeKind::Other);
}

void HtmlPreviewSink::append(HtmlPreviewNode& parent, HtmlPreviewNode& node) {
    if (node.parent != nullptr) {
        auto& siblings = node.parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &node), siblings.end());
    }
    node.parent = &parent;
    node.depth = parent.depth == std::numeric_limits<std::uint32_t>::max() ? parent.depth
                                                                           : parent.depth + 1;
    max_depth_ = std::max(max_depth_, node.depth);
    parent.children.push_back(&node);
}

void HtmlPreviewSink::append_text(HtmlPreviewNode& parent, std::string_view text) {
    if (!parent.children.empty() && parent.children.back()->kind == HtmlNodeKind::Text) {
        parent.children.back()->text.append(text);
        return;
    }
    HtmlPreviewNode& node = make(HtmlNodeKind::Text);
    node.text = std::string(text);
    append(parent, node);
}

HtmlPreviewSink parse_html_dom(std::string_view text) {
    HtmlPreviewSink sink;
    // Parse errors are not read; left unlimited, the parser would keep a record of each.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
    if (output == nullptr) {
        return sink;
    }
    // Copied without recursion: a pending list of (parser node, sink parent).
    std::vector<std::pair<const GumboNode*, HtmlPreviewNode*>> pending;
    const GumboVector& top = output->document->v.document.children;
    for (unsigned i = top.length; i-- > 0;) {
        pending.emplace_back(static_cast<const GumboNode*>(top.data[i]), &sink.document());
    }
    while (!pending.empty()) {
        const auto [from, parent] = pending.back();
        pending.pop_back();
        switch (from->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = from->v.element;
            HtmlPreviewNode& node =
                sink.create_element(dom_tag_name(element), dom_attributes(element.attributes),
                                    dom_namespace(element.tag_namespace));
            sink.append(*parent, node);
            for (unsigned i = element.children.length; i-- > 0;) {
                pending.emplace_back(static_cast<const GumboNode*>(element.children.data[i]),
                                     &node);
            }
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            sink.append_text(*parent, from->v.text.text);
            break;
        case GUMBO_NODE_COMMENT:
            sink.append(*parent, sink.create_comment(from->v.text.text));
            break;
        default:
            sink.append(*parent, sink.create_other());
            break;
        }
    }
    gumbo_destroy_output(&options, output);
    return sink;
}

namespace {

// --- the prefix scanner ----------------------------------------------------------------------
//
// The tree builder parses a whole buffer at once, and its cost grows with the depth of the tree
// (every scope check walks the open elements) and with the attributes of one element (each new
// one is compared with all before it); its clean-up recurses once per tree level. So it is only
// ever given a prefix whose tree is already known to be small. This scanner goes once over the
// text and estimates, token by token, the nodes the tree builder creates and the depth it
// reaches: a stack of open elements with the implied ends of paragraphs, list items, options
// and table parts, void and raw-text elements, end tags that pop to their element (or are
// ignored, as the tree builder ignores them, where a block or a table lies between), the
// formatting elements that stay active when an outer end tag pops them and are made again
// before the next text, and the formatting end tags that move a block out of its formatting
// element. Its work per token is bounded by the depth it has reached, and it stops once its
// estimate is far past the limits, so it is linear in the text.

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length a lead byte announces (1 for anything that is not a multi-byte lead).
std::size_t utf8_sequence_length(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xF0 && byte <= 0xF7) {
        return 4;
    }
    if (byte >= 0xE0) {
        return byte <= 0xEF ? 3 : 1;
    }
    if (byte >= 0xC0) {
        return 2;
    }
    return 1;
}

// `offset` moved back to the start of the character it falls inside. Bytes that belong to no
// character (a stray continuation byte) are a boundary of their own, so the move is at most
// three bytes, and the result is `offset` itself when no character straddles it.
std::size_t char_boundary_before(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return text.size();
    }
    std::size_t start = offset;
    for (int step = 0; step < 3 && start > 0 && is_continuation_byte(text[start]); ++step) {
        --start;
    }
    if (start == offset || is_continuation_byte(text[start]) ||
        utf8_sequence_length(text[start]) <= offset - start) {
        return offset;
    }
    return start;
}

// The end offsets of the chunks the text is taken in: each at most kHtmlPreviewChunkBytes past
// the one before, moved back to a character boundary; the last is the text's end.
std::vector<std::size_t> chunk_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t limit = std::min(text.size(), at + kHtmlPreviewChunkBytes);
        std::size_t end = char_boundary_before(text, limit);
        if (end <= at) {
            end = limit;
        }
        ends.push_back(end);
        at = end;
    }
    return ends;
}

bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ascii_ci(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower_ascii(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

using NameSet = std::unordered_set<std::string_view>;

bool in_set(const NameSet& set, std::string_view name) {
    return set.contains(name);
}

const NameSet& special_elements() {
    static const NameSet set = {
        "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
        "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup", "dd",
        "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption", "figure",
        "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head",
        "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li", "link",
        "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
        "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "select",
        "source", "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot",
        "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"};
    return set;
}

const NameSet& formatting_elements() {
    static const NameSet set = {"a",     "b",      "big", "code", "em", "font", "i",
                                "nobr",  "s",      "small", "strike", "strong", "tt", "u"};
    return set;
}

const NameSet& void_elements() {
    static const NameSet set = {"area",  "base",  "basefont", "bgsound", "br",    "col",
                                "embed", "frame", "hr",       "image",   "img",   "input",
                                "keygen", "link", "meta",     "param",   "source", "track",
                                "wbr"};
    return set;
}

// Elements whose content is text up to their end tag.
const NameSet& raw_text_elements() {
    static const NameSet set = {"script", "style",    "xmp",      "iframe",
                                "noembed", "noframes", "textarea", "title"};
    return set;
}

// Start tags that close an open paragraph.
const NameSet& paragraph_closers() {
    static const NameSet set = {
        "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
        "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main",
        "menu", "nav", "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5",
        "h6", "pre", "listing", "form", "plaintext", "hr", "xmp", "li", "dd", "dt"};
    return set;
}

// Start tags before which the active formatting elements are not made again.
const NameSet& no_reconstruction() {
    static const NameSet set = {
        "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
        "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main",
        "menu", "nav", "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5",
        "h6", "pre", "listing", "form", "plaintext", "li", "dd", "dt", "table", "hr",
        "textarea", "iframe", "noembed", "noframes", "base", "link", "meta", "script", "style",
        "template", "title", "caption", "col", "colgroup", "tbody", "td", "tfoot", "th",
        "thead", "tr"};
    return set;
}

// Elements that put a marker into the active formatting elements.
const NameSet& marker_elements() {
    static const NameSet set = {"td", "th", "caption", "applet", "marquee", "object",
                                "template"};
    return set;
}

const NameSet& scope_boundaries() {
    static const NameSet set = {"applet", "caption", "html",  "table",
                                "td",     "th",      "marquee", "object", "template"};
    return set;
}

const NameSet& table_scope_boundaries() {
    static const NameSet set = {"html", "table", "template"};
    return set;
}

const NameSet& table_contexts() {
    static const NameSet set = {"table", "tbody", "thead", "tfoot", "tr"};
    return set;
}

// Start tags that leave SVG or MathML content.
const NameSet& foreign_breakouts() {
    static const NameSet set = {
        "b",  "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt",
        "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li",
        "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span",
        "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var", "font"};
    return set;
}

// Foreign elements whose content is read as HTML again.
const NameSet& integration_points() {
    static const NameSet set = {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms",
                                "mtext", "annotation-xml"};
    return set;
}

bool is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Where the scanner's estimate first passes the limits and where it must stop.
struct PrefixEstimate {
    // The end of the token after which the estimate first holds more nodes than the limit or
    // reaches a depth above it.
    std::optional<std::size_t> over_at;
    // The offset past which the tree builder must not be given text (the text's end when the
    // estimate stays moderate).
    std::size_t stop_at = 0;
};

class PrefixScanner {
public:
    explicit PrefixScanner(std::string_view text) : text_(text) {
        push_base("html", 1);
        push_base("body", 2);
        nodes_ = 4;  // the document, html, head and body
        max_depth_ = 2;
    }

    PrefixEstimate run() {
        PrefixEstimate estimate;
        estimate.stop_at = text_.size();
        while (pos_ < text_.size()) {
            step();
            if (!estimate.over_at &&
                (nodes_ > kHtmlPreviewMaxNodes || max_depth_ > kHtmlPreviewMaxDepth)) {
                estimate.over_at = std::min(pos_, text_.size());
            }
            if (attribute_overflow_) {
                estimate.stop_at = *attribute_overflow_;
                return estimate;
            }
            if (nodes_ > 4 * std::size_t{kHtmlPreviewMaxNodes} ||
                max_depth_ > 2 * kHtmlPreviewMaxDepth) {
                estimate.stop_at = std::min(pos_, text_.size());
                return estimate;
            }
        }
        return estimate;
    }

private:
    struct Open {
        std::string name;
        std::uint32_t depth = 0;
        std::uint64_t id = 0;
        bool formatting = false;
        bool marker = false;
        bool foreign = false;
        bool integration = false;
    };
    struct Active {
        bool marker = false;
        std::string name;
        std::string_view attributes;
        std::uint64_t id = 0;
        bool open = false;
    };
    struct Tag {
        std::string name;
        std::string_view attributes;
        bool self_closing = false;
        bool complete = false;
        std::size_t attribute_count = 0;
    };

    void push_base(std::string name, std::uint32_t depth) {
        open_counts_[name] += 1;
        stack_.push_back(Open{.name = std::move(name), .depth = depth, .id = ++next_id_});
    }

    // --- tokens ---

    void step() {
        const char* at = static_cast<const char*>(
            std::memchr(text_.data() + pos_, '<', text_.size() - pos_));
        const std::size_t lt = at == nullptr ? text_.size() : static_cast<std::size_t>(at - text_.data());
        if (lt > pos_) {
            text_run(pos_, lt);
            pos_ = lt;
            return;
        }
        const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (next == '!') {
            markup_declaration();
        } else if (next == '/') {
            const char after = pos_ + 2 < text_.size() ? text_[pos_ + 2] : '\0';
            if (is_ascii_alpha(after)) {
                pos_ += 2;
                Tag tag = read_tag();
                if (tag.complete) {
                    end_tag(tag.name);
                }
            } else if (after == '>') {
                pos_ += 3;
            } else {
                bogus_comment(pos_ + 2);
            }
        } else if (next == '?') {
            bogus_comment(pos_ + 1);
        } else if (is_ascii_alpha(next)) {
            pos_ += 1;
            Tag tag = read_tag();
            if (tag.complete) {
                start_tag(tag);
            }
        } else {
            // A "<" that starts no markup is text: take it with what follows.
            const char* more = static_cast<const char*>(
                std::memchr(text_.data() + pos_ + 1, '<', text_.size() - pos_ - 1));
            const std::size_t end =
                more == nullptr ? text_.size() : static_cast<std::size_t>(more - text_.data());
            text_run(pos_, end);
            pos_ = end;
        }
    }

    void markup_declaration() {
        const std::string_view rest = text_.substr(pos_);
        if (rest.starts_with("<!--")) {
            std::size_t end;
            if (rest.size() > 4 && rest[4] == '>') {
                end = pos_ + 5;
            } else if (rest.size() > 5 && rest[4] == '-' && rest[5] == '>') {
                end = pos_ + 6;
            } else {
                const std::size_t close = text_.find("-->", pos_ + 4);
                end = close == std::string_view::npos ? text_.size() : close + 3;
            }
            insert_leaf();
            pos_ = end;
            return;
        }
        if (rest.size() >= 9 && equals_ascii_ci(rest.substr(2, 7), "doctype")) {
            const std::size_t close = text_.find('>', pos_);
            pos_ = close == std::string_view::npos ? text_.size() : close + 1;
            return;
        }
        if (rest.starts_with("<![CDATA[") && in_foreign()) {
            const std::size_t close = text_.find("]]>", pos_ + 9);
            const std::size_t end = close == std::string_view::npos ? text_.size() : close;
            text_run(pos_ + 9, end);
            pos_ = close == std::string_view::npos ? text_.size() : close + 3;
            return;
        }
        bogus_comment(pos_ + 2);
    }

    void bogus_comment(std::size_t from) {
        const std::size_t close = text_.find('>', from);
        pos_ = close == std::string_view::npos ? text_.size() : close + 1;
        insert_leaf();
    }

    // A tag from its name (pos_ at the name's first letter) to past its ">"; incomplete when
    // the text ends first.
    Tag read_tag() {
        Tag tag;
        const std::size_t name_start = pos_;
        while (pos_ < text_.size() && !is_html_space(text_[pos_]) && text_[pos_] != '/' &&
               text_[pos_] != '>') {
            ++pos_;
        }
        tag.name.reserve(pos_ - name_start);
        for (std::size_t i = name_start; i < pos_; ++i) {
            tag.name.push_back(lower_ascii(text_[i]));
        }
        const std::size_t attributes_start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_html_space(c)) {
                ++pos_;
                continue;
            }
            if (c == '>') {
                tag.attributes = text_.substr(attributes_start, pos_ - attributes_start);
                ++pos_;
                tag.complete = true;
                return tag;
            }
            if (c == '/') {
                ++pos_;
                if (pos_ < text_.size() && text_[pos_] == '>') {
                    tag.self_closing = true;
                }
                continue;
            }
            // An attribute name (its first character may be "="), then an optional value.
            ++tag.attribute_count;
            if (tag.attribute_count > kHtmlPreviewMaxAttributes && !attribute_overflow_) {
                attribute_overflow_ = pos_;
            }
            ++pos_;
            while (pos_ < text_.size() && !is_html_space(text_[pos_]) && text_[pos_] != '/' &&
                   text_[pos_] != '>' && text_[pos_] != '=') {
                ++pos_;
            }
            while (pos_ < text_.size() && is_html_space(text_[pos_])) {
                ++pos_;
            }
            if (pos_ < text_.size() && text_[pos_] == '=') {
                ++pos_;
                while (pos_ < text_.size() && is_html_space(text_[pos_])) {
                    ++pos_;
                }
                if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
                    const std::size_t close = text_.find(text_[pos_], pos_ + 1);
                    pos_ = close == std::string_view::npos ? text_.size() : close + 1;
                } else {
                    while (pos_ < text_.size() && !is_html_space(text_[pos_]) &&
                           text_[pos_] != '>') {
                        ++pos_;
                    }
                }
            }
        }
        return tag;
    }

    // --- the tree's side ---

    const Open& top() const { return stack_.back(); }

    bool in_foreign() const { return top().foreign && !top().integration; }

    bool is_open(std::string_view name) const {
        const auto found = open_counts_.find(std::string(name));
        return found != open_counts_.end() && found->second > 0;
    }

    // The depth a node inserted now gets: under the current node, or beside the table when
    // the current node is a table part (content there is moved before the table).
    std::uint32_t insertion_depth(bool fostered) const {
        if (fostered && in_set(table_contexts(), top().name)) {
            for (std::size_t i = stack_.size(); i-- > 0;) {
                if (stack_[i].name == "table") {
                    return stack_[i].depth;
                }
            }
        }
        return top().depth + 1;
    }

    void note_node(std::uint32_t depth) {
        ++nodes_;
        max_depth_ = std::max(max_depth_, depth);
        last_was_text_ = false;
    }

    void insert_leaf(bool fostered = false) { note_node(insertion_depth(fostered)); }

    void push(std::string name, bool formatting, std::string_view attributes, bool foreign,
              bool fostered) {
        const std::uint32_t depth = insertion_depth(fostered);
        note_node(depth);
        Open entry{.name = std::move(name), .depth = depth, .id = ++next_id_};
        entry.foreign = foreign;
        entry.integration = foreign && in_set(integration_points(), entry.name);
        entry.marker = !foreign && in_set(marker_elements(), entry.name);
        entry.formatting = formatting;
        if (formatting) {
            add_active(entry.name, attributes, entry.id);
        }
        if (entry.marker) {
            active_.push_back(Active{.marker = true});
        }
        open_counts_[entry.name] += 1;
        stack_.push_back(std::move(entry));
    }

    // A formatting element joins the active ones; of identical ones after the last marker at
    // most three stay.
    void add_active(const std::string& name, std::string_view attributes, std::uint64_t id) {
        std::size_t identical = 0;
        std::optional<std::size_t> earliest;
        for (std::size_t i = active_.size(); i-- > 0;) {
            if (active_[i].marker) {
                break;
            }
            if (active_[i].name == name && active_[i].attributes == attributes) {
                ++identical;
                earliest = i;
            }
        }
        if (identical >= 3 && earliest) {
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(*earliest));
        }
        active_.push_back(Active{.name = name, .attributes = attributes, .id = id, .open = true});
    }

    Active* active_of(std::uint64_t id) {
        for (std::size_t i = active_.size(); i-- > 0;) {
            if (!active_[i].marker && active_[i].id == id) {
                return &active_[i];
            }
        }
        return nullptr;
    }

    void pop_one() {
        Open& entry = stack_.back();
        open_counts_[entry.name] -= 1;
        if (entry.formatting) {
            if (Active* active = active_of(entry.id)) {
                active->open = false;
            }
        }
        if (entry.marker) {
            while (!active_.empty()) {
                const bool marker = active_.back().marker;
                active_.pop_back();
                if (marker) {
                    break;
                }
            }
        }
        stack_.pop_back();
        last_was_text_ = false;
    }

    void pop_to(std::size_t index) {
        while (stack_.size() > index) {
            pop_one();
        }
    }

    // The stack index of the nearest open element that matches, searching from the current
    // node down and giving up at a boundary.
    template <typename Match, typename Boundary>
    std::optional<std::size_t> find_open(Match match, Boundary boundary) const {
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

    std::optional<std::size_t> in_scope(std::string_view name, const NameSet& extra = {}) const {
        if (!is_open(name)) {
            return std::nullopt;
        }
        return find_open([&](const Open& e) { return !e.foreign && e.name == name; },
                         [&](const Open& e) {
                             return e.integration || (!e.foreign && (in_set(scope_boundaries(), e.name) ||
                                                                     in_set(extra, e.name)));
                         });
    }

    void close_paragraph() {
        static const NameSet button = {"button"};
        if (const auto found = in_scope("p", button)) {
            pop_to(*found);
        }
    }

    void close_cell() {
        if (!is_open("td") && !is_open("th")) {
            return;
        }
        const auto found = find_open(
            [](const Open& e) { return e.name == "td" || e.name == "th"; },
            [](const Open& e) { return in_set(table_scope_boundaries(), e.name); });
        if (found) {
            pop_to(*found);
        }
    }

    // The formatting elements that an outer end tag closed are made again, in order, as new
    // elements.
    void reconstruct() {
        if (active_.empty() || active_.back().marker || active_.back().open) {
            return;
        }
        std::size_t first = active_.size() - 1;
        while (first > 0 && !active_[first - 1].marker && !active_[first - 1].open) {
            --first;
        }
        for (std::size_t i = first; i < active_.size(); ++i) {
            const std::uint32_t depth = insertion_depth(true);
            note_node(depth);
            Open entry{.name = active_[i].name, .depth = depth, .id = ++next_id_};
            entry.formatting = true;
            active_[i].id = entry.id;
            active_[i].open = true;
            open_counts_[entry.name] += 1;
            stack_.push_back(std::move(entry));
        }
    }

    void text_run(std::size_t begin, std::size_t end) {
        if (begin >= end) {
            return;
        }
        bool blank = true;
        for (std::size_t i = begin; i < end && blank; ++i) {
            blank = is_html_space(text_[i]);
        }
        const bool in_table = in_set(table_contexts(), top().name);
        if (!(in_table && blank) && !in_foreign()) {
            reconstruct();
        }
        if (!last_was_text_) {
            note_node(insertion_depth(in_table && !blank));
        }
        last_was_text_ = true;
    }

    void start_tag(Tag& tag) {
        const std::string& name = tag.name;
        if (in_foreign()) {
            if (!in_set(foreign_breakouts(), name)) {
                push(name, false, tag.attributes, true, false);
                if (tag.self_closing) {
                    pop_one();
                }
                return;
            }
            while (stack_.size() > 2 && top().foreign && !top().integration) {
                pop_one();
            }
        }
        if (name == "html" || name == "body") {
            // Their attributes are merged onto the one element of each.
            std::size_t& merged = name == "html" ? html_attributes_ : body_attributes_;
            merged += tag.attribute_count;
            if (merged > kHtmlPreviewMaxAttributes && !attribute_overflow_) {
                attribute_overflow_ = pos_;
            }
            return;
        }
        if (name == "head") {
            return;
        }
        if (name == "svg" || name == "math") {
            reconstruct();
            push(name, false, tag.attributes, true, true);
            if (tag.self_closing) {
                pop_one();
            }
            return;
        }
        if (!handle_table_start(name)) {
            return;
        }
        if (in_set(paragraph_closers(), name)) {
            close_list_parts(name);
            close_paragraph();
            if (is_heading(name) && is_heading(top().name)) {
                pop_one();
            }
        }
        if (name == "option" || name == "optgroup") {
            if (top().name == "option") {
                pop_one();
            }
            if (name == "optgroup" && top().name == "optgroup") {
                pop_one();
            }
        }
        if (!in_set(no_reconstruction(), name)) {
            reconstruct();
        }
        if (in_set(void_elements(), name)) {
            insert_leaf(true);
            return;
        }
        if (in_set(raw_text_elements(), name)) {
            raw_text(name);
            return;
        }
        if (name == "plaintext") {
            insert_leaf(true);
            if (pos_ < text_.size()) {
                note_node(insertion_depth(true) + 1);
            }
            pos_ = text_.size();
            return;
        }
        const bool formatting = in_set(formatting_elements(), name);
        const bool table_part = name == "caption" || name == "colgroup";
        push(name, formatting, tag.attributes, false, !table_part);
    }

    // An li closes the open li of its list, a dd or dt the open dd or dt.
    void close_list_parts(const std::string& name) {
        const bool item = name == "li";
        if (!item && name != "dd" && name != "dt") {
            return;
        }
        const auto found = find_open(
            [&](const Open& e) {
                return !e.foreign && (item ? e.name == "li" : (e.name == "dd" || e.name == "dt"));
            },
            [](const Open& e) {
                return in_set(special_elements(), e.name) && e.name != "address" &&
                       e.name != "div" && e.name != "p";
            });
        if (found) {
            pop_to(*found);
        }
    }

    // Table parts: implied ends and the implied tbody and tr. False when the tag is ignored.
    bool handle_table_start(const std::string& name) {
        if (name == "td" || name == "th") {
            close_cell();
            if (top().name == "table") {
                push("tbody", false, {}, false, false);
            }
            if (top().name == "tbody" || top().name == "thead" || top().name == "tfoot") {
                push("tr", false, {}, false, false);
            }
            return top().name == "tr";
        }
        if (name == "tr") {
            close_cell();
            if (top().name == "tr") {
                pop_one();
            }
            if (top().name == "table") {
                push("tbody", false, {}, false, false);
            }
            return top().name == "tbody" || top().name == "thead" || top().name == "tfoot";
        }
        if (name == "tbody" || name == "thead" || name == "tfoot") {
            close_cell();
            if (top().name == "tr") {
                pop_one();
            }
            if (top().name == "tbody" || top().name == "thead" || top().name == "tfoot") {
                pop_one();
            }
            return top().name == "table";
        }
        if (name == "table" && in_set(table_contexts(), top().name)) {
            // A table directly in a table ends the outer one.
            if (const auto found = find_open([](const Open& e) { return e.name == "table"; },
                                             [](const Open&) { return false; })) {
                pop_to(*found);
            }
        }
        if (name == "col" && top().name != "colgroup") {
            note_node(insertion_depth(false));  // the implied colgroup
        }
        return true;
    }

    // The element and its text; the scan goes on after its end tag.
    void raw_text(const std::string& name) {
        const std::uint32_t depth = insertion_depth(true);
        note_node(depth);
        std::size_t search = pos_;
        std::size_t content_end = text_.size();
        std::size_t resume = text_.size();
        while (search < text_.size()) {
            const std::size_t close = text_.find("</", search);
            if (close == std::string_view::npos) {
                break;
            }
            const std::size_t after = close + 2 + name.size();
            if (after <= text_.size() && equals_ascii_ci(text_.substr(close + 2, name.size()), name) &&
                (after == text_.size() || is_html_space(text_[after]) || text_[after] == '/' ||
                 text_[after] == '>')) {
                content_end = close;
                const std::size_t gt = text_.find('>', after);
                resume = gt == std::string_view::npos ? text_.size() : gt + 1;
                break;
            }
            search = close + 2;
        }
        if (content_end > pos_) {
            note_node(depth + 1);
        }
        pos_ = resume;
    }

    void end_tag(const std::string& name) {
        if (in_foreign()) {
            for (std::size_t i = stack_.size(); i-- > 2;) {
                if (!stack_[i].foreign) {
                    break;
                }
                if (stack_[i].name == name) {
                    pop_to(i);
                    return;
                }
            }
        }
        if (name == "html" || name == "body" || name == "head") {
            return;
        }
        if (name == "br") {
            reconstruct();
            insert_leaf(true);
            return;
        }
        if (name == "p") {
            static const NameSet button = {"button"};
            if (const auto found = in_scope("p", button)) {
                pop_to(*found);
            } else {
                insert_leaf(true);  // an empty paragraph
            }
            return;
        }
        if (in_set(formatting_elements(), name)) {
            formatting_end(name);
            return;
        }
        if (name == "li") {
            static const NameSet lists = {"ol", "ul"};
            if (const auto found = in_scope("li", lists)) {
                pop_to(*found);
            }
            return;
        }
        if (is_heading(name)) {
            const auto found = find_open(
                [](const Open& e) { return !e.foreign && is_heading(e.name); },
                [](const Open& e) { return e.integration || in_set(scope_boundaries(), e.name); });
            if (found) {
                pop_to(*found);
            }
            return;
        }
        if (in_set(table_contexts(), name) || name == "td" || name == "th" ||
            name == "caption" || name == "colgroup") {
            if (!is_open(name)) {
                return;
            }
            const auto found = find_open(
                [&](const Open& e) { return e.name == name; },
                [&](const Open& e) {
                    return in_set(table_scope_boundaries(), e.name) ||
                           ((name == "td" || name == "th" || name == "tr") && e.name == "table");
                });
            if (found) {
                pop_to(*found);
            }
            return;
        }
        if (in_set(special_elements(), name)) {
            if (const auto found = in_scope(name)) {
                pop_to(*found);
            }
            return;
        }
        any_other_end(name);
    }

    // An end tag pops to its element unless a special element lies between.
    void any_other_end(const std::string& name) {
        if (!is_open(name)) {
            return;
        }
        const auto found = find_open([&](const Open& e) { return e.name == name; },
                                     [](const Open& e) { return in_set(special_elements(), e.name); });
        if (found) {
            pop_to(*found);
        }
    }

    // A formatting end tag: pops to its element, or, when a block opened inside the element
    // is still open, moves that block out of it and puts a new copy of the element inside the
    // block (at most eight times for one tag).
    void formatting_end(const std::string& name) {
        for (int round = 0; round < 8; ++round) {
            std::optional<std::size_t> entry;
            for (std::size_t i = active_.size(); i-- > 0;) {
                if (active_[i].marker) {
                    break;
                }
                if (active_[i].name == name) {
                    entry = i;
                    break;
                }
            }
            if (!entry) {
                if (round == 0) {
                    any_other_end(name);
                }
                return;
            }
            if (!active_[*entry].open) {
                active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(*entry));
                return;
            }
            const std::uint64_t id = active_[*entry].id;
            std::optional<std::size_t> at;
            for (std::size_t i = stack_.size(); i-- > 2;) {
                if (stack_[i].id == id) {
                    at = i;
                    break;
                }
                if (in_set(scope_boundaries(), stack_[i].name) || stack_[i].integration) {
                    return;  // not in scope: ignored
                }
            }
            if (!at) {
                active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(*entry));
                return;
            }
            std::optional<std::size_t> block;
            for (std::size_t i = *at + 1; i < stack_.size(); ++i) {
                if (in_set(special_elements(), stack_[i].name)) {
                    block = i;
                    break;
                }
            }
            if (!block) {
                pop_to(*at);
                if (Active* left = active_of(id)) {
                    active_.erase(active_.begin() + (left - active_.data()));
                }
                return;
            }
            // Between the element and the block: formatting elements are copied (at most three),
            // the others leave the stack.
            std::size_t copies = 0;
            std::vector<Open> kept;
            for (std::size_t i = *at + 1; i < *block; ++i) {
                if (stack_[i].formatting && active_of(stack_[i].id) != nullptr) {
                    ++copies;
                    kept.push_back(std::move(stack_[i]));
                } else {
                    open_counts_[stack_[i].name] -= 1;
                }
            }
            nodes_ += 1 + std::min<std::size_t>(copies, 3);
            open_counts_[stack_[*at].name] -= 1;
            std::vector<Open> rest(std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(*block)),
                                   std::make_move_iterator(stack_.end()));
            stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(*at), stack_.end());
            for (Open& open : kept) {
                stack_.push_back(std::move(open));
            }
            // The block, then the new copy of the element, which takes the block's children.
            const std::uint32_t block_depth = rest.front().depth;
            stack_.push_back(std::move(rest.front()));
            Open copy{.name = name, .depth = block_depth + 1, .id = ++next_id_};
            copy.formatting = true;
            active_[*entry].id = copy.id;
            open_counts_[name] += 1;
            stack_.push_back(std::move(copy));
            for (std::size_t i = 1; i < rest.size(); ++i) {
                rest[i].depth += 1;
                max_depth_ = std::max(max_depth_, rest[i].depth);
                stack_.push_back(std::move(rest[i]));
            }
            max_depth_ = std::max(max_depth_, block_depth + 1);
            last_was_text_ = false;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Open> stack_;
    std::vector<Active> active_;
    std::unordered_map<std::string, std::uint32_t> open_counts_;
    std::uint64_t next_id_ = 0;
    std::size_t nodes_ = 0;
    std::uint32_t max_depth_ = 0;
    bool last_was_text_ = false;
    std::size_t html_attributes_ = 0;
    std::size_t body_attributes_ = 0;
    std::optional<std::size_t> attribute_overflow_;
};

// --- the bounded parse ---------------------------------------------------------------------

// The text the preview parses: the sound fragment range of a CF_HTML document, else its text
// from the first "<" (nothing without one); any other text whole.
std::string_view preview_source_text(std::string_view html) {
    if (!is_cf_html(html)) {
        return html;
    }
    if (const auto range = html_fragment_bounds(html)) {
        const auto [start, end] = *range;
        if (start <= end && end <= html.size() && char_boundary_before(html, start) == start &&
            char_boundary_before(html, end) == end) {
            return html.substr(start, end - start);
        }
    }
    const std::size_t tag = html.find('<');
    return tag == std::string_view::npos ? std::string_view{} : html.substr(tag);
}

bool over_limits(const HtmlPreviewSink& sink) {
    return sink.node_count() > kHtmlPreviewMaxNodes || sink.max_depth() > kHtmlPreviewMaxDepth;
}

// The parse of the first `chunks` chunks.
struct PrefixParse {
    std::size_t chunks = 0;
    HtmlPreviewSink sink;
    bool over = false;
};

PrefixParse parse_chunks(std::string_view text, const std::vector<std::size_t>& ends,
                         std::size_t chunks) {
    PrefixParse parse;
    parse.chunks = chunks;
    parse.sink = parse_html_dom(text.substr(0, ends[chunks - 1]));
    parse.over = over_limits(parse.sink);
    return parse;
}

// The first chunk count in (below, above.chunks] whose tree passes the limits, given that the
// tree of `below` chunks does not (0 stands for nothing fed) and that of `above` does.
PrefixParse first_over(std::string_view text, const std::vector<std::size_t>& ends,
                       std::size_t below, PrefixParse above) {
    while (above.chunks - below > 1) {
        const std::size_t middle = below + (above.chunks - below) / 2;
        PrefixParse parse = parse_chunks(text, ends, middle);
        if (parse.over) {
            above = std::move(parse);
        } else {
            below = middle;
        }
    }
    return above;
}

}  // namespace

HtmlPreviewInput parse_html_preview_input(std::string_view html) {
    std::string_view text = preview_source_text(html);
    HtmlPreviewInput input;
    if (text.empty()) {
        return input;
    }
    bool truncated = false;
    if (text.size() > kHtmlPreviewMaxInputBytes) {
        text = text.substr(0, char_boundary_before(text, kHtmlPreviewMaxInputBytes));
        truncated = true;
    }
    const std::vector<std::size_t> ends = chunk_ends(text);
    const PrefixEstimate estimate = PrefixScanner(text).run();
    // The chunk in which an offset is reached (the chunk whose end is at or after it).
    const auto chunk_of = [&](std::size_t offset) {
        const auto found = std::lower_bound(ends.begin(), ends.end(), offset);
        return found == ends.end() ? ends.size()
                                   : static_cast<std::size_t>(found - ends.begin()) + 1;
    };
    const std::size_t last = std::max<std::size_t>(1, chunk_of(estimate.stop_at));
    const std::size_t guess =
        estimate.over_at ? std::min(last, std::max<std::size_t>(1, chunk_of(*estimate.over_at)))
                         : last;

    PrefixParse parse = parse_chunks(text, ends, guess);
    if (parse.over) {
        // Usually the estimate names the very chunk: confirm with the one before.
        if (guess > 1) {
            PrefixParse before = parse_chunks(text, ends, guess - 1);
            if (before.over) {
                parse = first_over(text, ends, 0, std::move(before));
            }
        }
    } else {
        // The estimate was high: go on in growing steps, never past where the scanner stopped.
        std::size_t below = guess;
        std::size_t step = 1;
        while (below < last) {
            PrefixParse next = parse_chunks(text, ends, std::min(last, below + step));
            if (next.over) {
                parse = first_over(text, ends, below, std::move(next));
                break;
            }
            below = next.chunks;
            parse = std::move(next);
            step *= 2;
        }
    }
    input.input_truncated = truncated || ends[parse.chunks - 1] < text.size();
    input.sink = std::move(parse.sink);
    return input;
}

}  // namespace qm
