#pragma once
// What the history window itself asks of the host: whether a request of the host still applies,
// the management window's showing, the log reveal, the host's view of the window (its chrome
// state, its identity, its edge tuck) and what the window state report reads. One typed
// operation each, in the window's terms; ui/app builds the implementation over the host's
// operations (the same calls the window made itself, so the replies stay the same) and the
// start-up hands it to the live window (HistoryWindowHost::operations).
//
// The operations that only read or set the host's state return at once; reveal_latest_log waits
// on the file manager, so the window calls it on its background executor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "ui/history/host_chrome.h"

namespace qm::uikit {
class Window;
}

namespace qm {

class HistoryWindowOperations {
public:
    virtual ~HistoryWindowOperations() = default;

    // --- Requests and routes ---
    // Whether the host's request still applies (its session and host state are current).
    virtual bool request_applies(const SurfaceRequestEnvelope& request) const = 0;
    // Shows the management window at `route`, or the refusal's text.
    virtual Expected<void, std::string> show_management_window(std::string_view route) const = 0;
    // After a refused showing: the management window is no longer marked visible unless
    // `keep_main_visible`, and a hidden history window is shown so that the refusal reaches the
    // user (a failure of that is logged).
    virtual void settle_refused_showing(bool keep_main_visible) const = 0;
    // Exports the newest log and shows it in the file manager; the failure's text, none when it
    // was shown.
    virtual std::optional<std::string> reveal_latest_log() const = 0;

    // --- The host's view of the window ---
    // The history window the host has registered; none before one is.
    virtual std::optional<WindowHandle> history_window_handle() const = 0;
    // The host's chrome state of `window`, its edge tuck measured and stored first.
    virtual HostChromeState chrome_state(uikit::Window& window) const = 0;
    // Measures and stores whether `window` sits tucked at a screen edge; the stored flag.
    virtual bool update_edge_tuck(uikit::Window& window) const = 0;
    // The window's handle, surface counters and show state as the host keeps them.
    virtual ClipboardWindowIdentity window_identity() const = 0;

    // --- What the window state report reads ---
    // The copy toast the host shows; none while it is hidden.
    virtual std::optional<ShownCopyToast> shown_copy_toast() const = 0;
    // Whether the host runs as an isolated instance (the start-up's process marker).
    virtual bool isolated_instance() const = 0;
};

}  // namespace qm
