// The rich editor's handling of its document canvas's events: each text change the canvas made
// is replayed on a copy of the content (HTML or messenger), with the pending inline styles
// applied to typed text; block-boundary keys change list items, indentation and headings; paste
// requests start the clipboard read; selection changes end the undo merging.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/util/utf.h"
#include "ui/editor/model/rich_boundary_keys.h"
#include "ui/editor/model/rich_canvas_model.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/editor/model/rich_im_edit.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_block_commands.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using widgets::NativeCanvas;
using widgets::NativeCanvasEvent;

namespace {

bool rich_events_composing(const RichEditor& editor, const App& app) {
    return app.read(editor.document_canvas).composing() || app.read(editor.value_input).composing();
}

void rich_events_focus(const RichEditor& editor, const App& app, uikit::Window* window) {
    if (window != nullptr)
        app.read(editor.document_canvas).focus_handle.focus(*window);
}

// A content edit's caret, or the refusal message. A refused HTML replacement leaves the
// document as it was.
using RichEditOutcome = Expected<std::uint64_t, std::string>;

RichEditOutcome rich_replace_text(RichContent& content, std::uint64_t start, std::uint64_t end,
                                  std::string_view text) {
    if (auto* html = std::get_if<HtmlEditDocument>(&content)) {
        auto caret = replace_html_text_range(*html, start, end, text);
        if (!caret)
            return std::unexpected(html_edit_error_message(caret.error()));
        return *caret;
    }
    if (auto* im = std::get_if<RichEditDocument>(&content)) {
        return replace_im_canvas_range(*im, start, end, text);
    }
    return std::unexpected(rich_edit_error_text(std::get<InvalidRichContent>(content).error));
}

void rich_refuse_commit(RichEditor& editor, std::string message, Context<RichEditor>& cx) {
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    editor.pending_edit = message;
    editor.error_message = message;
    cx.emit(RichEditorEvent{RichEditorEvent::Kind::EditFailed, std::move(message)});
    cx.notify();
}

void rich_commit_edit(RichEditor& editor, const NativeCanvasEvent& event, Context<RichEditor>& cx) {
    App& app = cx.app();
    ++editor.revision;
    const bool had_pending = editor.pending_edit.has_value();
    if (event.end <= event.start && event.text.empty() && !had_pending)
        return;

    // The content before the change joins the entry only once the edit succeeded: it is moved
    // there, so that a commit copies the document at most once (into the copy it edits).
    RichUndoEntry before = snapshot_rich_editor_state(editor, app);
    const NativeCanvas& canvas = app.read(editor.document_canvas);

    std::uint64_t start = event.start;
    std::uint64_t end = event.end;
    std::string raw = event.text;
    if (had_pending) {
        const std::string old_canvas = flatten_rich_content(editor);
        const auto change = canvas_text_difference(old_canvas, canvas.text());
        if (!change) {
            editor.pending_edit.reset();
            editor.error_message.reset();
            const widgets::ByteRange selection = canvas.edit.selected_range;
            build_rich_canvas_nodes(editor, selection.start, selection.end,
                                    canvas.edit.selection_reversed, cx);
            mark_rich_content_changed(editor, cx);
            return;
        }
        start = change->start;
        end = change->end;
        raw = change->text;
    }

    std::vector<PendingInlineStyle> styles;
    if (end <= start && editor.pending_style_anchor &&
        editor.pending_style_anchor->caret == start) {
        styles = editor.pending_styles;
    }

    // When this text edit merges into the last undo step, the state before it is never kept:
    // typing into an HTML document then edits the document itself, since a refused replacement
    // leaves it as it was (pending styles, applied after it, could still fail, so not with them).
    // The push below uses the same time, so it merges as decided here.
    const uikit::Instant push_time = app.now();
    const bool in_place = styles.empty() &&
                          std::holds_alternative<HtmlEditDocument>(editor.content) &&
                          rich_undo_push_merges(editor.history, kRichUndoTextEdit, push_time);
    RichContent copy;
    if (in_place) {
        // Edited where it is.
    } else if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        copy = clone_html_document(*html);
    } else {
        copy = editor.content;
    }
    RichContent& edited = in_place ? editor.content : copy;
    RichEditOutcome caret = rich_replace_text(edited, start, end, raw);
    if (caret && !styles.empty()) {
        if (auto* html = std::get_if<HtmlEditDocument>(&edited)) {
            const std::uint64_t n = normalize_line_breaks(raw, false).size();
            const std::uint64_t from = *caret >= n ? *caret - n : 0;
            for (const PendingInlineStyle& style : styles) {
                auto applied =
                    apply_inline_format_to_range(*html, from, *caret, style.format, style.on);
                if (!applied) {
                    caret = std::unexpected(html_edit_error_message(applied.error()));
                    break;
                }
            }
        }
    }
    if (!caret) {
        if (caret.error() == html_edit_error_message(HtmlEditError::TableCellBoundary)) {
            // A key that would join or split table cells changes nothing: the canvas shows the
            // document again with the caret where the key was pressed, and the toolbar says why,
            // as for a refused block key (nothing is held back, so the window stays usable).
            editor.pending_styles.clear();
            editor.pending_style_anchor.reset();
            editor.pending_edit.reset();
            std::string message = std::move(caret.error());
            build_rich_canvas_nodes(editor, start, start, false, cx);
            editor.error_message = std::move(message);
            cx.notify();
            return;
        }
        rich_refuse_commit(editor, std::move(caret.error()), cx);
        return;
    }

