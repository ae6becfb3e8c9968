// The HTML source scanner (see html_scanner.h).
//
// Speed. A scan reads each byte a bounded number of times and allocates little beyond the
// records it produces: tags are read into one reused buffer, element names are looked up in a
// fixed table, styles are shared between an element and its children while a tag changes
// nothing, and character references are decoded once per distinct token.
//
// Rescans. Every few kilobytes, where few elements are open, a scan keeps a checkpoint: the
// position, the open elements by the ranges of their start tags and how many blocks each lists
// (the blocks themselves are found again by their start), the current block, and how many
// records exist. A splice resumes the scan at the last checkpoint before the changed bytes and
// stops as soon as its state matches the old scan's checkpoint at the same (shifted) position:
// from there on the old records are exactly what the rest of a scan of the new source gives,
// with positions shifted and indices renumbered. When no state matches, the scan simply runs to
// the end. Either way the tables are those of a scan from scratch.

#include "ui/html_document/html_scanner.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/util/text.h"
#include "ui/html_values/html_parser_input.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 37> kScannerBlockElements = {
    "p",       "dd",      "dl",      "dt",      "h1",       "h2",         "h3",
    "h4",      "h5",      "h6",      "li",      "ol",       "tr",         "ul",
    "td",      "th",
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

// Names met often that belong to no class: kept in the same table so that reading them needs no
// lookup elsewhere.
constexpr std::array<std::string_view, 20> kScannerCommonNames = {
    "tbody",  "thead", "tfoot", "caption", "colgroup", "label",
    "button", "select", "option", "ins",   "mark",  "q",       "cite",     "abbr",
    "kbd",    "samp",   "var",    "o:p",   "tt",    "nobr"};

// The classes of an element name as bits.
enum : std::uint8_t {
    kScannerBlock = 1,
    kScannerVoid = 2,
    kScannerSkipped = 4,
    kScannerRawText = 8,
    kScannerModelled = 16,
};

// What an element's name does to the style and context.
enum class ScannerNameEffect : std::uint8_t {
    None,
    Link,
    Bold,
    Italic,
    Underline,
    Strike,
    Subscript,
    Superscript,
    Code,
    Font,
    Heading,
    Preformatted,
    ListItem,
    OrderedList,
    BulletList,
    Blockquote,
    DataCell,
    HeaderCell,
};

ScannerNameEffect scanner_effect_of(std::string_view name) {
    using E = ScannerNameEffect;
    static constexpr std::array<std::pair<std::string_view, ScannerNameEffect>, 26> kEffects = {{
        {"a", E::Link},         {"b", E::Bold},           {"strong", E::Bold},
        {"i", E::Italic},       {"em", E::Italic},        {"u", E::Underline},
        {"s", E::Strike},       {"del", E::Strike},       {"strike", E::Strike},
        {"sub", E::Subscript},  {"sup", E::Superscript},  {"code", E::Code},
        {"font", E::Font},      {"h1", E::Heading},       {"h2", E::Heading},
        {"h3", E::Heading},     {"h4", E::Heading},       {"h5", E::Heading},
        {"h6", E::Heading},     {"pre", E::Preformatted}, {"li", E::ListItem},
        {"ol", E::OrderedList}, {"ul", E::BulletList},    {"blockquote", E::Blockquote},
        {"td", E::DataCell},    {"th", E::HeaderCell},
    }};
    for (const auto& [effect_name, effect] : kEffects) {
        if (effect_name == name) {
            return effect;
        }
    }
    return E::None;
}

// What the scanner knows about a lower-case tag name: its classes, its effect, and a small id
// (0 for a name outside the table).
struct ScannerNameInfo {
    std::uint8_t classes = 0;
    ScannerNameEffect effect = ScannerNameEffect::None;
    std::uint32_t id = 0;
};

// Every name of the class tables in one open-addressing table, built once: a tag's name is
// classified with one short hash and one comparison.
class ScannerNameTable {
public:
    static const ScannerNameTable& instance() {
        static const ScannerNameTable table;
        return table;
    }

    ScannerNameInfo find(std::string_view name) const { return find_hashed(name, hash(name)); }

    // find, with the name's hash already known (see hash_step).
    ScannerNameInfo find_hashed(std::string_view name, std::uint32_t name_hash) const {
        const std::size_t size = name.size();
        if (size == 0 || size > longest_) {
            return {};
        }
        for (std::size_t slot = name_hash & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
            const Slot& entry = slots_[slot];
            if (entry.info.id == 0) {
                return {};
            }
            if (entry.name.size() == size) {
                std::size_t i = 0;
                while (i < size && entry.name[i] == name[i]) {
                    ++i;
                }
                if (i == size) {
                    return entry.info;
                }
            }
        }
    }

    std::string_view name(std::uint32_t id) const { return names_[id]; }
    // Ids run from 1 to size() - 1.
    std::uint32_t size() const { return static_cast<std::uint32_t>(names_.size()); }

    // FNV-1a, a byte at a time.
    static constexpr std::uint32_t kHashStart = 2166136261u;
    static std::uint32_t hash_step(std::uint32_t h, char c) {
        return (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }

private:
    static constexpr std::size_t kSlots = 512;

    struct Slot {
        std::string_view name;
        ScannerNameInfo info;
    };

    ScannerNameTable() {
        names_.emplace_back();
        const auto add = [&](const auto& names, std::uint8_t bit) {
            for (std::string_view n : names) {
                entry(n).classes |= bit;
            }
        };
        add(kScannerBlockElements, kScannerBlock);
        add(kScannerVoidElements, kScannerVoid);
        add(kScannerSkippedElements, kScannerSkipped);
        add(kScannerRawTextElements, kScannerRawText);
        add(kScannerModelledElements, kScannerModelled);
        add(kScannerCommonNames, 0);
    }

    static std::uint32_t hash(std::string_view name) {
        std::uint32_t h = kHashStart;
        for (const char c : name) {
            h = hash_step(h, c);
        }
        return h;
    }

    ScannerNameInfo& entry(std::string_view name) {
        std::size_t slot = hash(name) & (kSlots - 1);
        while (slots_[slot].info.id != 0 && slots_[slot].name != name) {
            slot = (slot + 1) & (kSlots - 1);
        }
        Slot& found = slots_[slot];
        if (found.info.id == 0) {
            found.name = name;
            found.info.id = static_cast<std::uint32_t>(names_.size());
            found.info.effect = scanner_effect_of(name);
            names_.push_back(name);
            longest_ = std::max(longest_, name.size());
        }
        return found.info;
    }

    std::array<Slot, kSlots> slots_{};
    std::vector<std::string_view> names_;
    std::size_t longest_ = 0;
};

ScannerNameInfo scanner_name_info(std::string_view name) {
    return ScannerNameTable::instance().find(name);
}

// The ids of the names the scan treats one by one.
struct ScannerSpecialIds {
    std::uint32_t br = scanner_name_info("br").id;
    std::uint32_t hr = scanner_name_info("hr").id;
    std::uint32_t img = scanner_name_info("img").id;
    std::uint32_t table = scanner_name_info("table").id;
};

const ScannerSpecialIds& scanner_special_ids() {
    static const ScannerSpecialIds ids;
    return ids;
}

std::uint8_t scanner_classes(std::string_view name) {
    return scanner_name_info(name).classes;
}

constexpr std::uint32_t kScannerNoName = std::numeric_limits<std::uint32_t>::max();

struct ScannerStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// Small ids for the tag names of one pass: the table's own for its names, further ones for the
// others, so that open elements are found by name in constant time.
class ScannerNameIds {
public:
    std::uint32_t intern(std::string_view name, const ScannerNameInfo& info) {
        if (info.id != 0) {
            return info.id;
        }
        if (const auto it = others_.find(name); it != others_.end()) {
            return it->second;
        }
        const auto id = static_cast<std::uint32_t>(table().size() + other_names_.size());
        other_names_.emplace_back(name);
        others_.emplace(other_names_.back(), id);
        return id;
    }

    // The id of a name met before, or kScannerNoName.
    std::uint32_t find(std::string_view name, const ScannerNameInfo& info) const {
        if (info.id != 0) {
            return info.id;
        }
        const auto it = others_.find(name);
        return it == others_.end() ? kScannerNoName : it->second;
    }

    std::string_view name(std::uint32_t id) const {
        return id < table().size() ? table().name(id) : other_names_[id - table().size()];
    }

    // One more than the largest id handed out.
    std::size_t size() const { return table().size() + other_names_.size(); }

private:
    const ScannerNameTable& table() const { return table_; }

    const ScannerNameTable& table_ = ScannerNameTable::instance();
    std::vector<std::string> other_names_;
    std::unordered_map<std::string, std::uint32_t, ScannerStringHash, std::equal_to<>> others_;
};

}  // namespace

bool is_html_block_element(std::string_view name) {
    return (scanner_classes(name) & kScannerBlock) != 0;
}

bool is_void_html_element(std::string_view name) {
    return (scanner_classes(name) & kScannerVoid) != 0;
}

bool is_skipped_html_element(std::string_view name) {
    return (scanner_classes(name) & kScannerSkipped) != 0;
}

bool is_raw_text_html_element(std::string_view name) {
    return (scanner_classes(name) & kScannerRawText) != 0;
}

bool is_modelled_html_element(std::string_view name) {
    return (scanner_classes(name) & kScannerModelled) != 0;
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

namespace {

// trim_unicode, answering at once for the usual text that starts and ends with an ASCII byte
// other than white space (a multi-byte character never ends in an ASCII byte).
std::string_view scanner_trim(std::string_view text) {
    const auto is_plain = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != 0x20 && (byte < 0x09 || byte > 0x0D);
    };
    if (!text.empty() && is_plain(text.front()) && is_plain(text.back())) {
        return text;
    }
    return trim_unicode(text);
}

// strip_css_important without the copy.
std::string_view scanner_strip_important(std::string_view value) {
    std::string_view v = scanner_trim(value);
    constexpr std::string_view kImportant = "!important";
    if (ends_with_ascii_ci(v, kImportant)) {
        v.remove_suffix(kImportant.size());
        v = trim_unicode_end(v);
    }
    return v;
}

}  // namespace

std::string strip_css_important(std::string_view value) {
    return std::string(scanner_strip_important(value));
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

// The first `c` in [from, to) of `text`, or `to`: a plain loop over the first bytes (the usual
// distance is short), the library search beyond.
std::size_t scanner_find_byte(std::string_view text, std::size_t from, std::size_t to, char c) {
    const char* const data = text.data();
    const std::size_t near_end = std::min(to, from + 32);
    for (std::size_t i = from; i < near_end; ++i) {
        if (data[i] == c) {
            return i;
        }
    }
    if (near_end >= to) {
        return to;
    }
    const void* found = std::memchr(data + near_end, c, to - near_end);
    return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - data);
}

// A slice of `text` without the bounds check of substr (the caller keeps it in range).
std::string_view scanner_slice(std::string_view text, std::size_t at, std::size_t length) {
    return std::string_view(text.data() + at, length);
}

// `text` into `out`, reusing its storage. (The size handed to the writer is not used: some
// standard libraries pass the grown capacity there instead of the size asked for.)
void scanner_assign(std::string& out, std::string_view text) {
    out.resize_and_overwrite(text.size(), [&](char* data, std::size_t) {
        if (text.size() <= 16) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                data[i] = text[i];
            }
        } else {
            std::memcpy(data, text.data(), text.size());
        }
        return text.size();
    });
}

// `text` lower-cased (ASCII letters) into `out`, reusing its storage.
void scanner_assign_lower(std::string& out, std::string_view text) {
    out.resize_and_overwrite(text.size(), [&](char* data, std::size_t) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            data[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return text.size();
    });
}

// The end of the reference token that starts at the `&` at `at`: `&`, then `#`, letters and
// digits, then one `;` when it follows.
std::size_t scanner_token_end(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    while (i < s.size() && (s[i] == '#' || scanner_is_letter(s[i]) || scanner_is_digit(s[i]))) {
        ++i;
    }
    if (i < s.size() && s[i] == ';') {
        ++i;
    }
    return i;
}

