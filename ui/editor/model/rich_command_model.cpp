/*
 * Applies block commands to an HTML document, lists the rich toolbar's buttons and sizes, and
 * works out the indent level, image source rewrite and node move that go with them. A block
 * command edits a clone: runs and blocks are found by canvas position, handled from last to first,
 * and the canvas text is compared with the text from before the command as the work goes on. The
 * two must stay equal, because canvas positions are what lead to the next block once source
 * offsets have shifted. On failure an HtmlEditError comes back and the caller's document is
 * untouched; on success the clone is moved into it. Nothing is kept between calls.
 */
#include "ui/editor/model/rich_command_model.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/model/editor_style.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/html_document/html_block_commands.h"
#include "ui/html_document/html_block_edits.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"
#include "ui/theme/theme_colors.h"

namespace qm {

namespace {

constexpr std::uint8_t kRichMaxIndent = 8;

std::string rich_label(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// The id doubles as the label until the caller sets another one. It is copied into the label
// first, because the next statement moves it away.
RichToolButton rich_format_button(std::string id, InlineFormatKind format, bool shows_active) {
    RichToolButton button;
    button.label = id;
    button.id = std::move(id);
    button.action = RichToolAction::InlineFormat;
    button.format = format;
    button.active = shows_active ? RichToolActiveRule::InlineFormat : RichToolActiveRule::Never;
    return button;
}

RichToolButton rich_block_button(std::string id, RichBlockCommand command, std::uint8_t parameter) {
    RichToolButton button;
    button.label = id;
    button.id = std::move(id);
    button.action = RichToolAction::BlockCommand;
    button.block_command = command;
    button.parameter = parameter;
    // Clearing leaves no format behind that a block could be said to have, so its button never
    // lights; the other block commands follow the blocks.
    button.active = command == RichBlockCommand::ClearFormatting ? RichToolActiveRule::Never
                                                                 : RichToolActiveRule::Blocks;
    return button;
}

RichToolButton rich_plain_button(std::string id, std::string label, RichToolAction action,
                                 int delta = 0) {
    RichToolButton button;
    button.id = std::move(id);
    button.label = std::move(label);
    button.action = action;
    button.delta = delta;
    return button;
}

// At most this many passes take the formats off one block.
constexpr int kRichClearPasses = 8;

// The text that block commands compare before and after an edit: a change of markup must leave it
// byte for byte the same.
std::string rich_canvas_text(const HtmlEditDocument& document) {
    return flatten_html_model_to_canvas_text(document).text;
}

// The first block reference at a canvas position and the block it resolves to (nothing when it
// no longer resolves); BlockGone when no block is there.
Expected<std::pair<HtmlBlockRef, std::optional<HtmlBlock>>, HtmlEditError> rich_block_at(
    const HtmlEditDocument& document, std::uint64_t position) {
    const std::vector<HtmlBlockRef> refs = block_refs_at_range(document, position, position);
    if (refs.empty()) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    return std::pair{refs.front(), resolve_html_block_ref(document, refs.front())};
}

// The run piece of the canvas text that holds [start, end) whole.
const HtmlCanvasPiece* rich_run_piece_holding(const HtmlCanvasText& canvas, std::uint64_t start,
                                              std::uint64_t end) {
    // Both ends count as inside, so an empty range on the border of two runs fits both and the
    // earlier piece wins: with pieces 0 to 5 and 5 to 9, the range 5 to 5 gives the first. A range
    // that reaches over a border fits neither and gives null. The pointer leads into the caller's
    // canvas and must not outlive it.
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (piece.as_run() != nullptr && piece.canvas_start <= start && end <= piece.canvas_end) {
            return &piece;
        }
    }
    return nullptr;
}

// The most specific block format a block still has, as the rewrite that takes it off.
std::optional<std::pair<BlockFormatKind, std::uint8_t>> rich_format_to_clear(
    const HtmlBlock& block) {
    // The order matters for a block with several formats, since one call names just one of them.
    // Callers ask again after each rewrite until nothing is left.
    if (block.preformatted) {
        return std::pair{BlockFormatKind::Preformatted, std::uint8_t{0}};
    }
    if (block.kind == kHtmlBlockHeading) {
        // Heading and list pass the block's own level or list type, because a rewrite to the
        // format a block already has is what takes it off, as in rich_block_format_command. Indent
        // instead passes level 0.
        return std::pair{BlockFormatKind::Heading, block.heading_level};
    }
    if (block.list != kHtmlListNone) {
        return std::pair{BlockFormatKind::List, block.list};
    }
    if (block.in_blockquote) {
        return std::pair{BlockFormatKind::Quote, std::uint8_t{0}};
    }
    if (block.indent != 0) {
        return std::pair{BlockFormatKind::Indent, std::uint8_t{0}};
    }
    return std::nullopt;
}

// The formats of the run's block, taken off one per pass (preformatted, heading, list, quote,
// indent). The run is found again by its canvas range after each pass.
Expected<void, HtmlEditError> rich_strip_run_block(HtmlEditDocument& document,
                                                   std::uint64_t canvas_start,
                                                   std::uint64_t canvas_end) {
    // Each pass flattens the document anew, since a removal can renumber runs and blocks and shift
    // the source; the canvas range is the handle that lasts. A heading in a quote with an indent
    // takes three removals if each takes off just its own format, and the fourth pass finds
    // nothing and succeeds. Success is noticed at the start of a pass, so a block still not seen
    // plain after the last one ends in UnsafeBlockStructure.
    for (int pass = 0; pass < kRichClearPasses; ++pass) {
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
        const HtmlCanvasPiece* piece = rich_run_piece_holding(canvas, canvas_start, canvas_end);
        if (piece == nullptr || piece->as_run()->run >= document.runs.size()) {
            return std::unexpected(HtmlEditError::RunGone);
        }
        const std::uint64_t block_index = document.runs[piece->as_run()->run].block;
        if (block_index >= document.blocks.size()) {
            return std::unexpected(HtmlEditError::BlockGone);
        }
        const HtmlBlock& block = document.blocks[block_index];
        std::optional<BlockFormatKind> kind;
        if (block.preformatted) {
            kind = BlockFormatKind::Preformatted;
        } else if (block.kind == kHtmlBlockHeading) {
            kind = BlockFormatKind::Heading;
        } else if (block.list != kHtmlListNone) {
            kind = BlockFormatKind::List;
        } else if (block.in_blockquote) {
            kind = BlockFormatKind::Quote;
        } else if (block.indent != 0) {
            kind = BlockFormatKind::Indent;
        }
        if (!kind) {
            return {};
        }
        if (auto removed = remove_html_block_format(document, block_index, *kind); !removed) {
            return removed;
        }
    }
    return std::unexpected(HtmlEditError::UnsafeBlockStructure);
}

// Works as a toggle over the whole range. If all blocks have the format, each is rewritten to it
// again, which takes it off; otherwise the blocks that lack it get it and the rest are left alone.
// For Heading 2 on H2, P, H2 only the middle block changes; on H2, H2 both lose the heading. A
// range without blocks succeeds and changes nothing.
Expected<void, HtmlEditError> rich_block_format_command(HtmlEditDocument& copy,
                                                        const std::string& before,
                                                        std::uint64_t start, std::uint64_t end,
                                                        RichBlockCommand command,
                                                        std::uint8_t parameter) {
    const std::vector<HtmlBlockAt> blocks = block_refs_in_range(copy, start, end);
    bool all_have = true;
    for (const HtmlBlockAt& at : blocks) {
        const std::optional<HtmlBlock> block = resolve_html_block_ref(copy, at.reference);
        all_have = all_have && block && rich_block_has_format(*block, command, parameter);
    }
    // Paragraph and Indent set a state and do not toggle, so they are applied to each block
    // whether or not it has the format already.
    const bool always =
        command == RichBlockCommand::Paragraph || command == RichBlockCommand::Indent;
    // The cast needs the format commands to have the same numeric values in both enums.
    // ClearFormatting does not get here, as apply_block_command_to_html sends it elsewhere.
    const auto kind = static_cast<BlockFormatKind>(command);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        // The reference collected earlier may be stale after a rewrite, so the block is looked up
        // again by its canvas position, which still holds because the text has not changed.
        auto found = rich_block_at(copy, it->position);
        if (!found) {
            return std::unexpected(found.error());
        }
        // A reference that no longer resolves counts as a block without the format, both here and
        // in the first loop; clearing formats treats the same case as BlockGone.
        const bool has = found->second && rich_block_has_format(*found->second, command, parameter);
        if (!always && has != all_have) {
            continue;
        }
        if (auto rewritten = rewrite_html_block(copy, found->first, kind, parameter); !rewritten) {
            return rewritten;
        }
        // A rewrite that adds, drops or joins text would make the remaining positions point at
        // other blocks, so the command stops here and the clone is dropped.
        if (rich_canvas_text(copy) != before) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }
    return {};
}

// Works in two stages. First each selected piece of text is cut out of its inline wrappers and its
// block loses its formats; then the blocks of the range are taken again and whatever format they
// still have is removed. The second stage also reaches blocks that gave no text piece to the
// first.
Expected<void, HtmlEditError> rich_clear_formatting(HtmlEditDocument& copy,
                                                    const std::string& before, std::uint64_t start,
                                                    std::uint64_t end) {
    const std::vector<HtmlCanvasRange> pieces = text_run_pieces_in_range(copy, start, end);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(copy);
        const HtmlCanvasPiece* piece = rich_run_piece_holding(canvas, it->start, it->end);
        if (piece == nullptr) {
            return std::unexpected(HtmlEditError::RunGone);
        }
        const std::uint64_t run_index = piece->as_run()->run;
        // Offsets inside the run piece: a selection of 12 to 15 in a piece from 10 to 20 gives 2
        // and 5. No underflow is possible, as the piece found starts at or before the selection.
        const std::uint64_t a = it->start - piece->canvas_start;
        const std::uint64_t b = it->end - piece->canvas_start;
        // An empty piece has no text to free from its wrappers. The selection is still checked, so
        // a bad one fails the command, and its block is left to the second stage.
        if (a >= b) {
            if (auto located = locate_run_selection(copy, run_index, a, b); !located) {
                return std::unexpected(located.error());
            }
            continue;
        }
        HtmlEditDocument second = clone_html_document(copy);
        auto located = locate_run_selection(second, run_index, a, b);
        if (!located) {
            return std::unexpected(located.error());
        }
        const std::vector<HtmlWrapperTag> wrappers =
            html_reopenable_wrappers(second.run_wrappers[run_index]);
        // The run is split in three: the text before the selection stays in the old wrappers,
        // which are then closed; the selection goes into a span of its own; the wrappers are
        // opened again for the text after it. With "bc" selected in <b>abcd</b> the result has the
        // form <b>a</b><span>bc</span><b>d</b>, where the span is the one from
        // kRichClearFormatSpan.
        const std::string head = escape_html_edit_text(located->head);
        const std::string closers = html_wrapper_closers(wrappers);
        std::string replacement = head + closers;
        replacement += kRichClearFormatSpan;
        replacement += located->middle;
        replacement += "</span>";
        replacement += html_wrapper_openers(wrappers);
        replacement += escape_html_edit_text(located->tail);
        // Where the selected text begins in the new source. The lengths are those of the strings
        // as written, so an escaped character in the head counts with its full escape. With
        // source_start 40, a head of 1 byte and closers of 4, it is 45 plus the length of the
        // span's opening tag. The middle is inserted unchanged, so its size gives the end.
        const std::uint64_t m =
            located->source_start + head.size() + closers.size() + kRichClearFormatSpan.size();
        const std::uint64_t middle_end = m + located->middle.size();
        splice_html_source(second, located->source_start, located->source_end, replacement);
        if (located->middle.empty()) {
            second.caret_hint = m;
        }
        // The edited document must hold a run that covers exactly the selected text. If the new
        // markup was read in another way, the edit is given up before block formats are touched.
        const bool run_found = std::ranges::any_of(second.runs, [&](const HtmlTextRun& run) {
            return run.source_start == m && run.source_end == middle_end;
        });
        if (!run_found) {
            return std::unexpected(HtmlEditError::RunGone);
        }
        if (auto stripped = rich_strip_run_block(second, it->start, it->end); !stripped) {
            return stripped;
        }
        copy = std::move(second);
        if (rich_canvas_text(copy) != before) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }

    // Collected only now, since the first stage has changed the source and may have changed the
    // blocks.
    const std::vector<HtmlBlockAt> blocks = block_refs_in_range(copy, start, end);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        // The loop ends when no format is left. That test comes before the pass limit, so eight
        // rewrites are allowed and a ninth is refused; the limit also stops a rewrite that has no
        // effect from repeating forever.
        for (int pass = 0;; ++pass) {
            auto found = rich_block_at(copy, it->position);
            if (!found) {
                return std::unexpected(found.error());
            }
            if (!found->second) {
                return std::unexpected(HtmlEditError::BlockGone);
            }
            const auto format = rich_format_to_clear(*found->second);
            if (!format) {
                break;
            }
            if (pass >= kRichClearPasses) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
            if (auto rewritten =
                    rewrite_html_block(copy, found->first, format->first, format->second);
                !rewritten) {
                return rewritten;
            }
            // Checked after each single rewrite, because the next pass finds its block by canvas
            // position.
            if (rich_canvas_text(copy) != before) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
        }
    }
    return {};
}

}  // namespace

Expected<void, HtmlEditError> apply_block_command_to_html(HtmlEditDocument& document,
                                                          std::uint64_t start, std::uint64_t end,
                                                          RichBlockCommand command,
                                                          std::uint8_t parameter) {
    // All edits go to the clone, so a command that fails at its third block does not leave the
    // first two changed in the caller's document.
    HtmlEditDocument copy = clone_html_document(document);
    const std::string before = rich_canvas_text(copy);
    Expected<void, HtmlEditError> result =
        command == RichBlockCommand::ClearFormatting
            ? rich_clear_formatting(copy, before, start, end)
            : rich_block_format_command(copy, before, start, end, command, parameter);
    if (!result) {
        return result;
    }
    document = std::move(copy);
    return {};
}