    const bool html_mode = editor.mode == RichContentMode::Html;
    const std::string inserted = normalize_line_breaks(raw, html_mode);
    const std::uint64_t inserted_end = *caret;
    const std::uint64_t inserted_start =
        inserted_end >= inserted.size() ? inserted_end - inserted.size() : 0;

    if (!in_place) {
        store_rich_undo_content(before, std::move(editor.content));
        editor.content = std::move(copy);
    }
    // One flattening of the new document (kept in it by the edit) serves the caret mapping, the
    // node rebuild and the toolbar.
    std::shared_ptr<const HtmlCanvasText> new_flat;
    if (auto* html = std::get_if<HtmlEditDocument>(&editor.content))
        new_flat = html_canvas_text(*html);
    const std::string im_canvas = new_flat ? std::string() : flatten_rich_content(editor);
    const std::string_view new_canvas = new_flat ? std::string_view(new_flat->text) : im_canvas;
    const CanvasInsertionMap map{start, raw, inserted_start, inserted_end, new_canvas};
    const NativeCanvas& now = app.read(editor.document_canvas);
    const std::size_t sel_start = map_offset_through_edit(map, now.edit.selected_range.start);
    const std::size_t sel_end = map_offset_through_edit(map, now.edit.selected_range.end);
    const bool reversed = now.edit.selection_reversed;

    if (editor.value_target.kind != ValueInputTargetKind::None) {
        editor.value_target.kind = ValueInputTargetKind::NotComputed;
    }
    editor.pending_edit.reset();
    editor.error_message.reset();
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();
    build_rich_canvas_nodes(editor, sel_start, sel_end, reversed, cx, new_flat.get());
    const bool changed = serialize_rich_content(editor) != before.text;
    if (in_place) {
        // Nothing between the decision and here touches the history: the push merges (or, for
        // an unchanged text, is not made), so the entry without content is dropped.
        push_rich_editor_undo(editor, std::move(before), kRichUndoTextEdit, push_time, cx);
    } else {
        push_rich_editor_undo(editor, std::move(before), kRichUndoTextEdit, cx);
    }
    if (!changed && had_pending)
        mark_rich_content_changed(editor, cx);
    cx.notify();
}

