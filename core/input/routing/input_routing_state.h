#pragma once
// The input-routing record of the host: everything the routed road of keys and pointer events
// needs while no host window holds the system focus (the route owner, the history window's
// flags, the menu-session click guard, the quick-paste trigger machine and the queue through
// which the hook thread hands quick-paste work to the UI thread). It lives in HostState and is
// read and written only under the host lock. Flags start false, handles 0. The three host window
// handles are HostState members (history_window, panel_window, management_window), not repeated here.
// The copy toast's flags, duration and hide deadline live in its own context
// (HostServices::copy_toast), whose snapshot the routing reads; the super menu's in its own
// (HostServices::super_menu), whose published flags the routing reads. The favorite panel's
// routing flags (shown, pinned, shown without focus, fake focus, overlay, page ready,
// presentation generation and the press waiting for its hit verdict) live in the panel's own
// state (PanelState, HostCore::panel), behind its own lock taken inside the host lock.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "platform/api/input_hooks.h"

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

// The routing clock: monotonic.
using RoutingInstant = std::chrono::steady_clock::time_point;

// The surfaces that may own the keyboard route or be moved.
inline constexpr std::string_view kHistorySurface = "clipboard";
inline constexpr std::string_view kPanelSurface = "panel";
inline constexpr std::string_view kMainSurface = "main";
inline constexpr std::string_view kCopyToastSurface = "copy-toast";

// Side-button numbers of the quick-paste mouse trigger and the session source.
inline constexpr std::uint8_t kSideButtonFirst = 0;   // X1
inline constexpr std::uint8_t kSideButtonSecond = 1;  // X2
inline constexpr std::uint8_t kSideButtonNone = 2;
// Session source of a keyboard-opened quick-paste session (the mouse ones use the button).
inline constexpr std::uint8_t kQuickPasteSourceKeyboard = 2;

// Phases of the quick-paste trigger machine.
inline constexpr std::uint8_t kQuickPastePhaseIdle = 0;
inline constexpr std::uint8_t kQuickPastePhaseOpening = 2;  // 1 is also an opening phase
inline constexpr std::uint8_t kQuickPastePhaseOpen = 3;

// The default quick-paste chord: Alt and the backquote key.
inline constexpr std::uint32_t kBackquoteVirtualKey = 0xC0;

// A command of the quick-paste session: a tag and the payload of that tag.
struct QuickPasteCommand {
    enum class Kind : std::uint8_t {
        None = 0,
        BeginSession = 1,
        Commit = 2,
        Cancel = 3,
        MoveSelection = 4,
        ArmRowAction = 5,
        ArmPasteEnter = 6,
        DeleteActive = 7,
        ArmSequentialPaste = 8,
        CancelSequentialPaste = 9,
    };
    Kind kind = Kind::None;
    bool paste_enter = false;      // Commit
    std::int32_t delta = 0;        // MoveSelection: -1 up, +1 down
    std::uint64_t shortcut = 0;    // ArmRowAction: 1 or 2
    std::uint64_t generation = 0;  // CancelSequentialPaste: the sequential-paste generation

    bool operator==(const QuickPasteCommand&) const = default;
};

// Anchor kinds of a quick-paste input.
inline constexpr std::uint32_t kQuickPasteAnchorUnread = 0;    // the cursor could not be read
inline constexpr std::uint32_t kQuickPasteAnchorPointer = 1;   // x and y hold the pointer
inline constexpr std::uint32_t kQuickPasteAnchorKeyboard = 2;  // no position

// One entry of the quick-paste input queue, consumed by the quick-paste session on the UI
// thread; `epoch` and `token` let it drop entries of an older session or from before a reset.
struct QuickPasteInput {
    WindowHandle window = 0;  // the window in front when the session began
    std::uint32_t anchor_kind = kQuickPasteAnchorUnread;
    std::int32_t x = 0;
    std::int32_t y = 0;
    QuickPasteCommand command;
    std::uint64_t epoch = 0;  // retire_epoch at queue time
    std::uint64_t token = 0;  // trigger_token at queue time
    std::int32_t initial_offset = 0;
    bool alt_menu = false;
    std::uint8_t trigger_kind = kQuickPasteSourceKeyboard;  // 0 X1, 1 X2, 2 keyboard

    bool operator==(const QuickPasteInput&) const = default;
};

