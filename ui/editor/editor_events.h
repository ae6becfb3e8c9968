#pragma once
// How the events of an editor window's inputs, its keys, its buttons, its close request and the
// quit gate reach the window's state: edits are written into the draft (each bumps the edit
// version, clears the notice and re-renders), Submit saves, Cancel saves and then closes, and
// the few transitions they funnel into (requesting the close, starting a save, refusing on a
// rich-editor error, answering the quit gate) live here. What a save does once queued, and how
// the window closes or switches afterwards, is editor_flow.h. UI thread only.
//
// No command that changes state runs while an input method composes in any input of the
// window; the quit gate alone is told why.

#include <string>

#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

struct EditorCanvasEvent;
namespace rich {
struct RichEditorEvent;
}  // namespace rich
using RichEditorEvent = rich::RichEditorEvent;

// Bookkeeping of every draft change: the edit version moves, the notice goes, the window
// re-renders.
void note_editor_draft_edit(EditorWindow& editor, uikit::Context<EditorWindow>& cx);

// The events of the title input, the link-title input, the content canvas and the rich editor.
// `window` is the editor's own window (the subscriptions are made while it is built).
void on_title_input_event(EditorWindow& editor, const EditorCanvasEvent& event,
                          uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx);
void on_link_title_input_event(EditorWindow& editor, const EditorCanvasEvent& event,
                               uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx);
void on_content_canvas_event(EditorWindow& editor, const EditorCanvasEvent& event,
                             uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx);
void on_rich_editor_event(EditorWindow& editor, const RichEditorEvent& event,
                          uikit::AnyWindowHandle window, uikit::Context<EditorWindow>& cx);

// Escape, "editor-close", the window's close request and the quit gate: save, then close.
void request_editor_close(EditorWindow& editor, uikit::Window& window,
                          uikit::Context<EditorWindow>& cx);

// Queues a save of the draft on the window's writer (one at a time; none while the rich editor
// reports an error or an input composes). Without a loaded item the post-save action is carried
// out at once.
void start_editor_save(EditorWindow& editor, uikit::Window& window,
                       uikit::Context<EditorWindow>& cx);

// True (refusing) when the rich editor holds an error: it becomes the notice and every exit
// waiter's answer. Otherwise false, changing nothing.
bool rich_error_gate(EditorWindow& editor, uikit::Context<EditorWindow>& cx);

// The quit gate's question to one editor window: answered none once the window closed, or a
// text when it refused ("Editor window is unavailable: " and the reason for a window that is
// gone).
uikit::UiReplyReceiver<ExitAnswer> request_editor_exit(uikit::AnyWindowHandle window,
                                                       uikit::App& app);

// A key-down on the window root: Escape ends a row drag, else closes; Ctrl+S saves. True when
// the key was the window's (the caller stops its propagation).
bool handle_editor_window_keys(EditorWindow& editor, const uikit::KeyDownEvent& event,
                               uikit::Window& window, uikit::Context<EditorWindow>& cx);

// The window's close request (title bar, system close): starts the close and keeps the window
// open until the save flow closes it; granted when the window or the application is gone.
bool editor_window_should_close(uikit::Window& window, uikit::App& app);

}  // namespace qm