// True when every byte of an attribute value reaches the HTML5 parser's output unchanged apart
// from its references: printable ASCII, tab, line feed and form feed, and well-formed UTF-8 of
// characters the parser keeps (no C1 controls, no noncharacters). Such a value decodes reference
// by reference; any other value is decoded whole.
bool scanner_is_plain_attribute_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\f') {
                ++i;
                continue;
            }
            return false;
        }
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code_point = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code_point = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code_point = c & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        const bool overlong =
            (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
        if (overlong || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF) ||
            code_point <= 0x9F || (code_point >= 0xFDD0 && code_point <= 0xFDEF) ||
            (code_point & 0xFFFEu) == 0xFFFEu) {
            return false;
        }
        i += length;
    }
    return true;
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
    const std::optional<std::string> clamped = clamp_numeric_references(document);
    const std::string& parsed = clamped ? *clamped : document;
    GumboOutput* output = gumbo_parse_with_options(&options, parsed.data(), parsed.size());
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

// The elements directly inside the body of a parsed document that carry `tag`, in order.
std::vector<const GumboNode*> scanner_body_children(const GumboOutput& output, GumboTag tag) {
    std::vector<const GumboNode*> found;
    const GumboNode* body = scanner_find_gumbo_element(output.document, GUMBO_TAG_BODY);
    if (body == nullptr) {
        return found;
    }
    const GumboVector& children = body->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) {
            found.push_back(child);
        }
    }
    return found;
}

// The answer of the quote-aware search for a tag's closing `>` (HtmlSourceReader::
// find_tag_close) for every position of a source, built in one backward pass: a `>` answers
// itself, a quote answers what follows its partner (nothing without one), any other byte what
// follows it. Four bytes a position for sources below 4 GiB, eight beyond.
class ScannerCloseTable {
public:
    bool empty() const { return narrow_.empty() && wide_.empty(); }

    std::uint64_t at(std::uint64_t position) const {
        if (!narrow_.empty()) {
            const std::uint32_t close = narrow_[position];
            return close == kNarrowNone ? kScannerNone : close;
        }
        return wide_[position];
    }

    void build(std::string_view source) {
        if (source.size() < kNarrowNone) {
            fill(source, narrow_, kNarrowNone);
        } else {
            fill(source, wide_, kScannerNone);
        }
    }

private:
    static constexpr std::uint32_t kNarrowNone = std::numeric_limits<std::uint32_t>::max();

    template <typename T>
    static void fill(std::string_view source, std::vector<T>& table, T none) {
        const std::size_t n = source.size();
        table.assign(n + 1, none);
        std::size_t next_double = n;  // n: no further quote of that kind
        std::size_t next_single = n;
        for (std::size_t p = n; p-- > 0;) {
            const char c = source[p];
            if (c == '>') {
                table[p] = static_cast<T>(p);
            } else if (c == '"' || c == '\'') {
                std::size_t& next = c == '"' ? next_double : next_single;
                table[p] = next == n ? none : table[next + 1];
                next = p;
            } else {
                table[p] = table[p + 1];
            }
        }
    }

    std::vector<std::uint32_t> narrow_;
    std::vector<std::uint64_t> wide_;
};

// The source with the helpers every reading pass shares. The quote-aware search for a tag's
// closing `>` normally walks forward from the `<`; the first time such a walk runs off the end
// of the source (an unclosed quote or tag), a table of every position's answer is built in one
// backward pass, so that a source full of unclosed tags is still read in linear time.
// Character references are decoded through the HTML5 parser once per distinct token (or, for an
// attribute value with unusual bytes, once per distinct value).
class HtmlSourceReader {
public:
    // `table_on_miss` false: a reader for one look, which never builds the table.
    explicit HtmlSourceReader(std::string_view source, bool table_on_miss = true)
        : source_(source), table_on_miss_(table_on_miss) {}

    std::string_view source() const { return source_; }
    std::uint64_t size() const { return source_.size(); }

    // True once a search for the end of something ran off the end of the source: what was read
    // since then depends on every byte up to the end.
    bool far_read() const { return far_read_; }

    // The first `>` at or after `from` outside quotes (a double or single quote opens a stretch
    // the same byte closes, counted from `from`); kScannerNone when there is none.
    std::uint64_t find_tag_close(std::uint64_t from) {
        if (from >= source_.size()) {
            far_read_ = true;
            return kScannerNone;
        }
        if (!close_table_.empty()) {
            const std::uint64_t close = close_table_.at(from);
            far_read_ = far_read_ || close == kScannerNone;
            return close;
        }
        const char* const data = source_.data();
        const std::uint64_t n = source_.size();
        std::uint64_t i = from;
        while (i < n) {
            const char c = data[i];
            if (c == '>') {
                return i;
            }
            if (c == '"' || c == '\'') {
                const void* other = std::memchr(data + i + 1, c, n - i - 1);
                if (other == nullptr) {
                    break;
                }
                i = static_cast<std::uint64_t>(static_cast<const char*>(other) - data) + 1;
                continue;
            }
            ++i;
        }
        far_read_ = true;
        if (table_on_miss_) {
            build_close_table();
        }
        return kScannerNone;
    }

    // Reads the tag whose `<` is at the position into `tag` (its storage reused); false when no
    // tag starts there (`tag` is then unspecified).
    bool read_tag(std::uint64_t position, HtmlTag& tag);

    // What the name table says about the name of the tag read last.
    const ScannerNameInfo& tag_info() const { return tag_info_; }

    std::optional<HtmlTag> read_tag(std::uint64_t position) {
        HtmlTag tag;
        if (!read_tag(position, tag)) {
            return std::nullopt;
        }
        return tag;
    }

    // Character data [start, end) decoded and appended to `text`, with its segments appended.
    void decode_text(std::uint64_t start, std::uint64_t end, std::string& text,
                     std::vector<HtmlTextSegment>& segments);

    // Where a comment that starts at `at` ends (just after `-->`), or kScannerNone.
    std::uint64_t comment_end(std::uint64_t at) {
        const std::size_t found = source_.find("-->", at + 4);
        if (found == std::string_view::npos) {
            far_read_ = true;
            return kScannerNone;
        }
        return found + 3;
    }

    // Where a declaration or processing instruction at `at` ends, or kScannerNone.
    std::uint64_t declaration_end(std::uint64_t at) {
        const std::uint64_t close = find_tag_close(at + 2);
        return close == kScannerNone ? kScannerNone : close + 1;
    }

    // The position of the `</` that ends a raw-text element's content and the end of that end
    // tag, searched from `from`; nothing without a closing tag (the content then runs to the
    // end).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> raw_text_close(std::uint64_t from,
                                                                          std::string_view name);

    // find_closing_tag_end.
    std::uint64_t closing_tag_end(std::uint64_t from, std::string_view name) {
        const auto close = raw_text_close(from, name);
        return close ? close->second : size();
    }

private:
    void build_close_table() { close_table_.build(source_); }

    void decode_attribute(std::string_view raw, std::string& out);
    const std::string& decode_whole_attribute(std::string_view raw);
    bool decode_attribute_tokens();
    void decode_text_tokens();

    // An attribute token with whether `=` follows it (which keeps a reference without `;`
    // undecoded there).
    struct AttributeToken {
        std::string_view token;
        bool before_equals = false;
    };

    std::string_view source_;
    const ScannerNameTable& names_ = ScannerNameTable::instance();
    ScannerNameInfo tag_info_;
    bool table_on_miss_ = true;
    bool far_read_ = false;
    ScannerCloseTable close_table_;
    // Keyed by views into the source, which outlives the reader.
    std::unordered_map<std::string_view, std::string> text_tokens_;
    std::unordered_map<std::string_view, std::string> attribute_tokens_;
    std::unordered_map<std::string_view, std::string> attribute_tokens_before_equals_;
    std::unordered_map<std::string_view, std::string> whole_attributes_;
    std::vector<std::string_view> missing_text_tokens_;
    std::vector<AttributeToken> missing_attribute_tokens_;
};

bool HtmlSourceReader::read_tag(std::uint64_t position, HtmlTag& tag) {
    const std::string_view s = source_;
    const std::uint64_t n = s.size();
    if (position >= n || s[position] != '<') {
        return false;
    }
    std::uint64_t i = position + 1;
    const bool is_end = i < n && s[i] == '/';
    if (is_end) {
        ++i;
    }
    if (i >= n || !scanner_is_letter(s[i])) {
        return false;
    }
    // The name holds no quote and no `>`, so the close is searched from its end.
    std::uint64_t k = i;
    while (k < n && scanner_is_name_byte(s[k])) {
        ++k;
    }
    const std::uint64_t close = find_tag_close(k);
    if (close == kScannerNone) {
        return false;
    }
    tag.start = position;
    tag.end = close + 1;
    tag.attributes_end = close;
    tag.is_end = is_end;
    tag.self_closing = false;
    const std::string_view raw_name = scanner_slice(s, i, k - i);
    std::uint32_t name_hash = ScannerNameTable::kHashStart;
    tag.name.resize_and_overwrite(raw_name.size(), [&](char* data, std::size_t) {
        for (std::size_t b = 0; b < raw_name.size(); ++b) {
            const char c = raw_name[b];
            data[b] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            name_hash = ScannerNameTable::hash_step(name_hash, data[b]);
        }
        return raw_name.size();
    });
    tag_info_ = names_.find_hashed(tag.name, name_hash);
    std::size_t count = 0;
    const auto next_attribute = [&]() -> HtmlAttribute& {
        if (count == tag.attributes.size()) {
            tag.attributes.emplace_back();
        }
        HtmlAttribute& attribute = tag.attributes[count++];
        attribute.has_value = false;
        attribute.quoted = false;
        attribute.quote = 0;
        return attribute;
    };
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
        HtmlAttribute& attribute = next_attribute();
        attribute.name_start = k;
        while (k < close && !scanner_is_space(s[k]) && s[k] != '/' && s[k] != '=') {
            ++k;
        }
        scanner_assign_lower(attribute.name,
                             scanner_slice(s, attribute.name_start, k - attribute.name_start));
        std::uint64_t m = k;
        while (m < close && scanner_is_space(s[m])) {
            ++m;
        }
        if (m >= close || s[m] != '=') {
            attribute.value.clear();
            attribute.end = m;
            attribute.value_start = m;
            attribute.value_end = m;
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
            const std::uint64_t found = scanner_find_byte(s, m + 1, close, quote);
            if (found == close) {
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
            scanner_slice(s, attribute.value_start, attribute.value_end - attribute.value_start);
        if (scanner_find_byte(raw, 0, raw.size(), '&') == raw.size()) {
            scanner_assign(attribute.value, raw);
        } else {
            decode_attribute(raw, attribute.value);
        }
        k = attribute.end;
    }
    tag.attributes.resize(count);
    return true;
}

// A value that contains `&` decodes as it would inside a double-quoted attribute of a small
// document: `<body><span data-value="` + the value with each `"` as `&quot;` + `"></span></body>`.
// For a value of plain bytes that is the value with each reference token replaced by the
// token's own decoding in such an attribute (followed by `=` when the value has one there), so
// tokens are decoded once each; other values are decoded whole.
void HtmlSourceReader::decode_attribute(std::string_view raw, std::string& out) {
    if (!scanner_is_plain_attribute_text(raw)) {
        out = decode_whole_attribute(raw);
        return;
    }
    const auto cache_for =
        [&](bool before_equals) -> std::unordered_map<std::string_view, std::string>& {
        return before_equals ? attribute_tokens_before_equals_ : attribute_tokens_;
    };
    missing_attribute_tokens_.clear();
    for (std::size_t at = raw.find('&'); at != std::string_view::npos;) {
        const std::size_t stop = scanner_token_end(raw, at);
        const std::string_view token = raw.substr(at, stop - at);
        const bool before_equals = stop < raw.size() && raw[stop] == '=';
        if (cache_for(before_equals).try_emplace(token).second) {
            missing_attribute_tokens_.push_back({token, before_equals});
        }
        at = raw.find('&', stop);
    }
    if (!decode_attribute_tokens()) {
        for (const AttributeToken& missing : missing_attribute_tokens_) {
            cache_for(missing.before_equals).erase(missing.token);
        }
        out = decode_whole_attribute(raw);
        return;
    }
    out.clear();
    std::size_t from = 0;
    while (true) {
        const std::size_t at = raw.find('&', from);
        if (at == std::string_view::npos) {
            out.append(raw.substr(from));
            return;
        }
        out.append(raw.substr(from, at - from));
        const std::size_t stop = scanner_token_end(raw, at);
        const bool before_equals = stop < raw.size() && raw[stop] == '=';
        out.append(cache_for(before_equals).find(raw.substr(at, stop - at))->second);
        from = stop;
    }
}

// Decodes every attribute token not yet known with one parse, each in an attribute of its own;
// false when the parse does not give one value per token.
bool HtmlSourceReader::decode_attribute_tokens() {
    if (missing_attribute_tokens_.empty()) {
        return true;
    }
    std::string document = "<body>";
    for (const AttributeToken& missing : missing_attribute_tokens_) {
        document += "<span data-value=\"";
        document += missing.token;  // a token holds no quote
        if (missing.before_equals) {
            document += '=';
        }
        document += "\"></span>";
    }
    document += "</body>";
    std::vector<std::string> decoded;
    scanner_with_gumbo(document, [&](const GumboOutput& output) {
        for (const GumboNode* span : scanner_body_children(output, GUMBO_TAG_SPAN)) {
            const GumboAttribute* attribute =
                gumbo_get_attribute(&span->v.element.attributes, "data-value");
            if (attribute == nullptr) {
                return;
            }
            decoded.emplace_back(attribute->value);
        }
    });
    if (decoded.size() != missing_attribute_tokens_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const AttributeToken& missing = missing_attribute_tokens_[i];
        if (missing.before_equals) {
            if (!decoded[i].ends_with('=')) {
                return false;
            }
            decoded[i].pop_back();
        }
    }
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const AttributeToken& missing = missing_attribute_tokens_[i];
        (missing.before_equals ? attribute_tokens_before_equals_
                               : attribute_tokens_)[missing.token] = std::move(decoded[i]);
    }
    return true;
}

