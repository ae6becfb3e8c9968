// Text replacement in an HTML edit document (see html_text_replace.h).
//
// One call flattens the document, maps the replaced canvas range onto its pieces, and collects
// SourceReplacements: the touched parts of text runs, images and `<br>` tags, the inserted text
// at the insertion point, and for each deleted block end the renames that join the blocks. The
// batch is applied to a copy of the source in one pass and the copy rescanned; the document is
// swapped only when everything succeeded.
//
// Deleting every block end of a large document joins thousands of blocks in one call, so the
// structure checks share one context: the matching end tag of every start tag read, the
// item-holding blocks sorted for the nesting test, and the break records by block and item.
// The source does not change while a call collects its edits, so these stay valid throughout.

#include "ui/html_document/html_text_replace.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/util/utf.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_table_cells.h"

namespace qm {

namespace {

std::unexpected<HtmlEditError> replace_fail(HtmlEditError kind) {
    return std::unexpected(kind);
}

constexpr bool replace_is_markup_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool replace_on_boundary(std::string_view text, std::uint64_t at) {
    return at <= text.size() && utf8_boundary_at_or_before(text, at) == at;
}

// "\r\n" and then every remaining "\r" become "\n".
std::string replace_normalise_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text split at "\n", each line escaped, joined with `separator`.
std::string replace_join_escaped_lines(std::string_view text, std::string_view separator) {
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t newline = text.find('\n', from);
        const std::string_view line = text.substr(
            from, newline == std::string_view::npos ? std::string_view::npos : newline - from);
        out += escape_html_edit_text(line);
        if (newline == std::string_view::npos) {
            break;
        }
        out += separator;
        from = newline + 1;
    }
    return out;
}

HtmlBlockRef replace_indexed_ref(const HtmlEditDocument& document, std::uint64_t index) {
    const HtmlBlock& block = document.blocks[index];
    return HtmlBlockRef{index, block.source_start, block.source_end};
}

// What the structure checks of one call share; see the file comment.
class ReplaceContext {
public:
    explicit ReplaceContext(const HtmlEditDocument& document) : document_(document) {}

    const HtmlEditDocument& document() const { return document_; }
    std::string_view source() const { return document_.source; }

    // find_matching_end_tag, read once per start position.
    const std::optional<HtmlTag>& matching_end_tag(std::uint64_t position) {
        auto found = end_tags_.find(position);
        if (found == end_tags_.end()) {
            found = end_tags_.emplace(position, find_matching_end_tag(source(), position)).first;
        }
        return found->second;
    }

    // True when a block other than `self` that holds at least one item has a source range
    // within [start, end] (an identical range included).
    bool has_other_item_block_within(std::uint64_t self, std::uint64_t start, std::uint64_t end) {
        build_nesting_index();
        const auto first = std::lower_bound(
            item_blocks_.begin(), item_blocks_.end(), start,
            [](const ItemBlock& block, std::uint64_t s) { return block.start < s; });
        const std::size_t at = static_cast<std::size_t>(first - item_blocks_.begin());
        const SuffixEnds& ends = suffix_ends_[at];
        const std::uint64_t smallest = ends.first_index != self ? ends.first_end : ends.second_end;
        return smallest <= end;
    }

    // The break record of block `block` at item position `item`.
    const HtmlBreak* find_break(std::uint64_t block, std::uint64_t item) {
        if (!breaks_built_) {
            breaks_built_ = true;
            for (std::size_t i = 0; i < document_.breaks.size(); ++i) {
                const HtmlBreak& record = document_.breaks[i];
                breaks_.emplace(std::pair{record.block, record.item_index}, i);
            }
        }
        const auto found = breaks_.find(std::pair{block, item});
        return found == breaks_.end() ? nullptr : &document_.breaks[found->second];
    }

private:
    struct ItemBlock {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint64_t index = 0;
    };
    // The two smallest ends (with the index of the smallest) among blocks from a sorted position
    // on, so that one of them always belongs to a block other than the one asked about.
    struct SuffixEnds {
        std::uint64_t first_end = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t first_index = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t second_end = std::numeric_limits<std::uint64_t>::max();
    };

