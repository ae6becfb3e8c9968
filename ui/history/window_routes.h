#pragma once
// Routes the host asks the history window to show, the settings-close wait before a management
// page, and the log reveal.

#include <optional>
#include <string>
#include <string_view>

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

struct WindowRouteState {};

// The main-page route of a route text, or none.
std::optional<std::string> normalize_main_route(std::string_view route);
// Applies the parked route request, if any.
void apply_pending_route_request(ClipboardPreview& view, uikit::Window& window,
                                 uikit::Context<ClipboardPreview>& cx);
// Opens a main-window route for the view itself (live), or shows the design preview's notice.
void open_main_route_or_notice(ClipboardPreview& view, std::string_view route,
                               uikit::Window& window, uikit::Context<ClipboardPreview>& cx);
// Reveals the latest log off the UI thread; a failure lands in the view's error text.
void spawn_open_log_task(ClipboardPreview& view, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