const std::string& HtmlSourceReader::decode_whole_attribute(std::string_view raw) {
    if (const auto it = whole_attributes_.find(raw); it != whole_attributes_.end()) {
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
    return whole_attributes_.emplace(raw, std::move(decoded)).first->second;
}

// Decodes every text token not yet known with one parse: each token in a span of its own, so
// that each decodes exactly as it would alone between `<span>` and `</span>`.
void HtmlSourceReader::decode_text_tokens() {
    if (missing_text_tokens_.empty()) {
        return;
    }
    std::string document = "<body>";
    for (std::string_view token : missing_text_tokens_) {
        document += "<span>";
        document += token;  // a token never holds `<`
        document += "</span>";
    }
    document += "</body>";
    std::vector<std::string> decoded;
    scanner_with_gumbo(document, [&](const GumboOutput& output) {
        for (const GumboNode* span : scanner_body_children(output, GUMBO_TAG_SPAN)) {
            std::string text;
            scanner_collect_gumbo_text(span, text);
            decoded.push_back(std::move(text));
        }
    });
    if (decoded.size() == missing_text_tokens_.size()) {
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            text_tokens_[missing_text_tokens_[i]] = std::move(decoded[i]);
        }
        return;
    }
    // Not one span per token (never seen): decode each token alone.
    for (std::string_view token : missing_text_tokens_) {
        std::string text;
        scanner_with_gumbo(
            "<body><span>" + std::string(token) + "</span></body>", [&](const GumboOutput& output) {
                const GumboNode* span = scanner_find_gumbo_element(output.document, GUMBO_TAG_SPAN);
                if (span != nullptr) {
                    scanner_collect_gumbo_text(span, text);
                }
            });
        text_tokens_[token] = std::move(text);
    }
}

void HtmlSourceReader::decode_text(std::uint64_t start, std::uint64_t end, std::string& text,
                                   std::vector<HtmlTextSegment>& segments) {
    const std::string_view s = source_;
    const char* const data = s.data();
    std::uint64_t special = start;
    while (special < end && data[special] != '&' && data[special] != '\r') {
        ++special;
    }
    if (special == end) {
        // Plain character data: one verbatim segment.
        const std::uint64_t text_start = text.size();
        text.append(data + start, end - start);
        segments.push_back({start, end, text_start, text.size(), true});
        return;
    }
    // First every token of the stretch that is not decoded yet, in one parse. A token like the
    // one before it (a run of the same reference) needs no lookup.
    missing_text_tokens_.clear();
    std::string_view previous;
    std::size_t tokens = 0;
    for (std::uint64_t at = s.find('&', start); at < end; at = s.find('&', at)) {
        const std::uint64_t stop = std::min<std::uint64_t>(scanner_token_end(s, at), end);
        const std::string_view token = scanner_slice(s, at, stop - at);
        if (token != previous && text_tokens_.try_emplace(token).second) {
            missing_text_tokens_.push_back(token);
        }
        previous = token;
        at = stop;
        ++tokens;
    }
    decode_text_tokens();
    // Room for the decoded text (about as long as the source) and a segment per token and per
    // stretch between tokens, so that a long run is not built by repeated growth.
    text.reserve(text.size() + (end - start));
    segments.reserve(segments.size() + 2 * tokens + 1);
    previous = {};
    const std::string* previous_decoded = nullptr;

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
            const std::uint64_t stop = std::min<std::uint64_t>(scanner_token_end(s, at), end);
            const std::string_view token = scanner_slice(s, at, stop - at);
            if (previous_decoded == nullptr || token != previous) {
                previous_decoded = &text_tokens_.find(token)->second;
                previous = token;
            }
            const std::string_view decoded = *previous_decoded;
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

std::optional<std::pair<std::uint64_t, std::uint64_t>> HtmlSourceReader::raw_text_close(
    std::uint64_t from, std::string_view name) {
    const std::string_view s = source_;
    if (name == "plaintext") {
        far_read_ = true;
        return std::nullopt;
    }
    for (std::size_t at = s.find("</", from); at != std::string_view::npos;
         at = s.find("</", at + 1)) {
        const std::uint64_t after = at + 2 + name.size();
        if (after < s.size() && equals_ascii_ci(s.substr(at + 2, name.size()), name) &&
            (scanner_is_space(s[after]) || s[after] == '>')) {
            const std::uint64_t close = find_tag_close(at);
            return std::pair{static_cast<std::uint64_t>(at),
                             close == kScannerNone ? s.size() : close + 1};
        }
    }
    far_read_ = true;
    return std::nullopt;
}

bool scanner_starts_comment(std::string_view s, std::uint64_t at) {
    return at + 3 < s.size() && s[at + 1] == '!' && s[at + 2] == '-' && s[at + 3] == '-';
}

bool scanner_starts_declaration(std::string_view s, std::uint64_t at) {
    return at + 1 < s.size() && (s[at + 1] == '!' || s[at + 1] == '?');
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

// Calls `use` with each piece of a text split at markup white space.
template <typename Use>
void scanner_for_each_word(std::string_view text, Use&& use) {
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
            use(text.substr(start, i - start));
        }
    }
}

// One declaration; names and keywords compare without regard to ASCII case, a colour is kept as
// written.
void scanner_apply_css_declaration(std::string_view name, std::string_view value,
                                   HtmlInlineStyle& style) {
    const auto is = [&](std::string_view keyword) { return equals_ascii_ci(value, keyword); };
    if (equals_ascii_ci(name, "color")) {
        if (is("unset") || is("initial")) {
            style.color.reset();
        } else if (is_inert_css_color(value)) {
            style.color = std::string(value);
        }
    } else if (equals_ascii_ci(name, "background") || equals_ascii_ci(name, "background-color")) {
        if (is("unset") || is("initial") || is("transparent")) {
            style.background.reset();
        } else if (is_inert_css_color(value)) {
            style.background = std::string(value);
        }
    } else if (equals_ascii_ci(name, "font-weight")) {
        if (is("bold") || is("bolder")) {
            style.bold = true;
        } else if (is("normal")) {
            style.bold = false;
        } else if (const auto weight = scanner_plain_decimal(value, 0xFFFF)) {
            style.bold = *weight >= 600;
        }
    } else if (equals_ascii_ci(name, "font-style")) {
        if (is("italic") || is("oblique")) {
            style.italic = true;
        } else if (is("normal")) {
            style.italic = false;
        }
    } else if (equals_ascii_ci(name, "font-family")) {
        if (is("initial")) {
            style.code = false;
        }
    } else if (equals_ascii_ci(name, "vertical-align")) {
        if (is("sub")) {
            style.subscript = true;
            style.superscript = false;
        } else if (is("super")) {
            style.superscript = true;
            style.subscript = false;
        } else if (is("baseline")) {
            style.subscript = false;
            style.superscript = false;
        }
    } else if (equals_ascii_ci(name, "text-decoration") ||
               equals_ascii_ci(name, "text-decoration-line")) {
        if (is("none")) {
            style.underline = false;
            style.strike = false;
        } else {
            scanner_for_each_word(value, [&](std::string_view word) {
                if (equals_ascii_ci(word, "underline")) {
                    style.underline = true;
                } else if (equals_ascii_ci(word, "line-through")) {
                    style.strike = true;
                }
            });
        }
    }
}

