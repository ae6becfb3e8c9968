#pragma once
// The CLIPBOARD selection of an X11 display behind the Clipboard interface: XFixes owner events
// advance the sequence number, X-Resource (else _NET_WM_PID) names the owner's process, reads
// convert one target at a time (INCR included; images of other types come back as PNG), writes
// own the selection and serve it, and at exit the content goes to the clipboard manager.

#include <expected>
#include <memory>
#include <string>

#include "platform/api/clipboard.h"

namespace qm::platform {

// Opens a connection of its own to `display_name` (the DISPLAY variable when empty) and serves
// the clipboard from a thread named "stowlark-x11cli"; `own_process` is this process's id.
std::expected<std::unique_ptr<Clipboard>, ClipboardError> open_x11_clipboard(
    const std::string& display_name, ProcessId own_process);

}  // namespace qm::platform
