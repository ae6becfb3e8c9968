// The canvas text of an HTML edit document and block references (see html_canvas_text.h).
//
// Flattening works in three steps: decide which blocks are shown (a block of nothing but
// source white space is hidden when another block lies inside it: that white space only
// separates the blocks of an outer element), put the shown blocks and the empty elements of the
// source into source order, and write each line with its pieces. Everything but the sorts is one
// pass over the tables, so hostile documents with many blocks stay cheap.

#include "ui/html_document/html_canvas_text.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "ui/html_document/html_scanner.h"

namespace qm {

namespace {

// The object replacement character an image shows as.
constexpr std::string_view kCanvasImageText = "\xEF\xBF\xBC";

bool canvas_is_markup_space(unsigned char byte) {
    return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

bool canvas_is_blank_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return canvas_is_markup_space(static_cast<unsigned char>(c));
    });
}

// The source ranges of the blocks that have at least one item, sorted, with the smallest end of
// every suffix, so that "does an item-bearing block lie strictly inside this range" is two
// binary searches.
struct CanvasNestedBlocks {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // (start, end), sorted
    std::vector<std::uint64_t> suffix_min_end;

    explicit CanvasNestedBlocks(const std::vector<HtmlBlock>& blocks) {
        for (const HtmlBlock& block : blocks) {
            if (!block.items.empty()) {
                ranges.emplace_back(block.source_start, block.source_end);
            }
        }
        std::sort(ranges.begin(), ranges.end());
        suffix_min_end.assign(ranges.size() + 1, std::numeric_limits<std::uint64_t>::max());
        for (std::size_t i = ranges.size(); i-- > 0;) {
            suffix_min_end[i] = std::min(suffix_min_end[i + 1], ranges[i].second);
        }
    }

    // True when a block with items has start >= `start`, end <= `end` and a range that is not
    // exactly [start, end).
    bool has_block_inside(std::uint64_t start, std::uint64_t end) const {
        const auto same_start =
            std::lower_bound(ranges.begin(), ranges.end(), start,
                             [](const std::pair<std::uint64_t, std::uint64_t>& r, std::uint64_t s) {
                                 return r.first < s;
                             });
        const auto later_start =
            std::upper_bound(ranges.begin(), ranges.end(), start,
                             [](std::uint64_t s, const std::pair<std::uint64_t, std::uint64_t>& r) {
                                 return s < r.first;
                             });
        // Same start: the smallest end comes first in the sort; it must end strictly earlier.
        if (same_start != later_start && same_start->second < end) {
            return true;
        }
        // A later start: any such block ending at or before `end` lies inside (its start is
        // then at most its end, so within the range too).
        return suffix_min_end[static_cast<std::size_t>(later_start - ranges.begin())] <= end;
    }
};

bool canvas_block_is_shown(const HtmlEditDocument& document, const HtmlBlock& block,
                           const CanvasNestedBlocks& nested) {
    if (block.preformatted || block.items.empty()) {
        return true;
    }
    for (const HtmlBlockItem& item : block.items) {
        if (item.kind == kHtmlItemImage || item.kind == kHtmlItemLineBreak ||
            item.kind == kHtmlItemRule) {
            return true;
        }
        if (item.kind == kHtmlItemTextRun && item.index < document.runs.size() &&
            !canvas_is_blank_text(document.runs[item.index].text)) {
            return true;
        }
    }
    return !nested.has_block_inside(block.source_start, block.source_end);
}

// The next shown block at or after `cursor` (a block index), as a reference; the cursor moves
// past it. Nothing once every block has been looked at.
std::optional<HtmlBlockRef> next_visible_html_block(const HtmlEditDocument& document,
                                                    const CanvasNestedBlocks& nested,
                                                    std::uint64_t& cursor) {
    while (cursor < document.blocks.size()) {
        const std::uint64_t index = cursor++;
        const HtmlBlock& block = document.blocks[index];
        if (canvas_block_is_shown(document, block, nested)) {
            return HtmlBlockRef{index, block.source_start, block.source_end};
        }
    }
    return std::nullopt;
}