// The declarations of a `style` attribute: normal ones in source order, then important ones.
void scanner_apply_css(std::string_view css, HtmlInlineStyle& style) {
    bool any_important = false;
    for (const bool important_pass : {false, true}) {
        if (important_pass && !any_important) {
            return;
        }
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
            const std::string_view raw_value = scanner_trim(piece.substr(colon + 1));
            const std::string_view value = scanner_strip_important(raw_value);
            const bool important = value.size() != raw_value.size();
            any_important = any_important || important;
            if (important == important_pass) {
                scanner_apply_css_declaration(scanner_trim(piece.substr(0, colon)), value, style);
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

void scanner_apply_tag_effects(const HtmlTag& tag, ScannerNameEffect effect, HtmlInlineStyle& style,
                               HtmlBlockContext& context) {
    switch (effect) {
        case ScannerNameEffect::None:
            break;
        case ScannerNameEffect::Link: {
            const HtmlAttribute* href = scanner_first_attribute(tag, "href");
            style.href = href ? std::optional<std::string>(href->value) : std::nullopt;
            break;
        }
        case ScannerNameEffect::Bold:
            style.bold = true;
            break;
        case ScannerNameEffect::Italic:
            style.italic = true;
            break;
        case ScannerNameEffect::Underline:
            style.underline = true;
            break;
        case ScannerNameEffect::Strike:
            style.strike = true;
            break;
        case ScannerNameEffect::Subscript:
            style.subscript = true;
            style.superscript = false;
            break;
        case ScannerNameEffect::Superscript:
            style.superscript = true;
            style.subscript = false;
            break;
        case ScannerNameEffect::Code:
            style.code = true;
            break;
        case ScannerNameEffect::Font: {
            const HtmlAttribute* color = scanner_first_attribute(tag, "color");
            style.color = color && is_inert_css_color(color->value)
                              ? std::optional<std::string>(color->value)
                              : std::nullopt;
            break;
        }
        case ScannerNameEffect::Heading:
            style.bold = true;
            context.kind = kHtmlBlockHeading;
            context.heading_level = static_cast<std::uint8_t>(tag.name[1] - '0');
            break;
        case ScannerNameEffect::Preformatted:
            style.code = true;
            context.preformatted = 1;
            context.kind = kHtmlBlockPreformatted;
            break;
        case ScannerNameEffect::ListItem:
            context.kind = kHtmlBlockListItem;
            break;
        case ScannerNameEffect::OrderedList:
            context.list = kHtmlListOrdered;
            break;
        case ScannerNameEffect::BulletList:
            context.list = kHtmlListBullet;
            break;
        case ScannerNameEffect::Blockquote:
            context.in_blockquote = 1;
            break;
        case ScannerNameEffect::DataCell:
            context.table_cell = kHtmlTableDataCell;
            break;
        case ScannerNameEffect::HeaderCell:
            context.table_cell = kHtmlTableHeaderCell;
            break;
    }

    if (const HtmlAttribute* classes = scanner_first_attribute(tag, "class")) {
        constexpr std::string_view kIndentPrefix = "ql-indent-";
        scanner_for_each_word(classes->value, [&](std::string_view word) {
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
        });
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

}  // namespace

void apply_html_tag_effects(const HtmlTag& tag, HtmlInlineStyle& style, HtmlBlockContext& context) {
    scanner_apply_tag_effects(tag, scanner_name_info(tag.name).effect, style, context);
}

std::optional<HtmlTag> parse_html_tag(std::string_view source, std::uint64_t position) {
    HtmlSourceReader reader(source, false);
    return reader.read_tag(position);
}

std::uint64_t find_closing_tag_end(std::string_view source, std::uint64_t from,
                                   std::string_view name) {
    HtmlSourceReader reader(source, false);
    return reader.closing_tag_end(from, ascii_lower(name));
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

// A checkpoint is kept at most once per this many bytes, and only where few elements are open
// (so that keeping and comparing one stays cheap).
constexpr std::uint64_t kScanCheckpointSpacing = 2048;
constexpr std::size_t kScanCheckpointMaxElements = 64;

constexpr std::uint32_t kScanNoEntry = std::numeric_limits<std::uint32_t>::max();

std::uint64_t scanner_style_cost(const HtmlInlineStyle& style) {
    return (style.color ? style.color->size() : 0) +
           (style.background ? style.background->size() : 0) +
           (style.href ? style.href->size() : 0);
}

bool scanner_is_white_space_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), scanner_is_space);
}

// Where the scan of a source starts: after the header lines of a clipboard HTML document.
std::uint64_t scanner_scan_start(std::string_view s) {
    if (!is_cf_html(s)) {
        return 0;
    }
    const std::uint64_t n = s.size();
    const std::size_t first_tag = s.find('<');
    const auto fragment = html_fragment_bounds(s);
    return std::min<std::uint64_t>(first_tag == std::string_view::npos ? n : first_tag,
                                   fragment ? fragment->first : n);
}

}  // namespace

// The resumable states of one scan (see the top of this file), held by a document's
// HtmlScanCache.
struct HtmlScanCheckpoints {
    // How many records of each list exist.
    struct Counts {
        std::uint64_t runs = 0;
        std::uint64_t blocks = 0;
        std::uint64_t images = 0;
        std::uint64_t opaque = 0;
        std::uint64_t breaks = 0;
    };
    // An open element: the range of its start tag, and how many blocks it lists (the blocks
    // opened while it was the innermost block element, whose ends are fixed when it closes)
    // from which one on. Its listed blocks are those of the tables whose start is its start.
    struct Element {
        std::uint64_t start = 0;
        std::uint64_t tag_end = 0;
        std::uint64_t listed = 0;
        std::uint64_t first_listed = kScannerNone;
    };
    struct Checkpoint {
        std::uint64_t position = 0;  // the cursor; no character data is pending
        // The state depends only on the bytes before this: the position, or the source length
        // once a search ran off the end.
        std::uint64_t reach = 0;
        std::uint64_t cost = 0;  // budget spent so far
        Counts counts;
        // The block new content joins, with its item count and end here (the one block whose
        // items and end later content changes; a listed block only gets its end when its
        // element closes).
        std::uint64_t current_block = kScannerNone;
        std::uint64_t current_items = 0;
        std::uint64_t current_end = 0;
        std::uint64_t elements_begin = 0;  // of `elements`, outermost first
        std::uint64_t elements_end = 0;
    };

    std::string source;                   // what was scanned
    std::uint64_t start = 0;              // where the scan began
    std::uint64_t cost = 0;               // budget spent by the whole scan
    bool exhausted = false;               // the budget ran out
    Counts counts;                        // of the finished tables
    std::vector<Checkpoint> checkpoints;  // by position; the first is the start
    std::vector<Element> elements;

    // Appends a checkpoint with its elements as `map` turns them.
    template <typename Map>
    void append(const HtmlScanCheckpoints& from, const Checkpoint& checkpoint, Map&& map) {
        Checkpoint copy = map.checkpoint(checkpoint);
        copy.elements_begin = elements.size();
        for (std::uint64_t e = checkpoint.elements_begin; e < checkpoint.elements_end; ++e) {
            elements.push_back(map.element(from.elements[e]));
        }
        copy.elements_end = elements.size();
        checkpoints.push_back(copy);
    }
};

namespace {

using ScanCounts = HtmlScanCheckpoints::Counts;
using ScanCheckpoint = HtmlScanCheckpoints::Checkpoint;

// A checkpoint copied as it is.
struct ScanSameCheckpoint {
    ScanCheckpoint checkpoint(const ScanCheckpoint& c) const { return c; }
    HtmlScanCheckpoints::Element element(const HtmlScanCheckpoints::Element& e) const { return e; }
};

// The lists a resumed scan appends to; they replace the document's records from the
// checkpoint on.
struct ScanLists {
    std::vector<HtmlTextRun> runs;
    std::vector<HtmlBlock> blocks;
    std::vector<HtmlImage> images;
    std::vector<HtmlOpaqueElement> opaque_elements;
    std::vector<std::vector<HtmlTextSegment>> run_segments;
    std::vector<std::vector<HtmlWrapperTag>> run_wrappers;
    std::vector<std::vector<HtmlWrapperTag>> block_wrappers;
    std::vector<std::vector<std::uint64_t>> block_wrapper_starts;
    std::vector<HtmlBreak> breaks;
};

// Where a scan appends its records: the document's own lists or ScanLists.
struct ScanTarget {
    std::vector<HtmlTextRun>* runs = nullptr;
    std::vector<HtmlBlock>* blocks = nullptr;
    std::vector<HtmlImage>* images = nullptr;
    std::vector<HtmlOpaqueElement>* opaque_elements = nullptr;
    std::vector<std::vector<HtmlTextSegment>>* run_segments = nullptr;
    std::vector<std::vector<HtmlWrapperTag>>* run_wrappers = nullptr;
    std::vector<std::vector<HtmlWrapperTag>>* block_wrappers = nullptr;
    std::vector<std::vector<std::uint64_t>>* block_wrapper_starts = nullptr;
    std::vector<HtmlBreak>* breaks = nullptr;

    template <typename Lists>
    static ScanTarget of(Lists& lists) {
        return {&lists.runs,           &lists.blocks,
                &lists.images,         &lists.opaque_elements,
                &lists.run_segments,   &lists.run_wrappers,
                &lists.block_wrappers, &lists.block_wrapper_starts,
                &lists.breaks};
    }
};

// Where a resumed scan met the old one again, and how the old scan's open blocks there turn
// into the new scan's.
struct ScanRejoin {
    std::size_t at = 0;  // the old checkpoint
    // The old blocks opened between the resumed checkpoint and the rejoin point that open
    // elements list, with the new blocks in their place, by old index. (Older listed blocks are
    // the same blocks in both scans.)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> listed_since;
    // Every block open elements list there other than the current one, old and new index.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> listed;
    // The current block: old and new index, the old item count there, the new item count and
    // end at the rejoin.
    bool has_current = false;
    std::uint64_t old_current = 0;
    std::uint64_t new_current = 0;
    std::uint64_t old_items = 0;
    std::uint64_t new_items = 0;
    std::uint64_t new_end = 0;
};

class HtmlScan {
public:
    HtmlScan(HtmlEditDocument& document, ScanTarget target)
        : document_(document),
          source_(document.source),
          reader_(document.source),
          target_(target),
          budget_total_(kScanBudgetBase + kScanBudgetPerSourceByte * document.source.size()),
          budget_(budget_total_) {
        styles_.emplace_back();
    }

    // Keeps checkpoints in `record` from here on, the first one at `start` now.
    void record_from(HtmlScanCheckpoints& record, std::uint64_t start) {
        record_ = &record;
        record_checkpoint(start);
    }

    // Takes up the state of the old scan's checkpoint `from` (valid for this source), copying
    // the checkpoints up to it into `record`, and rejoins the old scan where the states match
    // again past the changed bytes [edit_start, old_end) (now [edit_start, new_end)). The
    // document's tables must still be the old scan's, with the current block of the checkpoint
    // back in its state there. False when the checkpoint does not fit this source.
    bool resume(const HtmlScanCheckpoints& old, std::size_t from, std::uint64_t edit_start,
                std::uint64_t old_end, std::uint64_t new_end, HtmlScanCheckpoints& record);

    // Scans from `cursor` to the end of the source, or until the old scan is rejoined (true).
    bool run(std::uint64_t cursor);

    std::uint64_t spent() const { return budget_total_ - budget_; }
    bool exhausted() const { return exhausted_; }
    // A search ran off the end of the source.
    bool far_read() const { return reader_.far_read(); }
    // Where the scan rejoined the old one (after run returned true).
    const ScanRejoin& rejoin() const { return rejoin_; }

private:
    struct Element {
        std::uint32_t name = 0;   // a ScannerNameIds id
        std::uint32_t style = 0;  // index into styles_
        bool owns_style = false;  // styles_[style] was added for this element
        bool skipped = false;
        bool is_block = false;
        HtmlBlockContext context;
        std::uint64_t start = 0;
        std::uint64_t tag_end = 0;
        // The blocks opened while this was the innermost block element: a list in list_pool_.
        std::uint32_t listed_head = kScanNoEntry;
        std::uint32_t listed_tail = kScanNoEntry;
        std::uint32_t listed_count = 0;
    };

    struct ListEntry {
        std::uint64_t block = 0;
        std::uint32_t next = kScanNoEntry;
    };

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

    HtmlBlock& block_at(std::uint64_t index) {
        return index < base_.blocks ? document_.blocks[index]
                                    : (*target_.blocks)[index - base_.blocks];
    }

    ScanCounts counts() const {
        return {base_.runs + target_.runs->size(), base_.blocks + target_.blocks->size(),
                base_.images + target_.images->size(),
                base_.opaque + target_.opaque_elements->size(),
                base_.breaks + target_.breaks->size()};
    }

    template <typename Use>
    void for_each_listed(const Element& element, Use&& use) const {
        for (std::uint32_t entry = element.listed_head; entry != kScanNoEntry;
             entry = list_pool_[entry].next) {
            use(list_pool_[entry].block);
        }
    }

    void list_block(std::size_t element_index, std::uint64_t block) {
        const auto entry = static_cast<std::uint32_t>(list_pool_.size());
        list_pool_.push_back({block, kScanNoEntry});
        Element& element = stack_[element_index];
        if (element.listed_tail != kScanNoEntry) {
            list_pool_[element.listed_tail].next = entry;
        } else {
            element.listed_head = entry;
        }
        element.listed_tail = entry;
        ++element.listed_count;
    }

    void push(Element element) {
        if (by_name_.size() <= element.name) {
            by_name_.resize(names_.size());
        }
        by_name_[element.name].push_back(stack_.size());
        if (element.is_block) {
            block_positions_.push_back(stack_.size());
        }
        stack_.push_back(element);
    }

    // Pushes the element of a start tag inside skipped content.
    void push_skipped(const HtmlTag& tag, const ScannerNameInfo& info) {
        Element element;
        element.name = names_.intern(tag.name, info);
        element.start = tag.start;
        element.tag_end = tag.end;
        element.skipped = true;
        push(element);
    }

    // Pushes the element of a shown start tag: the innermost element's style and context as the
    // tag changes them.
    void push_styled(const HtmlTag& tag, const ScannerNameInfo& info);

    // Pushes the element a start tag opened, as start_tag did (for a resumed scan).
    void reopen(const HtmlTag& tag) {
        const ScannerNameInfo info = reader_.tag_info();
        const Element* top = innermost();
        if ((top != nullptr && top->skipped) || (info.classes & kScannerSkipped) != 0) {
            push_skipped(tag, info);
        } else {
            push_styled(tag, info);
        }
    }

    // Removes the elements from stack index `from` on, ending their blocks at `end`; true when
    // one of them was a block element.
    bool pop_from(std::size_t from, std::uint64_t end) {
        bool removed_block = false;
        while (stack_.size() > from) {
            const Element& element = stack_.back();
            for_each_listed(element,
                            [&](std::uint64_t block) { block_at(block).source_end = end; });
            by_name_[element.name].pop_back();
            if (element.is_block) {
                block_positions_.pop_back();
                removed_block = true;
            }
            if (element.owns_style) {
                styles_.pop_back();
            }
            stack_.pop_back();
        }
        return removed_block;
    }

    // The wrapper tags of stack entries [from, to); false when the budget ran out.
    bool collect_wrappers(std::size_t from, std::size_t to, std::vector<HtmlWrapperTag>& out,
                          std::vector<std::uint64_t>* starts) {
        out.reserve(to - from);
        if (starts != nullptr) {
            starts->reserve(to - from);
        }
        for (std::size_t i = from; i < to; ++i) {
            const Element& element = stack_[i];
            const std::string_view name = names_.name(element.name);
            const std::string_view tag =
                source_.substr(element.start, element.tag_end - element.start);
            if (!charge(kScanWrapperCost + name.size() + tag.size())) {
                return false;
            }
            HtmlWrapperTag& wrapper = out.emplace_back();
            scanner_assign(wrapper.name, name);
            scanner_assign(wrapper.opening_tag, tag);
            if (starts != nullptr) {
                starts->push_back(element.start);
            }
        }
        return true;
    }

    // At the top of the main loop with no character data pending: keeps a checkpoint, or
    // rejoins the old scan (true).
    bool at_rest(std::uint64_t position) {
        if (old_ != nullptr && position >= new_end_ && position < source_.size() &&
            try_rejoin(position)) {
            return true;
        }
        if (record_ != nullptr && position < source_.size() &&
            position >= last_recorded_ + kScanCheckpointSpacing &&
            stack_.size() <= kScanCheckpointMaxElements) {
            record_checkpoint(position);
        }
        return false;
    }

    void record_checkpoint(std::uint64_t position);
    bool try_rejoin(std::uint64_t position);

    std::optional<std::uint64_t> ensure_block(std::uint64_t content_start,
                                              std::uint64_t content_end);
    void emit_text(std::uint64_t start, std::uint64_t end);
    void start_tag(const HtmlTag& tag, std::uint64_t& resume);
    void end_tag(const HtmlTag& tag);
    void break_or_image(const HtmlTag& tag, std::uint32_t id);

    HtmlEditDocument& document_;
    std::string_view source_;
    HtmlSourceReader reader_;
    const ScannerSpecialIds& special_ = scanner_special_ids();
    ScanTarget target_;
    ScanCounts base_;  // the records before the target's (a resumed scan's prefix)
    std::uint64_t budget_total_;
    std::uint64_t budget_;
    bool exhausted_ = false;
    HtmlTag tag_;  // the tag being handled
    std::vector<Element> stack_;
    std::vector<std::size_t> block_positions_;
    ScannerNameIds names_;
    std::vector<std::vector<std::size_t>> by_name_;  // stack indices per name, innermost last
    std::vector<HtmlInlineStyle> styles_;            // [0] the empty style
    std::vector<ListEntry> list_pool_;
    std::optional<std::uint64_t> current_block_;
    std::string text_;                       // a run's decoded text being built
    std::vector<HtmlTextSegment> segments_;  // its segments

    HtmlScanCheckpoints* record_ = nullptr;
    std::uint64_t last_recorded_ = 0;

    // A resumed scan: the old scan and the changed bytes.
    const HtmlScanCheckpoints* old_ = nullptr;
    const ScanCheckpoint* resumed_ = nullptr;
    std::size_t old_next_ = 0;  // the next old checkpoint to compare with
    std::uint64_t edit_start_ = 0;
    std::uint64_t old_end_ = 0;
    std::uint64_t new_end_ = 0;
    std::uint64_t delta_ = 0;  // new positions minus old ones past the change (mod 2^64)
    ScanRejoin rejoin_;
    std::vector<std::uint64_t> old_since_;
};

void HtmlScan::push_styled(const HtmlTag& tag, const ScannerNameInfo& info) {
    const Element* top = innermost();
    Element element;
    element.name = names_.intern(tag.name, info);
    element.start = tag.start;
    element.tag_end = tag.end;
    element.is_block = (info.classes & kScannerBlock) != 0;
    element.style = top != nullptr ? top->style : 0;
    element.context = top != nullptr ? top->context : HtmlBlockContext{};
    const bool may_change =
        info.effect != ScannerNameEffect::None ||
        std::any_of(tag.attributes.begin(), tag.attributes.end(), [](const HtmlAttribute& a) {
            const std::string_view name = a.name;
            return name == "class" || name == "data-list" || name == "style";
        });
    if (may_change) {
        HtmlInlineStyle style = styles_[element.style];
        scanner_apply_tag_effects(tag, info.effect, style, element.context);
        if (!(style == styles_[element.style])) {
            styles_.push_back(std::move(style));
            element.style = static_cast<std::uint32_t>(styles_.size() - 1);
            element.owns_style = true;
        }
    }
    push(element);
}

void HtmlScan::record_checkpoint(std::uint64_t position) {
    HtmlScanCheckpoints& record = *record_;
    ScanCheckpoint checkpoint;
    checkpoint.position = position;
    checkpoint.reach = reader_.far_read() ? source_.size() : position;
    checkpoint.cost = spent();
    checkpoint.counts = counts();
    if (current_block_) {
        const HtmlBlock& current = block_at(*current_block_);
        checkpoint.current_block = *current_block_;
        checkpoint.current_items = current.items.size();
        checkpoint.current_end = current.source_end;
    }
    checkpoint.elements_begin = record.elements.size();
    for (const Element& element : stack_) {
        record.elements.push_back({element.start, element.tag_end, element.listed_count,
                                   element.listed_head == kScanNoEntry
                                       ? kScannerNone
                                       : list_pool_[element.listed_head].block});
    }
    checkpoint.elements_end = record.elements.size();
    record.checkpoints.push_back(checkpoint);
    last_recorded_ = position;
}

bool HtmlScan::resume(const HtmlScanCheckpoints& old, std::size_t from, std::uint64_t edit_start,
                      std::uint64_t old_end, std::uint64_t new_end, HtmlScanCheckpoints& record) {
    const ScanCheckpoint& checkpoint = old.checkpoints[from];
    for (std::size_t i = 0; i <= from; ++i) {
        record.append(old, old.checkpoints[i], ScanSameCheckpoint{});
    }
    for (std::uint64_t e = checkpoint.elements_begin; e < checkpoint.elements_end; ++e) {
        const HtmlScanCheckpoints::Element& element = old.elements[e];
        if (!reader_.read_tag(element.start, tag_) || tag_.is_end || tag_.end != element.tag_end) {
            return false;
        }
        reopen(tag_);
        // Its listed blocks, found by their start (every block it lists starts at its start).
        if (element.listed != 0) {
            for (std::uint64_t b = element.first_listed; b < checkpoint.counts.blocks; ++b) {
                if (document_.blocks[b].source_start == element.start) {
                    list_block(stack_.size() - 1, b);
                }
            }
            if (stack_.back().listed_count != element.listed) {
                return false;
            }
        }
    }
    if (checkpoint.current_block != kScannerNone) {
        current_block_ = checkpoint.current_block;
    }
    if (checkpoint.cost > budget_total_) {
        return false;
    }
    budget_ = budget_total_ - checkpoint.cost;
    base_ = checkpoint.counts;
    old_ = &old;
    resumed_ = &checkpoint;
    old_next_ = from;
    edit_start_ = edit_start;
    old_end_ = old_end;
    new_end_ = new_end;
    delta_ = new_end - old_end;
    record_ = &record;
    last_recorded_ = checkpoint.position;
    return true;
}

// The state matches the old checkpoint at the same position before the change when every open
// element has the same start tag (the same bytes, at the same or the shifted position) and lists
// as many blocks, the blocks opened since the resumed checkpoint and the current block
// correspond one to one, and the budget of the whole scan still holds: the rest of this scan is
// then the rest of the old one, shifted. Blocks older than the resumed checkpoint are the same
// blocks in both scans.
bool HtmlScan::try_rejoin(std::uint64_t position) {
    const HtmlScanCheckpoints& old = *old_;
    const std::uint64_t old_position = position - delta_;
    while (old_next_ < old.checkpoints.size() &&
           old.checkpoints[old_next_].position < old_position) {
        ++old_next_;
    }
    if (old_next_ == old.checkpoints.size() ||
        old.checkpoints[old_next_].position != old_position) {
        return false;
    }
    const ScanCheckpoint& there = old.checkpoints[old_next_];
    if (there.elements_end - there.elements_begin != stack_.size()) {
        return false;
    }
    if (spent() + (old.cost - there.cost) > budget_total_) {
        return false;
    }
    const std::uint64_t since = base_.blocks;  // blocks from here on differ between the scans
    ScanRejoin& rejoin = rejoin_;
    rejoin.listed_since.clear();
    rejoin.listed.clear();
    std::vector<std::uint64_t>& old_since = old_since_;
    // First the cheap comparisons of every element, then the pairing of their blocks.
    for (std::size_t i = 0; i < stack_.size(); ++i) {
        const HtmlScanCheckpoints::Element& was = old.elements[there.elements_begin + i];
        const Element& now = stack_[i];
        const bool same_before =
            was.tag_end <= edit_start_ && now.start == was.start && now.tag_end == was.tag_end;
        const bool same_after = was.start >= old_end_ && now.start == was.start + delta_ &&
                                now.tag_end == was.tag_end + delta_;
        if ((!same_before && !same_after) || was.listed != now.listed_count) {
            return false;
        }
    }
    for (std::size_t i = 0; i < stack_.size(); ++i) {
        const HtmlScanCheckpoints::Element& was = old.elements[there.elements_begin + i];
        const Element& now = stack_[i];
        if (was.listed == 0) {
            continue;
        }
        // The old scan's blocks of this element opened since the resumed checkpoint are still
        // in the document's tables.
        old_since.clear();
        for (std::uint64_t b = std::max(since, was.first_listed); b < there.counts.blocks; ++b) {
            if (document_.blocks[b].source_start == was.start) {
                old_since.push_back(b);
            }
        }
        std::size_t k = 0;
        bool matches = true;
        for_each_listed(now, [&](std::uint64_t block) {
            if (block < since) {
                rejoin.listed.emplace_back(block, block);
            } else if (k < old_since.size()) {
                rejoin.listed_since.emplace_back(old_since[k], block);
                rejoin.listed.emplace_back(old_since[k++], block);
            } else {
                matches = false;
            }
        });
        if (!matches || k != old_since.size()) {
            return false;
        }
    }
    std::sort(rejoin.listed_since.begin(), rejoin.listed_since.end());
    rejoin.has_current = current_block_.has_value();
    if ((there.current_block == kScannerNone) == rejoin.has_current) {
        return false;
    }
    if (rejoin.has_current) {
        const std::uint64_t was = there.current_block;
        const std::uint64_t now = *current_block_;
        // The current block is either one of the listed blocks above (then the same pair) or a
        // block of its own on both sides.
        const auto it = std::lower_bound(rejoin.listed_since.begin(), rejoin.listed_since.end(),
                                         std::pair{was, std::uint64_t{0}});
        const bool was_listed = it != rejoin.listed_since.end() && it->first == was;
        if (was_listed ? it->second != now
                       : std::any_of(rejoin.listed_since.begin(), rejoin.listed_since.end(),
                                     [&](const auto& p) { return p.second == now; })) {
            return false;
        }
        rejoin.old_current = was;
        rejoin.new_current = now;
        rejoin.old_items = there.current_items;
        rejoin.new_items = block_at(now).items.size();
        rejoin.new_end = block_at(now).source_end;
        std::erase_if(rejoin.listed, [&](const auto& p) { return p.second == now; });
    }
    rejoin.at = old_next_;
    return true;
}

std::optional<std::uint64_t> HtmlScan::ensure_block(std::uint64_t content_start,
                                                    std::uint64_t content_end) {
    if (current_block_) {
        block_at(*current_block_).source_end = content_end;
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
    // Most blocks hold a few items: room for them at once instead of growing one by one.
    block.items.reserve(4);
    block.source_start = owner ? stack_[*owner].start : content_start;
    block.source_end = content_end;
    const HtmlBlockContext context = stack_.empty() ? HtmlBlockContext{} : stack_.back().context;
    block.kind = context.kind;
    block.heading_level = context.heading_level;
    block.in_blockquote = context.in_blockquote != 0;
    block.preformatted = context.preformatted != 0;
    block.list = context.list;
    block.indent = context.indent;
    block.table_cell = context.table_cell;
    const std::uint64_t index = base_.blocks + target_.blocks->size();
    target_.blocks->push_back(std::move(block));
    target_.block_wrappers->push_back(std::move(wrappers));
    target_.block_wrapper_starts->push_back(std::move(starts));
    if (owner) {
        list_block(*owner, index);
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
    text_.clear();
    segments_.clear();
    reader_.decode_text(start, end, text_, segments_);
    if (text_.empty()) {
        return;
    }
    if (!current_block_ && scanner_is_white_space_text(text_) &&
        !(top != nullptr && top->context.preformatted != 0) && block_positions_.empty()) {
        return;
    }
    const HtmlInlineStyle& style = styles_[top != nullptr ? top->style : 0];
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
    const std::uint64_t index = base_.runs + target_.runs->size();
    HtmlTextRun& run = target_.runs->emplace_back();
    // A run's text and segments are copied out of the reused buffers at their size; a long run
    // takes the buffers themselves instead, which saves copying megabytes.
    constexpr std::size_t kCopiedText = 4096;
    constexpr std::size_t kCopiedSegments = 64;
    if (text_.size() <= kCopiedText) {
        run.text = text_;
    } else {
        run.text = std::move(text_);
        text_ = std::string();
    }
    run.style = styles_[top != nullptr ? top->style : 0];
    run.source_start = start;
    run.source_end = end;
    run.block = *block;
    if (segments_.size() <= kCopiedSegments) {
        target_.run_segments->emplace_back(segments_.begin(), segments_.end());
    } else {
        target_.run_segments->push_back(std::move(segments_));
        segments_ = std::vector<HtmlTextSegment>();
    }
    target_.run_wrappers->push_back(std::move(wrappers));
    block_at(*block).items.push_back({kHtmlItemTextRun, index});
}

void HtmlScan::break_or_image(const HtmlTag& tag, std::uint32_t id) {
    const ScannerSpecialIds& special = special_;
    if (id == special.hr) {
        current_block_.reset();
    }
    const std::optional<std::uint64_t> block = ensure_block(tag.start, tag.end);
    if (!block) {
        return;
    }
    HtmlBlock& target = block_at(*block);
    if (id == special.img) {
        HtmlImage image;
        if (const HtmlAttribute* src = scanner_first_attribute(tag, "src")) {
            image.src_attribute = *src;
            image.src = src->value;
        }
        image.alt = find_html_attribute(tag.attributes, "alt").value_or(std::string());
        image.title = find_html_attribute(tag.attributes, "title");
        image.style = find_html_attribute(tag.attributes, "style");
        for (auto [name, field] : {std::pair{"width", &image.width}, {"height", &image.height}}) {
            if (const HtmlAttribute* value = scanner_first_attribute(tag, name)) {
                if (const auto number = scanner_plain_decimal(value->value, 0xFFFFFFFFull)) {
                    *field = static_cast<std::uint32_t>(*number);
                }
            }
        }
        image.tag_start = tag.start;
        image.tag_end = tag.end;
        image.block = *block;
        image.attributes_end = tag.attributes_end;
        target.items.push_back({kHtmlItemImage, base_.images + target_.images->size()});
        target_.images->push_back(std::move(image));
        return;
    }
    target_.breaks->push_back({*block, target.items.size(), tag.start, tag.end});
    if (id == special.hr) {
        target.kind = kHtmlBlockRule;
        target.items.push_back({kHtmlItemRule, 0});
        current_block_.reset();
    } else {
        target.items.push_back({kHtmlItemLineBreak, 0});
    }
}

void HtmlScan::start_tag(const HtmlTag& tag, std::uint64_t& resume) {
    const Element* top = innermost();
    const ScannerNameInfo info = reader_.tag_info();
    const bool is_skipped_name = (info.classes & kScannerSkipped) != 0;
    const bool skipped = (top != nullptr && top->skipped) || is_skipped_name;
    const bool is_block = (info.classes & kScannerBlock) != 0;
    const bool is_void = (info.classes & kScannerVoid) != 0;
    std::optional<std::size_t> opaque;
    const ScannerSpecialIds& special = special_;
    if ((info.classes & (kScannerBlock | kScannerVoid | kScannerModelled)) == 0 ||
        is_skipped_name || info.id == special.table) {
        opaque = target_.opaque_elements->size();
        target_.opaque_elements->push_back({tag.name, tag.start, tag.end});
    }
    if ((info.classes & kScannerRawText) != 0) {
        resume = reader_.closing_tag_end(tag.end, tag.name);
        if (opaque) {
            (*target_.opaque_elements)[*opaque].source_end = resume;
        }
        return;
    }
    if (skipped) {
        if (!is_void && !tag.self_closing) {
            push_skipped(tag, info);
        }
        return;
    }
    if (info.id == special.br || info.id == special.hr || info.id == special.img) {
        break_or_image(tag, info.id);
        return;
    }
    if (!charge(scanner_style_cost(styles_[top != nullptr ? top->style : 0]))) {
        return;
    }
    if (is_block) {
        current_block_.reset();
    }
    if (is_void || tag.self_closing) {
        return;
    }
    push_styled(tag, info);
}

void HtmlScan::end_tag(const HtmlTag& tag) {
    const std::uint32_t id = names_.find(tag.name, reader_.tag_info());
    if (id == kScannerNoName || id >= by_name_.size() || by_name_[id].empty()) {
        return;
    }
    if (pop_from(by_name_[id].back(), tag.end)) {
        current_block_.reset();
    }
}

bool HtmlScan::run(std::uint64_t cursor) {
    const std::string_view s = source_;
    const std::uint64_t n = s.size();
    std::uint64_t search = cursor;
    while (!exhausted_) {
        if (search == cursor && at_rest(cursor)) {
            return true;
        }
        const std::uint64_t lt = scanner_find_byte(s, search, n, '<');
        if (lt == n) {
            break;
        }
        if (scanner_starts_declaration(s, lt)) {
            emit_text(cursor, lt);
            const std::uint64_t end = scanner_starts_comment(s, lt) ? reader_.comment_end(lt)
                                                                    : reader_.declaration_end(lt);
            cursor = search = end == kScannerNone ? n : end;
            continue;
        }
        if (!reader_.read_tag(lt, tag_)) {
            search = lt + 1;
            continue;
        }
        emit_text(cursor, lt);
        std::uint64_t resume = tag_.end;
        if (tag_.is_end) {
            end_tag(tag_);
        } else {
            start_tag(tag_, resume);
        }
        cursor = search = resume;
    }
    emit_text(cursor, n);
    for (const Element& element : stack_) {
        for_each_listed(element, [&](std::uint64_t block) { block_at(block).source_end = n; });
    }
    return false;
}

// Replaces `old_count` elements of `list` from `at` with the elements of `fresh` (moved), moving
// the elements after them once.
template <typename T>
void scanner_replace_range(std::vector<T>& list, std::uint64_t at, std::uint64_t old_count,
                           std::vector<T>& fresh) {
    const std::size_t common = std::min<std::size_t>(old_count, fresh.size());
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(at);
    std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common), first);
    if (fresh.size() > old_count) {
        list.insert(first + static_cast<std::ptrdiff_t>(common),
                    std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(common)),
                    std::make_move_iterator(fresh.end()));
    } else {
        list.erase(first + static_cast<std::ptrdiff_t>(common),
                   first + static_cast<std::ptrdiff_t>(old_count));
    }
}

// Replaces the document's records from the counts `from` up to the counts `to` with `fresh`.
void scanner_replace_records(HtmlEditDocument& document, const ScanCounts& from,
                             const ScanCounts& to, ScanLists& fresh) {
    scanner_replace_range(document.runs, from.runs, to.runs - from.runs, fresh.runs);
    scanner_replace_range(document.run_segments, from.runs, to.runs - from.runs,
                          fresh.run_segments);
    scanner_replace_range(document.run_wrappers, from.runs, to.runs - from.runs,
                          fresh.run_wrappers);
    scanner_replace_range(document.blocks, from.blocks, to.blocks - from.blocks, fresh.blocks);
    scanner_replace_range(document.block_wrappers, from.blocks, to.blocks - from.blocks,
                          fresh.block_wrappers);
    scanner_replace_range(document.block_wrapper_starts, from.blocks, to.blocks - from.blocks,
                          fresh.block_wrapper_starts);
    scanner_replace_range(document.images, from.images, to.images - from.images, fresh.images);
    scanner_replace_range(document.opaque_elements, from.opaque, to.opaque - from.opaque,
                          fresh.opaque_elements);
    scanner_replace_range(document.breaks, from.breaks, to.breaks - from.breaks, fresh.breaks);
}

void scanner_clear_tables(HtmlEditDocument& document) {
    document.runs.clear();
    document.blocks.clear();
    document.images.clear();
    document.opaque_elements.clear();
    document.run_segments.clear();
    document.run_wrappers.clear();
    document.block_wrappers.clear();
    document.block_wrapper_starts.clear();
    document.breaks.clear();
    document.scan_cache = {};
}

ScanCounts scanner_table_counts(const HtmlEditDocument& document) {
    return {document.runs.size(), document.blocks.size(), document.images.size(),
            document.opaque_elements.size(), document.breaks.size()};
}

// True when the cache describes the document as it is: the same source, tables of the sizes
// the scan left.
bool scanner_cache_describes(const HtmlScanCheckpoints& cache, const HtmlEditDocument& document) {
    const ScanCounts counts = scanner_table_counts(document);
    return cache.source == document.source && counts.runs == cache.counts.runs &&
           counts.blocks == cache.counts.blocks && counts.images == cache.counts.images &&
           counts.opaque == cache.counts.opaque && counts.breaks == cache.counts.breaks &&
           document.run_segments.size() == counts.runs &&
           document.run_wrappers.size() == counts.runs &&
           document.block_wrappers.size() == counts.blocks &&
           document.block_wrapper_starts.size() == counts.blocks;
}

// The same for a cache a splice can resume from: its scan must also have run to the end.
bool scanner_cache_fits(const HtmlScanCheckpoints& cache, const HtmlEditDocument& document) {
    return !cache.exhausted && scanner_cache_describes(cache, document);
}

void scanner_finish_cache(HtmlEditDocument& document, std::shared_ptr<HtmlScanCheckpoints> record,
                          std::uint64_t start, std::uint64_t cost, bool exhausted) {
    record->source = document.source;
    record->start = start;
    record->cost = cost;
    record->exhausted = exhausted;
    record->counts = scanner_table_counts(document);
    document.scan_cache.checkpoints = std::move(record);
}

// Room for about as many runs as the source will give, so that the list of runs (large
// records) does not grow and move them step by step: a run follows a `>` that is not followed
// by `<`. Capped, since hostile markup can promise far more runs than the scan budget allows.
void scanner_reserve_runs(HtmlEditDocument& document) {
    constexpr std::size_t kMostRuns = 1u << 16;
    const std::string_view s = document.source;
    std::size_t runs = 1;
    for (std::size_t at = s.find('>'); at != std::string_view::npos && runs < kMostRuns;
         at = s.find('>', at + 1)) {
        if (at + 1 < s.size() && s[at + 1] != '<') {
            ++runs;
        }
    }
    document.runs.reserve(runs);
}

// A whole scan into the document's lists (empty on entry), keeping its checkpoints.
void scanner_scan_whole(HtmlEditDocument& document) {
    scanner_reserve_runs(document);
    auto record = std::make_shared<HtmlScanCheckpoints>();
    const std::uint64_t start = scanner_scan_start(document.source);
    HtmlScan scan(document, ScanTarget::of(document));
    scan.record_from(*record, start);
    scan.run(start);
    scanner_finish_cache(document, std::move(record), start, scan.spent(), scan.exhausted());
}

// The current block of the resumed checkpoint: what the old scan added to it from there on,
// kept aside while the block is back in its state at the checkpoint.
struct ScanSavedBlock {
    std::uint64_t items_then = 0;  // its item count at the checkpoint
    std::vector<HtmlBlockItem> later_items;
    std::uint64_t final_end = 0;  // its source_end when the old scan ended
};

// Turns the old scan's records, checkpoints and indices after the rejoin point into the new
// scan's: positions past the change move by `delta`, indices by the difference of the counts,
// and the blocks open at the rejoin point become the new scan's blocks there.
class ScanShift {
public:
    // `far_reach`: the new source's length when the new scan ran off its end before the rejoin
    // point (every later state then depends on all of it), else kScannerNone.
    ScanShift(const ScanCheckpoint& there, const ScanCounts& resumed, const ScanCounts& now,
              std::uint64_t edit_start, std::uint64_t delta, std::uint64_t cost_shift,
              std::uint64_t far_reach, const ScanRejoin& rejoin)
        : there_(there),
          resumed_blocks_(resumed.blocks),
          far_reach_(far_reach),
          edit_start_(edit_start),
          delta_(delta),
          cost_shift_(cost_shift),
          runs_(now.runs - there.counts.runs),
          blocks_(now.blocks - there.counts.blocks),
          images_(now.images - there.counts.images),
          opaque_(now.opaque - there.counts.opaque),
          breaks_(now.breaks - there.counts.breaks),
          rejoin_(rejoin) {}

    std::uint64_t run(std::uint64_t index) const { return index + runs_; }
    std::uint64_t image(std::uint64_t index) const { return index + images_; }

    // A start position (an element's `<`, a block's start): unchanged before the change.
    std::uint64_t start(std::uint64_t position) const {
        return position < edit_start_ ? position : position + delta_;
    }
    // An end position: unchanged up to the change.
    std::uint64_t end(std::uint64_t position) const {
        return position <= edit_start_ ? position : position + delta_;
    }

    // The new index of an old block that the records after the rejoin point name: a block of
    // theirs, a block open there, or (older than the resumed checkpoint) the same block.
    std::uint64_t block(std::uint64_t old_index) const {
        if (old_index >= there_.counts.blocks) {
            return old_index + blocks_;
        }
        if (rejoin_.has_current && old_index == rejoin_.old_current) {
            return rejoin_.new_current;
        }
        if (old_index < resumed_blocks_) {
            return old_index;
        }
        const auto it = std::lower_bound(rejoin_.listed_since.begin(), rejoin_.listed_since.end(),
                                         std::pair{old_index, std::uint64_t{0}});
        return it != rejoin_.listed_since.end() && it->first == old_index ? it->second : old_index;
    }

    HtmlBlockItem item(HtmlBlockItem item) const {
        if (item.kind == kHtmlItemTextRun) {
            item.index = run(item.index);
        } else if (item.kind == kHtmlItemImage) {
            item.index = image(item.index);
        }
        return item;
    }

    // The position among its block's items of an item the old scan added after the rejoin
    // point: only the current block there already had items.
    std::uint64_t item_index(std::uint64_t old_block, std::uint64_t index) const {
        return rejoin_.has_current && old_block == rejoin_.old_current
                   ? index - rejoin_.old_items + rejoin_.new_items
                   : index;
    }

    ScanCheckpoint checkpoint(const ScanCheckpoint& c) const {
        ScanCheckpoint out = c;
        out.position += delta_;
        out.reach = far_reach_ != kScannerNone ? far_reach_ : c.reach + delta_;
        out.cost += cost_shift_;
        out.counts.runs += runs_;
        out.counts.blocks += blocks_;
        out.counts.images += images_;
        out.counts.opaque += opaque_;
        out.counts.breaks += breaks_;
        if (c.current_block != kScannerNone) {
            out.current_block = block(c.current_block);
            if (rejoin_.has_current && c.current_block == rejoin_.old_current) {
                // Still the block current at the rejoin point; its end, unless content after
                // the rejoin point moved it, is the new scan's there.
                out.current_items = c.current_items - rejoin_.old_items + rejoin_.new_items;
                out.current_end =
                    c.current_end > there_.position ? c.current_end + delta_ : rejoin_.new_end;
            } else {
                out.current_end = c.current_end + delta_;
            }
        }
        return out;
    }

    HtmlScanCheckpoints::Element element(const HtmlScanCheckpoints::Element& e) const {
        HtmlScanCheckpoints::Element out = e;
        out.start = start(e.start);
        out.tag_end = end(e.tag_end);
        if (e.first_listed != kScannerNone) {
            out.first_listed = block(e.first_listed);
        }
        return out;
    }

private:
    const ScanCheckpoint& there_;
    std::uint64_t resumed_blocks_;
    std::uint64_t far_reach_;
    std::uint64_t edit_start_;
    std::uint64_t delta_;
    std::uint64_t cost_shift_;
    std::uint64_t runs_;
    std::uint64_t blocks_;
    std::uint64_t images_;
    std::uint64_t opaque_;
    std::uint64_t breaks_;
    const ScanRejoin& rejoin_;
};

void scanner_shift_attribute(HtmlAttribute& attribute, std::uint64_t delta) {
    attribute.value_start += delta;
    attribute.value_end += delta;
    attribute.name_start += delta;
    attribute.end += delta;
}

// Puts the new scan's records between the resumed checkpoint and the rejoin point in place of
// the old ones, and the old records after it, shifted, behind them.
void scanner_join(HtmlEditDocument& document, const HtmlScanCheckpoints& old,
                  const ScanCheckpoint& resumed, const HtmlScan& scan, ScanLists& fresh,
                  const std::optional<ScanSavedBlock>& saved, std::uint64_t edit_start,
                  std::uint64_t delta, HtmlScanCheckpoints& record) {
    const ScanRejoin& rejoin = scan.rejoin();
    const ScanCheckpoint& there = old.checkpoints[rejoin.at];
    const ScanCounts& from = resumed.counts;
    const ScanCounts now{from.runs + fresh.runs.size(), from.blocks + fresh.blocks.size(),
                         from.images + fresh.images.size(),
                         from.opaque + fresh.opaque_elements.size(),
                         from.breaks + fresh.breaks.size()};
    const ScanShift shift(there, from, now, edit_start, delta, scan.spent() - there.cost,
                          scan.far_read() ? document.source.size() : kScannerNone, rejoin);

    // Taken before the old records between the checkpoints go: what the old scan added to the
    // current block after the rejoin point, and the final ends of the blocks open there (set
    // after it, when their elements closed or the source ended).
    std::vector<HtmlBlockItem> later_items;
    std::uint64_t current_final_end = 0;
    if (rejoin.has_current) {
        if (rejoin.old_current < from.blocks) {
            const auto skip = static_cast<std::ptrdiff_t>(rejoin.old_items - saved->items_then);
            later_items.assign(saved->later_items.begin() + skip, saved->later_items.end());
            current_final_end = saved->final_end;
        } else {
            const HtmlBlock& was = document.blocks[rejoin.old_current];
            later_items.assign(was.items.begin() + static_cast<std::ptrdiff_t>(rejoin.old_items),
                               was.items.end());
            current_final_end = was.source_end;
        }
    }
    std::vector<std::uint64_t> listed_final_ends;
    listed_final_ends.reserve(rejoin.listed.size());
    for (const auto& [was, now_index] : rejoin.listed) {
        // The resumed checkpoint's current block was put back; the others are as the old scan
        // left them.
        listed_final_ends.push_back(saved && was == resumed.current_block
                                        ? saved->final_end
                                        : document.blocks[was].source_end);
    }

    scanner_replace_records(document, from, there.counts, fresh);

    for (std::uint64_t r = now.runs; r < document.runs.size(); ++r) {
        HtmlTextRun& run = document.runs[r];
        run.source_start += delta;
        run.source_end += delta;
        run.block = shift.block(run.block);
        for (HtmlTextSegment& segment : document.run_segments[r]) {
            segment.source_start += delta;
            segment.source_end += delta;
        }
    }
    for (std::uint64_t b = now.blocks; b < document.blocks.size(); ++b) {
        HtmlBlock& block = document.blocks[b];
        for (HtmlBlockItem& item : block.items) {
            item = shift.item(item);
        }
        block.source_start = shift.start(block.source_start);
        block.source_end += delta;
        for (std::uint64_t& start : document.block_wrapper_starts[b]) {
            start = shift.start(start);
        }
    }
    for (std::uint64_t i = now.images; i < document.images.size(); ++i) {
        HtmlImage& image = document.images[i];
        if (image.src_attribute) {
            scanner_shift_attribute(*image.src_attribute, delta);
        }
        image.tag_start += delta;
        image.tag_end += delta;
        image.attributes_end += delta;
        image.block = shift.block(image.block);
    }
    for (std::uint64_t o = now.opaque; o < document.opaque_elements.size(); ++o) {
        document.opaque_elements[o].source_start += delta;
        document.opaque_elements[o].source_end += delta;
    }
    for (std::uint64_t k = now.breaks; k < document.breaks.size(); ++k) {
        HtmlBreak& line_break = document.breaks[k];
        line_break.item_index = shift.item_index(line_break.block, line_break.item_index);
        line_break.block = shift.block(line_break.block);
        line_break.source_start += delta;
        line_break.source_end += delta;
    }
    if (rejoin.has_current) {
        HtmlBlock& block = document.blocks[rejoin.new_current];
        for (const HtmlBlockItem& item : later_items) {
            block.items.push_back(shift.item(item));
        }
        if (current_final_end > there.position) {
            block.source_end = current_final_end + delta;
        }
    }
    // A listed block gets its end after the rejoin point in any case.
    for (std::size_t i = 0; i < rejoin.listed.size(); ++i) {
        document.blocks[rejoin.listed[i].second].source_end = listed_final_ends[i] + delta;
    }

    for (std::size_t c = rejoin.at; c < old.checkpoints.size(); ++c) {
        record.append(old, old.checkpoints[c], shift);
    }
}

}  // namespace

