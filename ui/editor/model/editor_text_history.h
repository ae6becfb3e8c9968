#pragma once
// The undo and redo history of the editor's plain-text canvases (the title input, the link-title
// input and the content canvas), under the editor's names. The history, the recording of one
// edit and the undo and redo steps are the text canvases' own (ui/widgets/text_undo_history.h).
//
// - An edit joins the open typing group only when it is typing or deleting, comes less than
//   500 ms after the previous one and touches the group's range; pastes, input-method commits
//   and whole-text replacements are steps of their own.
// - Before each push a stack of 120 or more steps is cut to its newest 101.
// - A step keeps what its edit changed (the replaced bytes and the bytes put there) and the
//   selection it restores, not a copy of the text.
// - A history that no longer matches the canvas's text silently starts over from that text.
//
// Pure values: UI-thread agnostic, no window and no entity.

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
// Which way a history step goes.
using TextHistoryStep = widgets::TextHistoryStep;

using widgets::record_text_edit;
using widgets::redo_text_edit;
using widgets::reset_text_history;
using widgets::step_text_history;
using widgets::sync_text_history;
using widgets::undo_text_edit;

}  // namespace qm
