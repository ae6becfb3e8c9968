#pragma once
// The window's process-filter presets and overlay opening, the source-process icons and the
// window background picture, each loaded off the UI thread.

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

struct WindowExtrasState {};

// Starts a load of the process-filter presets; with `open_editor` the process-filter overlay
// opens once they are loaded.
void start_process_presets_load(ClipboardPreview& view, bool open_editor, uikit::Window& window,
                                uikit::Context<ClipboardPreview>& cx);
// Starts (or keeps) the load of the window background picture the settings name.
void start_window_background_load(ClipboardPreview& view, uikit::Window& window,
                                  uikit::Context<ClipboardPreview>& cx);
// The per-tick icon step: loads missing source-process icons, a few at a time.
void load_process_icons_step(ClipboardPreview& view, uikit::Window& window,
                             uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
