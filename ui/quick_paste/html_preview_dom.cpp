#include "ui/quick_paste/html_preview_dom.h"

#include <gumbo.h>

#include <algorithm>
#include <limits>
#include <utility>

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
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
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
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return sink;
}

}  // namespace qm
