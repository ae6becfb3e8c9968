/*
 * Changes the format of one block by rewriting the markup around it, and keeps the result only
 * when the canvas text came through unchanged. rewrite_html_block checks the reference and hands a
 * clone to apply_html_block_format, which puts a one-byte marker in front of the block's content,
 * runs the change for the mode and takes the marker out again. A rewrite may renumber the blocks,
 * so the index of the marker's run is the handle by which the steps find their block again. The
 * marker has to come out last.
 */
#include "ui/html_document/html_block_commands.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {

namespace {

// The text written into a block to keep track of it while its markup is rewritten.
constexpr std::string_view kBlockCommandMarker = "x";

// True when another block with content lies inside the block's source range: rewriting the
// block's element would reformat that block too.
bool block_command_has_nested_block(const HtmlEditDocument& document, std::uint64_t block_index) {
    const HtmlBlock& outer = document.blocks[block_index];
    for (std::uint64_t i = 0; i < document.blocks.size(); ++i) {
        const HtmlBlock& inner = document.blocks[i];
        // A range equal to the outer one counts as inside, and a block without items does not
        // count. For a block at 10 to 50, one with text at 20 to 30 gives true.
        if (i != block_index && !inner.items.empty() && inner.source_start >= outer.source_start &&
            inner.source_end <= outer.source_end) {
            return true;
        }
    }
    return false;
}

// Whether the block already has the format that mode 0 toggles.
bool block_command_has_format(const HtmlBlock& block, BlockFormatKind kind,
                              std::uint8_t parameter) {
    // Paragraph and Indent never count as present, so a toggle of either goes on to write the
    // format. Quote and Preformatted are matched without regard to the parameter.
    switch (kind) {
        case BlockFormatKind::Heading:
            return block.kind == kHtmlBlockHeading && block.heading_level == parameter;
        case BlockFormatKind::List:
            return block.list != kHtmlListNone && block.list == parameter;
        case BlockFormatKind::Quote:
            return block.in_blockquote;
        case BlockFormatKind::Preformatted:
            return block.preformatted;
        case BlockFormatKind::Paragraph:
        case BlockFormatKind::Indent:
            return false;
    }
    return false;
}

// The block of run `run_index` in the rescanned document.
Expected<std::uint64_t, HtmlEditError> block_command_block_of_run(const HtmlEditDocument& document,
                                                                  std::uint64_t run_index) {
    if (run_index >= document.runs.size()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    return document.runs[run_index].block;
}

// Block indexes and references into document.blocks hold only until the next rewrite, so each
// further step looks the block up again through marker_run. That needs the rewrites to keep the
// marker's run at its index.
Expected<void, HtmlEditError> block_command_dispatch(HtmlEditDocument& document,
                                                     std::uint64_t marker_run,
                                                     std::uint64_t block_index,
                                                     HtmlBlockFormatMode mode) {
    const auto nested = [&] { return block_command_has_nested_block(document, block_index); };
    switch (mode.mode) {
        case 0: {
            const BlockFormatKind kind = block_format_kind_from_byte(mode.argument);
            const bool has =
                block_command_has_format(document.blocks[block_index], kind, mode.parameter);
            if (has) {
                // A format carried by elements that wrap nothing but this block comes off in
                // place, without splitting anything.
                AncestorFormatStrip strip = AncestorFormatStrip::NotHandled;
                QM_TRY_ASSIGN(strip, strip_ancestor_block_format(document, block_index, kind));
                if (strip == AncestorFormatStrip::Handled) {
                    return {};
                }
            }
            // Asked only after the strip, so a format that comes off in place is not refused
            // because of nested blocks.
            if (nested()) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
            if (has) {
                return remove_html_block_format(document, block_index, kind);
            }
            return write_html_block_format(document, block_index, kind, mode.parameter);
        }
        case 1: {
            const std::uint8_t level = mode.argument;
            QM_TRY(write_html_block_format(document, block_index, BlockFormatKind::Indent, level));
            std::uint64_t block = 0;
            QM_TRY_ASSIGN(block, block_command_block_of_run(document, marker_run));
            // Reads back what the written level came to. When an enclosing element brings its own
            // indent the block can show, say, 3 where 2 was asked for; the indent is then removed
            // and level 2 written afresh.
            if (document.blocks[block].indent == level) {
                return {};
            }
            // An indent carried by an enclosing element: take it off there and write the level
            // on the block itself.
            QM_TRY(remove_html_block_format(document, block, BlockFormatKind::Indent));
            if (level == 0) {
                return {};
            }
            QM_TRY_ASSIGN(block, block_command_block_of_run(document, marker_run));
            return write_html_block_format(document, block, BlockFormatKind::Indent, level);
        }
        case 2: {
            const std::uint8_t list_kind = mode.argument & 1;
            if (nested()) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
            const HtmlBlock& block = document.blocks[block_index];
            // The list comes off only when the block is itself an item of this kind. An item of
            // the other kind goes to the write, and so does a block inside a list that is not
            // itself the item, even if its list field matches.
            if (block.kind != kHtmlBlockListItem || block.list != list_kind) {
                QM_TRY(write_html_block_format(document, block_index, BlockFormatKind::List,
                                               list_kind));
            } else {
                QM_TRY(remove_html_block_format(document, block_index, BlockFormatKind::List));
            }
            if ((mode.parameter & 1) != 0) {
                std::uint64_t after = 0;
                QM_TRY_ASSIGN(after, block_command_block_of_run(document, marker_run));
                if (document.blocks[after].indent != 0) {
                    QM_TRY(remove_html_block_format(document, after, BlockFormatKind::Indent));
                }
            }
            return {};
        }
        case 3: {
            const std::uint8_t level = mode.argument;
            if (nested()) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
            const HtmlBlock& block = document.blocks[block_index];
            // Works as a toggle on the level: a heading of level 2 loses its format for argument 2
            // and is written as level 3 for argument 3. Unlike mode 0, there is no try at
            // stripping enclosing elements first.
            if (block.kind == kHtmlBlockHeading && block.heading_level == level) {
                return remove_html_block_format(document, block_index, BlockFormatKind::Heading);
            }
            return write_html_block_format(document, block_index, BlockFormatKind::Heading, level);
        }
        default:
            // Not a mode: nothing that could be written safely.
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
}

// Takes the marker out of the block again. A block whose only content was the marker keeps its
// line with a `<br>`.
Expected<void, HtmlEditError> block_command_remove_marker(HtmlEditDocument& document,
                                                          std::uint64_t marker_run) {
    if (marker_run >= document.runs.size()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    const HtmlTextRun& run = document.runs[marker_run];
    const std::uint64_t q = run.source_start;
    if (run.block >= document.blocks.size()) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    const auto& items = document.blocks[run.block].items;
    // Decided before the splice, since run and items refer to tables that change with the source.
    // The block counts as emptied when its items are nothing but this run and the run is just the
    // one marker byte.
    const bool emptied = run.text.size() == kBlockCommandMarker.size() &&
                         std::all_of(items.begin(), items.end(), [&](const HtmlBlockItem& item) {
                             return item.kind == kHtmlItemTextRun && item.index == marker_run;
                         });
    const bool covered = std::any_of(
        document.runs.begin(), document.runs.end(),
        [&](const HtmlTextRun& r) { return r.source_start <= q && q + 1 <= r.source_end; });
    // The run must still begin with the marker byte: deleting any other byte would lose text.
    if (!covered || std::string_view(document.source).substr(q, 1) != kBlockCommandMarker) {
        return std::unexpected(HtmlEditError::StaleSourceSelection);
    }
    splice_html_source(document, q, q + 1, "");
    if (emptied) {
        // For a paragraph that held only the marker, q now points at its end tag, so a br goes in.
        // A br already standing at q is not doubled.
        const auto tag = parse_html_tag(document.source, q);
        if (!tag || !is_br_tag(*tag)) {
            splice_html_source(document, q, q, "<br>");
        }
    }
    document.caret_hint = q;
    return {};
}

// The target of a rewrite on a document that shows no block yet: the one empty paragraph of an
// otherwise empty document emptied of its placeholder, or a new `p` where body content goes.
Expected<HtmlBlockRef, HtmlEditError> block_command_create_first_block(HtmlEditDocument& copy) {
    // True as well when there are no runs. Only ASCII white space is blank here; a no-break space
    // counts as text and leads to the new paragraph below.
    const bool blank_runs =
        std::all_of(copy.runs.begin(), copy.runs.end(), [](const HtmlTextRun& run) {
            return std::all_of(run.text.begin(), run.text.end(), [](char c) {
                return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
            });
        });
    const bool one_plain_block =
        copy.blocks.empty() || (copy.blocks.size() == 1 && !copy.blocks[0].preformatted);
    const auto empty = blank_runs && copy.images.empty() && one_plain_block
                           ? find_empty_block_ranges(copy.source, false)
                           : std::vector<EmptyBlockRange>{};
    if (empty.size() == 1) {
        // The paragraph is kept; only what it holds (white space, a placeholder `<br>`) goes.
        const std::uint64_t at = empty[0].content_start;
        splice_html_source(copy, at, empty[0].content_end, "");
        copy.caret_hint = at;
    } else {
        const std::uint64_t at = html_append_position(copy.source);
        splice_html_source(copy, at, at, "<p></p>");
        // 3 is the length of the p start tag, so with at = 10 the hint is 13, between the two
        // tags.
        copy.caret_hint = at + 3;
    }
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(copy);
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (const auto* end = piece.as_block_end()) {
            return end->block;
        }
    }
    return std::unexpected(HtmlEditError::UnsafeBlockStructure);
}

}  // namespace

bool is_br_tag(const HtmlTag& tag) {
    return !tag.is_end && tag.name == "br";
}

// Edits document in place, and a failure can leave the marker or part of the change in it, so
// rewrite_html_block passes a clone. An element without any text has no run to follow, and the
// marker gives it one.
Expected<void, HtmlEditError> apply_html_block_format(HtmlEditDocument& document,
                                                      const HtmlBlockRef& block,
                                                      HtmlBlockFormatMode mode) {
    HtmlBlockElement element;
    QM_TRY_ASSIGN(element, resolve_block_element(document, block));

    const std::uint64_t m = element.start_tag.end;
    splice_html_source(document, m, m, kBlockCommandMarker);

    // The marker may form a run of its own or be the first byte of the text that follows it, so
    // the run is found by its start and not by its length.
    const auto marker = std::find_if(
        document.runs.begin(), document.runs.end(),
        [&](const HtmlTextRun& run) { return run.source_start == m && run.source_end > m; });
    if (marker == document.runs.end() || marker->block >= document.blocks.size()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    const auto marker_run = static_cast<std::uint64_t>(marker - document.runs.begin());
    QM_TRY(block_command_dispatch(document, marker_run, marker->block, mode));
    return block_command_remove_marker(document, marker_run);
}

Expected<void, HtmlEditError> rewrite_html_block(HtmlEditDocument& document,
                                                 const HtmlBlockRef& block, BlockFormatKind kind,
                                                 std::uint8_t parameter) {
    const HtmlCanvasText before = flatten_html_model_to_canvas_text(document);
    // A reference with an index must equal a block end on the canvas in full; one without an index
    // is matched by its source range alone.
    const bool shown =
        std::any_of(before.pieces.begin(), before.pieces.end(), [&](const HtmlCanvasPiece& piece) {
            const auto* end = piece.as_block_end();
            if (!end) {
                return false;
            }
            if (block.index) {
                return end->block == block;
            }
            return end->block.source_start == block.source_start &&
                   end->block.source_end == block.source_end;
        });
    if (!shown) {
        return std::unexpected(HtmlEditError::StaleSourceSelection);
    }

    HtmlEditDocument copy = clone_html_document(document);
    HtmlBlockRef target = block;
    // A reference without an index and with an empty range stands for the block of a document that
    // has none yet, so one is made in the clone first.
    if (!block.index && block.source_start >= block.source_end) {
        QM_TRY_ASSIGN(target, block_command_create_first_block(copy));
    }

    const HtmlBlockFormatMode mode = kind == BlockFormatKind::Indent
                                         ? HtmlBlockFormatMode::set_indent(parameter)
                                         : HtmlBlockFormatMode::toggle(kind, parameter);
    QM_TRY(apply_html_block_format(copy, target, mode));

    // A block format must not change any text: "ab\n" still has to read "ab\n" after it became a
    // heading. A marker left behind or a lost character shows up here, and the clone is dropped.
    if (flatten_html_model_to_canvas_text(copy).text != before.text) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    // The first write to document: every failure above left it as it was.
    document = std::move(copy);
    return {};
}

}  // namespace qm
