#pragma once
// The input-routing record of the host: everything the routed road of keys and pointer events
// needs while no host window holds the system focus (the route owner, the history window's
// flags, the copy toast, the menu-session click guard, the quick-paste trigger machine and the
// queue through which the hook thread hands quick-paste work to the UI thread). It lives in
// HostState and is read and written only under the host lock. Flags start false, handles 0.
// The three host window handles are HostState members (clipboard_window, panel_window,
// main_window), not repeated here.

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

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

// The routing clock: monotonic.
using RoutingInstant = std::chrono::steady_clock::time_point;

// The surfaces that may own the keyboard route or be moved.
inline constexpr std::string_view kClipboardSurface = "clipboard";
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

// The no-focus keyboard session of a native surface: open, and the window whose keys it takes.
struct NoFocusKeyboardSession {
    bool active = false;
    WindowHandle target_window = 0;
};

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
        ArmFifo = 8,
        CancelFifo = 9,
    };
    Kind kind = Kind::None;
    bool paste_enter = false;      // Commit
    std::int32_t delta = 0;        // MoveSelection: -1 up, +1 down
    std::uint64_t shortcut = 0;    // ArmRowAction: 1 or 2
    std::uint64_t generation = 0;  // CancelFifo: the sequential-paste generation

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

struct InputRoutingState {
    // --- Ownership ---
    // The surface that reads its own keys ("clipboard", "panel", "main", "copy-toast").
    std::optional<std::string> route_owner_surface;
    WindowHandle route_owner_window = 0;
    // The window an outside click is tested against while the route is owned.
    WindowHandle route_owner_hit_window = 0;
    // The surface whose title-bar move is in progress.
    std::optional<std::string> moving_surface;

    // --- History window ---
    bool clipboard_window_visible = false;
    bool clipboard_collapsed = false;
    bool clipboard_edge_hidden = false;  // tucked at a screen edge; the pointer untucks it
    bool clipboard_pointer_inside = false;
    // The window holds the fake focus; its queued requests then stay when the pointer leaves.
    bool fake_focus = false;
    // A no-focus keyboard session of the window is open; without the fake focus its queued
    // requests are dropped when the pointer leaves the window.
    bool clipboard_no_focus_session = false;
    // The window's native runtime is up (set by the window layer once the window is set up;
    // true from the start in a headless process). Routed keys and the side-button trigger of
    // quick paste need it.
    bool window_runtime_ready = false;
    bool clipboard_moving = false;         // a title-area drag is in progress
    bool clipboard_system_moving = false;  // a move or size operation of the system

    // --- Copy toast ---
    bool copy_toast_visible = false;
    bool copy_toast_hovered = false;  // held open while the pointer rests on it
    std::optional<std::int32_t> copy_toast_duration_ms;
    std::optional<RoutingInstant> toast_hide_deadline;

    // --- Menu session click guard ---
    bool menu_session_active = false;  // a menu or quick-paste session owns the pointer
    std::optional<RoutingInstant> menu_session_started;
    // A press inside the session window lets a release outside it pass until then.
    std::optional<RoutingInstant> inside_press_until;
    WindowHandle menu_session_window = 0;

    // --- Keyboard sessions and click bookkeeping ---
    NoFocusKeyboardSession no_focus_keyboard_session;
    // One entry per virtual-key code, set while the key is down (marks auto-repeats).
    std::array<bool, 256> key_down{};
    // Pending input of the key router, cleared by every button press and input reset.
    std::optional<RoutingInstant> pending_input_deadline;
    std::optional<RoutingInstant> pending_input_followup_deadline;
    std::uint8_t pending_input_state = 0;
    std::uint16_t pending_input_code = 0;
    // Advanced by every handled key press and button press.
    std::uint64_t input_token = 0;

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

// Clears the trigger machine (every field of its group but the chord) and sets it idle.
void reset_trigger_state(InputRoutingState& routing);

}  // namespace qm