    void build_nesting_index() {
        if (nesting_built_) {
            return;
        }
        nesting_built_ = true;
        for (std::size_t i = 0; i < document_.blocks.size(); ++i) {
            const HtmlBlock& block = document_.blocks[i];
            if (!block.items.empty()) {
                item_blocks_.push_back({block.source_start, block.source_end, i});
            }
        }
        std::sort(item_blocks_.begin(), item_blocks_.end(),
                  [](const ItemBlock& a, const ItemBlock& b) { return a.start < b.start; });
        suffix_ends_.assign(item_blocks_.size() + 1, SuffixEnds{});
        for (std::size_t i = item_blocks_.size(); i-- > 0;) {
            SuffixEnds ends = suffix_ends_[i + 1];
            const ItemBlock& block = item_blocks_[i];
            if (block.end < ends.first_end) {
                ends.second_end = ends.first_end;
                ends.first_end = block.end;
                ends.first_index = block.index;
            } else if (block.end < ends.second_end) {
                ends.second_end = block.end;
            }
            suffix_ends_[i] = ends;
        }
    }

    const HtmlEditDocument& document_;
    std::unordered_map<std::uint64_t, std::optional<HtmlTag>> end_tags_;
    bool nesting_built_ = false;
    std::vector<ItemBlock> item_blocks_;
    std::vector<SuffixEnds> suffix_ends_;
    bool breaks_built_ = false;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> breaks_;
};

bool replace_is_plain_block_name(std::string_view name) {
    static constexpr std::string_view kNames[] = {"p",  "h1", "h2",  "h3",  "h4",        "h5",
                                                  "h6", "li", "div", "pre", "blockquote"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

Expected<HtmlBlockElement, HtmlEditError> replace_resolve_block(ReplaceContext& context,
                                                                const HtmlBlockRef& block) {
    const HtmlEditDocument& document = context.document();
    if (block.index) {
        // A reference names its block only while the block keeps exactly that range.
        if (*block.index >= document.blocks.size() ||
            document.blocks[*block.index].source_start != block.source_start ||
            document.blocks[*block.index].source_end != block.source_end) {
            return replace_fail(HtmlEditError::BlockGone);
        }
        if (context.has_other_item_block_within(*block.index, block.source_start,
                                                block.source_end)) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
    }
    std::optional<HtmlTag> start_tag = parse_html_tag(context.source(), block.source_start);
    if (!start_tag || start_tag->is_end || !replace_is_plain_block_name(start_tag->name)) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    const std::optional<HtmlTag>& end_tag = context.matching_end_tag(start_tag->start);
    if (!end_tag || end_tag->end != block.source_end) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    return HtmlBlockElement{std::move(*start_tag), *end_tag};
}

Expected<std::vector<std::uint64_t>, HtmlEditError> replace_enclosing_positions(
    ReplaceContext& context, const HtmlBlockRef& block) {
    const HtmlEditDocument& document = context.document();
    std::vector<std::uint64_t> positions;
    if (block.index) {
        if (*block.index >= document.block_wrapper_starts.size()) {
            return replace_fail(HtmlEditError::BlockGone);
        }
        positions = document.block_wrapper_starts[*block.index];
    } else {
        std::optional<std::vector<std::uint64_t>> open =
            open_elements_at(context.source(), block.source_start);
        if (!open) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
        positions = std::move(*open);
    }
    for (const std::uint64_t position : positions) {
        if (!context.matching_end_tag(position)) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
    }
    return positions;
}

// The open inline elements at `point`, read from the source after the block's start tag:
// (name, exact opening tag text), outermost first.
Expected<std::vector<HtmlWrapperTag>, HtmlEditError> replace_open_inline_elements(
    std::string_view source, std::uint64_t from, std::uint64_t point) {
    std::vector<HtmlWrapperTag> open;
    std::uint64_t at = from;
    while (at < point) {
        const std::size_t lt = source.find('<', at);
        if (lt == std::string_view::npos || lt >= point) {
            break;
        }
        if (source.substr(lt).starts_with("<!--")) {
            const std::size_t close = source.find("-->", lt + 4);
            if (close == std::string_view::npos || close + 3 > point) {
                return replace_fail(HtmlEditError::UnsafeBlockStructure);
            }
            at = close + 3;
            continue;
        }
        std::optional<HtmlTag> tag = parse_html_tag(source, lt);
        if (!tag) {
            at = lt + 1;
            continue;
        }
        if (tag->end > point || is_html_block_element(tag->name) ||
            is_skipped_html_element(tag->name)) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
        at = tag->end;
        if (!tag->is_end) {
            if (!tag->self_closing && !is_void_html_element(tag->name)) {
                open.push_back({tag->name, std::string(source.substr(lt, tag->end - lt))});
            }
            continue;
        }
        if (!open.empty() && open.back().name == tag->name) {
            open.pop_back();
        } else if (std::any_of(open.begin(), open.end(), [&](const HtmlWrapperTag& element) {
                       return element.name == tag->name;
                   })) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
    }
    return open;
}

Expected<std::string, HtmlEditError> replace_split_markup(ReplaceContext& context,
                                                          const HtmlBlockRef& block,
                                                          std::optional<std::uint64_t> caret_run,
                                                          std::uint64_t insertion_point,
                                                          std::string_view text) {
    QM_ASSIGN_OR_RETURN(const HtmlBlockElement element, replace_resolve_block(context, block));
    const HtmlEditDocument& document = context.document();
    const std::string_view source = context.source();
    std::vector<HtmlWrapperTag> open;
    if (caret_run) {
        if (*caret_run >= document.run_wrappers.size()) {
            return replace_fail(HtmlEditError::RunGone);
        }
        open = document.run_wrappers[*caret_run];
    } else {
        QM_TRY_ASSIGN(open,
                      replace_open_inline_elements(source, element.start_tag.end, insertion_point));
    }
    std::string separator;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        separator += "</" + it->name + ">";
    }
    separator += source.substr(element.end_tag.start, element.end_tag.end - element.end_tag.start);
    separator +=
        source.substr(element.start_tag.start, element.start_tag.end - element.start_tag.start);
    for (const HtmlWrapperTag& wrapper : open) {
        separator += wrapper.opening_tag;
    }
    return replace_join_escaped_lines(text, separator);
}

Expected<void, HtmlEditError> replace_drop_trailing_break(ReplaceContext& context,
                                                          const HtmlBlockRef& block,
                                                          std::vector<SourceReplacement>& edits) {
    if (!block.index) {
        return {};
    }
    const HtmlEditDocument& document = context.document();
    if (*block.index >= document.blocks.size()) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    const std::vector<HtmlBlockItem>& items = document.blocks[*block.index].items;
    if (items.empty() || items.back().kind != kHtmlItemLineBreak) {
        return {};
    }
    const HtmlBreak* record = context.find_break(*block.index, items.size() - 1);
    if (record == nullptr) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    const std::optional<HtmlTag> tag = parse_html_tag(context.source(), record->source_start);
    if (!tag || !tag->attributes.empty()) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    const bool listed = std::any_of(edits.begin(), edits.end(), [&](const SourceReplacement& e) {
        return e.start == record->source_start && e.end == record->source_end;
    });
    if (!listed) {
        edits.push_back({record->source_start, record->source_end, {}});
    }
    return {};
}

// Where the inserted text goes, worked out from the piece at the caret.
struct ReplaceInsertion {
    std::size_t piece = 0;              // index into the canvas pieces
    std::optional<HtmlBlockRef> block;  // absent for an empty document
    std::uint64_t point = 0;            // source position
    std::optional<std::uint64_t> run;   // the run holding the caret, when it is in one
};

Expected<ReplaceInsertion, HtmlEditError> replace_find_insertion(ReplaceContext& context,
                                                                 const HtmlCanvasText& canvas,
                                                                 std::uint64_t s, bool deleting,
                                                                 bool has_newline) {
    const HtmlEditDocument& document = context.document();
    const std::optional<std::size_t> at = find_html_canvas_piece(canvas, s);
    if (!at) {
        return replace_fail(HtmlEditError::InvalidTextSelection);
    }
    ReplaceInsertion insertion;
    insertion.piece = *at;
    if (!deleting && !has_newline) {
        // Text typed at the end of a run extends that run and takes its style.
        for (std::size_t i = canvas.pieces.size(); i-- > 0;) {
            const HtmlCanvasPiece& piece = canvas.pieces[i];
            if (piece.as_run() != nullptr && piece.canvas_end == s) {
                insertion.piece = i;
                break;
            }
        }
    }
    const HtmlCanvasPiece& piece = canvas.pieces[insertion.piece];
    if (const HtmlCanvasRun* run = piece.as_run()) {
        if (run->run >= document.runs.size()) {
            return replace_fail(HtmlEditError::RunGone);
        }
        insertion.run = run->run;
        insertion.block = replace_indexed_ref(document, document.runs[run->run].block);
        const std::uint64_t offset = s - piece.canvas_start;
        QM_ASSIGN_OR_RETURN(const RunSelectionSpan span,
                            locate_run_selection(document, run->run, offset, offset));
        insertion.point = span.source_start;
    } else if (const HtmlCanvasImage* image = piece.as_image()) {
        if (image->image >= document.images.size()) {
            return replace_fail(HtmlEditError::ImageGone);
        }
        insertion.block = replace_indexed_ref(document, document.images[image->image].block);
        insertion.point = document.images[image->image].tag_start;
    } else if (const HtmlCanvasBreak* line_break = piece.as_break()) {
        if (line_break->block >= document.blocks.size()) {
            return replace_fail(HtmlEditError::BlockGone);
        }
        insertion.block = replace_indexed_ref(document, line_break->block);
        insertion.point = line_break->source_start;
    } else {
        const HtmlBlockRef& block = piece.as_block_end()->block;
        if (block.source_start < block.source_end) {
            insertion.block = block;
            insertion.point = block.source_end;
            // Just before the block's own closing tag, when it has one ending the block.
            const std::optional<HtmlTag> start_tag =
                parse_html_tag(context.source(), block.source_start);
            if (start_tag) {
                const std::optional<HtmlTag> end_tag =
                    end_tag_of_start_tag(context.source(), *start_tag);
                if (end_tag && end_tag->end == block.source_end) {
                    insertion.point = end_tag->start;
                }
            }
        } else {
            insertion.point = html_append_position(context.source());
        }
    }
    return insertion;
}

// A fragment goes in only where the elements around it close again, so that it cannot swallow
// what follows.
Expected<void, HtmlEditError> replace_check_markup_target(ReplaceContext& context,
                                                          const ReplaceInsertion& insertion) {
    const std::string_view source = context.source();
    if (insertion.block) {
        const std::optional<HtmlTag> tag = parse_html_tag(source, insertion.block->source_start);
        if (tag && !tag->is_end && is_html_block_element(tag->name)) {
            QM_TRY(replace_enclosing_positions(context, *insertion.block));
        }
    }
    const std::optional<std::vector<std::uint64_t>> open =
        open_elements_at(source, insertion.point);
    if (!open) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    for (const std::uint64_t position : *open) {
        if (!context.matching_end_tag(position)) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
    }
    return {};
}

// Two blocks can be joined when both are plain block elements in the same containers with
// nothing but white space and comments between them.
Expected<void, HtmlEditError> replace_check_join(ReplaceContext& context, const HtmlBlockRef& a,
                                                 const std::optional<HtmlBlockRef>& b) {
    if (!b) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    QM_TRY(replace_resolve_block(context, a));
    QM_TRY(replace_resolve_block(context, *b));
    QM_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> around_a,
                        replace_enclosing_positions(context, a));
    QM_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> around_b,
                        replace_enclosing_positions(context, *b));
    if (around_a != around_b || a.source_end > b->source_start ||
        !is_blank_html(context.source().substr(a.source_end, b->source_start - a.source_end))) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    return {};
}

