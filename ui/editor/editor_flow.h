#pragma once
// What an editor window does with the outcome of a save, how it closes, discards a favorite's
// edits or switches to another item, what it does when it is released, and how it keeps an open
// request that arrives while it is busy. How a save starts and how keys, buttons, the window's
// close request and the quit gate reach the window is editor_events.h; how a stored record is
// merged into the draft is editor_load_apply.h. UI thread only, inside an update of the window.
//
// Every save captures the item key, the load generation, the edit version and the draft it
// sent; a reply that arrives for another load or key, or for a closing window, is dropped. A
// close carries the edit version at which it was asked, so typing after it lets it lapse.
// Exit waiters (the quit gate's questions) are answered once each: none when the window
// closed, a text when it refused or gave up.

#include <cstdint>
#include <string>

#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_types.h"
#include "ui/editor/model/editor_write_worker.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

// What one save captured when it started.
struct CapturedEditorSave {
    EditorItemKey key;
    std::uint64_t load_generation = 0;
    std::uint64_t edit_version = 0;
    EditorDraft sent;
};

// The start of a write of the draft (a save or a keep): the window counts as saving, with no
// notice, and holds the reply the writer answers on and what the write captured.
struct EditorWriteStart {
    uikit::UiReply<SaveOutcome> reply;
    CapturedEditorSave captured;
};
EditorWriteStart begin_editor_write(EditorWindow& editor, uikit::Context<EditorWindow>& cx);

// A writer's answer, or the failure "Editor write worker is unavailable." for a reply that
// closed empty.
SaveOutcome editor_write_answer(std::optional<SaveOutcome> answer);

// The UI task of one save: waits for the writer's reply (a reply that closes empty is the
// failure "Editor write worker is unavailable.") and applies it in an update of the window,
// dropping it when the window is gone.
uikit::Task<void> await_editor_save_reply(uikit::UiReplyReceiver<SaveOutcome> reply,
                                          uikit::WeakEntity<EditorWindow> editor,
                                          uikit::AnyWindowHandle window,
                                          CapturedEditorSave captured, uikit::AsyncApp cx);

// Applies a save's outcome: a failure becomes the notice and holds the pending open request
// back; a success is reconciled into the draft and carries out the post-save action.
void apply_editor_save_result(EditorWindow& editor, SaveOutcome outcome,
                              const CapturedEditorSave& captured, uikit::Window& window,
                              uikit::Context<EditorWindow>& cx);

// What a failed save of a history item adds to its notice: leaving keeps the draft.
std::string leave_keeps_draft_text();

// Stores the draft of a history item whose save failed as a new history item (on the writer)
// and closes once it is stored; a failure becomes the notice and the window stays.
void start_editor_keep(EditorWindow& editor, uikit::Window& window,
                       uikit::Context<EditorWindow>& cx);

// Commits to going away: cancels a running file pick, sets `closing`, gives the session back,
// ends the host-chrome guard, answers every exit waiter with success and closes the window.
void commit_editor_close(EditorWindow& editor, uikit::Window& window,
                         uikit::Context<EditorWindow>& cx);

// The footer's Cancel of a favorite: discards the edits without a save and closes (nothing
// while a save runs or an input composes). A history window's Cancel is the close request.
void editor_cancel_clicked(EditorWindow& editor, uikit::Window& window,
                           uikit::Context<EditorWindow>& cx);

// Moves the window to `target`: a history window saves its draft first; a favorite window drops
// its unsaved edits (after the running save, when one runs).
void switch_editor_item(EditorWindow& editor, EditorItemKey target, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx);

// Answers every exit waiter (in list order) with a copy of `answer` and empties the list.
void resolve_exit_waiters(EditorWindow& editor, const ExitAnswer& answer);

// The window entity is being released (after a close, or because the window was destroyed):
// answers waiting exits, ends the host-chrome guard and hands the writer its last commands (a
// history item's final save, a favorite's session release) before shutting it down.
void finish_editor_on_release(EditorWindow& editor, uikit::App& app);

// A request to show another item in a window that may be busy: kept as the pending open request
// unless the id is blank or the window closes, waits for an exit or has a close pending; then
// advanced at once.
void queue_open_request(EditorWindow& editor, EditorItemKey key, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx);

// Takes the pending open request when the window can switch (also the first step of every
// render); a failed save, a composition or a rich-editor error holds it back.
void advance_open_request(EditorWindow& editor, uikit::Window& window,
                          uikit::Context<EditorWindow>& cx);

// Sets a running file pick's shared flag to false, so that its result is dropped.
void cancel_editor_file_pick(EditorWindow& editor);

// Takes the window's session lease and gives it back (nothing without one).
void release_editor_session(EditorWindow& editor);

}  // namespace qm
