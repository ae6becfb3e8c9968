// The rich editor's undo history of whole content snapshots, its change notification, the edit
// ticket of asynchronous work, and the inline-format state the toolbar shows.
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "ui/editor/model/rich_canvas_model.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using widgets::NativeCanvas;

namespace {

// Both canvases count: a composition open in the value input blocks undo and redo just as one in
// the document canvas does.
bool rich_history_composing(const RichEditor& editor, const App& app) {
    return app.read(editor.document_canvas).composing() || app.read(editor.value_input).composing();
}

// Superscript and subscript share one slot, since text carries one or the other. A pending
// superscript therefore also answers a query about subscript, instead of letting the run at the
// caret answer it.
bool rich_same_pending_slot(InlineFormatKind a, InlineFormatKind b) {
    const auto slot = [](InlineFormatKind kind) {
        return kind == InlineFormatKind::Superscript ? InlineFormatKind::Subscript : kind;
    };
    return slot(a) == slot(b);
}

// For these kinds the value in `text` belongs to the format: a pending color with one value does
// not make the button of another value active.
bool rich_format_has_text(InlineFormatKind kind) {
    return kind == InlineFormatKind::Color || kind == InlineFormatKind::Background ||
           kind == InlineFormatKind::Link;
}

}  // namespace

// The newest item alone holds its full text; an older one holds the splice that turns the next
// newer text into its own. With three items, index 0 starts from the text of item 2 and applies
// the change of item 1, then that of item 0. The stack must not be empty and `index` must be below
// its size.
RichUndoEntry RichUndoStack::operator[](std::size_t index) const {
    std::string text = items_.back().entry.text;
    for (std::size_t i = items_.size() - 1; i-- > index;)
        widgets::apply_text_splice(text, items_[i].change);
    RichUndoEntry entry = items_[index].entry;
    entry.text = std::move(text);
    return entry;
}

// Keeps one full text per stack. Pushing "abc" onto "ab" leaves the older item with the change
// that leads from "abc" back to "ab", and moves the full text to the new top.
void RichUndoStack::push_back(RichUndoEntry entry) {
    if (!items_.empty()) {
        Item& last = items_.back();
        last.change = widgets::make_text_splice(entry.text, 0, entry.text.size(), last.entry.text);
        // Assigning a new string, unlike clear(), lets go of the old buffer too.
        last.entry.text = std::string();
    }
    items_.push_back({std::move(entry), {}});
}

// The stack must not be empty. The item below becomes the top and needs its full text again, so
// its splice is applied to a copy of the taken text before that text is handed out; its change is
// then emptied, as the top has no newer neighbour.
RichUndoEntry RichUndoStack::take_back() {
    RichUndoEntry taken = std::move(items_.back().entry);
    items_.pop_back();
    if (!items_.empty()) {
        Item& last = items_.back();
        last.entry.text = taken.text;
        widgets::apply_text_splice(last.entry.text, last.change);
        last.change = {};
    }
    return taken;
}

// Counts the texts and splices, not the content objects that entries may hold beside them.
std::size_t RichUndoStack::text_bytes() const {
    std::size_t bytes = 0;
    for (const Item& item : items_)
        bytes += item.entry.text.size() + item.change.text.size() + item.change.replaced.size();
    return bytes;
}

// The complete snapshot, for callers that have not replaced the content yet. When the HTML source
// equals the text, the document is not cloned at all, because a scan of the text restores it.
RichUndoEntry snapshot_rich_editor(const RichEditor& editor, const App& app) {
    RichUndoEntry entry = snapshot_rich_editor_state(editor, app);
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        if (html->source == entry.text) {
            entry.content = HtmlEditDocument{};
            entry.html_from_text = true;
        } else {
            store_rich_undo_content(entry, clone_html_document(*html));
        }
    } else {
        store_rich_undo_content(entry, editor.content);
    }
    return entry;
}

// `entry.text` must already be set, since it decides whether the document has to be kept. A
// document whose source differs from the text is stored whole.
void store_rich_undo_content(RichUndoEntry& entry, RichContent content) {
    if (auto* html = std::get_if<HtmlEditDocument>(&content); html && html->source == entry.text) {
        // Dropped here (the caller moved it in): restored by a scan of the text.
        entry.content = HtmlEditDocument{};
        entry.html_from_text = true;
        return;
    }
    entry.content = std::move(content);
    entry.html_from_text = false;
    // The flattening can be computed again from the document, so history entries do not hold on to
    // it.
    if (auto* html = std::get_if<HtmlEditDocument>(&entry.content))
        html->canvas_cache = {};
}

