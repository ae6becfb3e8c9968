#pragma once
// The body of the low-level hook thread ("stowlark-ll-hooks"): it owns the keyboard and mouse
// hooks and the foreground-event hook, feeds foreground changes to the host's tracker, answers
// the requests to move its mouse hook to the front of the chain and to apply a new swallow
// scope, and takes everything down again when its loop ends.

#include <functional>
#include <memory>

#include "core/input/service/ll_hooks.h"
#include "platform/api/handles.h"
#include "platform/api/input_hooks.h"

namespace qm {

// Where the desktop reports foreground changes. The desktop interface has no such report, so
// the process fills this from its window system (on X11 from the window system's foreground
// notification).
class ForegroundEvents {
public:
    // `foreground`: true for a new foreground window, false for a window restored from
    // minimized.
    using Handler = std::function<void(platform::WindowId window, bool foreground)>;

    virtual ~ForegroundEvents();

    // Calls `handler` for every foreground event until the returned handle is removed; the text
    // of the failure when the desktop refuses.
    virtual Expected<platform::HookHandle, std::string> install_foreground_hook(
        Handler handler) = 0;
};

// The thread body for start_ll_hooks_thread, with `foreground` as the foreground-event source
// (null: none).
LowLevelHooks::ThreadBody make_hook_thread_body(std::shared_ptr<ForegroundEvents> foreground);

}  // namespace qm
