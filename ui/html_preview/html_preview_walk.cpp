/*
 * Turns a parsed node tree into a flat list of preview blocks by one recursive descent. Inline
 * content gathers in the open paragraph of an HtmlBlockBuilder, and close_preview_block turns that
 * paragraph into a block. Containers, list items, table cells and captions each fill a builder of
 * their own, whose blocks are then moved into the parent's list or into a table cell, which keeps
 * document order. Style and list context pass downwards by const reference, while one budget is
 * shared by the whole walk. When a limit is hit the budget is marked truncated and the content
 * concerned is cut or skipped, and the walk goes on.
 */
#include "ui/html_preview/html_preview_walk.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qm {
namespace {

// The depth the walk may reach. The recursion below is bounded by it, so a budget can lower
// the limit but never raise it past the fixed one.
std::uint32_t walk_depth_limit(const HtmlPreviewBudget& budget) {
    return std::min(budget.depth_limit, kHtmlPreviewMaxDepth);
}

// Whether a node at `depth` may still be visited; uses one node when it may, marks the preview
// truncated when it may not.
bool walk_take_node(HtmlPreviewBudget& budget, std::uint32_t depth) {
    // The root has depth 0, and a node exactly at the limit is still visited. Callers skip the
    // whole subtree of a refused node, so this check is also what ends the recursion.
    if (depth > walk_depth_limit(budget) || budget.nodes >= kHtmlPreviewMaxNodes) {
        budget.truncated = true;
        return false;
    }
    ++budget.nodes;
    return true;
}

// Uses one block when one is left.
bool walk_take_block(HtmlPreviewBudget& budget) {
    if (budget.blocks >= kHtmlPreviewMaxBlocks) {
        budget.truncated = true;
        return false;
    }
    ++budget.blocks;
    return true;
}

// These are the four characters that collapse. A no-break space is the bytes C2 A0 in UTF-8,
// matches none of them and stays in the text.
bool walk_is_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Bytes of the form 10xxxxxx continue a character. In C3 A9 the first byte masks to C0 and starts
// a character, the second masks to 80 and continues it.
bool walk_is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// An exact, case-sensitive match, so the tables must hold names in the lower case the parser gives
// for HTML elements.
template <std::size_t N>
bool walk_name_in(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Elements whose content is never shown: metadata, scripts, embedded and foreign content.
constexpr std::string_view kWalkDroppedElements[] = {
    "svg",   "head",  "math",   "link",   "meta",   "base",   "style",  "embed",    "video",
    "audio", "title", "script", "iframe", "object", "canvas", "source", "template", "noscript",
};

// Elements that close the open paragraph and put their content into blocks of their own.
constexpr std::string_view kWalkContainerElements[] = {
    "p",      "pre",     "div",     "nav",     "blockquote", "figcaption", "h1",       "h2",
    "h3",     "h4",      "h5",      "h6",      "li",         "dd",         "dl",       "dt",
    "form",   "main",    "menu",    "aside",   "center",     "dialog",     "figure",   "footer",
    "header", "address", "article", "details", "section",    "summary",    "fieldset",
};

// The leading part of `text` that fits the character budget (counted in Unicode scalar values,
// cut on a character boundary); the characters kept are used.
std::string walk_take_budgeted_text(HtmlPreviewBudget& budget, std::string_view text) {
    // Tested before subtracting because the counters are unsigned: a difference below zero would
    // wrap to a huge allowance.
    const std::uint32_t remaining =
        budget.chars >= kHtmlPreviewMaxChars ? 0 : kHtmlPreviewMaxChars - budget.chars;
    std::uint32_t kept = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        if (walk_is_utf8_continuation(text[end])) {
            continue;
        }
        // The limit is tested before the next character is counted, so text that ends exactly at
        // it is not marked truncated. With one character left, the bytes C3 A9 61 keep the first
        // two: the lead byte is counted, the continuation skipped, and the loop stops at 61.
        if (kept == remaining) {
            budget.truncated = true;
            break;
        }
        ++kept;
    }
    budget.chars += kept;
    return std::string(text.substr(0, end));
}

// Does nothing while a paragraph is open, so the first content to arrive fixes indent, quote
// depth, alignment and the pre flag, and later inlines with another style do not change them. The
// marker starts out empty; walk_list sets it on the finished block.
void walk_open_paragraph(HtmlBlockBuilder& builder, const HtmlTextStyle& style,
                         const HtmlListContext& context) {
    if (builder.open) {
        return;
    }
    builder.open = true;
    builder.marker = ListMarker{};
    builder.inlines.clear();
    builder.indent = context.indent;
    builder.quote_depth = context.quote_depth;
    builder.pre = style.white_space == WhiteSpaceMode::Pre;
    builder.align = style.align;
}

void walk_append_text_run(HtmlBlockBuilder& builder, std::string_view text,
                          const HtmlTextStyle& style, const HtmlListContext& context,
                          HtmlPreviewBudget& budget) {
    // The budget is applied before the paragraph is opened, so text that is cut to nothing leaves
    // no open paragraph behind.
    std::string kept = walk_take_budgeted_text(budget, text);
    if (kept.empty()) {
        return;
    }
    walk_open_paragraph(builder, style, context);
    HtmlRunStyle run_style = html_run_style(style);
    if (!builder.inlines.empty()) {
        // Text that follows a run of equal style is appended to it, so neighbouring text nodes and
        // unstyled inline elements do not split the paragraph into needless runs. A line break or
        // an image in between starts a new run.
        if (auto* last = std::get_if<HtmlPreviewRun>(&builder.inlines.back());
            last != nullptr && last->style == run_style) {
            last->text.append(kept);
            return;
        }
    }
    builder.inlines.emplace_back(HtmlPreviewRun{std::move(kept), std::move(run_style)});
}

// Writes out a collapsed space that is still owed, in the style of the content that follows it.
// Needed before content that does not go through the collapsing loop of walk_text, namely
// preformatted text and images.
void walk_flush_pending_space(HtmlBlockBuilder& builder, const HtmlTextStyle& style,
                              const HtmlListContext& context, HtmlPreviewBudget& budget) {
    if (builder.pending_space) {
        builder.pending_space = false;
        walk_append_text_run(builder, " ", style, context, budget);
    }
}

// A space owed before the break is dropped, since it would end the line. The break itself counts
// as content, so a lone `br` is enough to make a paragraph.
void walk_push_line_break(HtmlBlockBuilder& builder, const HtmlTextStyle& style,
                          const HtmlListContext& context) {
    builder.pending_space = false;
    walk_open_paragraph(builder, style, context);
    builder.inlines.emplace_back(HtmlLineBreak{});
}

// Whether white space at the start of a text may still separate it from what came before:
// only after an image or a text that does not end a line.
bool walk_space_may_follow(const HtmlBlockBuilder& builder) {
    if (!builder.open || builder.inlines.empty()) {
        return false;
    }
    const HtmlInline& last = builder.inlines.back();
    if (std::holds_alternative<HtmlImageInline>(last)) {
        return true;
    }
    // A preformatted run can end in a line feed; white space after it would begin a new line and
    // is dropped, as it is after a line break.
    if (const auto* run = std::get_if<HtmlPreviewRun>(&last)) {
        return !run->text.empty() && run->text.back() != '\n';
    }
    return false;
}

// Collapses white space across node borders: a run of it only sets pending_space, and the space is
// written once a visible character follows. For `<b>a </b>c` the first text gives the run "a" and
// leaves the space pending, and the second gives " c" in the outer style.
void walk_text(std::string_view text, const HtmlTextStyle& style, const HtmlListContext& context,
               HtmlBlockBuilder& builder, HtmlPreviewBudget& budget) {
    if (style.white_space == WhiteSpaceMode::Pre) {
        walk_flush_pending_space(builder, style, context, budget);
        walk_append_text_run(builder, text, style, context, budget);
        return;
    }
    const bool keep_line_feeds = style.white_space == WhiteSpaceMode::PreLine;
    std::string buffer;
    for (const char c : text) {
        if (keep_line_feeds && c == '\n') {
            // What is gathered so far must be written before the break to keep the order. In
            // PreLine mode "a \nb" becomes "a", a break and "b"; the space before the line feed is
            // forgotten by walk_push_line_break.
            if (!buffer.empty()) {
                walk_append_text_run(builder, buffer, style, context, budget);
                buffer.clear();
            }
            walk_push_line_break(builder, style, context);
        } else if (walk_is_white_space(c)) {
            // A space counts only after something on the same line: characters still in the
            // buffer, or the last inline already in the builder. At the start of a paragraph
            // neither exists, so leading white space vanishes, as does the indentation between
            // block elements.
            builder.pending_space = !buffer.empty() || walk_space_may_follow(builder);
        } else {
            if (builder.pending_space) {
                buffer.push_back(' ');
                builder.pending_space = false;
            }
            buffer.push_back(c);
        }
    }
    if (!buffer.empty()) {
        walk_append_text_run(builder, buffer, style, context, budget);
    }
}

void walk_children(const HtmlPreviewNode& node, const HtmlTextStyle& style,
                   const HtmlListContext& context, HtmlBlockBuilder& builder,
                   HtmlPreviewBudget& budget, std::uint32_t depth) {
    for (const HtmlPreviewNode* child : node.children) {
        walk_preview_node(*child, style, context, builder, budget, depth + 1);
    }
}

// Gathers the children in a separate builder, so that their paragraphs never mix with the parent's
// and an element without any blocks can be recognised.
void walk_container(const HtmlPreviewNode& node, const HtmlTextStyle& style,
                    const HtmlListContext& context, HtmlBlockBuilder& builder,
                    HtmlPreviewBudget& budget, std::uint32_t depth) {
    // Text before the container must become a block first, or it would end up after the
    // container's blocks.
    close_preview_block(builder, budget);
    const std::string& name = node.element.local_name;
    HtmlListContext inner_context = context;
    if (name == "blockquote") {
        ++inner_context.quote_depth;
    }
    HtmlBlockBuilder inner;
    walk_children(node, style, inner_context, inner, budget, depth);
    close_preview_block(inner, budget);
    // The block is taken last in the condition, so it is charged only for a `p` or `pre` that
    // produced nothing, including one that holds just collapsible white space. An empty `div`
    // leaves no trace.
    if (inner.blocks.empty() && (name == "p" || name == "pre") && walk_take_block(budget)) {
        // An empty paragraph still takes its line.
        builder.blocks.push_back(HtmlPreviewBlock{HtmlParagraph{.indent = context.indent,
                                                                .quote_depth = context.quote_depth,
                                                                .pre = name == "pre",
                                                                .align = style.align}});
    }
    std::move(inner.blocks.begin(), inner.blocks.end(), std::back_inserter(builder.blocks));
}

void walk_rule(HtmlBlockBuilder& builder, HtmlPreviewBudget& budget) {
    close_preview_block(builder, budget);
    if (walk_take_block(budget)) {
        builder.blocks.push_back(HtmlPreviewBlock{HtmlRule{}});
    }
}

// The kind is tested too, because a node that is not an element also has an element member whose
// name could be compared.
bool walk_is_element(const HtmlPreviewNode& node, std::string_view name) {
    return node.kind == HtmlNodeKind::Element && node.element.local_name == name;
}

// A signed 64-bit decimal integer with an optional sign and nothing around it.
std::optional<std::int64_t> walk_parse_list_number(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::string_view digits = *text;
    // std::from_chars accepts a minus sign but no plus, so the plus is removed here. A digit must
    // then follow, or "+-5" would be read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value);
    // An empty text and a number outside 64 bits give an error code; "3a" parses but stops short
    // of the end. In each case the attribute counts as absent.
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The number after `number` in a list, held at the 64-bit limits.
std::int64_t walk_next_list_number(std::int64_t number, bool reversed) {
    if (reversed) {
        return number == std::numeric_limits<std::int64_t>::min() ? number : number - 1;
    }
    return number == std::numeric_limits<std::int64_t>::max() ? number : number + 1;
}

// The items of a `ul` or `ol`: each item's blocks, the first of them carrying its marker.
// Other children join the surrounding flow.
void walk_list(const HtmlPreviewNode& list, const HtmlTextStyle& style,
               const HtmlListContext& context, HtmlBlockBuilder& builder, HtmlPreviewBudget& budget,
               std::uint32_t depth) {
    const bool ordered = list.element.local_name == "ol";
    const bool reversed = html_attribute(list.element, "reversed").has_value();
    std::int64_t number = 1;
    if (const auto start = walk_parse_list_number(html_attribute(list.element, "start"))) {
        number = *start;
    } else if (reversed) {
        // A reversed list without a usable start counts down from its number of `li` children,
        // hidden ones included: three items get 3, 2, 1.
        number = static_cast<std::int64_t>(std::count_if(
            list.children.begin(), list.children.end(),
            [](const HtmlPreviewNode* child) { return walk_is_element(*child, "li"); }));
    }
    // Items sit at the indent the context reserved for them, and a list inside an item goes one
    // deeper. From the root context the items have indent 0 and those of a nested list 1.
    const HtmlListContext item_context{.indent = context.next_indent,
                                       .next_indent = context.next_indent + 1,
                                       .quote_depth = context.quote_depth};
    for (const HtmlPreviewNode* child : list.children) {
        if (!walk_is_element(*child, "li")) {
            // Such a child keeps the surrounding context rather than the item's, and
            // walk_preview_node charges its node. White space between items adds nothing, as no
            // paragraph is open there.
            walk_preview_node(*child, style, context, builder, budget, depth + 1);
            continue;
        }
        close_preview_block(builder, budget);
        // Items do not pass through walk_preview_node, so their node is charged here. A refused
        // item does not advance the number.
        if (!walk_take_node(budget, depth + 1)) {
            continue;
        }
        // A value attribute renumbers this item and those after it: 1, then value 10, then 11.
        if (const auto value = walk_parse_list_number(html_attribute(child->element, "value"))) {
            number = *value;
        }
        const std::int64_t item_number = number;
        // Advanced before the hidden test, so a hidden item still uses up its number and the
        // visible ones after it keep theirs.
        number = walk_next_list_number(number, reversed);
        const HtmlTextStyle item_style = compute_html_text_style(&child->element, style);
        if (item_style.hidden) {
            continue;
        }
        HtmlBlockBuilder item;
        walk_children(*child, item_style, item_context, item, budget, depth + 1);
        close_preview_block(item, budget);
        const ListMarker marker = ordered ? ListMarker{PreviewListMarkerKind::Ordered, item_number}
                                          : ListMarker{PreviewListMarkerKind::Bullet, 0};
        HtmlParagraph* first =
            item.blocks.empty() ? nullptr : std::get_if<HtmlParagraph>(&item.blocks.front().value);
        // The marker goes on the first paragraph only if that paragraph is the item's own. One
        // that already has a marker, or has another indent, belongs to a nested list. If no block
        // is left for a separate marker line, the item's blocks are still added, without a marker.
        if (first != nullptr && first->marker.kind == PreviewListMarkerKind::None &&
            first->indent == item_context.indent) {
            first->marker = marker;
        } else if (walk_take_block(budget)) {
            // The item starts with a nested list, a table or a rule, or is empty: its marker
            // gets a line of its own.
            item.blocks.insert(item.blocks.begin(), HtmlPreviewBlock{HtmlParagraph{
                                                        .marker = marker,
                                                        .indent = item_context.indent,
                                                        .quote_depth = item_context.quote_depth,
                                                        .pre = false,
                                                        .align = item_style.align}});
        }
        std::move(item.blocks.begin(), item.blocks.end(), std::back_inserter(builder.blocks));
    }
    // Loose content after the last item must not run together with the text that follows the list.
    close_preview_block(builder, budget);
}

// The rows of a table or of one of its sections; every section, row and cell counts as a
// node and stays within the depth limit, as the cells' content does.
void walk_table_rows(const HtmlPreviewNode& element, const HtmlTextStyle& style,
                     const HtmlListContext& context, std::vector<std::vector<HtmlTableCell>>& rows,
                     HtmlPreviewBudget& budget, std::uint32_t depth) {
    for (const HtmlPreviewNode* child : element.children) {
        // Text nodes, even white space between rows, use a node here although they are skipped
        // below. Other children of a row that are not cells are passed over without charge.
        if (!walk_take_node(budget, depth + 1)) {
            continue;
        }
        const bool is_element = child->kind == HtmlNodeKind::Element;
        const HtmlTextStyle child_style =
            compute_html_text_style(is_element ? &child->element : nullptr, style);
        if (child_style.hidden || !is_element) {
            continue;
        }
        const std::string& name = child->element.local_name;
        if (name == "tr") {
            std::vector<HtmlTableCell> row;
            for (const HtmlPreviewNode* cell : child->children) {
                if (!walk_is_element(*cell, "td") && !walk_is_element(*cell, "th")) {
                    continue;
                }
                // The cell lies two levels below `element`, with the row between them; its content
                // then starts at depth + 3. The depth passed on must match the real nesting, or
                // the limit would not bound the recursion.
                if (!walk_take_node(budget, depth + 2)) {
                    continue;
                }
                const HtmlTextStyle cell_style =
                    compute_html_text_style(&cell->element, child_style);
                if (cell_style.hidden) {
                    continue;
                }
                HtmlBlockBuilder cell_builder;
                // Each cell has its own builder but the table's context, so its paragraphs carry
                // the indent and quote depth of the place where the table stands.
                walk_children(*cell, cell_style, context, cell_builder, budget, depth + 2);
                close_preview_block(cell_builder, budget);
                row.push_back(HtmlTableCell{.blocks = std::move(cell_builder.blocks),
                                            .header = cell->element.local_name == "th"});
            }
            // A row without visible cells is dropped, while a cell without content is kept as an
            // empty one and holds its column.
            if (!row.empty()) {
                rows.push_back(std::move(row));
            }
        } else if (name == "caption") {
            // A caption becomes a row with a single cell, at the place where it occurs among the
            // rows.
            HtmlBlockBuilder caption;
            walk_children(*child, child_style, context, caption, budget, depth + 1);
            close_preview_block(caption, budget);
            std::vector<HtmlTableCell> row;
            row.push_back(HtmlTableCell{.blocks = std::move(caption.blocks), .header = false});
            rows.push_back(std::move(row));
        } else if (name == "thead" || name == "tbody" || name == "tfoot") {
            // Section rows go into the same list in document order, so a `tfoot` written first
            // also comes first. The section's computed style is the parent style of its rows.
            walk_table_rows(*child, child_style, context, rows, budget, depth + 1);
        }
    }
}

void walk_table(const HtmlPreviewNode& table, const HtmlTextStyle& style,
                const HtmlListContext& context, HtmlBlockBuilder& builder,
                HtmlPreviewBudget& budget, std::uint32_t depth) {
    close_preview_block(builder, budget);
    // The table's block is taken before its content is walked, since the blocks inside the cells
    // draw on the same budget. It stays used even if no row results.
    if (!walk_take_block(budget)) {
        return;
    }
    HtmlTable result;
    walk_table_rows(table, style, context, result.rows, budget, depth);
    if (!result.rows.empty()) {
        builder.blocks.push_back(HtmlPreviewBlock{std::move(result)});
    }
}

void walk_image(const HtmlPreviewNode& image, const HtmlTextStyle& style,
                const HtmlListContext& context, HtmlBlockBuilder& builder,
                HtmlPreviewBudget& budget) {
    // Checked before anything else, so an image over the limit adds neither alternative text nor a
    // paragraph and leaves a pending space for what follows.
    if (budget.images >= kHtmlPreviewMaxImages) {
        budget.truncated = true;
        return;
    }
    ++budget.images;
    // Must come before the image is added, or the space in "a <img>" would end up behind it.
    walk_flush_pending_space(builder, style, context, budget);
    HtmlImageSource source =
        resolve_html_image_source(html_attribute(image.element, "src").value_or(""));
    // The alternative text uses the same character budget as visible text. If nothing of it fits,
    // the image is still added with an empty one.
    std::string alt =
        walk_take_budgeted_text(budget, html_attribute(image.element, "alt").value_or(""));
    walk_open_paragraph(builder, style, context);
    builder.inlines.emplace_back(HtmlImageInline{std::move(alt), std::move(source)});
}

}  // namespace

// Calling this with nothing open is harmless, so callers close before and after their content
// without checking. A space still pending is dropped, which trims the end of the paragraph.
void close_preview_block(HtmlBlockBuilder& builder, HtmlPreviewBudget& budget) {
    const bool was_open = builder.open;
    builder.open = false;
    builder.pending_space = false;
    if (!was_open || builder.inlines.empty()) {
        builder.inlines.clear();
        return;
    }
    // Without a block left the paragraph's content is discarded; the clear below keeps it from
    // leaking into the next paragraph.
    if (walk_take_block(budget)) {
        builder.blocks.push_back(
            HtmlPreviewBlock{HtmlParagraph{.marker = builder.marker,
                                           .inlines = std::move(builder.inlines),
                                           .indent = builder.indent,
                                           .quote_depth = builder.quote_depth,
                                           .pre = builder.pre,
                                           .align = builder.align}});
    }
    builder.inlines.clear();
}

void walk_preview_node(const HtmlPreviewNode& node, const HtmlTextStyle& style,
                       const HtmlListContext& context, HtmlBlockBuilder& builder,
                       HtmlPreviewBudget& budget, std::uint32_t depth) {
    // Charged before any other test, so a dropped or hidden element costs one node and its subtree
    // nothing.
    if (!walk_take_node(budget, depth)) {
        return;
    }
    // Text has no style of its own and uses the parent's as it stands.
    if (node.kind == HtmlNodeKind::Text) {
        walk_text(node.text, style, context, builder, budget);
        return;
    }
    const bool is_element = node.kind == HtmlNodeKind::Element;
    const std::string& name = node.element.local_name;
    // Tested before the style is computed, so no style attribute can make such an element appear.
    if (is_element && walk_name_in(name, kWalkDroppedElements)) {
        return;
    }
    const HtmlTextStyle own = compute_html_text_style(is_element ? &node.element : nullptr, style);
    if (own.hidden) {
        return;
    }
    // The document node, among others, comes here: it inherits the style unchanged and only passes
    // the walk on to its children.
    if (!is_element) {
        walk_children(node, own, context, builder, budget, depth);
    } else if (walk_name_in(name, kWalkContainerElements)) {
        walk_container(node, own, context, builder, budget, depth);
    } else if (name == "br") {
        walk_push_line_break(builder, own, context);
    } else if (name == "wbr") {
        // An optional break opportunity: nothing to draw.
    } else if (name == "hr") {
        walk_rule(builder, budget);
    } else if (name == "ul" || name == "ol") {
        // walk_list expects the paragraph before it to be closed, or white space and loose content
        // ahead of the first item would join that paragraph.
        close_preview_block(builder, budget);
        walk_list(node, own, context, builder, budget, depth);
    } else if (name == "table") {
        walk_table(node, own, context, builder, budget, depth);
    } else if (name == "img") {
        walk_image(node, own, context, builder, budget);
    } else {
        // Any other element is treated as inline: its children write into the same builder, so
        // their text continues the open paragraph in the element's own style.
        walk_children(node, own, context, builder, budget, depth);
    }
}

std::vector<HtmlPreviewBlock> walk_preview_document(const HtmlPreviewNode& document,
                                                    HtmlPreviewBudget& budget) {
    const HtmlTextStyle root_style;
    const HtmlListContext root_context;
    HtmlBlockBuilder builder;
    walk_preview_node(document, root_style, root_context, builder, budget, 0);
    // Text directly in the document or in inline elements may still be in the open paragraph,
    // which becomes a block only here.
    close_preview_block(builder, budget);
    // A member of a local object is not moved implicitly on return, so the move is spelled out to
    // avoid copying the blocks.
    return std::move(builder.blocks);
}

}  // namespace qm
