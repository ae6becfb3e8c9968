#pragma once
// The queue of requests from the host to its windows. The host state holds the truth (which
// window is shown, folded, tucked); a queued request is only the notice that the truth changed.
// The UI thread takes the entries in order and applies each one only while the host state still
// agrees with it, so a request that went stale meanwhile is dropped unseen. The counters here
// (generations, activation stamps, the host-state token) are what makes a stale request
// detectable: every purge raises one, and an entry carries the values it was queued or taken
// under.
//
// These are the records and pure helpers; the operations on the host state live in
// core/surface/service/surface_queue_service.h.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/uuid.h"

namespace qm {

// The kinds of request, by their byte (the byte is what callers and the windows exchange).
enum class SurfaceRequestKind : std::uint8_t {
    HideClipboard = 0,
    ShowClipboard = 1,
    CollapseClipboard = 2,
    ExpandClipboard = 3,
    TuckClipboardToEdge = 4,
    UntuckClipboard = 5,
    BeginWindowDrag = 6,
    RefreshHostState = 7,
    ShowQuickPaste = 8,
    HideQuickPaste = 9,
    ShowCopyToast = 10,
    HideCopyToast = 11,
    OpenCopyToastEditor = 12,
    ShowSuperMenu = 13,
    HideSuperMenu = 14,
    RouteOwnerReleased = 15,
    ShowMain = 16,
    HideMain = 17,
    ShowPanel = 18,
    HidePanel = 19,
    PanelNavigateBack = 20,
    PanelRefresh = 21,
    PanelOpenSettings = 22,
    OpenLog = 23,
    QuitUi = 24,
    RoutedDigit = 25,
    RoutedKey = 26,
    RoutedTab = 27,
    RoutedBackspace = 28,
    ClipboardRoutingActivated = 29,
    SurfaceRoutingActivated = 30,
    RoutedFocusSearch = 31,
    RoutedChar = 32,
    RoutedEscape = 33,
    PanelRoutedKey = 34,
    // A press the history window takes as it is, through its own key handling (its bindings,
    // its search field, its dialogs).
    RoutedKeystroke = 35,
};

// How many kinds the host knows; a byte at or above it names none of them.
inline constexpr std::uint8_t kSurfaceRequestKindCount = 36;

// The bytes from here on are the kinds a window defines for itself: its module registers the
// kind with its handler (ui/windows), and the code that pushes it names in the request's `name`
// the window it asks for, so that a process without that window refuses it with that name. The
// host knows of them only what holds for each: the payload tells two requests apart, a push ends
// no route ownership, and no host state or generation holds one back. A byte between the host's
// kinds and these names no kind.
inline constexpr std::uint8_t kFirstWindowRequestKind = 128;

constexpr std::uint8_t kind_byte(SurfaceRequestKind kind) {
    return static_cast<std::uint8_t>(kind);
}

// Whether `kind` is one of the kinds a window defines for itself.
constexpr bool is_window_request_kind(std::uint8_t kind) {
    return kind >= kFirstWindowRequestKind;
}

// A request for the windows: its kind byte, its payload (an object whose members depend on the
// kind: "surface", "owner_id", "digit", "is_repeat", "shift", "key", "character"; null for the
// kinds without one), whether it asks the window to take the focus (kinds 1 and 16 only), and
// the name the error text gives it when no window layer takes it ("The quit request").
struct SurfaceRequest {
    std::uint8_t kind = 0;
    Json payload;
    bool flag = false;
    std::string_view name;
};

class SurfaceKindTable;

// Whether two requests ask for the same thing: equal kinds and, for the kinds that carry a
// payload (except ClipboardRoutingActivated, whose payload is always the same), equal payloads
// (of a window's own kind, every member).
bool surface_target_eq(const SurfaceRequest& a, const SurfaceRequest& b);
// The same over the rows of `kinds` (surface_request_kinds.h) instead of the host's.
bool surface_target_eq(const SurfaceKindTable& kinds, const SurfaceRequest& a,
                       const SurfaceRequest& b);

// The surface whose route ownership a push of this kind ends: "clipboard" for HideClipboard,
// CollapseClipboard and TuckClipboardToEdge, "copy-toast" for HideCopyToast, "main" for
// HideMain, "panel" for HidePanel; none for the other kinds.
std::optional<std::string_view> surface_released_by(std::uint8_t kind);

// The keys routed to the history window (25 to 28, 31 to 33; not 29 or 30).
bool is_clipboard_routed_key(std::uint8_t kind);
// The routed kinds, 25 to 34.
bool is_routed_kind(std::uint8_t kind);

// The payload's "surface" text; none when the payload has none.
std::optional<std::string> request_surface_name(const SurfaceRequest& request);

// The surface a routed request is aimed at, for purges: "clipboard" for 25 to 29 and 31 to 33,
// "panel" for 34, the payload's surface for 30; none for every other kind.
std::optional<std::string> routed_request_surface(const SurfaceRequest& request);

// A surface's two counters: `surface_gen` is raised when the surface's requests are purged,
// `routed_gen` when only its routed keys are.
struct SurfaceGeneration {
    std::uint64_t surface_gen = 0;
    std::uint64_t routed_gen = 0;