RichToolbarTokens read_rich_toolbar_tokens() {
    // A default-constructed set supplies the value handed over with each token name, so the
    // built-in sizes are stated once, in RichToolbarTokens.
    const RichToolbarTokens d;
    RichToolbarTokens t;
    t.group_gap = editor_dock_token("richToolbarGroupGap", d.group_gap);
    t.padding_x = editor_dock_token("richToolbarPaddingX", d.padding_x);
    t.padding_y = editor_dock_token("richToolbarPaddingY", d.padding_y);
    t.control_radius = editor_dock_token("contentControlRadius", d.control_radius);
    t.control_gap = editor_dock_token("contentControlGap", d.control_gap);
    t.field_gap = editor_dock_token("contentFieldGap", d.field_gap);
    t.body_min_height = editor_dock_token("contentBodyMinHeight", d.body_min_height);
    t.control_height = editor_dock_token("controlHeight", d.control_height);
    t.tool_height = editor_dock_token("richToolHeight", d.tool_height);
    t.tool_width = editor_dock_token("richToolWidth", d.tool_width);
    t.tool_padding_x = editor_dock_token("richToolPaddingX", d.tool_padding_x);
    t.tool_padding_y = editor_dock_token("richToolPaddingY", d.tool_padding_y);
    t.tool_radius = editor_dock_token("richToolRadius", d.tool_radius);
    return t;
}

