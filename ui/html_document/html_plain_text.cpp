#include "ui/html_document/html_plain_text.h"

#include <gumbo.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/util/text.h"
#include "ui/html_document/html_plain_text_lines.h"
#include "ui/html_document/html_plain_text_stream.h"
#include "ui/html_document/html_scanner.h"
#include "ui/html_values/html_parser_input.h"
#include "ui/html_values/html_stack_model.h"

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
// once over the text with the stack model and leaves out every start tag that would open an
// element while the stack already holds kHtmlPlainTextMaxDepth elements (html and body aside),
// with its end tag; an element whose content is left out of the text anyway is left out whole.
// It also caps the attributes of one tag, and of the html and body start tags together, which
// the tree builder compares pairwise, and leaves out what the tree builder drops or cannot take
// (a tag the text ends inside, an element it would abort on). Text is never dropped.

constexpr std::size_t kPlainMaxAttributes = 256;      // per tag
constexpr std::size_t kPlainMaxRootAttributes = 256;  // over all html and body start tags

// The most formatting elements kept active at once: the tree builder makes all of them again
// before each later text, so further formatting start tags (which add nothing to the text) are
// left out.
constexpr std::size_t kPlainMaxActiveFormatting = 12;

// The stack's two elements that are always open: html and body.
constexpr std::size_t kPlainBaseElements = 2;

class PlainNestingGuard {
public:
    explicit PlainNestingGuard(std::string_view text) : text_(text) {}

    // The text to parse: none when nothing had to be left out.
    std::optional<std::string> run();

private:
    void keep(std::size_t begin, std::size_t end);
    void keep_tag(const HtmlStackToken& tag);
    bool too_deep(const HtmlStackModel& model, const HtmlStackToken& tag) const;

    std::string_view text_;
    std::string guarded_;
    bool dropped_any_ = false;
    bool dropped_last_ = false;
};

// Appends kept bytes. After left-out bytes a "<" kept before them must not start markup with
// what follows them: an empty comment goes between.
void PlainNestingGuard::keep(std::size_t begin, std::size_t end) {
    if (begin >= end) {
        return;
    }
    const char next = text_[begin];
    if (dropped_last_ && !guarded_.empty() && guarded_.back() == '<' &&
        (is_ascii_letter(static_cast<unsigned char>(next)) || next == '/' || next == '!' ||
         next == '?')) {
        guarded_ += "<!---->";
    }
    guarded_.append(text_.substr(begin, end - begin));
    dropped_last_ = false;
}

// A tag with very many attributes keeps the first ones and its "/>" or ">".
void PlainNestingGuard::keep_tag(const HtmlStackToken& tag) {
    if (tag.attribute_count <= kPlainMaxAttributes) {
        keep(tag.begin, tag.end);
        return;
    }
    if (tag.self_closing) {
        keep(tag.begin, tag.excess_begin);
        keep(tag.end - 2, tag.end);
    } else {
        keep(tag.begin, tag.limit_end);
        keep(tag.end - 1, tag.end);
    }
    dropped_any_ = true;
}

bool PlainNestingGuard::too_deep(const HtmlStackModel& model, const HtmlStackToken& tag) const {
    if (!tag.opens || tag.content_is_text) {
        return false;
    }
    return model.open_elements() >= kHtmlPlainTextMaxDepth + kPlainBaseElements ||
           (tag.formatting && model.active_formatting() >= kPlainMaxActiveFormatting);
}

