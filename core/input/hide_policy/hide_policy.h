#pragma once
// The decision of how the history window goes away by itself. The window can be shown without
// taking the system focus; it then keeps a fake focus (the low-level keyboard hook hands it the
// keys meant for it), and it hides, folds to its title bar or tucks against a screen edge when
// the pointer leaves it, the user clicks elsewhere or another application comes to the front.
//
// One pure function decides all of it from a snapshot of the window's state, the event that
// asked and the time: what to do with the window, the fake focus and a key, with a trace of the
// rule that decided and that rule's fixed explanation. It reads no global state and takes no
// lock; the callers build the snapshot under the host lock and apply the verdict.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dismiss_behavior.h"

namespace qm {

// What asked for an evaluation.
enum class HidePolicyTrigger : std::uint8_t {
    Poll = 0,         // the periodic focus-loss check
    Pointer = 1,      // the pointer moved
    Outside = 2,      // a button press, inside or outside the window
    Foreground = 3,   // another window came to the front
    Deactivated = 4,  // the window lost the activation
    User = 5,         // the title-bar close or an explicit hide
    Shown = 6,
    Hidden = 7,
    Key = 8,  // a key event reached the key router
};

// The trigger's name in the trace ("trigger-poll", ...).
std::string_view hide_policy_trigger_name(HidePolicyTrigger trigger);

// The window's state as the policy reads it. Times are milliseconds since the Unix epoch.
struct HidePolicySnapshot {
    std::int64_t expand_grace_until = 0;      // grace after an expansion; 0 = none
    std::int64_t deactivate_grace_until = 0;  // grace after the window was shown; 0 = none
    // A missing or unrecognised setting counts as EdgeHide.
    DismissBehavior mode = DismissBehavior::EdgeHide;
    bool visible = false;
    bool pinned = false;          // always on top
    bool pointer_inside = false;  // the pointer is on the window or a window of its tree
    bool fake_focus = false;
    bool no_focus_session = false;
    bool shown_without_focus = false;
    // A modal layer of the page is open, or the window itself owns keyboard routing.
    bool modal_open = false;
    bool collapsed = false;    // folded to its title bar
    bool layout_busy = false;  // the window's layout is changing
    // After a fold, the next expand is ignored until the pointer has left once.
    bool ignore_expand_latch = false;
    bool move_active = false;    // a title-bar drag or a system move or size
    bool window_active = false;  // the window holds the system activation
    bool foreground_is_host = false;
    // The window sits where it can tuck against a monitor edge (only looked at in EdgeHide).
    bool edge_dockable = false;
    // The last tuck did not take effect, or the window is still fully visible.
    bool edge_tuck_failed = false;
    // A floating layer of the window is open, or the window owns keyboard routing.
    bool overlay_open = false;
    bool webview_ready = false;  // the page takes keys
    // Key trigger only.
    bool key_modifier_held = false;  // Ctrl, Alt or Win (Shift does not count)
    bool key_is_digit = false;       // 0-9 of either keyboard, when digit keys are enabled
    bool key_is_escape = false;
    bool key_is_navigation = false;   // Tab, Enter, Space, Page Up/Down, End, Home, arrows
    bool key_in_host_dialog = false;  // the foreground is a dialog owned by a host window
    // The foreground is no longer the window in front when the keyboard was taken over, and is
    // none of the host's windows.
    bool foreground_left_target = false;
    bool key_deferred_to_editor = false;  // Key trigger only: a host editor has the keyboard
};

enum class HideAction : std::uint8_t { None = 0, Hide = 1, Collapse = 2, Expand = 3, Edge = 4 };

enum class FakeFocusChange : std::uint8_t { Keep = 0, Set = 1, Clear = 2 };

// What the key router does with a key; None for verdicts of other triggers.
enum class KeyDisposition : std::uint8_t { None = 0, Pass = 1, Digit = 2, Nav = 3, Esc = 4 };

struct HidePolicyVerdict {
    // "start", the trigger's name, the steps passed, the rule code, the result code.
    std::vector<std::string> trace;
    std::string rationale;  // the deciding rule's explanation
    FakeFocusChange fake_focus_change = FakeFocusChange::Keep;
    HideAction action = HideAction::None;
    KeyDisposition key = KeyDisposition::None;
    // The latch's new value; the applier stores it back.
    bool ignore_expand_latch = false;

    // The rule code (the entry before the result code); empty for an empty trace.
    std::string_view rule_code() const;
};

// Decides at `now_ms` (milliseconds since the Unix epoch).
HidePolicyVerdict evaluate_hide_policy(HidePolicyTrigger trigger,
                                       const HidePolicySnapshot& snapshot, std::int64_t now_ms);

// Decides at the current wall-clock time.
HidePolicyVerdict evaluate_hide_policy_now(HidePolicyTrigger trigger,
                                           const HidePolicySnapshot& snapshot);

}  // namespace qm
