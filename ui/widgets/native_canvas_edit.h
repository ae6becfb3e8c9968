#pragma once
// How a text canvas changes its text (native_canvas.h declares the operations the other files
// and the owners call): one replacement routine for typing, Tab, Enter, Backspace, Delete, Cut,
// Paste and the input method's commit, which ends in the recording of the edit (history of a
// plain canvas, the node lists carried through, the revision raised, `Edited` told); the
// clipboard actions; the keys the canvas handles outside its key table; plain undo and redo; and
// the installation of a whole state or text.
//
// - A canvas applies the changes it can make itself and reports each with `Edited`; it changes
//   nothing for Paste on a rich canvas (`PasteRequested`), for Backspace and Enter at the block
//   boundaries of a rich document (`BlockBoundaryKey`), for Enter in a single-line canvas and
//   Ctrl+S (`Submitted`) and for Escape (`Cancelled`): the owner acts on those.
// - Backspace, Delete, Cut, Paste, undo and redo do nothing while a composition runs, while marked
//   text exists or on a read-only canvas; Copy works while composing.
// - A replacement that leaves the text as it was adds no undo step and tells nothing on a plain
//   canvas; a rich canvas always tells its owner.
//
// UI thread only, inside updates of the canvas; the clipboard is the UI framework's synchronous
// plain-text clipboard.

#include <cstddef>
#include <string>

#include "ui/widgets/canvas_edit_recording.h"
#include "ui/widgets/native_canvas.h"
#include "ui/widgets/text_undo_history.h"
#include "uikit/app.h"

namespace qm::widgets {

// The canvas around one edit, as the recording core sees it: the App's clock (tests step it),
// `Edited` to the canvas's subscribers, the cached layout dropped, a re-render.
class NativeCanvasEditHost final : public CanvasEditHost {
public:
    NativeCanvasEditHost(NativeCanvas& canvas, uikit::Context<NativeCanvas>& cx)
        : canvas_(canvas), cx_(cx) {}
    EditTimestamp now() override;
    void emit_text_edited(TextEdited event) override;
    void drop_layout() override;
    void request_redraw() override;

private:
    NativeCanvas& canvas_;
    uikit::Context<NativeCanvas>& cx_;
};

// The canvas's text and selection as a history state (selection normalised).
CanvasEditState current_canvas_state(const NativeCanvas& canvas);

// Backspace, Delete, Cut and Paste are refused: a composition runs, marked text exists, or the
// canvas is read-only.
bool canvas_edits_blocked(const NativeCanvas& canvas);

// The text Copy writes: the selected bytes with every object lying wholly inside the selection
// replaced by its label (object ranges read through a running composition); empty for a caret.
std::string canvas_copy_text(const NativeCanvas& canvas);

// Backspace at a caret of a rich document that stands at the start of an indented block or a
// list item: the owner takes the key.
bool canvas_backspace_at_block_boundary(const NativeCanvas& canvas);
// Enter at a caret of a rich document at the end of a heading or in an empty list item: the
// owner takes the key.
bool canvas_enter_at_block_boundary(const NativeCanvas& canvas);

// One undo or redo step of a plain canvas: the history is checked against the canvas first (a
// history that lost track of the text starts over and nothing else happens); the state popped
// is installed and told as `Edited` of the whole text.
void step_canvas_history(NativeCanvas& canvas, TextHistoryStep step,
                         uikit::Context<NativeCanvas>& cx);

}  // namespace qm::widgets
