// Tab and list autofill in the rich editor's HTML documents: the two keys that change a
// document's structure instead of just typing. Both act only when the editor is settled (the
// document and the canvas agree, nothing is composed, no refused edit is pending), ask the
// planners of ui/html_document/html_autofill.h what the key means, apply the plan to copies and
// swap the document only when every step gave the text it should. A refusal shows its message
// and leaves document, canvas and history as they were.
#include <utility>
#include <variant>

#include "ui/editor/model/rich_autofill_model.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/editor/rich_editor_commands.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_autofill.h"
#include "ui/html_document/html_block_commands.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"
#include "ui/widgets/text_edit.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets::NativeCanvas;

namespace {

// At most this many block rewrites normalise the block before it becomes a list item.
constexpr int kAutofillNormalisePasses = 8;

// The document, when the editor shows HTML and the canvas agrees with it.
const HtmlEditDocument* autofill_settled_document(const RichEditor& editor, const App& app) {
    // get_if yields null when the editor holds another kind of content. Comparing the serialized
    // content with editor.text catches a document that has drifted from the stored text, in which
    // case the plan's offsets could not be trusted.
    const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr || serialize_rich_content(editor) != editor.text) {
        return nullptr;
    }
    // Plans are made in byte offsets of the flattened document but the selection comes from the
    // canvas. The two mean the same place only while both texts are equal, so a mismatch, such as
    // text still being composed, also gives null.
    if (app.read(editor.document_canvas).text() != flatten_rich_content(editor)) {
        return nullptr;
    }
    return html;
}

// Leaves content, canvas and history alone; callers return true afterwards so the key counts as
// handled and no character is typed over the refusal.
void autofill_show_error(RichEditor& editor, HtmlEditError error, Context<RichEditor>& cx) {
    editor.error_message = html_edit_error_message(error);
    cx.notify();
}

// The flattened text is the yardstick for every step below: each edit is checked by comparing this
// string with one built by plain string operations.
std::string autofill_canvas(const HtmlEditDocument& document) {
    return flatten_html_model_to_canvas_text(document).text;
}

// Converts one UTF-8 byte offset by passing it as an empty range. For "é" the byte offset 2
// becomes 1, since the letter takes two bytes but one UTF-16 unit.
std::uint64_t autofill_utf16(std::string_view text, std::uint64_t offset) {
    return widgets::utf8_range_to_utf16(text, offset, offset).start;
}