    bool operator==(const SurfaceGeneration&) const = default;
};

// Index of a surface's activation stamp.
enum class ActivationSurface : std::uint8_t { Clipboard = 0, Panel = 1, Main = 2 };

// One queued request. `activation_stamp` is meaningful only with `activation`: it records which
// showing of the surface the request belongs to.
struct SurfaceQueueEntry {
    bool activation = false;
    std::uint64_t activation_stamp = 0;
    SurfaceRequest request;
};

// The host-state token: 16 random bytes in the form of a version-4 UUID.
using HostStateToken = std::array<std::uint8_t, 16>;

// Wakes the UI thread's surface task after a push. Signalling never waits for anything but the
// waker's own short lock (no other lock is ever taken inside it), so it may be called under the
// host lock, also inside hook callbacks. The UI either installs a callback (which must not block
// either: it posts to the UI thread) or waits on the signal count.
class UiWaker {
public:
    using Callback = std::function<void()>;

    // Raises the signal count, wakes the waiters and calls the installed callback.
    void wake();
    // Replaces the callback (empty: none). A callback installed after a wake that found none
    // is called once at once: what was pushed before the UI listened (a hotkey pressed while
    // the program starts) is not left for the UI's next timed pass.
    void set_callback(Callback callback);
    // How many times wake() ran.
    std::uint64_t signals() const;
    // Waits until the signal count differs from `seen` or the time is up; returns the count.
    std::uint64_t wait_for_signal(std::uint64_t seen, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t signals_ = 0;
    std::shared_ptr<const Callback> callback_;
    // A wake came while no callback was installed.
    bool missed_ = false;
};

// The surface bookkeeping of the host state, guarded by the host lock. Counters start at 0 and
// only ever increase.
struct SurfaceBookkeeping {
    // First in, first out. Entries are never merged or reordered; purges keep the order of the
    // entries that stay.
    std::deque<SurfaceQueueEntry> surface_queue;
    // Raised for every push of kinds 0 to 5 and for every one of them let through to be applied.
    std::uint64_t clipboard_request_revision = 0;
    // Clipboard, panel, main (indexed by ActivationSurface).
    std::array<std::uint64_t, 3> activation_stamps{};
    SurfaceGeneration clipboard_generation;
    SurfaceGeneration panel_generation;
    SurfaceGeneration main_generation;
    // Raised when the main window's own requests go stale because the window itself went away
    // (hidden or closed) or handed the keyboard to another of this program's windows. Unlike
    // `main_generation`, it stays put when only the keyboard's routing is reset (after a hook
    // missed an event, as while the user types into a file dialog the main window opened),
    // which drops routed keys and nothing of the window: the main window's file picks are
    // bound to this counter (management_window_pick_state).
    std::uint64_t management_window_gen = 0;
    // The history window presents it back (as 32 hex digits) when it asks to hide itself.
    HostStateToken host_state_token = new_uuid_v4_bytes();
    // The favorite panel window's own report of whether it is open.
    bool panel_window_open = false;
    std::shared_ptr<UiWaker> ui_waker = std::make_shared<UiWaker>();
};

// The activation stamp of the surface.
std::uint64_t& activation_stamp(SurfaceBookkeeping& book, ActivationSurface surface);
std::uint64_t activation_stamp(const SurfaceBookkeeping& book, ActivationSurface surface);

// A request as the UI takes it: the entry's activation and stamp, the generation pair that
// guards it (see request_generation), the request and the host-state token at take time.
struct SurfaceRequestEnvelope {
    bool activation = false;
    std::uint64_t activation_stamp = 0;
    std::optional<SurfaceGeneration> generation;
    SurfaceRequest request;
    HostStateToken host_state_token{};
};

// The generation pair that guards a request: the clipboard's for 25 to 29 and 31 to 33, the
// panel's for 34, for 30 the pair of the payload's surface ("main", "panel" or "clipboard";
// none for any other name); none for every other kind.
std::optional<SurfaceGeneration> request_generation(const SurfaceBookkeeping& book,
                                                    const SurfaceRequest& request);

// The pair as 32 lower-case hex digits (the first value, then the second, each as 16 digits);
// none for none.
std::optional<std::string> format_session_id_hex(const std::optional<SurfaceGeneration>& pair);

// The token as 32 lower-case hex digits.
std::string host_state_token_hex(const HostStateToken& token);

}  // namespace qm
