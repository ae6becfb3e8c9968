#pragma once
// Focus hand-off: the history window and the favorite panel show without the keyboard focus
// (their keys come through the host's keyboard routing). When one of them needs real focus
// (a modal dialog, an overlay with a text field), it asks the host to route keyboard input to
// it, checks that the host agreed, and queues two guarded native tasks on its window: lift
// no-activate, then bring the window to the foreground with a focus confirmation. A hand-off
// whose input session ended while the tasks waited is dropped by the guards. UI thread only.

#include <string>

#include "core/host/host_handle.h"
#include "ui/native/native_tasks.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// The history window's hand-off; "Clipboard input ownership has ended; focus handoff was
// cancelled." (or its Chinese form) when the host did not give it the input.
NativeResult request_clipboard_host_focus(uikit::Window& history_window, const HostCore& host);
// The panel's hand-off; "Panel input session has ended" (or its Chinese form).
NativeResult request_panel_host_focus(uikit::Window& panel_window, const HostCore& host);
// The recorded clipboard route, "/clipboard" when none was recorded.
std::string current_clipboard_route(const HostCore& host);

// The clipboard ownership test: clipboard shown, not in its no-focus presentation, and the
// input surface none or "clipboard".
bool clipboard_input_session_active(const HostCore& host);
// The panel ownership test: input surface "panel", panel visible and not in no-focus mode.
bool panel_input_session_active(const HostCore& host);

}  // namespace qm
