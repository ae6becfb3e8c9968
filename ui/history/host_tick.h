#pragma once
// The history window's heartbeat: host events drained into one batch, applied with the host's
// window requests and the window's housekeeping in one update.

#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

struct HostTickState {};

// Subscribes to the host's UI event broadcast and spawns the task that applies host events,
// window requests and housekeeping (live mode; called once by the view's construction).
void start_host_event_task(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
