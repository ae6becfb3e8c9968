/*
 * Turns pasted text into edits of an HTML document and checks the outcome against a canvas text
 * predicted beforehand. Block formats go in before inline styles, because the inline step reads
 * each block's heading and preformatted state to decide on bold and code. Nothing is kept between
 * calls: blocks and runs are found by canvas offset in a fresh flattening, since an edit can leave
 * earlier references and run indices stale. This relies on format changes leaving the canvas text,
 * and so its offsets, as they were.
 */
#include "ui/editor/model/rich_paste_model.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ui/editor/model/rich_html_helpers.h"
#include "ui/html_document/html_block_commands.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {

namespace {

// True when the offset does not split a UTF-8 sequence. Continuation bytes have the form 10xxxxxx,
// so in "é" (C3 A9) offset 1 gives A9 & C0 = 80 and is refused, while 0 and 2 pass.
bool paste_is_boundary(std::string_view text, std::uint64_t offset) {
    if (offset == 0 || offset == text.size()) {
        return true;
    }
    if (offset > text.size()) {
        return false;
    }
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

bool paste_is_heading(const HtmlBlock& block) {
    return block.kind == kHtmlBlockHeading;
}

// Also false for two blocks that are both no headings, so a caller for whom that counts as a match
// has to test for a heading first.
bool paste_same_heading(const HtmlBlock& a, const HtmlBlock& b) {
    return paste_is_heading(a) && paste_is_heading(b) && a.heading_level == b.heading_level;
}

bool paste_in_list(const HtmlBlock& block) {
    return block.list != kHtmlListNone;
}

// The block whose line feed starts at the offset, resolved.
HtmlEditResult<HtmlResolvedBlock> paste_block_at(const HtmlEditDocument& document,
                                                 std::uint64_t offset) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    const std::optional<std::size_t> index = find_html_canvas_piece(canvas, offset);
    if (!index) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    const HtmlCanvasPiece& piece = canvas.pieces[*index];
    const HtmlCanvasBlockEnd* end = piece.as_block_end();
    // Finding a piece at the offset is not enough: a text run, or a block end that starts
    // elsewhere, is refused, so an offset within a block's text never selects that block.
    if (end == nullptr || piece.canvas_start != offset) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    std::optional<HtmlBlock> block = resolve_html_block_ref(document, end->block);
    if (!block) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    return HtmlResolvedBlock{end->block, std::move(*block)};
}

}  // namespace

// For "a\r\nb" the text becomes "a\nb", with one run from 0 to 3 and one break at 1. Offsets are
// counted after the line ends are normalised, so they fit the fragment's text and not the
// argument.
RichPasteFragment plain_text_paste_fragment(std::string_view text, bool preformatted) {
    RichPasteFragment fragment;
    fragment.text = normalize_line_breaks(text, true);
    if (!fragment.text.empty()) {
        fragment.runs.push_back({HtmlInlineStyle{}, 0, fragment.text.size()});
    }
    HtmlBlock format;
    if (preformatted) {
        format.kind = kHtmlBlockPreformatted;
        format.preformatted = true;
    }
    // Text after the last line feed gets no break and so brings no block format of its own.
    for (std::size_t i = 0; i < fragment.text.size(); ++i) {
        if (fragment.text[i] == '\n') {
            fragment.breaks.push_back({format, i});
        }
    }
    return fragment;
}