// The edits that make the first block of the group absorb the others.
Expected<void, HtmlEditError> replace_join_group(ReplaceContext& context,
                                                 const BlockJoinGroup& group,
                                                 std::vector<SourceReplacement>& edits) {
    const std::string_view source = context.source();
    QM_ASSIGN_OR_RETURN(const HtmlBlockElement first,
                        replace_resolve_block(context, group.blocks.front()));
    edits.push_back({first.end_tag.start, first.end_tag.end, {}});
    if (!replace_drop_trailing_break(context, group.blocks.front(), edits)) {
        return replace_fail(HtmlEditError::UnsafeBlockStructure);
    }
    for (std::size_t i = 1; i < group.blocks.size(); ++i) {
        QM_ASSIGN_OR_RETURN(const HtmlBlockElement element,
                            replace_resolve_block(context, group.blocks[i]));
        const std::uint64_t name_size = element.start_tag.name.size();
        edits.push_back(
            {element.start_tag.start + 1, element.start_tag.start + 1 + name_size, "span"});
        edits.push_back({element.end_tag.start + 2, element.end_tag.start + 2 + name_size, "span"});
        if (!replace_drop_trailing_break(context, group.blocks[i], edits)) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
    }
    for (std::size_t i = 0; i + 1 < group.blocks.size(); ++i) {
        // The white space between two joined blocks goes; comments stay.
        std::uint64_t at = group.blocks[i].source_end;
        const std::uint64_t until = group.blocks[i + 1].source_start;
        while (at < until) {
            if (replace_is_markup_space(source[at])) {
                const std::uint64_t from = at;
                while (at < until && replace_is_markup_space(source[at])) {
                    ++at;
                }
                edits.push_back({from, at, {}});
            } else if (source.substr(at, until - at).starts_with("<!--")) {
                const std::size_t close = source.substr(0, until).find("-->", at + 4);
                if (close == std::string_view::npos) {
                    break;
                }
                at = close + 3;
            } else {
                break;
            }
        }
    }
    const std::uint64_t last_end = group.blocks.back().source_end;
    edits.push_back(
        {last_end, last_end,
         std::string(source.substr(first.end_tag.start, first.end_tag.end - first.end_tag.start))});
    return {};
}

}  // namespace

