#pragma once
// Filling the editor window's editing surfaces from the draft and the loaded detail: the title
// and link-title inputs, the one content canvas (whose text, read-only, one-row or multi-line and
// monospace modes, paddings and colours follow the item's kind and the content tab) and, on the
// Rich tab, the rich editor.
//
// A load into the content canvas is new content when the load generation, the content tab or
// the bulk panel changed since the previous one, or a rich load came in between: the text is
// then replaced outright and the canvas's undo history starts over. Otherwise a different text
// is one undoable step and the same text is left alone. UI thread only.

#include "ui/editor/editor_window.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// Puts the draft title into the title input and the draft link title into the link-title input
// (unrecorded), then load_content_editors, then rebuilds the file-path inputs. Used when the
// window is built and when an item's load completes.
void load_editors_from_draft(EditorWindow& editor, uikit::Window& window,
                             uikit::Context<EditorWindow>& cx);

// Loads the content canvas (or, on the Rich tab, the rich editor) for the kind and the tab, then
// re-applies the canvas colours and re-renders. Used by load_editors_from_draft, by a content
// tab switch, by the bulk-panel toggle and after a save was reconciled.
void load_content_editors(EditorWindow& editor, uikit::Window& window,
                          uikit::Context<EditorWindow>& cx);

// Sets the content canvas's colour slots from the effective theme for the kind and tab: the
// background (searchBackground under a background picture; the snapshot's tertiary for file
// items; "#ffffff" / "#1e1e1e" for text, HTML and messenger items and on the source tabs;
// searchBackground otherwise), then text, textMuted, border, selected, accent, secondary.
void apply_content_canvas_colors(EditorWindow& editor, uikit::Context<EditorWindow>& cx);

}  // namespace qm