// Where the quick-paste overlay is, as the overlay reports it.
struct QuickPasteOverlayPlacement {
    bool visible = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 0.0;
    bool requested = false;
    bool ready = false;
    // The overlay's active row and its item count, and the companion value of its state.
    std::optional<std::int32_t> active_row;
    std::int32_t item_count = 0;
    std::uint64_t companion = 0;
};

// The row a closed quick-paste session had active, remembered for the next one.
struct RememberedQuickPasteRow {
    std::int32_t row = 0;
    std::uint64_t companion = 0;
    RoutingInstant taken;
};

// Whether a window lies inside a host surface, as far as a hook callback can tell.
enum class HitVerdict : std::uint8_t { Outside = 0, Inside = 1, Unknown = 2 };

// A hit verdict prepared off the host lock for a window of another process.
struct HitVerdictCacheEntry {
    RoutingInstant stamp;
    WindowHandle window = 0;
    std::uint32_t process_id = 0;
    std::uint32_t thread_id = 0;
    std::uint64_t foreground_generation = 0;
    HitVerdict verdict = HitVerdict::Unknown;
    // The verdict follows from the window's process alone (this process, or any but the
    // launcher's), so it holds for as long as the window keeps its process and thread, however
    // long the refresh is held up; a launcher window's also depends on its title and activation
    // hint, which can change.
    bool lasting = false;
};

// A press on a window whose verdict against the history window was not prepared yet (the
// pointer got there just before it), with the window session it came in (the show token): the
// next verdict refresh works that window out and settles the press.
struct PendingClipboardPress {
    WindowHandle window = 0;
    bool is_left = false;
    std::array<std::uint8_t, 16> show_token{};
};

// The keyboard procedure's matcher of the text instruction's V, V, Tab.
struct VvTabMatcher {
    std::uint8_t v_count = 0;     // Vs typed in a row (0 to 2)
    std::uint64_t last_v_ms = 0;  // event time of the last V
    WindowHandle foreground = 0;  // the window they were typed in
};

struct InputRoutingState {
    // --- Ownership ---
    // The surface that reads its own keys ("clipboard", "panel", "main", "copy-toast").
    std::optional<std::string> route_owner_surface;
    // Id of the surface instance that took the route.
    std::uint64_t route_owner_token = 0;
    WindowHandle route_owner_window = 0;
    // The window an outside click is tested against while the route is owned.
    WindowHandle route_owner_hit_window = 0;
    // The presses the host's windows took before that window was named (their desktop times):
    // the press that opened it (a right click that opened a menu) may reach the hooks only once
    // it shows, away from the press's point, and is no click outside it.
    std::vector<std::uint32_t> route_owner_earlier_presses;
    // Advanced every time a surface takes the keyboard route, so a keyboard session armed before
    // can tell that the route changed hands in between, even when it is free again.
    std::uint64_t input_route_token = 0;
    // The window a drop is being routed to ("clipboard" or "panel"; core/drop/service/
    // native_drop_import.h); empty while no drop is routed. The super menu's keyboard captures
    // nothing meanwhile.
    std::string native_drop_route;
    // The sequence number of that drop (0 while none), and the last one issued.
    std::uint64_t native_drop_sequence = 0;
    std::uint64_t incoming_drag_sequence = 0;
    // The surface whose title-bar move is in progress.
    std::optional<std::string> moving_surface;
    // The history page's keyboard-focus surface.
    std::optional<std::string> keyboard_focus_surface;