void rich_paste_requested(RichEditor& editor, uikit::Window* window, Context<RichEditor>& cx) {
    App& app = cx.app();
    if (rich_events_composing(editor, app))
        return;
    if (std::holds_alternative<InvalidRichContent>(editor.content))
        return;
    if (serialize_rich_content(editor) != editor.text)
        return;
    if (window != nullptr && !app.read(editor.document_canvas).focus_handle.is_focused(*window)) {
        return;
    }
    ++editor.revision;
    RichEditTicket ticket = take_rich_edit_ticket(editor, app);
    bool preformatted = false;
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        const auto refs =
            block_refs_at_range(*html, ticket.selection_start, ticket.selection_start);
        if (!refs.empty()) {
            const auto block = resolve_html_block_ref(*html, refs.front());
            preformatted = block && block->preformatted;
        }
    }
    start_rich_paste(editor, std::move(ticket), editor.pending_edit.has_value(), preformatted, cx);
}

void rich_block_boundary(RichEditor& editor, bool backspace, uikit::Window* window,
                         Context<RichEditor>& cx) {
    App& app = cx.app();
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    const widgets::ByteRange selection = canvas.edit.selected_range;
    if (rich_events_composing(editor, app) || editor.pending_edit ||
        selection.start != selection.end) {
        return;
    }
    RichUndoEntry before = snapshot_rich_editor(editor, app);
    RichBoundaryOutcome outcome;
    std::optional<HtmlEditDocument> copy;
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        copy = clone_html_document(*html);
        outcome = rich_boundary_key(*copy, selection.start, backspace);
    }
    switch (outcome.result) {
        case RichBoundaryResult::Handled: {
            editor.content = std::move(*copy);
            const std::size_t caret = outcome.caret;
            if (editor.pending_style_anchor) {
                editor.pending_style_anchor = PendingStyleAnchor{false, caret, caret, caret};
            }
            build_rich_canvas_nodes(editor, caret, caret, false, cx);
            push_rich_editor_undo(editor, std::move(before), kRichUndoCommand, cx);
            break;
        }
        case RichBoundaryResult::Refused:
            editor.error_message = html_edit_error_message(outcome.error);
            cx.notify();
            break;
        case RichBoundaryResult::NotHandled:
            editor.document_canvas.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
                widgets::set_canvas_selection(c, c.edit.selected_range.start,
                                              c.edit.selected_range.end, c.edit.selection_reversed,
                                              ccx);
                if (!backspace) {
                    widgets::replace_canvas_text_in_range(c, std::nullopt, "\n", ccx);
                }
            });
            break;
    }
    rich_events_focus(editor, app, window);
}

}  // namespace

void handle_rich_canvas_event(RichEditor& editor, const NativeCanvasEvent& event,
                              uikit::Window* window, Context<RichEditor>& cx) {
    switch (event.kind) {
        case NativeCanvasEvent::Kind::Edited:
            rich_commit_edit(editor, event, cx);
            return;
        case NativeCanvasEvent::Kind::PasteRequested:
            rich_paste_requested(editor, window, cx);
            return;
        case NativeCanvasEvent::Kind::BlockBoundaryKey:
            rich_block_boundary(editor, event.backspace, window, cx);
            return;
        case NativeCanvasEvent::Kind::SelectionChanged:
            editor.history.last_kind = kRichUndoCommand;
            editor.pending_styles.clear();
            editor.pending_style_anchor.reset();
            ++editor.revision;
            sync_value_input_target(editor, cx);
            cx.notify();
            return;
        case NativeCanvasEvent::Kind::Submitted:
            cx.emit(RichEditorEvent{RichEditorEvent::Kind::Submitted, {}});
            return;
        case NativeCanvasEvent::Kind::Cancelled:
            cx.emit(RichEditorEvent{RichEditorEvent::Kind::Cancelled, {}});
            return;
    }
}

}  // namespace qm::rich