// Row 1 holds formatting for HTML, or text and move buttons for a messenger document; row 2 holds
// the object buttons, with the file reference for messenger documents only. Another row number
// gives an empty list. Translated wording goes into the label alone, so ids are the same in both
// languages.
std::vector<RichToolButton> rich_toolbar_buttons(int row, bool html) {
    std::vector<RichToolButton> buttons;
    if (row == 1 && html) {
        buttons.push_back(rich_format_button("B", InlineFormatKind::Bold, true));
        buttons.push_back(rich_format_button("I", InlineFormatKind::Italic, true));
        buttons.push_back(rich_format_button("U", InlineFormatKind::Underline, true));
        buttons.push_back(rich_format_button("S", InlineFormatKind::Strike, true));
        buttons.push_back(rich_format_button("x\u2082", InlineFormatKind::Subscript, true));
        buttons.push_back(rich_format_button("x\u00B2", InlineFormatKind::Superscript, true));
        RichToolButton color = rich_format_button("rich-color", InlineFormatKind::Color, false);
        color.label = rich_label("文字色", "Color");
        buttons.push_back(std::move(color));
        RichToolButton background =
            rich_format_button("rich-bg", InlineFormatKind::Background, false);
        background.label = rich_label("背景色", "Background");
        buttons.push_back(std::move(background));
        RichToolButton link = rich_format_button("rich-link", InlineFormatKind::Link, false);
        link.label = rich_label("链接", "Link");
        buttons.push_back(std::move(link));
        buttons.push_back(rich_block_button("P", RichBlockCommand::Paragraph, 0));
        buttons.push_back(rich_block_button("H1", RichBlockCommand::Heading, 1));
        buttons.push_back(rich_block_button("H2", RichBlockCommand::Heading, 2));
        buttons.push_back(rich_block_button("H3", RichBlockCommand::Heading, 3));
        buttons.push_back(rich_block_button("1.", RichBlockCommand::List, kHtmlListOrdered));
        buttons.push_back(rich_block_button("\u2022", RichBlockCommand::List, kHtmlListBullet));
        buttons.push_back(rich_block_button("\u275D", RichBlockCommand::Quote, 0));
        buttons.push_back(rich_block_button("pre", RichBlockCommand::Preformatted, 0));
        // The delta is the step that goes with the action: -1 for outdent and 1 for indent, as for
        // the messenger buttons that move an object up or down.
        buttons.push_back(
            rich_plain_button("rich-outdent", "\u2190", RichToolAction::ShiftIndent, -1));
        buttons.push_back(
            rich_plain_button("rich-indent", "\u2192", RichToolAction::ShiftIndent, 1));
        RichToolButton clean =
            rich_block_button("rich-clean", RichBlockCommand::ClearFormatting, 0);
        clean.label = rich_label("清除格式", "Clear format");
        buttons.push_back(std::move(clean));
    } else if (row == 1) {
        buttons.push_back(rich_plain_button("im-text", rich_label("添加文本", "Add text"),
                                            RichToolAction::FocusDocument));
        buttons.push_back(rich_plain_button("im-up", "\u2191", RichToolAction::MoveObject, -1));
        buttons.push_back(rich_plain_button("im-down", "\u2193", RichToolAction::MoveObject, 1));
    } else if (row == 2) {
        buttons.push_back(rich_plain_button("rich-image",
                                            rich_label("添加图片引用", "Add image reference"),
                                            RichToolAction::InsertImageReference));
        buttons.push_back(rich_plain_button("rich-path", rich_label("更新引用", "Update reference"),
                                            RichToolAction::UpdateReference));
        buttons.push_back(rich_plain_button("rich-delete", rich_label("删除对象", "Remove object"),
                                            RichToolAction::RemoveObject));
        if (!html) {
            buttons.push_back(rich_plain_button("rich-file",
                                                rich_label("添加文件引用", "Add file reference"),
                                                RichToolAction::InsertFileReference));
        }
    }
    return buttons;
}