HtmlEditDocument html_document_from_source(std::string source) {
    return make_html_document(std::move(source));
}

std::optional<HtmlTag> end_tag_of_start_tag(std::string_view source, const HtmlTag& start_tag) {
    return find_matching_end_tag(source, start_tag.start);
}

Expected<HtmlBlockElement, HtmlEditError> resolve_block_element(const HtmlEditDocument& document,
                                                                const HtmlBlockRef& block) {
    ReplaceContext context(document);
    return replace_resolve_block(context, block);
}

Expected<std::vector<std::uint64_t>, HtmlEditError> block_enclosing_tag_positions(
    const HtmlEditDocument& document, const HtmlBlockRef& block) {
    ReplaceContext context(document);
    return replace_enclosing_positions(context, block);
}

Expected<std::string, HtmlEditError> build_block_split_markup(
    const HtmlEditDocument& document, const HtmlBlockRef& block,
    std::optional<std::uint64_t> caret_run, std::uint64_t insertion_point, std::string_view text) {
    ReplaceContext context(document);
    return replace_split_markup(context, block, caret_run, insertion_point, text);
}

Expected<void, HtmlEditError> drop_trailing_line_break(
    const HtmlEditDocument& document, const HtmlBlockRef& block,
    std::vector<SourceReplacement>& replacements) {
    ReplaceContext context(document);
    return replace_drop_trailing_break(context, block, replacements);
}

