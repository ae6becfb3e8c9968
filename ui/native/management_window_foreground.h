#pragma once
// The management window's ("main" surface) foreground presentation: when the host wants it in
// front with the keyboard focus, it is made temporarily topmost, brought to the foreground with
// a focus confirmation, and the host is sent the management window's keyboard-focus request.
// The temporary topmost state goes as soon as the window loses the foreground to a window it
// does not own (on X11 the root's _NET_ACTIVE_WINDOW is watched instead of a polling timer) or
// is hidden. A pinned management window is topmost anyway and is not tracked. UI thread only.

#include "core/host/host_handle.h"
#include "ui/native/native_tasks.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// Queues present_management_window_foreground on the window under the management-window guard;
// returns the posting result.
NativeResult post_host_focus_task(uikit::Window& window, const HostCore& host);
// The presentation task (run by the dispatcher); on failure the presentation is undone.
NativeResult present_management_window_foreground(const HostCore& host, uikit::Window& window);
// Drops a temporary topmost state and its tracking; nothing when the window is not presented.
NativeResult undo_foreground_presentation(uikit::Window& window);
// True while the window carries a temporary presentation (topmost with tracking).
bool has_foreground_presentation(uikit::Window& window);

}  // namespace qm
