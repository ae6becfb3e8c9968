#pragma once
// The process-wide hover registry: which window may show a hover preview and when a shown or
// scheduled one must come down. It keeps the registrations of the owner windows (by window,
// page token and epoch), hands out tickets for every grant and withdrawal, remembers the one
// request that may hold the popup (with its deadline 500 ms after the request), queues failure
// notices for the owners and sends a hide request to the popup service whenever something it
// granted is withdrawn. Its mutex is held only for short updates, never while the popup
// service or the window layer is called.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/screen_point.h"
#include "ui/hover/hover_content.h"

namespace spdlog {
class logger;
}

namespace qm {

// A window of the desktop as the platform names it (an X window id); 0 is no window.
using WindowHandle = std::uint64_t;

class HoverRegistry;

// The clock of deadlines, and how long a request waits before it is shown.
using HoverClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kHoverDelay{500};

// The failure texts of the registry.
inline constexpr std::string_view kHoverOwnerNotOwnWindow =
    "Hover owner must be the current UI thread's own window";
inline constexpr std::string_view kHoverOwnerUnavailable = "Hover owner is unavailable";
inline constexpr std::string_view kHoverServiceClosed = "Hover service is closed";
inline constexpr std::string_view kHoverOwnerRetired = "Hover owner session is retired";
inline constexpr std::string_view kHoverCleanupNotReplaced = "Cannot replace hover owner cleanup";
inline constexpr std::string_view kHoverCleanupNotRegistered =
    "Cannot register hover owner cleanup";
inline constexpr std::string_view kHoverInvalidAnchor = "Invalid hover anchor or scale";
inline constexpr std::string_view kHoverAnchorOutOfRange =
    "Hover anchor exceeds screen coordinates";
inline constexpr std::string_view kHoverAnchorTooSmall =
    "Hover anchor is smaller than a physical pixel";

// The identity of one registration; equal when all three fields are.
struct HoverOwnerKey {
    WindowHandle window = 0;
    std::uintptr_t page_token = 0;  // chosen by the owner for its current page; only compared
    std::uint64_t epoch = 0;        // assigned at registration, one higher each time

    bool operator==(const HoverOwnerKey&) const = default;
};

// Why a preview comes down: a single ticket was cancelled (the popup may fade out), or the
// owner's hover was cleared (at once).
enum class HoverHideReason : std::uint8_t { ticket_cancelled = 0, owner_cleared = 1 };

// A hide request for the popup service: the owner window it concerns and the ticket taken for
// the withdrawal.
struct HoverHideRequest {
    WindowHandle owner = 0;
    std::uint64_t ticket = 0;
    HoverHideReason reason = HoverHideReason::owner_cleared;

    bool operator==(const HoverHideRequest&) const = default;
};

// How the popup service took a request: acted on it, or did not act on it at once.
enum class HoverSubmitState : std::uint8_t { done, suspended };

// A rectangle in physical screen pixels: left and top inclusive, right and bottom exclusive
// (an anchor has right > left and bottom > top).
struct HoverScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const HoverScreenRect&) const = default;
    std::int64_t width() const { return std::int64_t{right} - left; }
    std::int64_t height() const { return std::int64_t{bottom} - top; }
};

// The kind of a request for the popup service: a preview text, an image named by its
// loopback path, or taking the preview down.
enum class NativeHoverKind : std::uint8_t { text, image, hide };

// A request for the popup service: what to show, where and for whom. The registry makes the
// show requests when a request's deadline has come, with the anchor on the screen already in
// physical pixels (`captured`); a request with a logical anchor gives it relative to the owner's
// client area. The service ignores a ticket of an owner that is not higher than the last one it
// saw, and sets the popup generation while it processes the request.
struct NativeHoverRequest {
    NativeHoverKind kind = NativeHoverKind::text;
    WindowHandle owner = 0;
    std::uint64_t ticket = 0;
    HoverHideReason hide_reason = HoverHideReason::owner_cleared;  // hide kind
    bool captured = true;
    HoverScreenRect anchor;  // captured: physical screen pixels
    double x = 0;            // not captured: logical pixels of the owner's client area
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;  // physical pixels per logical pixel of the owner window
    bool dark = false;
    std::optional<std::string> text;        // text kind
    std::optional<std::string> image_path;  // image kind: "/api/clip/items/{id}/image", ...
    std::optional<std::string> caption;     // image kind
    std::uint64_t popup_generation = 0;     // set by the service while it processes it

    bool operator==(const NativeHoverRequest&) const = default;
};

// How a show request ended: applied, ignored or found stale (all success), or its error text.
// Called exactly once, on any thread.
using HoverShowDone = std::move_only_function<void(Expected<void, std::string>)>;