std::optional<std::string> PlainNestingGuard::run() {
    HtmlStackModel model(text_, kPlainMaxAttributes);
    // Start tags left out, by name, whose end tags are still to come.
    std::vector<std::pair<std::string, std::size_t>> dropped_open;
    const auto drop = [&] {
        model.drop();
        dropped_any_ = dropped_last_ = true;
    };
    while (model.next()) {
        const HtmlStackToken& token = model.token();
        switch (token.kind) {
            case HtmlStackTokenKind::Unfinished:
                // The tree builder drops it, after comparing all its attributes.
                drop();
                continue;
            case HtmlStackTokenKind::EndTag: {
                auto counted =
                    std::find_if(dropped_open.begin(), dropped_open.end(),
                                 [&](const auto& entry) { return entry.first == token.name; });
                if (counted != dropped_open.end() && counted->second > 0) {
                    --counted->second;
                    drop();
                    continue;
                }
                keep_tag(token);
                model.keep();
                continue;
            }
            case HtmlStackTokenKind::StartTag:
                break;
            default:
                keep(token.begin, token.end);
                model.keep();
                continue;
        }
        if (token.unsafe) {
            drop();
            continue;
        }
        if ((token.name == "html" || token.name == "body") &&
            model.html_attributes() + model.body_attributes() + token.attribute_count >
                kPlainMaxRootAttributes) {
            // Their attributes are added to the one html or body element after comparing each
            // with all it has; the text needs none of them.
            drop();
            continue;
        }
        if (too_deep(model, token)) {
            if (plain_is_left_out(token.name)) {
                // Left out of the text anyway: the element goes whole, through its matching end.
                model.drop_element();
                dropped_any_ = dropped_last_ = true;
                continue;
            }
            auto counted =
                std::find_if(dropped_open.begin(), dropped_open.end(),
                             [&](const auto& entry) { return entry.first == token.name; });
            if (counted == dropped_open.end()) {
                dropped_open.emplace_back(token.name, 1);
            } else {
                ++counted->second;
            }
            drop();
            continue;
        }
        keep_tag(token);
        model.keep();
    }
    if (!dropped_any_) {
        return std::nullopt;
    }
    return std::move(guarded_);
}

// --- parsing ---------------------------------------------------------------------------------
//
// The tree builder's own clean-up recurses once per level of the tree, so it never runs: every
// block it asks for comes from an arena of our own, freed at once. A big document's tree takes
// millions of small blocks, many times the document's size: the arena carves them out of large
// mapped chunks, reuses freed blocks of the same size class, and unmaps everything when the parse
// is done, so neither the parse's time nor its memory goes through the heap, and none of it
// stays behind in the heap of the thread that saved.

class PlainParseArena {
public:
    PlainParseArena() = default;
    PlainParseArena(const PlainParseArena&) = delete;
    PlainParseArena& operator=(const PlainParseArena&) = delete;
    ~PlainParseArena() {
        for (const Mapping& mapping : chunks_) {
            ::munmap(mapping.start, mapping.size);
        }
        for (const auto& [start, bytes] : large_) {
            ::munmap(start, bytes);
        }
    }

    static void* allocate(void* userdata, std::size_t size) {
        return static_cast<PlainParseArena*>(userdata)->take(size);
    }
    static void deallocate(void* userdata, void* pointer) {
        if (pointer != nullptr) {
            static_cast<PlainParseArena*>(userdata)->give_back(pointer);
        }
    }

private:
    // Every block starts with a header that says its size class; the caller's bytes follow it,
    // aligned as malloc aligns.
    struct Header {
        std::size_t size_class;
    };
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kHeader = kAlign;
    static_assert(sizeof(Header) <= kHeader);
    // Blocks up to 1 KiB come in steps of 16 bytes (the tree's nodes, texts and short vectors),
    // larger ones in powers of two up to 1 MiB; larger blocks still are mapped one by one and
    // unmapped when freed.
    static constexpr std::size_t kStepClasses = 64;
    static constexpr std::size_t kStepBytes = 16;
    static constexpr std::size_t kClasses = kStepClasses + 10;
    static constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
    static constexpr std::size_t kOwnMapping = kClasses;

    struct Mapping {
        void* start = nullptr;
        std::size_t size = 0;
    };
    struct FreeBlock {
        FreeBlock* next;
    };

    // The bytes of a block of a class, its header included.
    static constexpr std::size_t class_bytes(std::size_t size_class) {
        return size_class < kStepClasses ? (size_class + 1) * kStepBytes
                                         : std::size_t{2048} << (size_class - kStepClasses);
    }