// Decides whether a block command toggles on or off. Paragraph ignores the indent, so an indented
// plain paragraph still counts as one. The parameter matters for Heading, List and Indent: an H2
// block does not have Heading 3, and a bullet list does not have the ordered format.
bool rich_block_has_format(const HtmlBlock& block, RichBlockCommand command,
                           std::uint8_t parameter) {
    switch (command) {
        case RichBlockCommand::Paragraph:
            return block.kind == kHtmlBlockParagraph && block.list == kHtmlListNone &&
                   !block.in_blockquote && !block.preformatted;
        case RichBlockCommand::Heading:
            return block.kind == kHtmlBlockHeading && block.heading_level == parameter;
        case RichBlockCommand::List:
            return block.list != kHtmlListNone && block.list == parameter;
        case RichBlockCommand::Indent:
            return block.indent == parameter;
        case RichBlockCommand::Quote:
            return block.in_blockquote;
        case RichBlockCommand::Preformatted:
            return block.preformatted;
        case RichBlockCommand::ClearFormatting:
            return false;
    }
    return false;
}

bool rich_block_button_active(const HtmlBlock& block, RichBlockCommand command,
                              std::uint8_t parameter) {
    // The P button is more lenient than the command: a block that is neither paragraph, heading
    // nor list item also lights it, provided it has no list, quote or preformatting.
    if (command == RichBlockCommand::Paragraph) {
        return block.kind != kHtmlBlockHeading && block.kind != kHtmlBlockListItem &&
               block.list == kHtmlListNone && !block.in_blockquote && !block.preformatted;
    }
    return rich_block_has_format(block, command, parameter);
}

