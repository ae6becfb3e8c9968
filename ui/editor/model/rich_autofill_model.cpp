/*
 * Carries out a Tab plan in two passes. First tab_apply_check_plan holds every edit, indent update
 * and selection offset against the flattened canvas text and works out the text the plan must
 * give. Then apply_html_tab_plan replays the plan on a clone, flattening it again after each
 * change, and moves the clone into the caller's document as its last act, so an early return
 * leaves that document alone. Offsets are bytes of canvas text. block_at_canvas_offset ties them
 * to blocks, so the canvas handed to it must have been flattened from the same document state.
 */
#include "ui/editor/model/rich_autofill_model.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/editor/model/rich_paste_model.h"
#include "ui/html_document/html_block_commands.h"
#include "ui/html_document/html_block_edits.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {

namespace {

// Highest level an indent update may ask for: 8 passes, 9 refuses the whole plan.
constexpr std::uint8_t kTabMaxIndent = 8;

// True when the offset is the text's end or the start of a UTF-8 character.
bool tab_apply_is_boundary(std::string_view text, std::uint64_t offset) {
    // Must come before the byte is read below, since the offset may come straight from a plan.
    if (offset > text.size()) {
        return false;
    }
    if (offset == text.size()) {
        return true;
    }
    // Bytes of the form 10xxxxxx continue a character. In "é" (C3 A9) offset 0 is a boundary, 1 is
    // not, and 2 is the text's end.
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// The highest offset a range may reach. As the last block closes with a line feed, this is the
// place just before it: "ab\n" gives 2, so no edit can remove the final "\n". Empty text gives 0
// instead of wrapping around.
std::uint64_t tab_apply_last_offset(std::string_view text) {
    return text.empty() ? 0 : text.size() - 1;
}

// True when the offset lies strictly inside the range of an image piece (a U+FFFC).
bool tab_apply_inside_image(const HtmlCanvasText& canvas, std::uint64_t offset) {
    return std::ranges::any_of(canvas.pieces, [offset](const HtmlCanvasPiece& piece) {
        // Both comparisons are strict, so a caret may touch either side: for an image at 4 to 7,
        // offsets 5 and 6 are inside, 4 and 7 are not.
        return piece.as_image() != nullptr && piece.canvas_start < offset &&
               offset < piece.canvas_end;
    });
}

// True for the four edits Tab plans: a tab character over any range, two spaces at a caret, and
// the deletion of one tab character or of two spaces.
bool tab_apply_edit_has_known_shape(std::string_view canvas_text, const CanvasTextEdit& edit) {
    if (edit.text == "\t") {
        return true;
    }
    if (edit.text == "  ") {
        return edit.start == edit.end;
    }
    if (!edit.text.empty()) {
        return false;
    }
    // Needs a range already checked against the text, because substr throws when the start is past
    // the end. An empty deletion yields "" here and is refused.
    const std::string_view removed = canvas_text.substr(edit.start, edit.end - edit.start);
    return removed == "\t" || removed == "  ";
}

// The text with the edits (ascending, disjoint) applied from the last to the first.
std::string tab_apply_edits(std::string text, const std::vector<CanvasTextEdit>& edits) {
    // Going backwards keeps the earlier offsets valid. Tabs at 0 and 1 of "ab" give "\ta\tb";
    // going forwards, the second would land before the "a".
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        text.replace(it->start, it->end - it->start, it->text);
    }
    return text;
}

// A block's key when grouping indent updates: its source range.
using TabBlockKey = std::pair<std::uint64_t, std::uint64_t>;

// What a plan asks of one block. Indent belongs to the block, yet a block can cover several canvas
// lines, so the updates for its lines are gathered here and judged together.
struct TabIndentGroup {
    std::uint8_t level = 0;
    bool changes_level = false;
    std::vector<std::uint64_t> positions;
};

// Every line start of the canvas text: 0 and each offset just after a "\n", up to `last`.
std::vector<std::uint64_t> tab_apply_line_starts(std::string_view text, std::uint64_t last) {
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t i = 0; i < text.size(); ++i) {
        // The bound drops the position after the final line feed, where no line begins: "ab\ncd\n"
        // has last 5 and gives 0 and 3, not 6.
        if (text[i] == '\n' && i + 1 <= last) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// The checks of a plan against the canvas text of the document it was made for, and the text
// the plan must produce.
Expected<std::string, HtmlEditError> tab_apply_check_plan(const HtmlEditDocument& document,
                                                          const HtmlCanvasText& canvas,
                                                          const HtmlTabPlan& plan) {
    const std::string& text = canvas.text;
    const std::uint64_t last = tab_apply_last_offset(text);

    const CanvasTextEdit* previous = nullptr;
    for (const CanvasTextEdit& edit : plan.text_edits) {
        // The range check goes first, as the shape check further down cuts the text at these
        // offsets.
        if (!check_canvas_range(text, edit.start, edit.end, last) ||
            tab_apply_inside_image(canvas, edit.start) ||
            tab_apply_inside_image(canvas, edit.end)) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
        // Edits may touch but not overlap. The second test catches what the first misses: after an
        // insertion at 3, whose start and end are equal, another edit starting at 3 would have no
        // clear order.
        if (previous != nullptr && (edit.start < previous->end || edit.start == previous->start)) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
        if (!tab_apply_edit_has_known_shape(text, edit)) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
        previous = &edit;
    }

    std::vector<std::uint64_t> seen_positions;
    for (const IndentUpdate& update : plan.indent_updates) {
        const std::uint64_t at = update.line_start;
        // An update must name a real line start, 0 or just after a "\n", and name it once. The
        // bound is tested before the text is indexed, and 0 is let through before looking at the
        // byte in front.
        if (update.level > kTabMaxIndent || at > last || !tab_apply_is_boundary(text, at) ||
            (at != 0 && text[at - 1] != '\n') ||
            std::ranges::find(seen_positions, at) != seen_positions.end()) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
        seen_positions.push_back(at);
    }

    std::map<TabBlockKey, TabIndentGroup> groups;
    for (const IndentUpdate& update : plan.indent_updates) {
        const std::optional<HtmlResolvedBlock> found =
            block_at_canvas_offset(document, canvas, update.line_start);
        if (!found) {
            return std::unexpected(HtmlEditError::BlockGone);
        }
        const TabBlockKey key{found->reference.source_start, found->reference.source_end};
        auto [it, inserted] = groups.try_emplace(key);
        TabIndentGroup& group = it->second;
        if (inserted) {
            group.level = update.level;
            group.changes_level = found->block.indent != update.level;
        } else if (group.level != update.level) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        group.positions.push_back(update.line_start);
    }

    if (!plan.indent_updates.empty()) {
        for (const std::uint64_t line_start : tab_apply_line_starts(text, last)) {
            const std::optional<HtmlResolvedBlock> found =
                block_at_canvas_offset(document, canvas, line_start);
            if (!found) {
                return std::unexpected(HtmlEditError::BlockGone);
            }
            const auto it = groups.find(
                TabBlockKey{found->reference.source_start, found->reference.source_end});
            if (it != groups.end() && it->second.changes_level &&
                std::ranges::find(it->second.positions, line_start) == it->second.positions.end()) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
        }
    }

    // The plan's selection is given in offsets of the edited text, so it is checked against this
    // result and not the current text.
    std::string expected = tab_apply_edits(text, plan.text_edits);
    if (!check_canvas_range(expected, plan.selection_start, plan.selection_end,
                            tab_apply_last_offset(expected))) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }

    // A tab insertion stands alone and leaves a caret right behind the tab: an edit starting at 3
    // needs a selection of 4 to 4. The styling step relies on this to find the tab.
    if (plan.inserts_tab) {
        const bool one_tab = plan.text_edits.size() == 1 && plan.text_edits.front().text == "\t";
        if (!one_tab || !plan.indent_updates.empty() ||
            plan.selection_start != plan.selection_end ||
            plan.selection_start != plan.text_edits.front().start + 1) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
    }
    return expected;
}

}  // namespace