// Per block, the index into `breaks` of the first break recorded for it.
std::vector<std::optional<std::uint64_t>> canvas_first_breaks(const HtmlEditDocument& document) {
    std::vector<std::optional<std::uint64_t>> first(document.blocks.size());
    for (std::uint64_t i = 0; i < document.breaks.size(); ++i) {
        const std::uint64_t block = document.breaks[i].block;
        if (block < first.size() && !first[block]) {
            first[block] = i;
        }
    }
    return first;
}

// The source position of a block's first content, which puts blocks that share an element's
// range (text before, between and after nested blocks) into source order.
std::uint64_t canvas_line_sort_key(const HtmlEditDocument& document, const HtmlBlockRef& reference,
                                   const std::vector<std::optional<std::uint64_t>>& first_breaks) {
    if (!reference.index) {
        return reference.source_start;
    }
    const HtmlBlock& block = document.blocks[*reference.index];
    for (const HtmlBlockItem& item : block.items) {
        if (item.kind == kHtmlItemTextRun && item.index < document.runs.size()) {
            return document.runs[item.index].source_start;
        }
        if (item.kind == kHtmlItemImage && item.index < document.images.size()) {
            return document.images[item.index].tag_start;
        }
        if ((item.kind == kHtmlItemLineBreak || item.kind == kHtmlItemRule) &&
            first_breaks[*reference.index]) {
            return document.breaks[*first_breaks[*reference.index]].source_start;
        }
    }
    return reference.source_start;
}

// The lines of the canvas: shown blocks and empty elements in source order.
std::vector<HtmlBlockRef> canvas_lines(const HtmlEditDocument& document) {
    const CanvasNestedBlocks nested(document.blocks);
    std::vector<HtmlBlockRef> lines;
    std::set<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::uint64_t cursor = 0;
    while (std::optional<HtmlBlockRef> reference =
               next_visible_html_block(document, nested, cursor)) {
        ranges.emplace(reference->source_start, reference->source_end);
        lines.push_back(*reference);
    }
    for (const EmptyBlockRange& empty : find_empty_block_ranges(document.source, true)) {
        if (ranges.emplace(empty.start, empty.end).second) {
            lines.push_back(HtmlBlockRef{std::nullopt, empty.start, empty.end});
        }
    }
    if (lines.empty()) {
        lines.push_back(HtmlBlockRef{std::nullopt, 0, 0});
    }

    const auto first_breaks = canvas_first_breaks(document);
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    keyed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        keyed.emplace_back(canvas_line_sort_key(document, lines[i], first_breaks), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HtmlBlockRef> sorted;
    sorted.reserve(lines.size());
    for (const auto& [key, i] : keyed) {
        sorted.push_back(lines[i]);
    }
    return sorted;
}

// Finds the break recorded for an item of a block: (block, item position) -> index into
// `breaks`, the first recorded one when several claim the same item.
class CanvasBreakIndex {
public:
    explicit CanvasBreakIndex(const std::vector<HtmlBreak>& breaks) {
        entries_.reserve(breaks.size());
        for (std::uint64_t i = 0; i < breaks.size(); ++i) {
            entries_.push_back({breaks[i].block, breaks[i].item_index, i});
        }
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.block, a.item) < std::tie(b.block, b.item);
        });
    }

    std::optional<std::uint64_t> find(std::uint64_t block, std::uint64_t item) const {
        const auto it = std::lower_bound(
            entries_.begin(), entries_.end(), std::pair{block, item},
            [](const Entry& e, const std::pair<std::uint64_t, std::uint64_t>& key) {
                return std::tie(e.block, e.item) < std::tie(key.first, key.second);
            });
        if (it == entries_.end() || it->block != block || it->item != item) {
            return std::nullopt;
        }
        return it->break_index;
    }

private:
    struct Entry {
        std::uint64_t block;
        std::uint64_t item;
        std::uint64_t break_index;
    };
    std::vector<Entry> entries_;
};