// UTF-8 continuation bytes have the top bits 10, so an offset on one lies inside a character. In
// "é" (C3 A9) offsets 0 and 2 pass and 1 fails, because A9 & C0 is 80. The size test comes first
// and keeps text[offset] in range.
bool autofill_is_boundary(std::string_view text, std::uint64_t offset) {
    return offset <= text.size() &&
           (offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// The list autofill steps on copies of the document: D1 with the space typed (and the pending
// styles applied to it), D2 with marker and space removed and the block turned into a list item.
struct AutofillResult {
    // Becomes the middle undo state: one undo from the finished list leads back to the plain text
    // with its space.
    HtmlEditDocument typed;
    // Cloned from the typed document and becomes the editor's content when every check holds.
    HtmlEditDocument listed;
};

// Works on clones alone, so an error at any point leaves the caller's document as it was. The text
// after each edit must equal a string computed from the original canvas, which turns an unexpected
// side effect of an edit into a refusal. The styles are those waiting at the caret and go on the
// typed space.
Expected<AutofillResult, HtmlEditError> autofill_run_plan(
    const HtmlEditDocument& document, const HtmlListAutofillPlan& plan,
    const std::vector<PendingInlineStyle>& styles) {
    const std::string canvas = autofill_canvas(document);
    const std::uint64_t caret = plan.marker_end;
    const std::uint64_t marker_length = plan.marker_end - plan.marker_start;

    // Planning again with the caret at the marker's end proves that the plan belongs to this very
    // document; a plan made for other text or another caret would differ and is refused.
    auto again = plan_html_list_autofill(document, plan.marker_end, plan.marker_end);
    if (!again) {
        return std::unexpected(again.error());
    }
    if (*again != plan) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    const std::optional<HtmlResolvedBlock> block =
        block_at_canvas_offset(document, plan.block_start);
    if (!block) {
        return std::unexpected(HtmlEditError::BlockGone);
    }
    // These tests must come before the substr below, which throws when its start lies past the end
    // of the string. They also make sure that neither end splits a character.
    if (plan.block_start > plan.block_end || !autofill_is_boundary(canvas, plan.block_start) ||
        !autofill_is_boundary(canvas, plan.block_end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    // A line break inside the block would leave text after the marker on several canvas lines, and
    // the offset arithmetic further down assumes a single line.
    if (canvas.substr(plan.block_start, plan.block_end - plan.block_start).find('\n') !=
        std::string::npos) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    const HtmlCanvasText pieces = flatten_html_model_to_canvas_text(document);
    // The block's end piece has to sit exactly at block_end and carry the same source range as the
    // block found at block_start. Otherwise the two offsets would belong to different blocks.
    const bool ends_there = std::ranges::any_of(pieces.pieces, [&](const HtmlCanvasPiece& piece) {
        const HtmlCanvasBlockEnd* end = piece.as_block_end();
        return end != nullptr && piece.canvas_start == plan.block_end &&
               end->block.source_start == block->reference.source_start &&
               end->block.source_end == block->reference.source_end;
    });
    if (!ends_there) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }

    HtmlEditDocument typed = clone_html_document(document);
    // The space goes in as an empty-range replacement at the caret, so the returned caret has to
    // be one byte further on.
    auto typed_caret = replace_html_text_range(typed, caret, caret, " ");
    if (!typed_caret) {
        return std::unexpected(typed_caret.error());
    }
    if (*typed_caret != caret + 1) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    // The range covers just the new space. The first style that fails abandons the whole autofill
    // instead of leaving the space half styled.
    for (const PendingInlineStyle& style : styles) {
        if (auto applied =
                apply_inline_format_to_range(typed, caret, caret + 1, style.format, style.on);
            !applied) {
            return std::unexpected(applied.error());
        }
    }
    // Checked after the styles too, so a format that altered the visible text is caught here along
    // with a misplaced space.
    const std::string typed_canvas = autofill_canvas(typed);
    std::string with_space = canvas;
    with_space.insert(caret, " ");
    if (typed_canvas != with_space) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }

    HtmlEditDocument listed = clone_html_document(typed);
    // Marker and space go in one replacement, which is why the end is caret + 1. The expected text
    // is the original canvas minus the marker, since that canvas never held the space. For "-item"
    // with the marker at 0 to 1, typed reads "- item" and listed reads "item".
    auto listed_caret = replace_html_text_range(listed, plan.marker_start, caret + 1, "");
    if (!listed_caret) {
        return std::unexpected(listed_caret.error());
    }
    std::string without_marker = canvas;
    without_marker.erase(plan.marker_start, marker_length);
    if (*listed_caret != plan.marker_start || autofill_canvas(listed) != without_marker) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }

    const auto kind = static_cast<std::uint8_t>(plan.kind);
    // Each pass takes one format off the block, in the order preformatted, heading, quote, and
    // looks again; once none is left the block is made a list item and the loop ends. A quoted
    // heading thus needs two rewrites before the list one.
    for (int pass = 0;; ++pass) {
        // Looked up afresh in each pass, because a reference holds source positions and the
        // previous rewrite changed the source. block_start stays valid as the canvas text is
        // required not to change.
        const std::optional<HtmlResolvedBlock> current =
            block_at_canvas_offset(listed, plan.block_start);
        if (!current) {
            return std::unexpected(HtmlEditError::BlockGone);
        }
        std::optional<std::pair<BlockFormatKind, std::uint8_t>> step;
        // The rewrite is given the format the block already has, for a heading with its own level,
        // and the loop counts on that to take the format off. If it did not, the pass limit below
        // would end the loop.
        if (current->block.preformatted) {
            step = std::pair{BlockFormatKind::Preformatted, std::uint8_t{0}};
        } else if (current->block.kind == kHtmlBlockHeading) {
            step = std::pair{BlockFormatKind::Heading, current->block.heading_level};
        } else if (current->block.in_blockquote) {
            step = std::pair{BlockFormatKind::Quote, std::uint8_t{0}};
        }
        if (!step) {
            // A block that is a list item already is refused, so the marker never changes the kind
            // of an existing list.
            if (current->block.list != kHtmlListNone) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
            // Remembered before the rewrite, because turning the block into a list item must not
            // move it to another level.
            const std::uint8_t indent = current->block.indent;
            if (auto rewritten =
                    rewrite_html_block(listed, current->reference, BlockFormatKind::List, kind);
                !rewritten) {
                return std::unexpected(rewritten.error());
            }
            const std::optional<HtmlResolvedBlock> item =
                block_at_canvas_offset(listed, plan.block_start);
            // The result is read back instead of trusting the call: the block must be a list item
            // of the wanted kind, free of the formats removed above, at its old indent and with
            // the same text.
            if (!item || item->block.list != kind || item->block.preformatted ||
                item->block.in_blockquote || item->block.kind == kHtmlBlockHeading ||
                item->block.indent != indent || autofill_canvas(listed) != without_marker) {
                return std::unexpected(HtmlEditError::UnsafeBlockStructure);
            }
            break;
        }
        // Reached only when a format is still left. Passes 0 to 7 may each rewrite, and pass 8 may
        // still make the list item but no longer remove a format.
        if (pass >= kAutofillNormalisePasses) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
        if (auto rewritten =
                rewrite_html_block(listed, current->reference, step->first, step->second);
            !rewritten) {
            return std::unexpected(rewritten.error());
        }
        if (autofill_canvas(listed) != without_marker) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }

    // Tests the offsets the caller will use for carets and undo. With "-item" and a break after
    // it, block_end is 5: the break must be at 6 in the typed text and at 4 in the listed text,
    // and the caret must land at block_start. The comparison of block_end with marker_length comes
    // before the subtraction, which is unsigned and would wrap.
    const std::string listed_canvas = autofill_canvas(listed);
    const std::uint64_t listed_last = listed_canvas.empty() ? 0 : listed_canvas.size() - 1;
    const bool shapes_hold =
        plan.block_end + 1 < typed_canvas.size() && typed_canvas[plan.block_end + 1] == '\n' &&
        plan.block_end >= marker_length && plan.block_end - marker_length < listed_canvas.size() &&
        listed_canvas[plan.block_end - marker_length] == '\n' &&
        plan.caret_after_start == plan.block_start &&
        plan.caret_after_end <= plan.caret_after_start && plan.caret_after_end <= listed_last &&
        autofill_is_boundary(listed_canvas, plan.block_start);
    if (!shapes_hold) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    return AutofillResult{std::move(typed), std::move(listed)};
}

}  // namespace

