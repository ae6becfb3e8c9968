#pragma once
// The quit start and the quit gate: a quit waits for every write the user already submitted.

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

struct QuitState {
    bool quitting = false;
};

// The host's exit request reached the window: refuses while a category name is being composed,
// else locks the pages, marks the quit and starts the quit gate one effect cycle later.
void begin_quit(ClipboardPreview& view, uikit::Window& window,
                uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