void canvas_append(HtmlCanvasText& canvas, std::string_view text, HtmlCanvasPieceKind kind) {
    const std::uint64_t start = canvas.text.size();
    canvas.text.append(text);
    canvas.pieces.push_back(HtmlCanvasPiece{start, canvas.text.size(), std::move(kind)});
}

void canvas_append_block_items(HtmlCanvasText& canvas, const HtmlEditDocument& document,
                               std::uint64_t block_index, const CanvasBreakIndex& break_index) {
    const HtmlBlock& block = document.blocks[block_index];
    for (std::uint64_t position = 0; position < block.items.size(); ++position) {
        const HtmlBlockItem& item = block.items[position];
        const bool last = position + 1 == block.items.size();
        if (item.kind == kHtmlItemTextRun) {
            if (item.index < document.runs.size()) {
                canvas_append(canvas, document.runs[item.index].text, HtmlCanvasRun{item.index});
            }
        } else if (item.kind == kHtmlItemImage) {
            if (item.index < document.images.size()) {
                canvas_append(canvas, kCanvasImageText, HtmlCanvasImage{item.index});
            }
        } else if (item.kind == kHtmlItemRule || (item.kind == kHtmlItemLineBreak && !last)) {
            // A break that ends its block adds nothing: the block's own LF ends the line.
            if (const std::optional<std::uint64_t> found =
                    break_index.find(block_index, position)) {
                const HtmlBreak& tag = document.breaks[*found];
                canvas_append(
                    canvas, "\n",
                    HtmlCanvasBreak{block_index, position, tag.source_start, tag.source_end});
            }
        }
    }
}

// An item-less block for an element with no content, its format computed from the start tags
// of the elements open around it and its own, as the scanner would; nothing when the element
// no longer reads as one closed element in well-nested markup.
std::optional<HtmlBlock> canvas_resolve_empty_element(const HtmlEditDocument& document,
                                                      const HtmlBlockRef& reference) {
    const std::string_view source = document.source;
    if (reference.source_start >= source.size() || reference.source_end > source.size() ||
        source[reference.source_start] != '<') {
        return std::nullopt;
    }
    const std::optional<HtmlTag> tag = parse_html_tag(source, reference.source_start);
    if (!tag || tag->is_end) {
        return std::nullopt;
    }
    const std::optional<HtmlTag> end_tag = find_matching_end_tag(source, reference.source_start);
    if (!end_tag || end_tag->end != reference.source_end) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint64_t>> open =
        open_elements_at(source, reference.source_start);
    if (!open) {
        return std::nullopt;
    }
    HtmlInlineStyle style;
    HtmlBlockContext context;
    for (const std::uint64_t start : *open) {
        const std::optional<HtmlTag> outer = parse_html_tag(source, start);
        if (!outer) {
            return std::nullopt;
        }
        apply_html_tag_effects(*outer, style, context);
    }
    apply_html_tag_effects(*tag, style, context);

    HtmlBlock block;
    block.source_start = reference.source_start;
    block.source_end = reference.source_end;
    block.kind = context.kind;
    block.heading_level = context.heading_level;
    block.in_blockquote = context.in_blockquote != 0;
    block.preformatted = context.preformatted != 0;
    block.list = context.list;
    block.indent = context.indent;
    block.table_cell = context.table_cell;
    return block;
}

HtmlCanvasText canvas_flatten(const HtmlEditDocument& document);

}  // namespace

// The canvas text of one scan of a document (see HtmlCanvasCache): `scan` is the scan cache
// record the text was worked out for.
struct HtmlCanvasMemo {
    std::shared_ptr<const HtmlScanCheckpoints> scan;
    HtmlCanvasText canvas;
};

const HtmlCanvasText* kept_html_canvas_text(const HtmlEditDocument& document) {
    const HtmlCanvasMemo* memo = document.canvas_cache.memo.get();
    if (memo == nullptr || memo->scan == nullptr || memo->scan != document.scan_cache.checkpoints ||
        !html_scan_cache_describes(document)) {
        return nullptr;
    }
    return &memo->canvas;
}