// Gives one level for the whole selection, not one per block. The base is the first block's level,
// but 0 when there are no levels or one of them is 0.
std::uint8_t rich_shifted_indent_level(std::span<const std::uint8_t> levels, int delta) {
    int base = 0;
    if (!levels.empty() && std::ranges::find(levels, 0) == levels.end()) {
        base = levels.front();
        std::vector<std::uint8_t> seen{levels.front()};
        bool diverged = false;
        for (const std::uint8_t level : levels.subspan(1)) {
            // Once a level has differed from the first, meeting a level seen before resets the
            // base to 0. With delta 1, the levels 2, 2, 3 give 3, since the repeat comes before
            // the difference, while 1, 2, 1 gives 1, because the second 1 resets the base.
            if (diverged && std::ranges::find(seen, level) != seen.end()) {
                base = 0;
                break;
            }
            diverged = diverged || level != levels.front();
            seen.push_back(level);
        }
    }
    // The sum is made in int, so outdenting from 0 gives -1 and is clamped to 0 where an unsigned
    // byte would wrap to 255. Indenting from 8 stays at 8.
    return static_cast<std::uint8_t>(std::clamp(base + delta, 0, int{kRichMaxIndent}));
}

uikit::Hsla rich_tool_background(uikit::Hsla secondary, uikit::Hsla selected, uikit::Hsla hover,
                                 float active, float hovered) {
    // The active blend comes first and hover is laid over it, so a button that is both moves from
    // its active colour towards the hover colour. Clamping keeps an animation value outside 0 to 1
    // from overshooting either colour.
    const uikit::Hsla with_active = lerp_hsla(secondary, selected, std::clamp(active, 0.0f, 1.0f));
    return lerp_hsla(with_active, hover, std::clamp(hovered, 0.0f, 1.0f));
}