// What the registry asks of the popup service that owns the preview window.
class HoverPopupService {
public:
    virtual ~HoverPopupService();
    // Links an owner window to the popup before its first request; an error text refuses it.
    virtual Expected<void, std::string> link_owner_window(WindowHandle owner) = 0;
    // Takes a hide request; done, suspended, or an error text.
    virtual Expected<HoverSubmitState, std::string> submit_hide(
        const HoverHideRequest& request) = 0;
    // Takes a show request; the service prepares it (an image is fetched and decoded first)
    // and calls `done` once it was shown, ignored or found stale, or with its error text.
    virtual void submit_show(NativeHoverRequest request, HoverShowDone done) = 0;
    // Hides the preview of that owner directly (failures are the service's to log).
    virtual void hide_for_owner_quietly(WindowHandle owner) = 0;
    // Asks the popup to shut down (failures are the service's to log).
    virtual void request_shutdown() = 0;
};

// Starts the popup service, or answers why it cannot start.
using HoverPopupServiceStart =
    std::function<Expected<std::shared_ptr<HoverPopupService>, std::string>()>;

// What the registry asks of the window layer about an owner window. The cleanup hook is the
// window layer's watch on the owner's events: while installed it hands them to
// `deliver_hover_owner_event` with the registry it was installed for, and it goes with the
// window.
class HoverOwnerWindows {
public:
    virtual ~HoverOwnerWindows();
    // Succeeds when the window is live, of this process and owned by the calling thread; else
    // kHoverOwnerNotOwnWindow (or why the window layer cannot tell).
    virtual Expected<void, std::string> check_own_window(WindowHandle window) const = 0;
    // The screen position of the window's client point (0, 0) in physical pixels; none when
    // the window system does not tell.
    virtual std::optional<ScreenPoint> client_origin(WindowHandle window) const = 0;
    // The registry the window's cleanup hook was installed for (possibly gone); none when the
    // window has no hook.
    virtual std::optional<std::weak_ptr<HoverRegistry>> cleanup_hook(WindowHandle window) const = 0;
    // Removes the window's hook; false when it could not be removed.
    virtual bool remove_cleanup_hook(WindowHandle window) = 0;
    // Installs a hook for `registry`; false when it could not be installed.
    virtual bool install_cleanup_hook(WindowHandle window,
                                      std::weak_ptr<HoverRegistry> registry) = 0;
};

// An event of an owner window, as the cleanup hook sees it.
enum class HoverOwnerEvent : std::uint8_t {
    moved,
    resized,
    context_menu,
    key_down,  // system keys included
    button_down,
    wheel,  // either direction
    scale_changed,
    shown,
    hidden,
    destroyed,
};

// What the cleanup hook does with an event: every listed event but `shown` takes the window's
// preview down, `hidden` and `destroyed` also end its registration; a registry that is gone is
// passed over.
void deliver_hover_owner_event(const std::weak_ptr<HoverRegistry>& registry, WindowHandle window,
                               HoverOwnerEvent event);

// A registration of one window and page: a shared reference to the registry and the key.
// Copies are further references; when the last one goes, the registration ends.
class HoverOwner {
public:
    const HoverOwnerKey& key() const;
    HoverRegistry& registry() const;
    // Whether the registration still holds its rights (is_hover_owner_current).
    bool is_current() const;

private:
    friend class HoverRegistry;
    struct Registration;
    explicit HoverOwner(std::shared_ptr<const Registration> registration);
    std::shared_ptr<const Registration> registration_;
};

// A preview request of a row: the target, the anchor (the hovered element's visible bounds in
// the owner window's logical pixels, relative to its client area), the window's scale
// (physical pixels per logical pixel) and whether it uses the dark theme.
struct HoverRequest {
    HoverTarget target;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
    bool dark = false;
};

// The request's anchor on the screen: origin + round(scale × coordinate), halves away from
// zero, the far edges rounded from the scaled far coordinates. Fails with the registry's anchor
// texts.
Expected<HoverScreenRect, std::string> hover_screen_anchor(const HoverRequest& request,
                                                           ScreenPoint client_origin);

// The latest accepted request, as it waits for its deadline: what the delayed showing of a
// preview starts from.
struct HoverPendingRequest {
    HoverOwnerKey owner;
    std::uint64_t ticket = 0;
    HoverClock::time_point request_time;
    HoverClock::time_point deadline;  // request time + kHoverDelay
    bool suppression_check = false;   // an image target: suppressing the owner withdraws it
    HoverTarget target;
    HoverScreenRect anchor;
    double scale = 1;
    bool dark = false;
};

// A failure notice for an owner: the message and the ticket of the request that failed.
struct HoverNotice {
    std::string message;
    std::uint64_t ticket = 0;

    bool operator==(const HoverNotice&) const = default;
};

// Starts the delayed showing of an accepted request (detached: nobody waits for it), with a
// further reference to its owner and a copy of the request as it was accepted.
using HoverRequestStart = std::function<void(HoverOwner owner, HoverPendingRequest request)>;