    // Records a mapping; false when the list cannot grow. The tree builder calls in from C, so
    // no exception may leave the arena: a failed record is a failed allocation.
    template <class List>
    static bool remember(List& list, void* start, std::size_t size) noexcept {
        try {
            if constexpr (std::is_same_v<List, std::vector<Mapping>>) {
                list.push_back(Mapping{start, size});
            } else {
                list.emplace(start, size);
            }
            return true;
        } catch (...) {
            return false;
        }
    }

    static void* map(std::size_t size) {
        void* memory =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    }

    void* take(std::size_t size) {
        if (size > (std::numeric_limits<std::size_t>::max() >> 2)) {
            return nullptr;  // as the tree builder's default allocator would
        }
        const std::size_t needed = size + kHeader;
        std::size_t size_class = (needed + kStepBytes - 1) / kStepBytes - 1;
        if (size_class >= kStepClasses) {
            size_class = kStepClasses;
            while (size_class < kClasses && class_bytes(size_class) < needed) {
                ++size_class;
            }
        }
        if (size_class == kClasses) {
            const std::size_t bytes = (needed + 4095) & ~std::size_t{4095};
            void* memory = map(bytes);
            if (memory == nullptr) {
                return nullptr;
            }
            static_cast<Header*>(memory)->size_class = kOwnMapping;
            if (!remember(large_, memory, bytes)) {
                ::munmap(memory, bytes);
                return nullptr;
            }
            return static_cast<char*>(memory) + kHeader;
        }
        char* block = nullptr;
        if (FreeBlock* reused = free_[size_class]) {
            free_[size_class] = reused->next;
            block = reinterpret_cast<char*>(reused);
        } else {
            const std::size_t bytes = class_bytes(size_class);
            if (chunk_left_ < bytes) {
                void* memory = map(kChunkBytes);
                if (memory == nullptr) {
                    return nullptr;
                }
                if (!remember(chunks_, memory, kChunkBytes)) {
                    ::munmap(memory, kChunkBytes);
                    return nullptr;
                }
                chunk_next_ = static_cast<char*>(memory);
                chunk_left_ = kChunkBytes;
            }
            block = chunk_next_;
            chunk_next_ += bytes;
            chunk_left_ -= bytes;
        }
        reinterpret_cast<Header*>(block)->size_class = size_class;
        return block + kHeader;
    }

    void give_back(void* pointer) {
        char* block = static_cast<char*>(pointer) - kHeader;
        const std::size_t size_class = reinterpret_cast<Header*>(block)->size_class;
        if (size_class == kOwnMapping) {
            const auto found = large_.find(block);
            if (found != large_.end()) {
                ::munmap(block, found->second);
                large_.erase(found);
            }
            return;
        }
        auto* freed = reinterpret_cast<FreeBlock*>(block);
        freed->next = free_[size_class];
        free_[size_class] = freed;
    }

    std::vector<Mapping> chunks_;
    char* chunk_next_ = nullptr;
    std::size_t chunk_left_ = 0;
    std::array<FreeBlock*, kClasses> free_{};
    // The blocks mapped one by one, by start, with their sizes.
    std::unordered_map<void*, std::size_t> large_;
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
            if (frame.block && !plain_text_ends_line(output)) {
                output += '\n';
            }
            frames.pop_back();
            continue;
        }
        const std::size_t index = frame.next_child++;
        const GumboNode* child = plain_child(children, index);
        if (plain_is_text(child)) {
            // Adjacent pieces of character data are one text.
            std::string_view text = child->v.text.text;
            std::string joined;
            if (frame.next_child < children.length &&
                plain_is_text(plain_child(children, frame.next_child))) {
                joined = text;
                while (frame.next_child < children.length &&
                       plain_is_text(plain_child(children, frame.next_child))) {
                    joined += plain_child(children, frame.next_child++)->v.text.text;
                }
                text = joined;
            }
            plain_text_append(output, text, frame.preformatted);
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
            if (!plain_text_ends_line(output)) {
                output += '\n';
            }
            output += "---\n";
        } else if (name == "img" || name == "area") {
            if (const auto alt = plain_alt(element)) {
                const std::string_view trimmed = trim_unicode(*alt);
                if (!trimmed.empty()) {
                    plain_text_append(output, "[" + std::string(trimmed) + "]", false);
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
            frames.push_back({child, 0, preformatted, is_html_block_element(name) && !plain_is_cell(name)});
        }
    }
    return output;
}

}  // namespace