// Fills in text, selection and caret but no content; the caller adds that with
// store_rich_undo_content, or lets the entry merge away. The text is the one from the last change
// notification, so this has to run before the edit is announced.
RichUndoEntry snapshot_rich_editor_state(const RichEditor& editor, const App& app) {
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    RichUndoEntry entry;
    entry.text = editor.text;
    entry.selection_valid = true;
    entry.reversed = canvas.edit.selection_reversed;
    entry.selection_start = canvas.edit.selected_range.start;
    entry.selection_end = canvas.edit.selected_range.end;
    const std::size_t caret = canvas.caret();
    // The caret is kept in UTF-16 units of the canvas text, not bytes: after "é" it is 1, although
    // the byte offset is 2.
    entry.caret_utf16 = widgets::utf8_range_to_utf16(canvas.text(), caret, caret).start;
    return entry;
}

// Steps merge when both have the same non-command kind and lie less than a second apart. Setting
// `last_kind` to kRichUndoCommand thus closes the current step. A clock reading before `last_time`
// counts as within the second.
bool rich_undo_push_merges(const RichUndoHistory& history, std::uint8_t kind, uikit::Instant now) {
    return kind != kRichUndoCommand && history.last_kind != kRichUndoCommand &&
           history.last_kind == kind &&
           (now < history.last_time || now - history.last_time < std::chrono::seconds(1));
}

void push_rich_undo_entry(RichUndoHistory& history, RichUndoEntry entry, std::uint8_t kind,
                          uikit::Instant now) {
    // A new edit ends the redo branch even when it merges into the last step.
    history.redo.clear();
    // The merged entry is dropped because the step on the stack already holds the older state.
    // `last_time` stays that of the stored push: edits at 0, 0.6 and 1.2 seconds give two steps,
    // the third edit starting the second.
    if (rich_undo_push_merges(history, kind, now))
        return;
    history.undo.push_back(std::move(entry));
    if (history.undo.size() > kRichUndoLimit)
        history.undo.erase_oldest();
    history.last_kind = kind;
    history.last_time = now;
}

void push_autofill_undo_pair(RichUndoHistory& history, RichUndoEntry first, RichUndoEntry second,
                             std::uint64_t caret_utf16, uikit::Instant now) {
    push_rich_undo_entry(history, std::move(first), kRichUndoTextEdit, now);
    // Keeps the second entry from merging into the first, so the pair takes two undos. The same
    // assignment at the end keeps later typing out of the pair.
    history.last_kind = kRichUndoCommand;
    second.restore_caret = caret_utf16;
    push_rich_undo_entry(history, std::move(second), kRichUndoTextEdit, now);
    history.last_kind = kRichUndoCommand;
}

// Brings `editor.text` in line with the content before the event carries it out. It clears the
// error message, so a message that should stay has to be set after this call.
void mark_rich_content_changed(RichEditor& editor, Context<RichEditor>& cx) {
    ++editor.revision;
    editor.text = serialize_rich_content(editor);
    editor.error_message.reset();
    cx.emit(RichEditorEvent{RichEditorEvent::Kind::Changed, editor.text});
    cx.notify();
}

void push_rich_editor_undo(RichEditor& editor, RichUndoEntry before, std::uint8_t kind,
                           Context<RichEditor>& cx) {
    push_rich_editor_undo(editor, std::move(before), kind, cx.app().now(), cx);
}

// Expects the content to be replaced already, with `before` holding the old text. An edit that
// leaves the serialized text equal adds no step, keeps the redo entries and sends no Changed
// event.
void push_rich_editor_undo(RichEditor& editor, RichUndoEntry before, std::uint8_t kind,
                           uikit::Instant now, Context<RichEditor>& cx) {
    if (serialize_rich_content(editor) == before.text)
        return;
    push_rich_undo_entry(editor.history, std::move(before), kind, now);
    mark_rich_content_changed(editor, cx);
}

// The canvas text is recorded beside the content's text because the two disagree while a refused
// edit is pending.
RichEditTicket take_rich_edit_ticket(const RichEditor& editor, const App& app) {
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    RichEditTicket ticket;
    ticket.text = editor.text;
    ticket.canvas_text = canvas.text();
    ticket.pending_edit = editor.pending_edit;
    ticket.revision = editor.revision;
    ticket.selection_start = canvas.edit.selected_range.start;
    ticket.selection_end = canvas.edit.selected_range.end;
    ticket.mode = editor.mode;
    ticket.reversed = canvas.edit.selection_reversed;
    ticket.im_family = editor.im_family;
    return ticket;
}

