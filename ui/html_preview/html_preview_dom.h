#pragma once
// The parsed document the HTML preview walks: the HTML5 tree builder's result copied into plain
// node records that the sink owns. Nodes live in the sink's arena and link to each other by
// pointer, so that dropping the sink frees the whole tree at once, however deep it is, and no
// node outlives the sink. Single-threaded, local to one preview build.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ui/html_preview/html_preview_style.h"

namespace qm {

enum class HtmlNodeKind : std::uint8_t {
    Document,
    Element,
    Text,
    Comment,
    Other,  // anything else the tree builder makes (a doctype, for one)
};

// The namespace of an element.
enum class HtmlNamespace : std::uint8_t { Html, Svg, MathMl };

struct HtmlPreviewNode {
    HtmlNodeKind kind = HtmlNodeKind::Other;
    // Elements: the local tag name (lower case for HTML elements) and the attributes in
    // document order, as the style computation reads them.
    HtmlElement element;
    HtmlNamespace name_space = HtmlNamespace::Html;
    // Text and comment nodes.
    std::string text;
    std::vector<HtmlPreviewNode*> children;
    HtmlPreviewNode* parent = nullptr;
    std::uint32_t depth = 0;  // the document 0, a child one more than its parent (saturating)
};

// The tree: the document node, every node made (the arena) and the greatest depth of any node
// inserted so far.
class HtmlPreviewSink {
public:
    HtmlPreviewSink();
    HtmlPreviewSink(const HtmlPreviewSink&) = delete;
    HtmlPreviewSink& operator=(const HtmlPreviewSink&) = delete;
    HtmlPreviewSink(HtmlPreviewSink&&) = default;
    HtmlPreviewSink& operator=(HtmlPreviewSink&&) = default;

    HtmlPreviewNode& document() { return *document_; }
    const HtmlPreviewNode& document() const { return *document_; }
    std::size_t node_count() const { return nodes_.size(); }
    std::uint32_t max_depth() const { return max_depth_; }

    HtmlPreviewNode& create_element(std::string local_name, std::vector<HtmlPreviewAttribute> attributes,
                                    HtmlNamespace name_space = HtmlNamespace::Html);
    HtmlPreviewNode& create_comment(std::string text);
    HtmlPreviewNode& create_other();
    // Adds the node at the end of the parent's children (detaching it from an old parent
    // first); its depth becomes the parent's + 1.
    void append(HtmlPreviewNode& parent, HtmlPreviewNode& node);
    // Appends text to the parent's last child when that is a text node, else as a new one.
    void append_text(HtmlPreviewNode& parent, std::string_view text);

private:
    HtmlPreviewNode& make(HtmlNodeKind kind);

    std::deque<HtmlPreviewNode> nodes_;
    HtmlPreviewNode* document_ = nullptr;
    std::uint32_t max_depth_ = 0;
};

// The whole text parsed by the HTML5 tree builder into a sink. No limit is applied here.
HtmlPreviewSink parse_html_dom(std::string_view text);

// The most attributes one element may gather (on one tag, or merged onto the document's html
// and body elements by repeated tags). The tree builder checks each new attribute against all
// earlier ones, so a tag with hundreds of thousands of attributes would take minutes; parsing
// stops after the chunk in which an element passes this many.
inline constexpr std::size_t kHtmlPreviewMaxAttributes = 1024;

// The bounded parse of a stored HTML text: the tree and whether input was left out.
struct HtmlPreviewInput {
    HtmlPreviewSink sink;
    bool input_truncated = false;
};

// Parses the text the preview shows: the fragment of a CF_HTML document (its marked or header
// range when that is sound, else everything from the first "<", or nothing without one) or
// any other text whole; at most kHtmlPreviewMaxInputBytes of it, cut on a character boundary.
// The text is taken in chunks of at most kHtmlPreviewChunkBytes (ends on character
// boundaries) and parsing stops after the chunk with which the tree first holds more than
// kHtmlPreviewMaxNodes nodes or reaches a depth above kHtmlPreviewMaxDepth (or an element
// passes kHtmlPreviewMaxAttributes); the text parsed ends before an element the tree builder
// cannot take (HtmlStackToken::unsafe). `input_truncated` tells whether the cap or the stop left
// text out. An empty text gives an empty tree.
HtmlPreviewInput parse_html_preview_input(std::string_view html);

}  // namespace qm