void scan_html_source_segments(HtmlEditDocument& document) {
    const ScanCounts counts = scanner_table_counts(document);
    if (counts.runs + counts.blocks + counts.images + counts.opaque + counts.breaks +
            document.run_segments.size() + document.run_wrappers.size() +
            document.block_wrappers.size() + document.block_wrapper_starts.size() !=
        0) {
        // Not the empty lists a scan expects: append as asked, and keep no cache for tables
        // that are not the scan's alone.
        HtmlScan scan(document, ScanTarget::of(document));
        const std::uint64_t start = scanner_scan_start(document.source);
        scan.run(start);
        document.scan_cache = {};
        return;
    }
    scanner_scan_whole(document);
}

bool html_scan_cache_describes(const HtmlEditDocument& document) {
    const HtmlScanCheckpoints* cache = document.scan_cache.checkpoints.get();
    return cache != nullptr && scanner_cache_describes(*cache, document);
}

HtmlEditDocument make_html_document(std::string source) {
    HtmlEditDocument document;
    document.source = std::move(source);
    scan_html_source_segments(document);
    return document;
}

void splice_and_rescan_html_source(HtmlEditDocument& document, std::uint64_t start,
                                   std::uint64_t end, std::string_view text) {
    const std::shared_ptr<const HtmlScanCheckpoints> old = document.scan_cache.checkpoints;
    const bool reusable = start <= end && end <= document.source.size() && old != nullptr &&
                          scanner_cache_fits(*old, document);
    document.source.replace(start, end - start, text);
    const auto scan_whole = [&] {
        scanner_clear_tables(document);
        scanner_scan_whole(document);
    };
    if (!reusable || scanner_scan_start(document.source) != old->start) {
        scan_whole();
        return;
    }
    // The last checkpoint whose state the change cannot have touched; the first one (the
    // start) always qualifies.
    const auto& checkpoints = old->checkpoints;
    const auto after =
        std::upper_bound(checkpoints.begin(), checkpoints.end(), start,
                         [](std::uint64_t at, const ScanCheckpoint& c) { return at < c.reach; });
    const std::size_t from = after == checkpoints.begin()
                                 ? 0
                                 : static_cast<std::size_t>(after - checkpoints.begin()) - 1;
    const ScanCheckpoint& resumed = checkpoints[from];

    // The current block of the checkpoint goes back to its state there (blocks listed by open
    // elements change only when those close, which sets their ends anew).
    std::optional<ScanSavedBlock> saved;
    if (resumed.current_block != kScannerNone) {
        if (resumed.current_block >= document.blocks.size() ||
            resumed.current_items > document.blocks[resumed.current_block].items.size()) {
            scan_whole();
            return;
        }
        HtmlBlock& block = document.blocks[resumed.current_block];
        saved.emplace();
        saved->items_then = resumed.current_items;
        saved->later_items.assign(
            block.items.begin() + static_cast<std::ptrdiff_t>(resumed.current_items),
            block.items.end());
        saved->final_end = block.source_end;
        block.items.resize(resumed.current_items);
        block.source_end = resumed.current_end;
    }

    ScanLists fresh;
    auto record = std::make_shared<HtmlScanCheckpoints>();
    HtmlScan scan(document, ScanTarget::of(fresh));
    if (!scan.resume(*old, from, start, end, start + text.size(), *record)) {
        scan_whole();
        return;
    }
    const std::uint64_t delta = text.size() - (end - start);
    if (scan.run(resumed.position)) {
        scanner_join(document, *old, resumed, scan, fresh, saved, start, delta, *record);
        scanner_finish_cache(document, std::move(record), old->start,
                             old->cost + (scan.spent() - old->checkpoints[scan.rejoin().at].cost),
                             false);
        return;
    }
    // No state matched: the new records run to the end.
    scanner_replace_records(document, resumed.counts, old->counts, fresh);
    scanner_finish_cache(document, std::move(record), old->start, scan.spent(), scan.exhausted());
}