void undo_redo_rich_editor(RichEditor& editor, bool redo, uikit::Window* window,
                           Context<RichEditor>& cx) {
    App& app = cx.app();
    if (rich_history_composing(editor, app))
        return;
    const auto focus = [&] {
        if (window != nullptr)
            app.read(editor.document_canvas).focus_handle.focus(*window);
    };
    if (editor.pending_edit) {
        if (redo)
            return;
        // The refused text never reached the content, so rebuilding the canvas from the content
        // removes it and no history entry is used. The pending edit must be reset first, as the
        // rebuild does nothing while one is set.
        editor.pending_edit.reset();
        editor.error_message.reset();
        editor.history.last_kind = kRichUndoCommand;
        const std::size_t caret = app.read(editor.document_canvas).edit.selected_range.start;
        build_rich_canvas_nodes(editor, caret, caret, false, cx);
        mark_rich_content_changed(editor, cx);
        focus();
        return;
    }
    RichUndoEntry current = snapshot_rich_editor(editor, app);
    RichUndoStack& from = redo ? editor.history.redo : editor.history.undo;
    RichUndoStack& to = redo ? editor.history.undo : editor.history.redo;
    if (from.empty())
        return;
    RichUndoEntry popped = from.take_back();
    // The two carets swap roles on the way to the other stack. With caret 1 and restore caret 0,
    // undo puts the caret at 1 and the redo entry gets caret 0 and restore caret 1; redo then
    // lands at 0 and rebuilds the original pair.
    if (popped.restore_caret) {
        current.restore_caret = popped.caret_utf16;
        current.caret_utf16 = *popped.restore_caret;
    }
    to.push_back(std::move(current));

    editor.history.last_kind = kRichUndoCommand;
    // The scan reads `popped.text`, so it has to come before that text is moved into the editor.
    if (popped.html_from_text)
        editor.content = make_html_document(popped.text);
    else
        editor.content = std::move(popped.content);
    editor.text = std::move(popped.text);
    editor.value_target.kind = ValueInputTargetKind::NotComputed;
    editor.pending_styles.clear();
    editor.pending_style_anchor.reset();

    // The restored document's flattening, kept in it for the node rebuild.
    std::shared_ptr<const HtmlCanvasText> kept;
    if (auto* html = std::get_if<HtmlEditDocument>(&editor.content))
        kept = html_canvas_text(*html);
    const std::string im_canvas = kept ? std::string() : flatten_rich_content(editor);
    const std::string_view canvas_text = kept ? std::string_view(kept->text) : im_canvas;
    // The stored UTF-16 caret is turned into a byte offset of the restored canvas text, which is
    // why the flattening is needed before the rebuild. The selection comes back as a caret, not as
    // a range.
    const std::size_t caret =
        widgets::utf16_range_to_utf8(canvas_text, popped.caret_utf16, popped.caret_utf16).start;
    build_rich_canvas_nodes(editor, caret, caret, false, cx);
    mark_rich_content_changed(editor, cx);
    focus();
}

bool is_inline_format_active(const RichEditor& editor, const InlineFormat& format, const App& app) {
    const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr)
        return is_inline_format_active(editor, format, app, HtmlCanvasText{});
    // Uses the flattening kept in the document if there is one; otherwise a temporary one serves
    // this call.
    if (const HtmlCanvasText* kept = kept_html_canvas_text(*html))
        return is_inline_format_active(editor, format, app, *kept);
    return is_inline_format_active(editor, format, app, flatten_html_model_to_canvas_text(*html));
}

bool is_inline_format_active(const RichEditor& editor, const InlineFormat& format, const App& app,
                             const HtmlCanvasText& flat) {
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    const widgets::ByteRange selection = canvas.edit.selected_range;
    if (selection.start == selection.end) {
        for (const PendingInlineStyle& pending : editor.pending_styles) {
            if (!rich_same_pending_slot(pending.format.kind, format.kind))
                continue;
            // The first pending style in the slot decides, ahead of the document: a pending bold
            // that is off shows the button inactive even inside bold text.
            return pending.on && pending.format.kind == format.kind &&
                   (!rich_format_has_text(format.kind) || pending.format.text == format.text);
        }
    }
    const auto* html = std::get_if<HtmlEditDocument>(&editor.content);
    if (html == nullptr)
        return false;
    std::size_t touched = 0;
    for (const HtmlCanvasPiece& piece : flat.pieces) {
        const HtmlCanvasRun* run = piece.as_run();
        if (run == nullptr)
            continue;
        // A caret touches a piece at both of its ends, a selection needs real overlap. With pieces
        // 0..2 and 2..4, a caret at 2 takes its state from the first piece, while the selection
        // 2..4 touches just the second.
        const bool hit =
            selection.start == selection.end
                ? piece.canvas_start <= selection.start && selection.start <= piece.canvas_end
                : piece.canvas_start < selection.end && selection.start < piece.canvas_end;
        if (!hit)
            continue;
        // One touched run without the format is enough for inactive. A run index beyond the
        // document's runs gives the same answer instead of reading out of range.
        if (run->run >= html->runs.size() ||
            !inline_format_matches(html->runs[run->run].style, format)) {
            return false;
        }
        ++touched;
        if (selection.start == selection.end)
            break;  // a caret: the first piece holding it
    }
    // A selection that touches no run piece counts as inactive.
    return touched > 0;
}

}  // namespace qm::rich
