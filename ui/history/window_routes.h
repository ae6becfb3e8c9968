#pragma once
// Routes the host asks the history window to show, the settings-close wait before a management
// page, and the log reveal.
//
// A route request (the management window's showing, with the route the host stored for it) is
// parked in the view and applied when nothing holds it back: while the settings window is being
// closed, or while the window quits, it stays parked. Main pages open in the management window,
// settings pages in the settings window; a management page while the settings window is open
// first closes the settings window (which saves its pending writes) and is applied again once it
// has closed.

#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "ui/history/quit_gate.h"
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

// The settings window's asynchronous close, for pages whose settings window saves its pending
// writes before it closes: the pages seam implements it beside HistoryWindowPages. Pages that
// do not implement it answer at once through HistoryWindowPages::request_settings_close.
class SettingsCloseWait {
public:
    virtual ~SettingsCloseWait() = default;
    // Asks the open settings window to close once its pending writes are saved; its answer.
    virtual LeaveReplyReceiver request_settings_window_close(uikit::App& app) = 0;
};

// The answer of a settings window that asked to stay open.
std::string settings_window_stays_message();

struct WindowRouteState {
    // At most one request waits; a newer one replaces it.
    std::optional<RouteRequest> pending_route_request;
    // A close request to the settings window is outstanding.
    bool settings_closing = false;
};

// The refusal of a route that no window of this interface serves, in the UI language.
std::string unserved_route_message();
// The text of a settings-close wait whose answer never came, in the UI language.
std::string settings_wait_interrupted_message();
// The design preview's answer to a page request, in the UI language.
std::string design_preview_settings_notice();

// A route cut for comparison: up to its first "?" or "#", trailing "/" removed.
std::string_view cut_route(std::string_view route);
// "/main/settings/dataLocation" for the data-location spellings, else none.
std::optional<std::string> data_location_route_alias(std::string_view route);
// The route with the old spellings rewritten (data location, explorer, mobile sync).
std::string apply_route_aliases(std::string_view route);
// The main-page route of a route text, or none.
std::optional<std::string> normalize_main_route(std::string_view route);
// The settings page id of a route under /main/settings or /settings ("global" for none,
// "homeGlobal" for "system"), or none.
std::optional<std::string> parse_settings_route(std::string_view route);

// Applies the parked route request, if any.
void apply_pending_route_request(ClipboardPreview& view, uikit::Window& window,
                                 uikit::Context<ClipboardPreview>& cx);
// Opens a main-window route for the view itself (live), or shows the design preview's notice.
void open_main_route_or_notice(ClipboardPreview& view, std::string_view route,
                               uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// Shows the newest log file in the file manager; none on success, else the text for the user.
// Blocks (reads the logs folder, talks to the file manager): run it off the UI thread.
std::optional<std::string> reveal_latest_log(const HostCore& host);
// Reveals the latest log off the UI thread; a failure lands in the view's error text.
void spawn_open_log_task(ClipboardPreview& view, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