HtmlEditResult<std::uint64_t> insert_rich_paste_fragment(HtmlEditDocument& document,
                                                         std::uint64_t start, std::uint64_t end,
                                                         const RichPasteFragment& fragment) {
    const std::string& text = fragment.text;
    if (text.find('\r') != std::string::npos) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    for (const RichPasteRun& run : fragment.runs) {
        if (run.start > run.end || run.end > text.size() || !paste_is_boundary(text, run.start) ||
            !paste_is_boundary(text, run.end)) {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
    }
    // Each break must sit on a line feed, but a line feed without a break is accepted: its block
    // keeps the format it got from the text insertion.
    for (const RichPasteBreak& line_break : fragment.breaks) {
        if (line_break.position >= text.size() || text[line_break.position] != '\n') {
            return std::unexpected(HtmlEditError::InvalidTextSelection);
        }
    }

    const std::string canvas = flatten_html_model_to_canvas_text(document).text;
    if (start > end || end > canvas.size() || !paste_is_boundary(canvas, start) ||
        !paste_is_boundary(canvas, end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    // The last canvas byte is never replaced; a position behind it moves in front of it. With the
    // canvas "ab\n", start = end = 3 gives s = e = 2, so pasting "x" must produce "abx\n".
    const std::uint64_t last = canvas.empty() ? 0 : canvas.size() - 1;
    const std::uint64_t s = std::min(start, last);
    const std::uint64_t e = std::min(end, last);
    std::string expected = canvas.substr(0, s);
    expected += text;
    expected += canvas.substr(std::max(s, e));

    bool preformatted_target = false;
    // Looked up in the untouched document, before the replacement can split or join blocks. When
    // no block is found the target counts as not preformatted, and the break formats are applied.
    const std::vector<HtmlBlockRef> at_caret = block_refs_at_range(document, s, s);
    if (!at_caret.empty()) {
        const std::optional<HtmlBlock> block = resolve_html_block_ref(document, at_caret.front());
        preformatted_target = block && block->preformatted;
    }

    HtmlEditDocument work = clone_html_document(document);
    HtmlCanvasText after;
    const Expected<std::uint64_t, HtmlEditError> caret =
        replace_html_text_range(work, start, end, text, std::nullopt, &after);
    if (!caret) {
        return std::unexpected(caret.error());
    }
    // The replacement received the unclamped range, so its caret and text show whether it settled
    // on the same position as the prediction. All offsets below are built on s and would be wrong
    // otherwise.
    if (*caret != s + text.size() || after.text != expected) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    if (!preformatted_target) {
        // Break positions count from the start of the fragment: a break at 1 pasted at s = 4
        // formats the block whose line feed is at 5.
        for (const RichPasteBreak& line_break : fragment.breaks) {
            const HtmlEditResult<void> formatted =
                set_block_format_at(work, s + line_break.position, line_break.format);
            if (!formatted) {
                return std::unexpected(formatted.error());
            }
        }
    }
    // Resets the flags that the inserted text took over from its surroundings, so text outside the
    // fragment's runs does not keep them. It has to precede the loop below, or it would undo the
    // runs' own flags.
    const HtmlEditResult<void> base = set_inline_style_in_range(work, s, *caret, HtmlInlineStyle{});
    if (!base) {
        return std::unexpected(base.error());
    }
    for (const RichPasteRun& run : fragment.runs) {
        const HtmlEditResult<void> styled =
            set_inline_style_in_range(work, s + run.start, s + run.end, run.style);
        if (!styled) {
            return std::unexpected(styled.error());
        }
    }
    // Compared a second time because the format steps have rewritten the clone since the first
    // check.
    if (flatten_html_model_to_canvas_text(work).text != expected) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    document = std::move(work);
    return *caret;
}

HtmlEditResult<void> set_inline_style_in_range(HtmlEditDocument& document, std::uint64_t start,
                                               std::uint64_t end, const HtmlInlineStyle& style) {
    const std::vector<HtmlCanvasRange> parts = text_run_pieces_in_range(document, start, end);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        // The ranges were collected once, but the run index is looked up again for each, as
        // formatting the previous piece may have changed document.runs. A range that no longer
        // fits within one run ends in RunGone.
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
        const HtmlCanvasRun* run = nullptr;
        for (const HtmlCanvasPiece& piece : canvas.pieces) {
            if (piece.as_run() != nullptr && piece.canvas_start <= part->start &&
                part->end <= piece.canvas_end) {
                run = piece.as_run();
                break;
            }
        }
        if (run == nullptr || run->run >= document.runs.size()) {
            return std::unexpected(HtmlEditError::RunGone);
        }
        const HtmlTextRun& text_run = document.runs[run->run];
        // Copied, like the two block flags below, because applying a step changes the document and
        // may invalidate text_run. For the same reason the list of steps is complete before the
        // first one is applied.
        const HtmlInlineStyle current = text_run.style;
        const bool heading = text_run.block < document.blocks.size() &&
                             paste_is_heading(document.blocks[text_run.block]);
        const bool preformatted =
            text_run.block < document.blocks.size() && document.blocks[text_run.block].preformatted;

        struct Step {
            InlineFormat format;
            bool on = false;
        };
        std::vector<Step> steps;
        const auto flag = [&](InlineFormatKind kind, bool has, bool wanted) {
            if (has != wanted) {
                steps.push_back({InlineFormat{kind, std::nullopt}, wanted});
            }
        };
        // Adds a step only for a value that is wanted and differs from the current one. A missing
        // value never produces an "off" step.
        const auto value = [&](InlineFormatKind kind, const std::optional<std::string>& wanted) {
            if (!wanted) {
                return;
            }
            InlineFormat format{kind, wanted};
            if (!inline_format_matches(current, format)) {
                steps.push_back({std::move(format), true});
            }
        };
        // In a heading bold is wanted whatever the style says: a bold heading run given a plain
        // style gets no bold step, while the same run in a paragraph gets one that turns bold off.
        flag(InlineFormatKind::Bold, current.bold, style.bold || heading);
        flag(InlineFormatKind::Italic, current.italic, style.italic);
        flag(InlineFormatKind::Underline, current.underline, style.underline);
        flag(InlineFormatKind::Strike, current.strike, style.strike);
        value(InlineFormatKind::Color, style.color);
        value(InlineFormatKind::Background, style.background);
        flag(InlineFormatKind::Subscript, current.subscript, style.subscript);
        flag(InlineFormatKind::Superscript, current.superscript, style.superscript);
        value(InlineFormatKind::Link, style.href);
        flag(InlineFormatKind::Code, current.code, preformatted);

        for (const Step& step : steps) {
            const HtmlEditResult<void> applied = apply_inline_format_to_range(
                document, part->start, part->end, step.format, step.on);
            if (!applied) {
                return std::unexpected(applied.error());
            }
        }
    }
    return {};
}

HtmlEditResult<void> set_block_format_at(HtmlEditDocument& document, std::uint64_t offset,
                                         const HtmlBlock& format) {
    // Runs one command if the block still needs it. The block is resolved anew each time because
    // the previous command may have changed it, and the test matters because commands toggle: sent
    // to a block already in the wanted state, one could undo it.
    const auto step = [&](auto wants, BlockFormatKind kind,
                          auto parameter) -> HtmlEditResult<void> {
        HtmlEditResult<HtmlResolvedBlock> at = paste_block_at(document, offset);
        if (!at) {
            return std::unexpected(at.error());
        }
        if (!wants(at->block)) {
            return {};
        }
        return rewrite_html_block(document, at->reference, kind,
                                  static_cast<std::uint8_t>(parameter(at->block)));
    };
    // Parameter sources: own reads the block's current value, which makes the toggling command
    // remove what is there, and fixed passes a given value to set.
    const auto own = [](auto field) { return [field](const HtmlBlock& b) { return b.*field; }; };
    const auto fixed = [](std::uint8_t v) { return [v](const HtmlBlock&) { return v; }; };

    HtmlEditResult<void> result =
        step([&](const HtmlBlock& b) { return b.preformatted && !format.preformatted; },
             BlockFormatKind::Preformatted, fixed(0));
    if (result) {
        // Removal comes before setting. Going from level 2 to level 3, this step sends 2 to take
        // the old heading off, and the later heading step sends 3. For a paragraph as the target
        // only this one runs.
        result = step(
            [&](const HtmlBlock& b) {
                return paste_is_heading(b) && !paste_same_heading(b, format);
            },
            BlockFormatKind::Heading, own(&HtmlBlock::heading_level));
    }
    if (result) {
        result = step(
            [&](const HtmlBlock& b) {
                return paste_in_list(b) && !(paste_in_list(format) && format.list == b.list);
            },
            BlockFormatKind::List, own(&HtmlBlock::list));
    }
    if (result) {
        // One step serves both directions, since the command toggles and runs only when the two
        // sides differ.
        result = step([&](const HtmlBlock& b) { return b.in_blockquote != format.in_blockquote; },
                      BlockFormatKind::Quote, fixed(0));
    }
    if (result) {
        result = step([&](const HtmlBlock& b) { return format.preformatted && !b.preformatted; },
                      BlockFormatKind::Preformatted, fixed(0));
    }
    if (result) {
        result = step(
            [&](const HtmlBlock& b) {
                return paste_is_heading(format) && !paste_same_heading(b, format);
            },
            BlockFormatKind::Heading, fixed(format.heading_level));
    }
    if (result) {
        result =
            step([&](const HtmlBlock& b) { return paste_in_list(format) && b.list != format.list; },
                 BlockFormatKind::List, fixed(format.list));
    }
    if (result) {
        // Indent comes last, so it is compared with what the block has after the list and quote
        // steps.
        result = step([&](const HtmlBlock& b) { return b.indent != format.indent; },
                      BlockFormatKind::Indent, fixed(format.indent));
    }
    if (!result) {
        return result;
    }
    HtmlEditResult<HtmlResolvedBlock> final_block = paste_block_at(document, offset);
    if (!final_block) {
        return std::unexpected(final_block.error());
    }
    const HtmlBlock& b = final_block->block;
    // The level counts only when the format is a heading; for other formats it is enough that the
    // block is none.
    const bool heading_matches =
        paste_is_heading(format) ? paste_same_heading(b, format) : !paste_is_heading(b);
    if (b.preformatted != format.preformatted || !heading_matches || b.list != format.list ||
        b.in_blockquote != format.in_blockquote || b.indent != format.indent) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    return {};
}

// Sends the command without looking at the block's state first or checking it afterwards, so the
// toggling is left to the caller, unlike in set_block_format_at.
HtmlEditResult<void> rewrite_block_at_canvas_offset(HtmlEditDocument& document,
                                                    std::uint64_t offset, BlockFormatKind kind,
                                                    std::uint8_t parameter) {
    HtmlEditResult<HtmlResolvedBlock> at = paste_block_at(document, offset);
    if (!at) {
        return std::unexpected(at.error());
    }
    return rewrite_html_block(document, at->reference, kind, parameter);
}

}  // namespace qm
