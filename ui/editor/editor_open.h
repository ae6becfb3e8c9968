#pragma once
// Opening an editor window: every edit request of the history window ends in
// open_editor_window, which hands the item to the editor window the slot remembers (when it
// still exists and is not closing) or opens a new one, hidden, sized from the editor's tokens,
// docked beside the history window when one is registered, then shown on top with the keyboard
// focus. begin_item_load starts every item load of a window: the first item of a new window and
// every later one. UI thread only.

#include <optional>
#include <string>

#include "ui/editor/editor_host.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_types.h"
#include "ui/native/native_tasks.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The editor window the history window opened last; a closed window leaves its stale handle,
// which the next request finds gone.
using EditorSlot = std::optional<uikit::WindowHandle<EditorWindow>>;

// Opens `key` in the slot's editor window, or in a new window (stored in the slot). None on
// success, else the text the history window shows: "未选择条目" / "No item is selected" for a
// blank id, the failure of opening the window, or the text of a native task that could not be
// posted (a new window is then closed again; a reused one stays as it was).
std::optional<std::string> open_editor_window(EditorSlot& slot,
                                              const EditorEnvironment& environment,
                                              const DesignTokens& theme_snapshot, bool dark,
                                              const EditorItemKey& key, uikit::App& app);

// The options of a new editor window: 480 x 600 (the "width" token) centred on the primary
// display, at least "minWidth" x 250, no system title bar, hidden until the show task, titled
// "编辑剪贴板" / "Edit clipboard item".
uikit::WindowOptions editor_window_options();

// "编辑剪贴板" / "Edit clipboard item".
std::string editor_window_title();

// Starts loading `key` into the window: the pending request for it is taken, a running file
// pick cancelled, the rich editor and the three inputs emptied, the load generation moved on,
// the item and page state cleared, the writer told to forget the key, and the load started on a
// background thread (unless the application is quitting). Its result is applied only while the
// window still shows that key and generation.
void begin_item_load(EditorWindow& editor, const EditorItemKey& key, uikit::Window& window,
                     uikit::Context<EditorWindow>& cx);

// The native tasks of an editor window, each posted to its dispatcher: the posting result.
// Size: the client area to `width` x `height` logical pixels ("原生窗口客户区尺寸无效。" /
// "Invalid native client size." from the task for a size that is not positive and finite).
NativeResult post_editor_size_task(uikit::Window& window, double width, double height);
// Dock: attached to the companion window and placed beside it.
NativeResult post_editor_dock_task(uikit::Window& window, std::shared_ptr<const EditorHost> host,
                                   WindowHandle companion);
// Show: on top, without activation, then brought to the foreground with the keyboard focus.
NativeResult post_editor_show_task(uikit::Window& window);

}  // namespace qm