    // --- History window ---
    bool history_window_visible = false;
    // Left and right presses the hooks saw over the history window; each keystroke routed to the
    // window carries the count, so that the window applies it after the presses before it.
    std::uint64_t history_window_presses = 0;
    bool clipboard_pinned = false;  // always on top
    bool clipboard_collapsed = false;
    bool clipboard_edge_hidden = false;  // tucked at a screen edge; the pointer untucks it
    // Moved on whenever the tucked mark is cleared behind a running slide (and when a slide
    // starts), so that the slide's steps see that they are no longer wanted.
    std::uint64_t clipboard_edge_animation_generation = 0;
    // The last tuck did not take effect or the window is still fully visible; cleared when an
    // Edge verdict tucks the window.
    bool clipboard_edge_peek = false;
    // The window sits where it can tuck against a monitor edge.
    bool clipboard_edge_dockable = false;
    bool clipboard_pointer_inside = false;
    // Pointer events the mouse hook has judged the pointer's presence by. The periodic pointer
    // test reads the cursor off the lock: a sample taken before the hook's newest event is older
    // than what the hook stored, and is dropped.
    std::uint64_t pointer_presence_events = 0;
    // When the hook judged the newest of them. A cursor position asked of the desktop before
    // then (a kept answer, from before a press the hook judged since) is older still.
    RoutingInstant pointer_presence_judged_at{};
    // The window holds the fake focus; its queued requests then stay when the pointer leaves.
    bool fake_focus = false;
    // A no-focus keyboard session of the window is open; without the fake focus its queued
    // requests are dropped when the pointer leaves the window.
    bool clipboard_no_focus_session = false;
    bool clipboard_shown_without_focus = false;  // shown without activation
    // The window is the keyboard-routed surface; stands for its activation when the window
    // tracker cannot tell.
    bool clipboard_routing_active = false;
    bool deactivation_recheck_pending = false;  // the focus-loss check re-checks deactivation
    bool foreground_is_host_hint = false;       // the hide policy treats the foreground as ours
    bool caps_lock_held_at_takeover = false;    // the Caps Lock layer of the key router is on
    // Raised when the window's no-focus state changes; the window layer takes and clears it.
    bool no_focus_state_changed = false;
    // The page takes routed keys (true from the start in a headless process).
    bool clipboard_page_ready = false;
    // The window's native runtime is up (set by the window layer once the window is set up;
    // true from the start in a headless process). Routed keys and the side-button trigger of
    // quick paste need it.
    bool window_runtime_ready = false;
    bool clipboard_moving = false;            // a title-area drag is in progress
    bool clipboard_system_moving = false;     // a move or size operation of the system
    bool clipboard_spa_modal_open = false;    // a modal dialog of the page is open
    bool clipboard_spa_overlay_open = false;  // an overlay of the page is open
    bool clipboard_modal_hold = false;        // a floating layer is open
    std::uint64_t modal_layer_count = 0;      // open modal layers; above 0 counts as modal
    bool clipboard_layout_busy = false;       // the window's layout is changing
    bool clipboard_editing = false;           // an inline editor of the window is open
    // The window holds the keyboard for a step of its own; surface sessions of the window do
    // not act meanwhile.
    bool clipboard_keyboard_hold = false;
    // An Escape press released a route owner; every Escape is swallowed until its release.
    bool escape_release_pending = false;
    // Hide policy: its latch and its two grace deadlines (ms since the Unix epoch, 0 = none).
    bool ignore_expand_latch = false;
    std::int64_t expand_grace_until = 0;
    std::int64_t deactivate_grace_until = 0;
    // The external window that was in front when the window took the keyboard, and until when
    // (ms since the Unix epoch) a new foreground window becomes the target instead.
    WindowHandle keyboard_target_window = 0;
    std::int64_t keyboard_target_rebind_until = 0;
    // Kept by the foreground handling: the foreground window (or the last external one while a
    // host window is in front), the newest foreground window that was none of ours, and when
    // the last "foregroundProcessChanged" event went out.
    WindowHandle current_foreground_window = 0;
    WindowHandle last_external_window = 0;
    // The root of the window in front when the history window was last asked to show, until the
    // foreground handling next sees a change: a switch the user made before asking for the
    // window, seen only after it, is not a move away from it.
    WindowHandle foreground_at_show = 0;
    std::optional<RoutingInstant> last_foreground_event_time;

    // --- Main window ---
    bool management_window_visible = false;
    bool main_pinned = false;

    // --- Menu session click guard ---
    bool menu_session_active = false;  // a menu or quick-paste session owns the pointer
    std::optional<RoutingInstant> menu_session_started;
    // A press inside the session window lets a release outside it pass until then.
    std::optional<RoutingInstant> inside_press_until;
    WindowHandle menu_session_window = 0;