std::shared_ptr<const HtmlCanvasText> html_canvas_text(HtmlEditDocument& document) {
    if (kept_html_canvas_text(document) != nullptr) {
        const std::shared_ptr<const HtmlCanvasMemo>& memo = document.canvas_cache.memo;
        return std::shared_ptr<const HtmlCanvasText>(memo, &memo->canvas);
    }
    if (!html_scan_cache_describes(document)) {
        document.canvas_cache = {};
        return std::make_shared<const HtmlCanvasText>(canvas_flatten(document));
    }
    auto memo = std::make_shared<const HtmlCanvasMemo>(
        HtmlCanvasMemo{document.scan_cache.checkpoints, canvas_flatten(document)});
    document.canvas_cache.memo = memo;
    return std::shared_ptr<const HtmlCanvasText>(memo, &memo->canvas);
}

HtmlCanvasText flatten_html_model_to_canvas_text(const HtmlEditDocument& document) {
    if (const HtmlCanvasText* kept = kept_html_canvas_text(document)) {
        return *kept;
    }
    return canvas_flatten(document);
}

namespace {

HtmlCanvasText canvas_flatten(const HtmlEditDocument& document) {
    const std::vector<HtmlBlockRef> lines = canvas_lines(document);
    const CanvasBreakIndex break_index(document.breaks);
    HtmlCanvasText canvas;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const HtmlBlockRef& reference = lines[i];
        if (reference.index) {
            canvas_append_block_items(canvas, document, *reference.index, break_index);
        }
        const bool is_last = i + 1 == lines.size();
        canvas_append(
            canvas, "\n",
            HtmlCanvasBlockEnd{reference,
                               is_last ? std::nullopt : std::optional<HtmlBlockRef>(lines[i + 1]),
                               is_last});
    }
    return canvas;
}

}  // namespace

std::optional<HtmlBlock> resolve_html_block_ref(const HtmlEditDocument& document,
                                                const HtmlBlockRef& reference) {
    if (reference.index) {
        if (*reference.index >= document.blocks.size()) {
            return std::nullopt;
        }
        const HtmlBlock& block = document.blocks[*reference.index];
        if (block.source_start != reference.source_start ||
            block.source_end != reference.source_end) {
            return std::nullopt;
        }
        return block;
    }
    if (reference.source_start >= reference.source_end) {
        HtmlBlock block;
        block.source_start = reference.source_start;
        block.source_end = reference.source_end;
        return block;
    }
    return canvas_resolve_empty_element(document, reference);
}

std::optional<HtmlResolvedBlock> resolve_and_flatten_html_block(const HtmlEditDocument& document,
                                                                std::uint64_t canvas_offset) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    const std::optional<std::size_t> found = find_html_canvas_piece(canvas, canvas_offset);
    if (!found) {
        return std::nullopt;
    }
    const HtmlCanvasPiece& piece = canvas.pieces[*found];
    const HtmlCanvasBlockEnd* end = piece.as_block_end();
    if (end == nullptr || piece.canvas_start != canvas_offset) {
        return std::nullopt;
    }
    std::optional<HtmlBlock> block = resolve_html_block_ref(document, end->block);
    if (!block) {
        return std::nullopt;
    }
    return HtmlResolvedBlock{end->block, std::move(*block)};
}

std::optional<std::size_t> find_html_canvas_piece(const HtmlCanvasText& canvas,
                                                  std::uint64_t position) {
    // The last piece that starts at or before the position is the only one that can hold it.
    const auto after = std::upper_bound(
        canvas.pieces.begin(), canvas.pieces.end(), position,
        [](std::uint64_t p, const HtmlCanvasPiece& piece) { return p < piece.canvas_start; });
    if (after == canvas.pieces.begin()) {
        return std::nullopt;
    }
    const auto candidate = std::prev(after);
    if (position >= candidate->canvas_end) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(candidate - canvas.pieces.begin());
}

}  // namespace qm
