#pragma once
// Host toasts: the short notices host operations show the user (results, warnings, errors,
// the copy notification of a new clip). A toast is one JSON payload queued as the host event
// "toast" together with the request that wakes the copy-toast window; the toast's own state
// (its context, HostServices::copy_toast) keeps the payload, the window's place on the monitor
// under the pointer and when it hides by itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/toast_placement.h"
#include "core/input/routing/input_routing_state.h"
#include "core/util/json.h"

namespace qm {

namespace platform {
struct Platform;
}

struct CopyToastContext;
struct HostCore;
struct HostState;
struct ToastState;

// Toast durations are held to this range (milliseconds).
inline constexpr std::int32_t kMinToastDurationMs = 1200;
inline constexpr std::int32_t kMaxToastDurationMs = 15000;
// How long the warnings and errors of host operations stay (milliseconds).
inline constexpr std::int32_t kAlertToastDurationMs = 4200;
// A toast without a duration hides by itself this long after it was shown (milliseconds); one
// with a duration stays that long plus the margin, so that its own fade can finish first.
inline constexpr std::int32_t kDefaultToastHideMs = 3600;
inline constexpr std::int32_t kToastHideMarginMs = 400;
// The work area a toast is laid out on when the desktop reports no monitor.
inline constexpr ToastWorkArea kFallbackToastWorkArea{0, 0, 1920, 1080};

// A placement text as the toast payload names it: "bottom-right", "top-right", else
// "bottom-center". "-" and "_" are ignored and ASCII letter case too ("Bottom_Right").
std::string normalize_toast_placement(std::string_view text);

// The "toast" payload: "kind" (trimmed, ASCII lower case, "info" when blank), "placement" (as
// given), then "message" (trimmed, when not blank), "title" (trimmed, when given and not blank),
// "durationMs" (when given and above 0, held to 1200..15000), "clipItem" (when given) and
// "series" (when not blank), in this order. None when the message is blank and no clip item is
// given: nothing to show. A card of a series takes the place of the shown card of the same
// series, so that the steps of one running task read as one card that changes.
std::optional<Json> build_toast_payload(std::string_view message, std::string_view kind,
                                        std::optional<std::string_view> title,
                                        std::optional<std::int32_t> duration_ms,
                                        std::string_view placement,
                                        const std::optional<Json>& clip_item = std::nullopt,
                                        std::string_view series = {});

// The host's copy-toast context.
const CopyToastContext& copy_toast_of(const HostCore& host);

// When the shown copy toast hides by itself, counted from `now`: none while the pointer rests
// on it or while it owns the keyboard route (`routing`'s route owner); else after its duration
// (held to 1200..15000 ms) plus 400 ms, or after 3600 ms when it has none.
std::optional<RoutingInstant> copy_toast_hide_deadline(const ToastState& toast,
                                                       const InputRoutingState& routing,
                                                       RoutingInstant now);

// The toast took the keyboard route: it stays up while it holds it (no hide deadline).
void hold_copy_toast_for_route(const CopyToastContext& toast);
// The toast's hold on the keyboard route ended (`routing` no longer names it): a shown toast's
// hide deadline is armed again from `now` by copy_toast_hide_deadline.
void rearm_copy_toast_hide(const CopyToastContext& toast, const InputRoutingState& routing,
                           RoutingInstant now);

// The monitor a toast goes to: its work area (physical pixels) and scale (1.0 = 96 DPI).
struct ToastMonitor {
    ToastWorkArea work_area = kFallbackToastWorkArea;
    double scale_x = 1.0;
    double scale_y = 1.0;

    bool operator==(const ToastMonitor&) const = default;
};

// The monitor under the pointer with its scale; when the pointer or its monitor cannot be read,
// the monitor at the screen origin with scale 1.0; without any monitor a 1920 x 1080 area at
// 0,0 (also without a desktop). Asks the desktop: call it without the HostState lock.
ToastMonitor find_toast_monitor(const platform::Platform* desktop);

// Lays the copy toast's window out on `monitor` at the `configured` copy-toast placement (the
// setting's text): the current window size kept (rescaled to the monitor's scale) when
// `keep_current_size` and a layout exists, the toast's own size otherwise.
void resolve_toast_monitor(ToastState& toast, std::string_view configured,
                           const ToastMonitor& monitor, bool keep_current_size);

// Shows a toast as it stands: `placement` is used unchanged (already normalised). The payload
// is build_toast_payload's; none, nothing happens at all. Otherwise, under the HostState lock and
// the toast's state lock inside it: a clip item's "id" becomes the pending copy-toast item; the
// toast is marked visible (the hover hold kept only when it was visible already), its sequence
// raised, the payload stored; the window is laid out on the monitor under the pointer (keeping its
// size when it was shown); the duration and the hide deadline are set (copy_toast_hide_deadline);
// then ShowCopyToast and the "toast" event are queued.
void emit_toast_event(const HostCore& host, std::string_view message, std::string_view kind,
                      std::optional<std::string_view> title,
                      std::optional<std::int32_t> duration_ms, std::string_view placement,
                      const std::optional<Json>& clip_item);

// emit_toast_event for a toast that may go stale before it is shown: `still_current` (when
// set) is asked under the same HostState lock hold that shows the toast, before anything
// changes; false drops the toast unseen. `series` as build_toast_payload takes it.
void emit_toast_event_if(const HostCore& host, std::string_view message, std::string_view kind,
                         std::optional<std::string_view> title,
                         std::optional<std::int32_t> duration_ms, std::string_view placement,
                         const std::optional<Json>& clip_item,
                         const std::function<bool(const HostState&)>& still_current,
                         std::string_view series = {});

// Shows a toast: the given placement when it is not blank, else the configured copy-toast
// placement, normalised; then, under the HostState lock, the copy-toast window is woken and the
// "toast" event queued. A blank message shows nothing. Never fails.
void show_host_toast(const HostCore& host, std::string_view message, std::string_view kind,
                     std::optional<std::string_view> title, std::optional<std::int32_t> duration_ms,
                     std::optional<std::string_view> placement = std::nullopt);

// The copy toast's running operations (its paste and typing actions), which a dismissal stops.
class CopyToastOperations {
public:
    virtual ~CopyToastOperations();

    // Stops the operation this host's copy toast runs, if any, at its next check (lock held).
    virtual void finish_copy_toast_operation(const HostCore& host, HostState& state) const = 0;
    // Whether the operation running for this host's copy toast is the one of the toast session
    // whose open flag is `session`; false when none runs.
    virtual bool runs_copy_toast_session(const HostCore& host,
                                         const std::atomic<bool>* session) const = 0;
};

// No copy-toast window in this process: it never starts an operation, so none is left to stop.
class NoCopyToastOperations final : public CopyToastOperations {
public:
    void finish_copy_toast_operation(const HostCore& host, HostState& state) const override;
    bool runs_copy_toast_session(const HostCore& host,
                                 const std::atomic<bool>* session) const override;
};

// Hides the copy toast for `reason` (lock held): its running operation is stopped, it is marked
// hidden with no layout and no hide deadline, the reason is kept as the last toast reason and
// HideCopyToast is queued. Answers {"ok": true, "visible": false, "reason": reason}, also when
// it was hidden already.
Json dismiss_copy_toast(const HostCore& host, HostState& state, std::string_view reason,
                        const CopyToastOperations& operations);

}  // namespace qm
