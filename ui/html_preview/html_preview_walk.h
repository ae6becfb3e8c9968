#pragma once
// From a parsed document to the HTML preview's blocks: which elements are dropped, which open
// blocks, how white space collapses, how lists get their markers and numbers, how tables become
// rows of cells and where images go, all inside one build's budget. Pure over the tree.

#include <cstdint>
#include <vector>

#include "ui/html_preview/html_preview_dom.h"
#include "ui/html_preview/html_preview_blocks.h"
#include "ui/html_preview/html_preview_style.h"

namespace qm {

// What one build may still use; the counters start at zero, `truncated` with whether the input
// was cut before parsing.
struct HtmlPreviewBudget {
    std::uint32_t nodes = 0;
    std::uint32_t depth_limit = kHtmlPreviewMaxDepth;
    std::uint32_t chars = 0;
    std::uint32_t blocks = 0;
    std::uint32_t images = 0;
    bool truncated = false;
};

// The paragraph being filled and the blocks finished so far (one per container level).
struct HtmlBlockBuilder {
    bool open = false;
    ListMarker marker;
    std::vector<HtmlInline> inlines;
    std::uint32_t indent = 0;
    std::uint32_t quote_depth = 0;
    bool pre = false;
    TextAlign align = TextAlign::Left;
    std::vector<HtmlPreviewBlock> blocks;
    bool pending_space = false;
};

struct HtmlListContext {
    std::uint32_t indent = 0;       // given to paragraphs opened here
    std::uint32_t next_indent = 0;  // for the items of a list started here
    std::uint32_t quote_depth = 0;  // enclosing blockquotes
};

// Walks `node` (whose parent's computed style is `style`) into the builder.
void walk_preview_node(const HtmlPreviewNode& node, const HtmlTextStyle& style,
                       const HtmlListContext& context, HtmlBlockBuilder& builder,
                       HtmlPreviewBudget& budget, std::uint32_t depth);
// Closes the open paragraph into a block (within the block budget).
void close_preview_block(HtmlBlockBuilder& builder, HtmlPreviewBudget& budget);

// The blocks of a whole document: walked from the root style, the last paragraph closed.
std::vector<HtmlPreviewBlock> walk_preview_document(const HtmlPreviewNode& document,
                                                    HtmlPreviewBudget& budget);

}  // namespace qm