// The handles the registry uses besides the popup service. A null clock reads HoverClock; a
// null log logs nothing. A null start shows nothing: requests are scheduled and withdrawn, but
// their deadlines pass without effect.
struct HoverRegistryParts {
    std::shared_ptr<HoverOwnerWindows> windows;
    std::function<HoverClock::time_point()> clock;
    std::shared_ptr<spdlog::logger> log;
    HoverRequestStart start_request;
};

// Starts the popup service, then builds an open registry around it; the service's error text
// is returned unchanged.
Expected<std::shared_ptr<HoverRegistry>, std::string> create_hover_registry(
    HoverRegistryParts parts, const HoverPopupServiceStart& start_popup_service);

class HoverRegistry : public std::enable_shared_from_this<HoverRegistry> {
public:
    // Use create_hover_registry.
    HoverRegistry(HoverRegistryParts parts, std::shared_ptr<HoverPopupService> popup);
    HoverRegistry(const HoverRegistry&) = delete;
    HoverRegistry& operator=(const HoverRegistry&) = delete;

    // Registers the calling thread's window for its page, replacing any earlier registration
    // of the window (whose preview comes down). The suppressed flag carries over when the page
    // token is the same.
    Expected<HoverOwner, std::string> register_hover_owner(WindowHandle window,
                                                           std::uintptr_t page_token);
    // Whether the key's registration still holds its rights.
    bool is_hover_owner_current(const HoverOwnerKey& key);

    // Schedules a preview of the owner's row: the ticket when scheduled; none when refused (an
    // image target of a suppressed owner); an error text when the window, the numbers or the
    // registration do not allow it. Takes down the preview any owner had.
    Expected<std::optional<std::uint64_t>, std::string> request_hover(const HoverOwner& owner,
                                                                      const HoverRequest& request);
    // Withdraws the request of that ticket while it is still the pending one (a soft hide).
    void cancel_hover_ticket(const HoverOwner& owner, std::uint64_t ticket);
    // Takes any preview of the owner down; never fails.
    void cancel_owner_hover(const HoverOwner& owner);
    // While suppressed, image targets are refused and a suppression withdraws the owner's
    // preview. Fails with kHoverOwnerRetired for a retired registration.
    Expected<void, std::string> set_hover_owner_suppressed(const HoverOwner& owner,
                                                           bool suppressed);

    // The oldest failure notice of a current owner (one per call); a retired owner's notices
    // are dropped.
    std::optional<HoverNotice> take_hover_notice(const HoverOwner& owner);
    // Queues a failure of the pending request of that key and ticket, due and not withdrawn,
    // and takes its preview down; anything else is discarded. At most 16 notices are kept.
    void post_hover_failure(const HoverOwnerKey& key, std::uint64_t ticket, std::string message);

    // Whether the request of that key and ticket is still the one to show now: the key is
    // current, it is the pending request, its deadline has come, and, for an image target, the
    // owner is not suppressed.
    bool is_hover_request_valid(const HoverOwnerKey& key, std::uint64_t ticket);
    // A copy of the latest accepted request, while it is pending.
    std::optional<HoverPendingRequest> pending_hover_request();
    // The popup service the registry talks to (show requests go to it from the delayed
    // showing).
    HoverPopupService& popup_service() const { return *popup_; }

    // An event of an owner window (from its cleanup hook): takes the window's preview down and
    // drops its notices; `destroyed` (hidden or destroyed) also ends its registration.
    void handle_owner_window_event(WindowHandle window, bool destroyed);

    // Closes the registry for good: the shown preview comes down, every registration is
    // retired, then the popup service is asked to shut down. A closed registry stays closed;
    // closing it again only repeats the shut-down request.
    void close_hover_registry();

private:
    struct OwnerEntry {
        HoverOwnerKey key;
        bool suppressed = false;
    };
    struct QueuedNotice {
        HoverNotice notice;
        HoverOwnerKey owner;
    };
    struct State {
        std::unordered_map<WindowHandle, OwnerEntry> owners;
        std::uint64_t epoch_counter = 0;
        std::uint64_t ticket_counter = 0;
        std::optional<HoverOwnerKey> active;
        std::optional<HoverPendingRequest> pending;
        std::deque<QueuedNotice> notices;
        bool closed = false;
    };

    friend class HoverOwner;
    void unregister_hover_owner(const HoverOwnerKey& key);
    HoverClock::time_point now() const;
    static bool is_current(const State& state, const HoverOwnerKey& key);
    static bool is_valid(const State& state, const HoverOwnerKey& key, std::uint64_t ticket,
                         HoverClock::time_point now);
    static std::optional<HoverHideRequest> clear_owner(State& state, const HoverOwnerKey& key);
    static std::optional<HoverHideRequest> remove_hover_owner(State& state,
                                                              const HoverOwnerKey& key);
    Expected<void, std::string> attach_cleanup_hook(WindowHandle window);
    void hide_native_hover(const std::optional<HoverHideRequest>& hide);

    const HoverRegistryParts parts_;
    const std::shared_ptr<HoverPopupService> popup_;
    Guarded<State> state_;
};

}  // namespace qm