// ---------------------------------------------------------------------------------------------
// Structure queries.

namespace {

// A stack of open element names for the structure queries, with the innermost element of each
// name found in constant time. Names are passed with their table entry (scanner_name_info),
// looked up once per tag.
class QueryElementStack {
public:
    void push(std::string_view name, const ScannerNameInfo& info, std::uint64_t start) {
        const std::uint32_t id = ids_.intern(name, info);
        if (by_name_.size() <= id) {
            by_name_.resize(ids_.size());
        }
        const bool skipped = (info.classes & kScannerSkipped) != 0;
        by_name_[id].push_back(entries_.size());
        entries_.push_back({start, id, skipped});
        if (skipped) {
            ++skipped_open_;
        }
    }
    // How many open elements are skipped elements.
    std::size_t skipped_open() const { return skipped_open_; }
    bool empty() const { return entries_.empty(); }
    // The id of a name, or kScannerNoName for a name never pushed.
    std::uint32_t id_of(std::string_view name, const ScannerNameInfo& info) const {
        return ids_.find(name, info);
    }
    bool innermost_is(std::uint32_t id) const {
        return !entries_.empty() && entries_.back().name == id;
    }
    bool is_open(std::uint32_t id) const {
        return id != kScannerNoName && id < by_name_.size() && !by_name_[id].empty();
    }
    void pop() {
        if (entries_.back().skipped) {
            --skipped_open_;
        }
        by_name_[entries_.back().name].pop_back();
        entries_.pop_back();
    }
    // Removes the innermost element of that name and every element opened after it.
    void close(std::uint32_t id) {
        if (!is_open(id)) {
            return;
        }
        const std::size_t from = by_name_[id].back();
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
        std::uint64_t start;
        std::uint32_t name;
        bool skipped;
    };