// --- text ------------------------------------------------------------------------------------

bool plain_text_ends_line(const std::string& output) {
    return output.empty() || output.back() == '\n';
}

namespace {

bool plain_is_fold_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

// Appends one piece of character data: no-break spaces become spaces; outside preformatted
// text every line keeps its leading spaces and tabs, folds each later run of spaces, tabs,
// vertical tabs and form feeds into one space and loses the white space at its end. The last
// line of the piece has no line end yet: what follows may continue it (`a <b>b</b>`), so a run
// of white space at its end stays as one space, and a piece of nothing but spaces counts as
// one only within a line and after no other space.
void plain_text_append(std::string& output, std::string_view text, bool preformatted) {
    // Most pieces hold neither a no-break space nor a CR, and are read where they are.
    std::string changed;
    std::string_view spaced = text;
    if (text.find("\xC2\xA0") != std::string_view::npos) {
        changed = replace_all(text, "\xC2\xA0", " ");
        spaced = changed;
    }
    if (preformatted) {
        output += spaced;
        return;
    }
    if (spaced.find('\r') != std::string_view::npos) {
        changed = replace_all(replace_all(spaced, "\r\n", "\n"), "\r", "\n");
        spaced = changed;
    }
    std::string_view rest = spaced;
    std::string converted;
    while (true) {
        const std::size_t line_end = rest.find('\n');
        const bool last = line_end == std::string_view::npos;
        const std::string_view line = last ? rest : rest.substr(0, line_end);
        std::size_t lead = 0;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) {
            ++lead;
        }
        converted.assign(line.substr(0, lead));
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
            if (!converted.empty() && !plain_text_ends_line(output) && output.back() != ' ' &&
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
std::string plain_text_clean_up(std::string_view output) {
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

namespace {

// The markup's text through the tree builder: what the streamed pass must match.
std::string plain_text_by_tree(std::string_view markup) {
    const std::optional<std::string> guarded = PlainNestingGuard(markup).run();
    std::string_view parsed = guarded ? std::string_view(*guarded) : markup;
    const std::optional<std::string> clamped = clamp_numeric_references(parsed);
    if (clamped) {
        parsed = *clamped;
    }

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
    return plain_text_clean_up(plain_walk(plain_start_node(output->document)));
}

// The markup an HTML text's plain text is read from: a clipboard document's fragment, trimmed.
std::string_view plain_text_markup(std::string_view html, std::optional<ParsedCfHtml>& cf_html) {
    cf_html = parse_cf_html(html);
    return trim_unicode(cf_html ? std::string_view(cf_html->fragment) : html);
}

}  // namespace

std::string html_to_plain_text(std::string_view html) {
    std::optional<ParsedCfHtml> cf_html;
    const std::string_view markup = plain_text_markup(html, cf_html);
    if (markup.empty()) {
        return {};
    }
    // Most markup an editor or a mail writer makes is nested as the tree builder would nest it:
    // one pass over it gives the same text without building the tree.
    if (std::optional<std::string> streamed = html_plain_text_streamed(markup)) {
        return std::move(*streamed);
    }
    return plain_text_by_tree(markup);
}

std::string html_to_plain_text_by_tree(std::string_view html) {
    std::optional<ParsedCfHtml> cf_html;
    const std::string_view markup = plain_text_markup(html, cf_html);
    if (markup.empty()) {
        return {};
    }
    return plain_text_by_tree(markup);
}

}  // namespace qm