Expected<void, HtmlEditError> check_canvas_range(std::string_view text, std::uint64_t start,
                                                 std::uint64_t end, std::uint64_t last) {
    if (start > end || end > last || !tab_apply_is_boundary(text, start) ||
        !tab_apply_is_boundary(text, end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    return {};
}

// Flattens the whole document for a single lookup; callers with several offsets should flatten
// once and use the other overload.
std::optional<HtmlResolvedBlock> block_at_canvas_offset(const HtmlEditDocument& document,
                                                        std::uint64_t offset) {
    return block_at_canvas_offset(document, flatten_html_model_to_canvas_text(document), offset);
}

std::optional<HtmlResolvedBlock> block_at_canvas_offset(const HtmlEditDocument& document,
                                                        const HtmlCanvasText& canvas,
                                                        std::uint64_t offset) {
    std::uint64_t span_start = 0;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        const HtmlCanvasBlockEnd* end = piece.as_block_end();
        if (end == nullptr) {
            continue;
        }
        // Spans are half open and follow on from each other. In "ab\ncd\n" they are 0 to 3 and 3
        // to 6, so offset 2 is in the first block, 3 in the second, and 6 in neither.
        if (span_start <= offset && offset < piece.canvas_end) {
            std::optional<HtmlBlock> block = resolve_html_block_ref(document, end->block);
            if (!block) {
                return std::nullopt;
            }
            return HtmlResolvedBlock{end->block, std::move(*block)};
        }
        span_start = piece.canvas_end;
    }
    return std::nullopt;
}

Expected<void, HtmlEditError> apply_html_tab_plan(HtmlEditDocument& document,
                                                  const HtmlTabPlan& plan) {
    // Text edits would shift the line starts of the indent updates, and the indent loop compares
    // with the canvas text taken before any change, so a plan may hold one kind or the other.
    if (!plan.text_edits.empty() && !plan.indent_updates.empty()) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    Expected<std::string, HtmlEditError> expected = tab_apply_check_plan(document, canvas, plan);
    if (!expected) {
        return std::unexpected(expected.error());
    }

    HtmlEditDocument work = clone_html_document(document);
    // Runs from the last edit to the first, so the plan's offsets still fit the partly edited
    // copy.
    for (auto it = plan.text_edits.rbegin(); it != plan.text_edits.rend(); ++it) {
        const std::string before = flatten_html_model_to_canvas_text(work).text;
        if (auto checked =
                check_canvas_range(before, it->start, it->end, tab_apply_last_offset(before));
            !checked) {
            return checked;
        }
        HtmlCanvasText after;
        Expected<std::uint64_t, HtmlEditError> caret =
            replace_html_text_range(work, it->start, it->end, it->text, std::nullopt, &after);
        if (!caret) {
            return std::unexpected(caret.error());
        }
        std::string wanted = before;
        wanted.replace(it->start, it->end - it->start, it->text);
        // The replace must leave the caret right after the new text and touch nothing else: a tab
        // put over 3 to 4 must report 4.
        if (*caret != it->start + it->text.size() || after.text != wanted) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }

    for (auto it = plan.indent_updates.rbegin(); it != plan.indent_updates.rend(); ++it) {
        // A reference is a source range, which a rewrite can shift, so the block is looked up
        // afresh in the current copy for each update.
        const std::optional<HtmlResolvedBlock> found = block_at_canvas_offset(work, it->line_start);
        if (!found) {
            return std::unexpected(HtmlEditError::BlockGone);
        }
        // Also skips the other lines of a block that an earlier pass of this loop has already
        // rewritten.
        if (found->block.indent == it->level) {
            continue;
        }
        if (auto rewritten =
                rewrite_html_block(work, found->reference, BlockFormatKind::Indent, it->level);
            !rewritten) {
            return rewritten;
        }
        const HtmlCanvasText after = flatten_html_model_to_canvas_text(work);
        const std::optional<HtmlResolvedBlock> again =
            block_at_canvas_offset(work, after, it->line_start);
        // Indenting may not alter the canvas text. That also keeps the remaining line starts
        // valid.
        if (!again || again->block.indent != it->level || after.text != canvas.text) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }

    // Runs after the edit, when the tab exists at selection_start - 1. The plan check made the
    // selection one past the edit's start, so the subtraction cannot wrap.
    if (plan.inserts_tab) {
        // The tab is plain even inside bold or linked text.
        if (auto styled = set_inline_style_in_range(work, plan.selection_start - 1,
                                                    plan.selection_start, HtmlInlineStyle{});
            !styled) {
            return styled;
        }
    }

    // Compares once more with the text worked out in advance, which also covers the styling step.
    const HtmlCanvasText final_canvas = flatten_html_model_to_canvas_text(work);
    if (final_canvas.text != *expected) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    // Looks at every update again, since a later rewrite could have disturbed a block that was
    // right after its own step.
    for (const IndentUpdate& update : plan.indent_updates) {
        const std::optional<HtmlResolvedBlock> found =
            block_at_canvas_offset(work, final_canvas, update.line_start);
        if (!found) {
            return std::unexpected(HtmlEditError::BlockGone);
        }
        if (found->block.indent != update.level) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }
    // The edited copy's image pieces are known only now, so this is where the new selection is
    // tested against them.
    if (!check_canvas_range(final_canvas.text, plan.selection_start, plan.selection_end,
                            tab_apply_last_offset(final_canvas.text)) ||
        tab_apply_inside_image(final_canvas, plan.selection_start) ||
        tab_apply_inside_image(final_canvas, plan.selection_end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }

    document = std::move(work);
    return {};
}

}  // namespace qm