    // --- Keyboard sessions and click bookkeeping ---
    // One entry per virtual-key code, set while the key is down (marks auto-repeats).
    std::array<bool, 256> key_down{};
    // Pending input of the key router, cleared by every button press and input reset.
    std::optional<RoutingInstant> pending_input_deadline;
    std::optional<RoutingInstant> pending_input_followup_deadline;
    std::uint8_t pending_input_state = 0;
    std::uint16_t pending_input_code = 0;
    // Advanced by every handled key press and button press.
    std::uint64_t input_token = 0;
    // The V, V, Tab typed so far (the text instruction).
    VvTabMatcher vv_tab_matcher;
    // The events the hooks must be able to swallow for the routing as it stands, as last asked
    // of the hook thread (on a desktop whose hooks only observe, only these can be withheld).
    platform::SwallowScope requested_swallow_scope;

    // --- Quick paste: routing switch, overlay and remembered row ---
    // Whether a quick-paste trigger is configured (set by apply_global_hotkeys).
    bool quick_paste_routing_enabled = true;
    QuickPasteOverlayPlacement quick_paste_overlay;
    std::uint64_t quick_paste_overlay_generation = 0;
    std::optional<RememberedQuickPasteRow> remembered_quick_paste_row;

    // --- Hit verdicts of windows of other processes (prepared off the lock, 500 ms) ---
    std::vector<HitVerdictCacheEntry> hit_verdict_cache;  // at most two entries
    // The history window's press waiting for its window's verdict (raise_outside_click_trigger).
    std::optional<PendingClipboardPress> pending_clipboard_press;
    // The desktop's times of the last presses that reached one of the host's own windows (its
    // menu popups among them), as those windows took them; the oldest go first. The hooks may
    // judge a press only after the window it landed on is gone (a menu entry's click hides
    // the menu), and the window then under its point is not where the press went.
    std::deque<std::uint32_t> host_window_press_times;

    // --- Quick paste: trigger machine ---
    bool modifier_down = false;  // last press of a required modifier, with its event time
    std::uint64_t modifier_down_time_ms = 0;
    bool modifier_up = false;  // last release of a required modifier, with its event time
    std::uint64_t modifier_up_time_ms = 0;
    bool trigger_down = false;  // last trigger-key press taken, with its event time
    std::uint64_t trigger_down_time_ms = 0;
    // Session keys currently down (suppresses their auto-repeat).
    std::unordered_set<std::uint32_t> keys_held;
    std::uint32_t trigger_key = kBackquoteVirtualKey;
    bool needs_ctrl = false;
    bool needs_alt = true;
    bool needs_shift = false;
    bool needs_win = false;
    std::int32_t cycle_count = 0;
    bool released_before_open = false;
    bool session_key_seen = false;
    bool paste_enter_armed = false;
    bool trigger_held = false;
    bool swallow_guard = false;
    std::uint8_t quick_paste_phase = kQuickPastePhaseIdle;  // 0 idle, 1-2 opening, 3 open

    // --- Quick paste: session and mouse trigger ---
    std::uint8_t quick_paste_mode = kQuickPasteSourceKeyboard;  // the session source
    std::uint64_t trigger_token = 0;                            // advanced when a session begins
    std::uint64_t retire_epoch = 0;  // advanced by every cancel and reset
    // trigger_token values of mouse sessions whose side-button release was seen.
    std::set<std::uint64_t> released_sessions;
    std::uint8_t trigger_side_button = kSideButtonNone;  // the configured side button
    std::uint8_t held_side_button = kSideButtonNone;
    bool wheel_used = false;                     // the wheel opened a session during the hold
    bool hold_cancelled = false;                 // the hold opens nothing any more
    bool swallow_side_release = false;           // the side button's release is swallowed
    bool right_press_swallowed = false;          // pairs a swallowed right press with its release
    WindowHandle trigger_foreground_window = 0;  // in front when the side button went down

    // --- Quick paste: input queue ---
    std::deque<QuickPasteInput> quick_paste_inputs;
    // Wakes the UI side after an append; called under the host lock (also inside hook
    // callbacks), so it must not block. Empty: nobody to wake.
    std::function<void()> quick_paste_wake;
};

// Appends the entry to the quick-paste input queue and wakes the UI side.
void push_quick_paste_input(InputRoutingState& routing, const QuickPasteInput& entry);
// Wakes the quick-paste tick to look for work (a window request or an armed sequential paste
// may have given it some); under the host lock, never blocks.
void wake_quick_paste_tick(const InputRoutingState& routing);

// Clears the trigger machine (every field of its group but the chord) and sets it idle.
void reset_trigger_state(InputRoutingState& routing);

}  // namespace qm