// Tries the format on a throwaway one-letter paragraph, so a value is accepted or refused by the
// same function that wraps a run, without a second set of rules. The scratch document is dropped
// either way.
Expected<void, HtmlEditError> check_inline_format_value(const InlineFormat& format) {
    HtmlEditDocument scratch = make_html_document("<p>x</p>");
    if (scratch.runs.empty()) {
        return std::unexpected(HtmlEditError::RunGone);
    }
    auto wrapped = wrap_run_selection(scratch, 0, 0, 1, format);
    if (!wrapped) {
        return std::unexpected(wrapped.error());
    }
    return {};
}

Expected<void, HtmlEditError> rewrite_html_image_source(HtmlEditDocument& document,
                                                        std::uint64_t image_index,
                                                        std::string_view source) {
    // Both checks come before the first splice, so a refused source or a bad image index leaves
    // the document as it was.
    if (auto safe = check_html_reference(source, true); !safe) {
        return std::unexpected(safe.error());
    }
    if (image_index >= document.images.size()) {
        return std::unexpected(HtmlEditError::ImageGone);
    }
    const HtmlImage& image = document.images[image_index];
    const std::string value = escape_html_attribute(source);
    const std::string quoted = "\"" + value + "\"";
    if (!image.src_attribute) {
        // The tag has no src, so one is added after the last attribute; the leading space
        // separates it from what stands before.
        splice_html_source(document, image.attributes_end, image.attributes_end, " src=" + quoted);
        return {};
    }
    // This reference and the one to the image lead into the document, which the splice changes.
    // Each branch therefore makes a single splice and reads neither of them afterwards.
    const HtmlAttribute& src = *image.src_attribute;
    if (!src.has_value) {
        const std::uint64_t name_end = src.name_start + src.name.size();
        // A bare src without a value gets one. The name is taken from the source text, so its
        // letter case there is kept: SRC becomes SRC="a.png".
        const std::string written = document.source.substr(src.name_start, src.name.size());
        splice_html_source(document, src.name_start, name_end, written + "=" + quoted);
    } else if (src.quoted) {
        // The quotes already there stay and just the text between them is replaced. An unquoted
        // value gets quotes along with the new text, so src=a.png becomes src="b.png".
        splice_html_source(document, src.value_start, src.value_end, value);
    } else {
        splice_html_source(document, src.value_start, src.value_end, quoted);
    }
    return {};
}

// The outer optional is empty when no move is possible: the node is not shown, or is already at
// that end. Otherwise the inner one holds the node that the moved one goes in front of, or is
// empty for the end of the document. Decoration nodes are skipped, so one step passes one shown
// node. A direction of 0 counts as down.
std::optional<std::optional<std::uint64_t>> im_object_move_anchor(const RichEditDocument& document,
                                                                  std::uint64_t node_id,
                                                                  int direction) {
    std::vector<std::uint64_t> shown;
    for (const RichEditNode& node : document.nodes) {
        if (!node.is_decoration) {
            shown.push_back(node.id);
        }
    }
    const auto it = std::ranges::find(shown, node_id);
    if (it == shown.end()) {
        return std::nullopt;
    }
    const std::size_t p = static_cast<std::size_t>(it - shown.begin());
    if (direction < 0) {
        if (p == 0) {
            return std::nullopt;
        }
        return std::optional<std::uint64_t>(shown[p - 1]);
    }
    if (p + 1 >= shown.size()) {
        return std::nullopt;
    }
    // Moving down one place means going in front of the node after the next. With shown ids 10,
    // 20, 30, 40, moving 20 down gives 40, and moving 30 down gives the end.
    if (p + 2 < shown.size()) {
        return std::optional<std::uint64_t>(shown[p + 2]);
    }
    // The inner type is spelled out on purpose: a plain std::nullopt would empty the outer
    // optional and read as no move possible.
    return std::optional<std::uint64_t>(std::nullopt);
}

}  // namespace qm
