#pragma once
// Routes the host asks the history window to show, and the log reveal.
//
// A route request (the management window's showing, with the route the host stored for it) is
// parked in the view and applied when nothing holds it back: while the window quits it stays
// parked. Main pages open in the management window, settings pages in the settings window; the
// two are windows of their own, so a management page opens beside an open settings window.

#include <optional>
#include <string>
#include <string_view>

#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "ui/windows/route_texts.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// A parked route request: the host's request (its kind and the session data that
// should_apply_surface_request checks) and the route text stored with it, if any.
struct RouteRequest {
    SurfaceRequestEnvelope request;
    std::optional<std::string> route;
};

struct WindowRouteState {
    // At most one request waits; a newer one replaces it.
    std::optional<RouteRequest> pending_route_request;
};

// The design preview's answer to a page request, in the UI language.
std::string design_preview_settings_notice();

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
