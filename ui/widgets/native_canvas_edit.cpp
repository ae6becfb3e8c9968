/*
 * Turns editing keys, clipboard actions and undo steps into replacements of the canvas's text, or
 * into events when the owner has to act. Ordinary edits wrap the canvas and its context in a
 * short-lived NativeCanvasEditHost and hand it to the recording core, which reports back through
 * that host. History steps and whole-text installs bypass the core: they build a complete state
 * and swap it in with restore_canvas_state, which also clears what described the old text. Guards
 * come first in each action, and pre_edit and edit_kind are set before the replacement they belong
 * to.
 */
#include "ui/widgets/native_canvas_edit.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "ui/widgets/native_canvas_keys.h"
#include "uikit/clipboard.h"

namespace qm::widgets {

namespace {

using uikit::Context;
using EditEventKind = NativeCanvasEvent::Kind;

void edit_emit_event(Context<NativeCanvas>& cx, EditEventKind kind, bool backspace = false) {
    NativeCanvasEvent event;
    event.kind = kind;
    event.backspace = backspace;
    cx.emit(std::move(event));
}

bool edit_selection_empty(const NativeCanvas& canvas) {
    return canvas.edit.selected_range.empty();
}

// The objects as the text stands now: stored, or carried through the running composition
// (objects it overlaps left out).
std::vector<CanvasObject> edit_current_objects(const NativeCanvas& canvas) {
    if (!canvas.composition)
        return canvas.objects;
    std::vector<CanvasObject> out;
    ObjectRunCursor<CanvasObject> cursor(canvas.objects, *canvas.composition);
    while (std::optional<CanvasObject> object = cursor.next_shifted_object_run())
        out.push_back(std::move(*object));
    return out;
}

// Backspace and Delete: the selection, or the caret extended to the caret stop `stop`, is
// replaced by nothing; `pre_edit` keeps the state from before the extension.
void edit_delete_towards(NativeCanvas& canvas, std::size_t stop, Context<NativeCanvas>& cx) {
    // An existing selection is deleted as it stands, so `stop` counts only for a bare caret: with
    // the caret at 5 and a stop at 3, bytes 3..5 go. Callers have already checked
    // canvas_edits_blocked; it is not checked again here.
    if (edit_selection_empty(canvas))
        select_caret_to(canvas.edit, stop);
    replace_canvas_text_in_range(canvas, std::nullopt, "", cx);
}

}  // namespace

// ----- The host of the recording core

EditTimestamp NativeCanvasEditHost::now() {
    const auto since = cx_.app().now().time_since_epoch();
    // Splits the time into whole seconds and the rest: 12.5 s becomes 12 and 500000000. For a time
    // at or after the epoch the rest stays below one billion, so it fits the 32-bit field.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return {seconds.count(), static_cast<std::uint32_t>(nanos.count())};
}

// `end` is where the replaced range ended in the text before the edit, not where the inserted text
// ends. Replacing "bc" in "abcd" by "x" is told as start 1, end 3, text "x", which lets a
// subscriber repeat the edit on its own copy.
void NativeCanvasEditHost::emit_text_edited(TextEdited event) {
    NativeCanvasEvent edited;
    edited.kind = EditEventKind::Edited;
    edited.text = std::move(event.text);
    edited.start = event.start;
    edited.end = event.old_end;
    cx_.emit(std::move(edited));
}

void NativeCanvasEditHost::drop_layout() {
    drop_canvas_layout(canvas_);
}

void NativeCanvasEditHost::request_redraw() {
    cx_.notify();
}

// ----- States and guards

CanvasEditState current_canvas_state(const NativeCanvas& canvas) {
    CanvasEditState state = snapshot_text_state(canvas.edit);
    normalize_snapshot_selection(state);
    return state;
}

// The key handler does not call this; it passes the same two facts to decide_canvas_key, which
// settles what a key may do.
bool canvas_edits_blocked(const NativeCanvas& canvas) {
    return canvas.composing() || canvas.edit.read_only;
}

// ----- The edit pipeline

ByteRange normalize_canvas_edit_range(const NativeCanvas& canvas, std::size_t start,
                                      std::size_t end) {
    // The offsets refer to the text on screen, so the objects must be read as they lie now; during
    // a composition the stored ranges can be out of step with it.
    const std::vector<ObjectRange> objects = detail::current_object_ranges(canvas);
    return widen_edit_range(canvas.edit.text, canvas.terminal_newline, objects, start, end);
}

// The range counts UTF-16 units, while selected_range and the layout offsets count bytes: "é" is
// one unit but two bytes, so the two must not be mixed. The actions in this file pass no range,
// which stands for the current selection.
void replace_canvas_text_in_range(NativeCanvas& canvas, std::optional<Utf16Range> range_utf16,
                                  std::string_view text, Context<NativeCanvas>& cx) {
    NativeCanvasEditHost host(canvas, cx);
    canvas_replace_utf16_range(canvas, host, range_utf16, text);
}

void record_canvas_edit(NativeCanvas& canvas, std::size_t start, std::size_t old_end,
                        std::string inserted, std::optional<CanvasEditState> snapshot,
                        EditKind kind, Context<NativeCanvas>& cx) {
    NativeCanvasEditHost host(canvas, cx);
    apply_canvas_edit(canvas, host, start, old_end, std::move(inserted), std::move(snapshot), kind);
}

// ----- Clipboard

std::string canvas_copy_text(const NativeCanvas& canvas) {
    // Copies the gaps between objects and puts a label in place of each object. For "a#b" fully
    // selected, with an object at 1..2 labelled "[img]", it appends "a", then "[img]", moves `at`
    // to 2 and ends with "b".
    const ByteRange selection = canvas.edit.selected_range;
    if (selection.empty())
        return {};
    std::vector<CanvasObject> inside;
    for (CanvasObject& object : edit_current_objects(canvas)) {
        // An object only partly selected is not kept, so its selected bytes are copied as plain
        // text. Empty ranges are left out too, as they cover nothing a label could replace.
        if (object.start >= selection.start && object.end <= selection.end &&
            object.start < object.end)
            inside.push_back(std::move(object));
    }
    // The loop below only moves forward; without the sort, an object listed late but lying early
    // would be taken for an overlap and lose its label.
    std::sort(inside.begin(), inside.end(),
              [](const CanvasObject& a, const CanvasObject& b) { return a.start < b.start; });
    const std::string_view text = canvas.edit.text;
    std::string out;
    std::size_t at = selection.start;
    for (const CanvasObject& object : inside) {
        if (object.start < at)
            continue;  // overlapping records: the first one wins
        out.append(text.substr(at, object.start - at));
        out.append(object.label);
        at = object.end;
    }
    // Each kept object ends at or before the selection's end, so `at` cannot pass it and the
    // unsigned subtraction cannot wrap.
    out.append(text.substr(at, selection.end - at));
    return out;
}

void copy_canvas_selection(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    if (edit_selection_empty(canvas))
        return;
    // Without a clipboard (a headless session) there is nowhere to copy to; nothing else to do.
    (void)cx.app().clipboard().write_text(canvas_copy_text(canvas));
}

void canvas_copy(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    copy_canvas_selection(canvas, cx);
}

void canvas_cut(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    if (canvas_edits_blocked(canvas) || edit_selection_empty(canvas))
        return;
    // The copy has to come first, since the replacement removes the very text it reads.
    copy_canvas_selection(canvas, cx);
    replace_canvas_text_in_range(canvas, std::nullopt, "", cx);
}

void canvas_paste(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    if (canvas_edits_blocked(canvas))
        return;
    // Without a history the owner performs the paste, so the clipboard is not even read here.
    if (!canvas.history) {
        edit_emit_event(cx, EditEventKind::PasteRequested);
        return;
    }
    const std::optional<std::string> text = cx.app().clipboard().read_text();
    // Stopping on empty text matters: replacing the selection with nothing would turn the paste
    // into a deletion.
    if (!text || text->empty())
        return;
    // The replacement call has no parameter for the kind of edit, so the kind travels in this
    // field and must be set before the call.
    canvas.edit_kind = EditKind::Paste;
    replace_canvas_text_in_range(canvas, std::nullopt, *text, cx);
}

// ----- Backspace and Delete

bool canvas_backspace_at_block_boundary(const NativeCanvas& canvas) {
    if (!canvas.terminal_newline || !edit_selection_empty(canvas))
        return false;
    const std::size_t caret = canvas.edit.caret();
    // With the caret at 12, a list item starting at 12 matches; a caret at 13, or a plain block
    // without indent, does not, and Backspace then deletes as usual.
    return std::any_of(canvas.blocks.begin(), canvas.blocks.end(), [&](const CanvasBlock& b) {
        return b.block && b.start == caret &&
               (b.block->indent != 0 || b.block->list != kHtmlListNone);
    });
}

bool canvas_enter_at_block_boundary(const NativeCanvas& canvas) {
    if (!canvas.terminal_newline || !edit_selection_empty(canvas))
        return false;
    const std::size_t caret = canvas.edit.caret();
    return std::any_of(canvas.blocks.begin(), canvas.blocks.end(), [&](const CanvasBlock& b) {
        if (!b.block)
            return false;
        // The block's own line feed.
        const std::size_t e = b.end == 0 ? 0 : b.end - 1;
        // For a block of 10..16, `e` is 15: carets 10 to 15 belong to it and 16 to whatever
        // follows. The zero case above keeps the unsigned subtraction from wrapping.
        if (b.start > caret || caret > e)
            return false;
        const bool heading_end = caret == e && b.block->kind == kHtmlBlockHeading;
        // A block of 10..11 holds nothing but its line feed, so start and `e` are both 10, and the
        // test above has already pinned the caret there.
        const bool empty_list_item = b.start == e && b.block->list != kHtmlListNone;
        return heading_end || empty_list_item;
    });
}

void canvas_backspace(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    if (canvas_edits_blocked(canvas))
        return;
    // Taken before edit_delete_towards stretches the selection; any later, the state would show
    // the stretched range instead of the user's caret.
    if (canvas.history)
        canvas.pre_edit = current_canvas_state(canvas);
    // Asked before deleting, because the deletion would otherwise reach back across the start of
    // the block.
    if (canvas_backspace_at_block_boundary(canvas)) {
        edit_emit_event(cx, EditEventKind::BlockBoundaryKey, true);
        return;
    }
    edit_delete_towards(canvas, previous_caret_stop(canvas), cx);
}

// Mirrors canvas_backspace towards the next caret stop, but has no block boundary case: the owner
// is never asked to take this key.
void canvas_delete(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    if (canvas_edits_blocked(canvas))
        return;
    if (canvas.history)
        canvas.pre_edit = current_canvas_state(canvas);
    edit_delete_towards(canvas, next_caret_stop(canvas), cx);
}

// ----- Keys outside the key table

void handle_canvas_key_down(NativeCanvas& canvas, const uikit::KeyDownEvent& event,
                            uikit::Window& window, Context<NativeCanvas>& cx) {
    const uikit::Modifiers& m = event.keystroke.modifiers;
    CanvasKeyPress press;
    press.key = event.keystroke.key;
    press.control = m.control;
    press.alt = m.alt;
    press.shift = m.shift;
    press.platform = m.platform;
    press.function = m.function;
    press.repeat = event.is_held;
    CanvasKeyFacts facts;
    facts.has_history = canvas.history.has_value();
    facts.terminal_newline = canvas.terminal_newline;
    facts.single_line = canvas.single_line;
    facts.read_only = canvas.edit.read_only;
    facts.composing = canvas.composing();
    facts.enter_at_block_boundary = canvas_enter_at_block_boundary(canvas);
    const CanvasKeyDecision decision = decide_canvas_key(press, facts);
    // A key not consumed leaves before stop_propagation, so other handlers can still receive it.
    if (!decision.consumed)
        return;
    // Stopped before the switch, so a consumed key goes no further even when its effect is None.
    window.stop_propagation();
    switch (decision.effect) {
        case CanvasKeyEffect::None:
            return;
        case CanvasKeyEffect::Undo:
            step_canvas_history(canvas, TextHistoryStep::Undo, cx);
            return;
        case CanvasKeyEffect::Redo:
            step_canvas_history(canvas, TextHistoryStep::Redo, cx);
            return;
        case CanvasKeyEffect::Submit:
            edit_emit_event(cx, EditEventKind::Submitted);
            return;
        case CanvasKeyEffect::Cancel:
            edit_emit_event(cx, EditEventKind::Cancelled);
            return;
        case CanvasKeyEffect::BlockBoundaryEnter:
            // Backspace sends the same event kind with true; the flag is how the owner tells the
            // two keys apart.
            edit_emit_event(cx, EditEventKind::BlockBoundaryKey, false);
            return;
        case CanvasKeyEffect::InsertLineBreak:
            replace_canvas_text_in_range(canvas, std::nullopt, "\n", cx);
            return;
        case CanvasKeyEffect::InsertTab:
            replace_canvas_text_in_range(canvas, std::nullopt, "\t", cx);
            return;
    }
}

// ----- Undo, redo and whole states

void step_canvas_history(NativeCanvas& canvas, TextHistoryStep step, Context<NativeCanvas>& cx) {
    if (!canvas.history || canvas_edits_blocked(canvas))
        return;
    // Read before the restore, which replaces the text. An undo from 12 bytes to 8 is told as
    // range 0..12 replaced by the 8-byte text.
    const std::size_t old_length = canvas.edit.text.size();
    std::optional<CanvasEditState> shown =
        step_text_history(*canvas.history, current_canvas_state(canvas), step);
    if (!shown)
        return;
    restore_canvas_state(canvas, *shown, cx);
    NativeCanvasEvent edited;
    edited.kind = EditEventKind::Edited;
    edited.text = canvas.edit.text;
    edited.start = 0;
    edited.end = old_length;
    cx.emit(std::move(edited));
}

// Sends no `Edited` itself: step_canvas_history emits it afterwards, while replace_canvas_text
// stays silent.
void restore_canvas_state(NativeCanvas& canvas, const CanvasEditState& state,
                          Context<NativeCanvas>& cx) {
    CanvasEditState safe = state;
    // Normalised on a copy, while `safe` still holds the text that the next line moves away.
    normalize_snapshot_selection(safe);
    canvas.edit.text = std::move(safe.text);
    canvas.edit.selected_range = safe.selected_range;
    canvas.edit.selection_reversed = safe.selection_reversed;
    // The marked range, composition and pending state refer to the text just replaced. Left in
    // place, their offsets could point into the middle of the new text or past its end.
    canvas.edit.marked_range.reset();
    canvas.composition.reset();
    canvas.pre_edit.reset();
    // A state carries only text and selection, so spans, objects and blocks cannot be rebuilt from
    // it and are emptied.
    canvas.spans.clear();
    canvas.objects.clear();
    canvas.blocks.clear();
    canvas.text_copy = canvas.edit.text;
    ++canvas.revision;
    drop_canvas_layout(canvas);
    canvas.reveal_caret = true;
    cx.notify();
}

void replace_canvas_text(NativeCanvas& canvas, std::string_view text, Context<NativeCanvas>& cx) {
    // A call during a composition is dropped, not postponed. A read-only canvas is not refused, so
    // its owner can still set the text.
    if (canvas.composing())
        return;
    // Line breaks flattened on a single-line canvas; malformed UTF-8 becomes U+FFFD so that
    // every offset stays on a character boundary.
    std::string installed = normalize_inserted_text(canvas.single_line, text);
    // Measured before `installed` is moved away. For "abc" the caret lands at 3 on a single-line
    // canvas and at 0 otherwise.
    const std::size_t caret = canvas.single_line ? installed.size() : 0;
    CanvasEditState state{std::move(installed), {caret, caret}, false};
    // The history starts again from the installed state, so that undo does not lead back to the
    // text from before it.
    if (canvas.history)
        reset_text_history(*canvas.history, state);
    canvas.scroll_y = 0;
    restore_canvas_state(canvas, state, cx);
}

}  // namespace qm::widgets
