#pragma once
// Routes the host asks the history window to show, the settings-close wait before a management
// page, and the log reveal.

namespace qm {

struct WindowRouteState {};

}  // namespace qm