// Returns true when the key is used up, which includes a refusal with a message, and false when
// the caller should let it travel on. Unlike the list autofill, a successful tab makes a single
// undo step.
bool handle_rich_tab(RichEditor& editor, bool shift, Window&, Context<RichEditor>& cx) {
    const NativeCanvas& canvas = cx.app().read(editor.document_canvas);
    if (canvas.edit.read_only) {
        return false;
    }
    // While a refused edit is pending the canvas holds text the document lacks, so no plan can be
    // made. A plain tab goes straight into that text; with shift the key is swallowed and nothing
    // changes.
    if (editor.pending_edit) {
        if (!shift) {
            // A tab typed into the refused text is an undo step of its own.
            editor.history.last_kind = kRichUndoCommand;
            editor.document_canvas.update(
                cx.app(), [](NativeCanvas& c, Context<NativeCanvas>& ccx) {
                    widgets::replace_canvas_text_in_range(c, std::nullopt, "\t", ccx);
                });
        }
        return true;
    }
    const HtmlEditDocument* document = autofill_settled_document(editor, cx.app());
    if (document == nullptr) {
        return false;
    }
    const std::size_t start = canvas.edit.selected_range.start;
    const std::size_t end = canvas.edit.selected_range.end;
    const bool reversed = canvas.edit.selection_reversed;
    // Three outcomes: an error is shown and uses up the key, an empty plan means the key has no
    // structural meaning here and is passed on, and a filled plan is applied.
    auto plan = plan_html_tab(*document, start, end, shift);
    if (!plan) {
        autofill_show_error(editor, plan.error(), cx);
        return true;
    }
    if (!plan->has_value()) {
        return false;
    }
    const HtmlTabPlan& steps = **plan;
    // Taken while the editor still holds the old content and selection, since this entry is what
    // undo restores.
    RichUndoEntry snapshot = snapshot_rich_editor(editor, cx.app());
    HtmlEditDocument copy = clone_html_document(*document);
    if (auto applied = apply_html_tab_plan(copy, steps); !applied) {
        autofill_show_error(editor, applied.error(), cx);
        return true;
    }
    // The kind is set to a command before the push and again after it, so an inserted tab joins
    // neither the typing before it nor the typing after it into one undo step.
    if (steps.inserts_tab) {
        editor.history.last_kind = kRichUndoCommand;
    }
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    editor.value_target = ValueInputTarget{};
    editor.error_message.reset();
    // From here on the old document is gone, and the pointer into editor.content must not be used
    // to reach it. The plan has its own offsets and stays valid.
    editor.content = std::move(copy);
    // Direction matters only for a range. If the plan leaves a bare caret, a reversed flag from
    // the earlier selection is dropped.
    const bool keep_reversed = steps.selection_start < steps.selection_end && reversed;
    build_rich_canvas_nodes(editor, steps.selection_start, steps.selection_end, keep_reversed, cx);
    push_rich_editor_undo(editor, std::move(snapshot), kRichUndoTextEdit, cx);
    if (steps.inserts_tab) {
        editor.history.last_kind = kRichUndoCommand;
    }
    cx.notify();
    return true;
}