    std::vector<Entry> entries_;
    ScannerNameIds ids_;
    std::vector<std::vector<std::size_t>> by_name_;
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
        const auto close = reader.raw_text_close(opening->end, opening->name);
        return close ? reader.read_tag(close->first) : std::nullopt;
    }
    QueryElementStack stack;
    stack.push(opening->name, scanner_name_info(opening->name), opening->start);
    std::uint64_t search = opening->end;
    HtmlTag tag;
    HtmlTag closing;
    while (true) {
        const std::size_t lt = source.find('<', search);
        if (lt == std::string_view::npos) {
            return std::nullopt;
        }
        if (scanner_starts_comment(source, lt)) {
            const std::uint64_t end = reader.comment_end(lt);
            if (end == kScannerNone) {
                return std::nullopt;
            }
            search = end;
            continue;
        }
        if (scanner_starts_declaration(source, lt)) {
            const std::uint64_t end = reader.declaration_end(lt);
            if (end == kScannerNone) {
                return std::nullopt;
            }
            search = end;
            continue;
        }
        if (!reader.read_tag(lt, tag)) {
            search = lt + 1;
            continue;
        }
        search = tag.end;
        const ScannerNameInfo info = reader.tag_info();
        if (!tag.is_end) {
            if ((info.classes & kScannerRawText) != 0) {
                // Stepped over only when its content holds no `</` before its own end tag.
                const std::size_t first = source.find("</", tag.end);
                if (first == std::string_view::npos) {
                    return std::nullopt;
                }
                if (!reader.read_tag(first, closing) || !closing.is_end ||
                    closing.name != tag.name ||
                    closing.end != reader.closing_tag_end(tag.end, tag.name)) {
                    return std::nullopt;
                }
                search = closing.end;
            } else if (!tag.self_closing && (info.classes & kScannerVoid) == 0) {
                stack.push(tag.name, info, tag.start);
            }
            continue;
        }
        const std::uint32_t id = stack.id_of(tag.name, info);
        if (stack.innermost_is(id)) {
            stack.pop();
            if (stack.empty()) {
                return tag;
            }
        } else if (stack.is_open(id)) {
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
    HtmlTag tag;
    while (true) {
        const std::size_t lt = source.find('<', search);
        if (lt == std::string_view::npos || lt >= position) {
            return stack.starts();
        }
        if (scanner_starts_comment(source, lt) || scanner_starts_declaration(source, lt)) {
            const std::uint64_t end = scanner_starts_comment(source, lt)
                                          ? reader.comment_end(lt)
                                          : reader.declaration_end(lt);
            // Unclosed, or the position lies inside it: not a place between elements.
            if (end == kScannerNone || end > position) {
                return std::nullopt;
            }
            search = end;
            continue;
        }
        if (!reader.read_tag(lt, tag)) {
            search = lt + 1;
            continue;
        }
        if (tag.end > position) {
            return std::nullopt;
        }
        search = tag.end;
        const ScannerNameInfo info = reader.tag_info();
        if (!tag.is_end) {
            if ((info.classes & kScannerRawText) != 0) {
                search = reader.closing_tag_end(tag.end, tag.name);
                if (search > position) {
                    return std::nullopt;
                }
            } else if (!tag.self_closing && (info.classes & kScannerVoid) == 0) {
                stack.push(tag.name, info, tag.start);
            }
            continue;
        }
        const std::uint32_t id = stack.id_of(tag.name, info);
        if (stack.innermost_is(id)) {
            stack.pop();
        } else if (stack.is_open(id)) {
            return std::nullopt;
        }
    }
}

namespace {

bool scanner_empty_block_candidate(std::string_view name, bool with_items_and_headings) {
    return name == "p" ||
           (with_items_and_headings &&
            (name == "li" || name == "td" || name == "th" ||
             (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')));
}

// Whether the start tag just read (`tag`, a candidate element's) is followed by nothing but
// white space and at most one bare `<br>` before its own end tag; the range when it is.
std::optional<EmptyBlockRange> scanner_empty_block_at(std::string_view source,
                                                      HtmlSourceReader& reader, const HtmlTag& tag,
                                                      HtmlTag& inner) {
    const auto skip_space = [&](std::uint64_t at) {
        while (at < source.size() && scanner_is_space(source[at])) {
            ++at;
        }
        return at;
    };
    std::uint64_t at = skip_space(tag.end);
    if (reader.read_tag(at, inner) && !inner.is_end && inner.name == "br" &&
        inner.attributes.empty()) {
        at = skip_space(inner.end);
    }
    if (reader.read_tag(at, inner) && inner.is_end && inner.name == tag.name) {
        return EmptyBlockRange{tag.start, inner.end, tag.end, at};
    }
    return std::nullopt;
}

// True when some start tag of a candidate element anywhere in the source, read where it
// stands, is followed by its end tag as an empty block's is. Every range the walk finds is such
// a tag (the walk makes the same test at the tags it reaches), so without one there is none;
// this look reads only the tags that start with a candidate's first letter.
bool scanner_may_hold_empty_block(std::string_view source, bool with_items_and_headings) {
    HtmlSourceReader reader(source);
    HtmlTag tag;
    HtmlTag inner;
    for (std::size_t lt = source.find('<'); lt != std::string_view::npos;
         lt = source.find('<', lt + 1)) {
        if (lt + 1 >= source.size()) {
            return false;
        }
        const char first = static_cast<char>(source[lt + 1] | 0x20);
        if (first != 'p' &&
            (!with_items_and_headings || (first != 'l' && first != 'h' && first != 't'))) {
            continue;
        }
        if (!reader.read_tag(lt, tag) || tag.is_end || tag.self_closing ||
            !scanner_empty_block_candidate(tag.name, with_items_and_headings)) {
            continue;
        }
        if (scanner_empty_block_at(source, reader, tag, inner)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<EmptyBlockRange> find_empty_block_ranges(std::string_view source,
                                                     bool with_items_and_headings) {
    if (!scanner_may_hold_empty_block(source, with_items_and_headings)) {
        return {};
    }
    return find_empty_block_ranges_reading_every_tag(source, with_items_and_headings);
}

std::vector<EmptyBlockRange> find_empty_block_ranges_reading_every_tag(
    std::string_view source, bool with_items_and_headings) {
    HtmlSourceReader reader(source);
    std::vector<EmptyBlockRange> ranges;
    QueryElementStack stack;
    std::uint64_t search = 0;
    HtmlTag tag;
    HtmlTag inner;
    while (true) {
        const std::size_t lt = source.find('<', search);
        if (lt == std::string_view::npos) {
            return ranges;
        }
        if (scanner_starts_comment(source, lt) || scanner_starts_declaration(source, lt)) {
            const std::uint64_t end = scanner_starts_comment(source, lt)
                                          ? reader.comment_end(lt)
                                          : reader.declaration_end(lt);
            if (end == kScannerNone) {
                return ranges;
            }
            search = end;
            continue;
        }
        if (!reader.read_tag(lt, tag)) {
            search = lt + 1;
            continue;
        }
        search = tag.end;
        const std::string& name = tag.name;
        const ScannerNameInfo info = reader.tag_info();
        if (tag.is_end) {
            stack.close(stack.id_of(name, info));
            continue;
        }
        if ((info.classes & kScannerRawText) != 0) {
            search = reader.closing_tag_end(tag.end, name);
            continue;
        }
        if (scanner_empty_block_candidate(name, with_items_and_headings) && !tag.self_closing &&
            stack.skipped_open() == 0) {
            if (const std::optional<EmptyBlockRange> range =
                    scanner_empty_block_at(source, reader, tag, inner)) {
                ranges.push_back(*range);
            }
        }
        if (!tag.self_closing && (info.classes & kScannerVoid) == 0) {
            stack.push(name, info, tag.start);
        }
    }
}

}  // namespace qm
