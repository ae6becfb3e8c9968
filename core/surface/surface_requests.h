#pragma once
// What host code asks of the windows: requests queued for the window layer (show, refresh, hide,
// quit, ...), and the window state that window-bound pick sessions compare. The window layer
// implements SurfaceRequests; a process without one has UnavailableSurfaceRequests, so callers
// never ask whether there is a window layer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
struct HostState;

// The main window's state that window-bound pick sessions compare with what they captured.
struct ManagementWindowPickState {
    bool management_window_shown = false;        // the host marks the main window as shown
    bool history_window_active = false;  // the host marks the history window as active
    std::uint64_t surface_request_id = 0;  // identity of the main window's latest request
    std::uint64_t surface_counter = 0;     // the main window's surface counter
};

// The window layer as host code calls it. Calls marked "lock held" run with the HostState lock
// held and never take it.
class SurfaceRequests {
public:
    virtual ~SurfaceRequests();

    // Queues the request and wakes the windows (lock held); the error text when it goes nowhere.
    virtual Expected<void, std::string> push_surface_request(
        HostState& state, const SurfaceRequest& request) const = 0;
    // Runs `first` without the HostState lock and, when it gave no error text, queues the request
    // under the lock; `first`'s error text otherwise. When no window would take the request,
    // nothing runs and the answer is the request's error text.
    virtual Expected<void, std::string> push_surface_request_after(
        const HostCore& host, const SurfaceRequest& request,
        const std::function<std::optional<std::string>()>& first) const = 0;
    // Drops the queued requests aimed at "clipboard", "panel" or "main" (lock held).
    virtual void discard_surface_requests(HostState& state, std::string_view surface) const = 0;
    // Drops the queued history-window requests and advances its request counter (lock held).
    virtual void discard_history_surface_requests(HostState& state) const = 0;
    // Drops the queued requests that would show "clipboard" or "main" with activation and
    // advances that surface's activation stamp (lock held).
    virtual void discard_surface_activation_requests(HostState& state,
                                                     std::string_view surface) const = 0;
    // Hides the history window: drops its queued requests and activations, marks it hidden,
    // queues its hide request and resets the keyboard session (lock held); the error text when
    // it cannot.
    virtual Expected<void, std::string> hide_history_window(HostState& state) const = 0;
    // Whether no request waits in the queue (lock held); true without a window layer, which
    // never queues anything.
    virtual bool surface_queue_empty(const HostState& state) const = 0;
    // The main window's pick state (lock held); none when no window layer reports it.
    virtual std::optional<ManagementWindowPickState> management_window_pick_state(
        const HostState& state) const = 0;
};

// No window layer in this process: nothing is queued, dropped or reported; requests and hiding
// answer "… is not available in this process.".
class UnavailableSurfaceRequests final : public SurfaceRequests {
public:
    Expected<void, std::string> push_surface_request(HostState& state,
                                                     const SurfaceRequest& request) const override;
    Expected<void, std::string> push_surface_request_after(
        const HostCore& host, const SurfaceRequest& request,
        const std::function<std::optional<std::string>()>& first) const override;
    void discard_surface_requests(HostState& state, std::string_view surface) const override;
    void discard_history_surface_requests(HostState& state) const override;
    void discard_surface_activation_requests(HostState& state,
                                             std::string_view surface) const override;
    Expected<void, std::string> hide_history_window(HostState& state) const override;
    bool surface_queue_empty(const HostState& state) const override;
    std::optional<ManagementWindowPickState> management_window_pick_state(
        const HostState& state) const override;
};

}  // namespace qm