// Called before the space reaches the canvas. False lets the space be typed as usual; true means
// the list was made or a refusal was shown, and in both cases the space is not typed.
bool apply_html_list_autofill(RichEditor& editor, Window&, Context<RichEditor>& cx) {
    const NativeCanvas& canvas = cx.app().read(editor.document_canvas);
    if (canvas.edit.read_only || editor.pending_edit) {
        return false;
    }
    const HtmlEditDocument* document = autofill_settled_document(editor, cx.app());
    if (document == nullptr) {
        return false;
    }
    const std::size_t start = canvas.edit.selected_range.start;
    const std::size_t end = canvas.edit.selected_range.end;
    auto plan = plan_html_list_autofill(*document, start, end);
    if (!plan) {
        autofill_show_error(editor, plan.error(), cx);
        return true;
    }
    if (plan->kind == ListMarkerKind::None) {
        return false;
    }
    // Waiting styles count only for a bare caret that still stands where they were chosen;
    // otherwise the space is typed without them.
    std::vector<PendingInlineStyle> styles;
    if (start == end && editor.pending_style_anchor &&
        editor.pending_style_anchor->caret == start) {
        styles = editor.pending_styles;
    }
    // Raised before the plan is run, so a refused autofill counts as well, while a space that
    // starts no list leaves the revision alone.
    ++editor.revision;

    auto result = autofill_run_plan(*document, *plan, styles);
    if (!result) {
        autofill_show_error(editor, result.error(), cx);
        return true;
    }
    // Both texts are taken now because the documents are moved out of the result below, and the
    // UTF-16 carets still have to be computed from them.
    const std::string typed_canvas = autofill_canvas(result->typed);
    const std::string listed_canvas = autofill_canvas(result->listed);
    const std::uint64_t marker_length = plan->marker_end - plan->marker_start;

    // Two undo states are recorded for one key: the editor as it is now, with the marker and no
    // space, and the document with the space typed but no list yet.
    RichUndoEntry typed_marker = snapshot_rich_editor(editor, cx.app());
    RichUndoEntry typed_space;
    // The source is copied into text before the next line moves the document away; swapped, text
    // would be read from a moved-from object.
    typed_space.text = result->typed.source;
    typed_space.content = std::move(result->typed);
    typed_space.selection_valid = true;
    typed_space.reversed = false;
    // The caret of this state is the end of the block, one byte beyond block_end because of the
    // added space.
    typed_space.selection_start = plan->block_end + 1;
    typed_space.selection_end = plan->block_end + 1;
    typed_space.caret_utf16 = autofill_utf16(typed_canvas, plan->block_end + 1);
    // The same block end measured in the listed text, where the marker is gone and the space never
    // counted: block_end 5 with a one-byte marker gives 4.
    const std::uint64_t restore = autofill_utf16(listed_canvas, plan->block_end - marker_length);
    push_autofill_undo_pair(editor.history, std::move(typed_marker), std::move(typed_space),
                            restore, cx.app().now());

    editor.content = std::move(result->listed);
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    editor.value_target = ValueInputTarget{};
    editor.error_message.reset();
    // The caret goes to the start of the new item, where the marker stood. The change is then
    // announced directly, since the history already has its two entries.
    build_rich_canvas_nodes(editor, plan->caret_after_start, plan->caret_after_start, false, cx);
    mark_rich_content_changed(editor, cx);
    return true;
}

}  // namespace qm::rich
