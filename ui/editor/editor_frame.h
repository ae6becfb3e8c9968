#pragma once
// The render pass of the editor window: the frame around its pages (the header with the kind
// icon, title and target badge and the close button; the Content and Properties tabs; the body
// with the title field over the content page, or the properties page, or the loading
// placeholder; the notice row; the footer with the save status and the Cancel/Close and Save
// buttons), which controls are enabled, and the wiring of the buttons, tabs and keys to the
// editor's operations. Also the page switch.
//
// The pass never blocks and never writes to the store. It first advances a pending open request,
// clears a stale file-path drop marker and rebuilds stale path inputs, and after building the
// tree asks for another frame only while a hover fade runs. An invisible layer records each paint
// (kind, visible page or tab, bounds, window) for the diagnostic snapshot; the tabs and the
// header and footer buttons record their bounds and enabled flags. UI thread only.

#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The window's element tree for its present state.
uikit::AnyElement render_editor_window(EditorWindow& editor, uikit::Window& window,
                                       uikit::Context<EditorWindow>& cx);

// A page tab was clicked: nothing when the page already shows, no item is loaded, the window is
// loading or closing, an input composes, or the rich editor holds an error (which then becomes
// the notice); otherwise the page shows, the focus moves (Content: the rich editor on the Rich
// tab, the title input for file, image and folder items, else the content canvas) and the window
// re-renders.
void switch_editor_page(EditorWindow& editor, EditorPage page, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx);

}  // namespace qm