Expected<std::uint64_t, HtmlEditError> replace_html_text_range(
    HtmlEditDocument& document, std::uint64_t start, std::uint64_t end, std::string_view text,
    std::optional<std::string_view> markup, HtmlCanvasText* new_canvas) {
    // The canvas text before the edit, usually kept from the edit that made this document.
    const std::shared_ptr<const HtmlCanvasText> kept = html_canvas_text(document);
    const HtmlCanvasText& canvas = *kept;
    const std::string_view canvas_text = canvas.text;
    if (start > end || end > canvas_text.size() || !replace_on_boundary(canvas_text, start) ||
        !replace_on_boundary(canvas_text, end)) {
        return replace_fail(HtmlEditError::InvalidTextSelection);
    }
    const std::string normalised = replace_normalise_newlines(text);
    const bool has_newline = normalised.find('\n') != std::string::npos;

    // The canvas text's final "\n" is never deleted.
    const std::uint64_t last = canvas_text.empty() ? 0 : canvas_text.size() - 1;
    const std::uint64_t s = std::min(start, last);
    const std::uint64_t e = std::min(end, last);
    const std::uint64_t deleted_end = std::max(s, e);
    const bool deleting = s < deleted_end;
    if (!deleting && normalised.empty()) {
        if (new_canvas != nullptr) {
            *new_canvas = canvas;
        }
        return s;
    }

    // A table cell keeps its bounds: an edit stays inside one cell (or outside every table), and
    // a line break would split the cell.
    const std::optional<HtmlTableCellPlace> first_cell = html_table_cell_at(document, canvas, s);
    const std::optional<HtmlTableCellPlace> last_cell =
        deleting ? html_table_cell_at(document, canvas, deleted_end) : first_cell;
    if (first_cell != last_cell || (first_cell && has_newline)) {
        return replace_fail(HtmlEditError::TableCellBoundary);
    }

    ReplaceContext context(document);
    QM_ASSIGN_OR_RETURN(const ReplaceInsertion insertion,
                        replace_find_insertion(context, canvas, s, deleting, has_newline));

    std::string inserted;
    if (markup) {
        QM_TRY(replace_check_markup_target(context, insertion));
        inserted = insertion.block ? std::string(*markup) : "<p>" + std::string(*markup) + "</p>";
    } else if (!insertion.block) {
        inserted = "<p>" + replace_join_escaped_lines(normalised, "</p><p>") + "</p>";
    } else if (!has_newline) {
        inserted = escape_html_edit_text(normalised);
    } else {
        QM_TRY_ASSIGN(inserted, replace_split_markup(context, *insertion.block, insertion.run,
                                                     insertion.point, normalised));
    }

    std::vector<SourceReplacement> edits;
    std::vector<BlockJoinGroup> groups;
    for (std::size_t i = 0; i < canvas.pieces.size(); ++i) {
        const HtmlCanvasPiece& piece = canvas.pieces[i];
        const std::uint64_t from = std::max(s, piece.canvas_start);
        const std::uint64_t to = std::min(piece.canvas_end, deleted_end);
        const bool overlaps = from < to;
        const bool is_insertion = i == insertion.piece;
        if (!overlaps && !(is_insertion && !deleting)) {
            continue;
        }
        const std::string_view here = is_insertion ? std::string_view(inserted) : "";
        if (const HtmlCanvasRun* run = piece.as_run()) {
            // The overlapped part of the run's text; the empty range at the caret when this
            // is the insertion piece and nothing is deleted.
            QM_ASSIGN_OR_RETURN(const RunSelectionSpan span,
                                locate_run_selection(document, run->run, from - piece.canvas_start,
                                                     std::max(from, to) - piece.canvas_start));
            edits.push_back({span.source_start, span.source_end,
                             escape_html_edit_text(span.head) + std::string(here) +
                                 escape_html_edit_text(span.tail)});
        } else if (const HtmlCanvasImage* image = piece.as_image()) {
            const HtmlImage& record = document.images[image->image];
            edits.push_back({record.tag_start, overlaps ? record.tag_end : record.tag_start,
                             std::string(here)});
        } else if (const HtmlCanvasBreak* line_break = piece.as_break()) {
            edits.push_back({line_break->source_start,
                             overlaps ? line_break->source_end : line_break->source_start,
                             std::string(here)});
        } else if (const HtmlCanvasBlockEnd* block_end = piece.as_block_end();
                   overlaps && !block_end->is_last) {
            QM_TRY(replace_check_join(context, block_end->block, block_end->next));
            if (!groups.empty() && groups.back().blocks.back() == block_end->block) {
                groups.back().blocks.push_back(*block_end->next);
            } else {
                groups.push_back(BlockJoinGroup{{block_end->block, *block_end->next}});
            }
        }
    }

    if (canvas.pieces[insertion.piece].as_block_end() != nullptr) {
        edits.push_back({insertion.point, insertion.point, inserted});
        if (!normalised.empty() && insertion.block &&
            !replace_drop_trailing_break(context, *insertion.block, edits)) {
            return replace_fail(HtmlEditError::UnsafeBlockStructure);
        }
    }
    for (const BlockJoinGroup& group : groups) {
        QM_TRY(replace_join_group(context, group, edits));
    }

    QM_ASSIGN_OR_RETURN(const std::string rewritten, apply_source_edits(document.source, edits));
    // The edits lie in old source bytes [lo, hi) (checked character boundaries); the bytes around
    // them are unchanged, so one splice of that stretch gives the rewritten source, and the
    // splice's rescan gives the tables of a fresh scan while reading only the changed part.
    std::uint64_t lo = document.source.size();
    std::uint64_t hi = 0;
    for (const SourceReplacement& edit : edits) {
        lo = std::min(lo, edit.start);
        hi = std::max(hi, edit.end);
    }
    if (edits.empty()) {
        lo = 0;
        hi = 0;
    }
    const std::uint64_t kept_tail = document.source.size() - hi;
    splice_and_rescan_html_source(
        document, lo, hi,
        std::string_view(rewritten).substr(lo, rewritten.size() - kept_tail - lo));
    document.caret_hint.reset();
    // Kept in the document: the next edit, the canvas nodes and the toolbar read the same one.
    const std::shared_ptr<const HtmlCanvasText> replaced_canvas = html_canvas_text(document);
    const std::uint64_t new_last =
        replaced_canvas->text.empty() ? 0 : replaced_canvas->text.size() - 1;
    const std::uint64_t caret = std::min<std::uint64_t>(s + normalised.size(), new_last);
    if (new_canvas != nullptr) {
        *new_canvas = *replaced_canvas;
    }
    return caret;
}

}  // namespace qm
