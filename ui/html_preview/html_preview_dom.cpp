#include "ui/html_preview/html_preview_dom.h"

#include <gumbo.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "ui/html_preview/html_preview_blocks.h"
#include "ui/html_values/html_stack_model.h"
#include "ui/html_values/html_parser_input.h"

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

std::vector<HtmlPreviewAttribute> dom_attributes(const GumboVector& attributes) {
    std::vector<HtmlPreviewAttribute> copied;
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
                                                 std::vector<HtmlPreviewAttribute> attributes,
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
    node.depth =
        parent.depth == std::numeric_limits<std::uint32_t>::max() ? parent.depth : parent.depth + 1;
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
    const std::optional<std::string> clamped = clamp_numeric_references(text);
    const std::string_view parsed = clamped ? std::string_view(*clamped) : text;
    GumboOutput* output = gumbo_parse_with_options(&options, parsed.data(), parsed.size());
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

// --- the prefix estimate ---------------------------------------------------------------------
//
// The tree builder parses a whole buffer at once, and its cost grows with the depth of the tree
// (every scope check walks the open elements) and with the attributes of one element (each new
// one is compared with all before it); its clean-up recurses once per tree level. So it is only
// ever given a prefix whose tree is already known to be small: the stack model goes once over
// the text and tells, token by token, the nodes the tree builder would make and the depth they
// would get, and stops once its estimate is far past the limits, so the work is linear in the
// text.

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

// Where the model's estimate first passes the limits and where the tree builder must stop.
struct PrefixEstimate {
    // The end of the token after which the estimate first holds more nodes than the limit or
    // reaches a depth above it.
    std::optional<std::size_t> over_at;
    // The offset past which the tree builder must not be given text (the text's end when the
    // estimate stays moderate).
    std::size_t stop_at = 0;
    // Set when the text holds an element the tree builder cannot take (see HtmlStackToken):
    // the text must end before it, whatever the chunks.
    std::optional<std::size_t> cut_at;
};

PrefixEstimate estimate_prefix(std::string_view text) {
    PrefixEstimate estimate;
    estimate.stop_at = text.size();
    HtmlStackModel model(text, kHtmlPreviewMaxAttributes);
    while (model.next()) {
        const HtmlStackToken& token = model.token();
        if (token.unsafe) {
            estimate.stop_at = token.begin;
            estimate.cut_at = token.begin;
            return estimate;
        }
        if (token.attribute_count > kHtmlPreviewMaxAttributes) {
            estimate.stop_at = token.excess_begin;
            return estimate;
        }
        model.keep();
        const std::size_t nodes = model.nodes();
        const std::uint32_t depth = model.max_depth();
        if (!estimate.over_at && (nodes > kHtmlPreviewMaxNodes || depth > kHtmlPreviewMaxDepth)) {
            estimate.over_at = token.end;
        }
        if (model.html_attributes() > kHtmlPreviewMaxAttributes ||
            model.body_attributes() > kHtmlPreviewMaxAttributes ||
            nodes > 4 * std::size_t{kHtmlPreviewMaxNodes} || depth > 2 * kHtmlPreviewMaxDepth) {
            estimate.stop_at = token.end;
            return estimate;
        }
    }
    return estimate;
}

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
    const PrefixEstimate estimate = estimate_prefix(text);
    if (estimate.cut_at) {
        text = text.substr(0, *estimate.cut_at);
        truncated = true;
        if (text.empty()) {
            input.input_truncated = true;
            return input;
        }
    }
    const std::vector<std::size_t> ends = chunk_ends(text);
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
        // The estimate was high: go on in growing steps, never past where the estimate stopped.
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
