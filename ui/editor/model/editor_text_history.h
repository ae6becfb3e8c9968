#pragma once
// The undo and redo history of the editor's plain-text canvases (the title input, the link-title
// input and the content canvas): two stacks of whole-text snapshots, with fast local typing
// grouped into one step. The history's records and the recording of one edit are the text
// fields' own (ui/widgets/text_undo_history.h); this file adds what the editor's canvases do
// with them: start over from a state, check that the history still knows the canvas's text,
// and one undo or redo step.
//
// - An edit joins the open typing group only when it is typing or deleting, comes less than
//   500 ms after the previous one and touches the group's range; pastes, input-method commits
//   and whole-text replacements are steps of their own.
// - Before each push a stack of 120 or more snapshots is cut to its newest 101.
// - A history that no longer matches the canvas's text silently starts over from that text.
//
// Pure values: UI-thread agnostic, no window and no entity.

#include <cstdint>
#include <optional>

#include "ui/widgets/text_undo_history.h"

namespace qm {

// One state of a canvas: its text and its selection (byte offsets, start <= end, reversed when
// the caret stands at the start).
using TextSnapshot = widgets::TextStateSnapshot;
// The history a canvas may own: the undo and redo stacks (oldest first), the baseline (the state
// the history holds as the canvas's current one), the open typing group and its last time.
using TextEditHistory = widgets::TextUndoHistory;
// What made a recorded edit: Typing 0, Deletion 1, Paste 2, Composition 3, Replace 4.
using TextEditKind = widgets::EditKind;
// A monotonic instant.
using TextEditInstant = widgets::EditTimestamp;

using widgets::record_text_edit;

// Empties both stacks, closes the group and makes `snapshot` (its selection normalised) the
// baseline.
void reset_text_history(TextEditHistory& history, TextSnapshot snapshot);

// Normalises `state`'s selection. When the baseline holds the same text, the baseline becomes a
// copy of `state` (the selection may have moved) and true is returned; otherwise the history is
// reset to `state` and false is returned.
bool sync_text_history(TextEditHistory& history, TextSnapshot& state);

// Which way a history step goes.
enum class TextHistoryStep : std::uint8_t { Undo, Redo };

// One undo or redo step from the canvas's current state `current`: the state to show, or none
// when nothing is to be done (the history had lost track of the text and started over from
// `current`, or the step's stack is empty). A step pops the newest snapshot of its stack,
// pushes `current` onto the other stack, makes the popped snapshot the baseline and closes the
// typing group.
std::optional<TextSnapshot> step_text_history(TextEditHistory& history, TextSnapshot current,
                                              TextHistoryStep step);

inline std::optional<TextSnapshot> undo_text_edit(TextEditHistory& history, TextSnapshot current) {
    return step_text_history(history, std::move(current), TextHistoryStep::Undo);
}
inline std::optional<TextSnapshot> redo_text_edit(TextEditHistory& history, TextSnapshot current) {
    return step_text_history(history, std::move(current), TextHistoryStep::Redo);
}

}  // namespace qm
