#pragma once
// The key and pointer verdicts of the routed road: which keys the low-level keyboard hook takes
// for the host's windows while another application keeps the system focus (the history window
// shown without activation, the favorite panel, the quick-paste machine, the super menu and a
// running sequential paste), and what they become: surface requests for the windows, quick-paste
// inputs, or a "digitKey" host event.
//
// Everything here runs with the HostState lock held by the caller, mostly on the hook thread
// inside a hook callback: every desktop query is one cheap call, no lock is waited for but the
// favorite panel's (taken inside for the panel's fields alone, and never held across a call),
// and a request that no window layer takes is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/host/host_handle.h"
#include "core/input/routing/input_router.h"
#include "core/input/routing/keyboard_target.h"
#include "core/input/routing/low_level_key_event.h"
#include "core/input/routing/quick_paste_trigger.h"
#include "core/input/service/virtual_keys.h"
#include "core/surface/surface_requests.h"
#include "platform/api/window_system.h"

namespace qm {

struct HidePolicyHandles;
class SuperMenuContext;
struct SequentialPasteContext;

// The name a web page gives a navigation key ("Enter", " ", "PageUp", "ArrowDown", ...); empty
// for any other key.
std::string_view navigation_key_name(std::uint32_t virtual_key);

// The name the windows' key bindings give a key ("delete", "f2", "a", ";", "enter"); empty for
// a key they have no name for (the modifier keys among them).
std::string_view keystroke_key_name(std::uint32_t virtual_key);

// The routed keystroke request for a press the history window takes as it is: the key's
// binding name, the modifiers held, the text it types, whether it is an auto-repeat, and how
// many presses the hooks saw over the window before it ("pressesBefore"). The window feeds it
// through its own key handling, so its bindings (Delete, Ctrl+C, ...), its search field and its
// dialogs' inputs get it as if the window had the focus, after the presses before it.
Json routed_keystroke_payload(const LowLevelKeyEvent& event, std::string_view key, bool is_repeat,
                              std::uint64_t presses_before);

// The history window's no-focus test: whether its no-focus keyboard session may capture keys
// with `foreground` in front (its native side attached, shown and ready for routed keys, not
// folded, tucked, edited, moved or behind a modal, quick paste and the super menu closed, no
// Escape consumed, and the window itself in front or the keyboard target it holds the fake
// focus for, the favorite panel not holding the fake focus). The HostState and panel locks held.
bool no_focus_capture_possible(const HostState& state, const PanelState& panel,
                               const SuperMenuContext& menu, WindowHandle foreground);

// Whether a menu of the history window holds the keyboard route: the window owns the route with
// a menu or popover of it open, and no sequential-paste preview keyboard session takes the keys.
// Every key is the menu's then, through the window's own key handling. The HostState lock held.
bool clipboard_menu_holds_keys(const HostState& state);

// What the quick-paste routing reaches beyond the locked state: the input router (its part of
// ending the keyboard session), the windows' request queue (the overlay's hide request), the
// desktop's pointer and keys, and the hook thread's mouse-hook reinstall.
struct QuickPasteTriggerHandles {
    const InputRouter& router;
    const SurfaceRequests& surfaces;
    std::shared_ptr<const platform::WindowSystem> windows;    // none: no pointer position
    std::shared_ptr<const platform::InputHooks> input_hooks;  // none: every key reads as up
    std::function<void()> reprioritize_mouse_hook;            // may be empty
    // The host's quick-paste session, which the routing's end ends; none: there is none to end.
    std::shared_ptr<Guarded<QuickPasteSession>> quick_paste;
    // The host's sequential paste, whose snapshot the routing reads; none: no queue is armed.
    std::shared_ptr<const SequentialPasteContext> sequential_paste;
};

// The handles as the host holds them; the reinstall refers to `host`.
QuickPasteTriggerHandles quick_paste_trigger_handles(const HostCore& host);

// The quick-paste routing's view for one event with `foreground` in front. The context refers to
// the handles' router and request queue and to `state`: use it within the locked call only.
QuickPasteTriggerContext quick_paste_trigger_context(const QuickPasteTriggerHandles& handles,
                                                     HostState& state, WindowHandle foreground);

// Decides one key event that the keyboard hook's own sessions left: true swallows it.
// `is_repeat`: the key was already down.
bool route_low_level_key(const HostCore& host, HostState& state, const LowLevelKeyEvent& event,
                         WindowHandle foreground, bool is_repeat);

// The favorite panel's keys while it holds the fake focus: its navigation keys, and its own
// chords and editing keys (Ctrl+A, Ctrl+C, Ctrl+F, Ctrl+Z, Delete, Backspace) as a keystroke of
// its key handling; true swallows.
bool route_panel_key(const HostCore& host, HostState& state, const LowLevelKeyEvent& event,
                     bool is_repeat);

// Escape dismisses a panel shown without focus that holds the fake focus; true when it did.
bool dismiss_panel_on_escape(const HostCore& host, HostState& state);

// Ctrl+F: the history window's search field takes the keyboard for real.
void focus_history_search(const HostCore& host, HostState& state);

// Queues the digit for the history window's list and emits "digitKey" {"digit": digit}.
void route_digit_key(const HostCore& host, HostState& state, std::uint32_t digit, bool is_repeat);

// Escape cancels a running sequential paste when no host surface wants the key; true when the
// key is swallowed (the cancel queued, or a repeat that must not reach the application).
bool cancel_sequential_paste_on_escape(const HostCore& host, HostState& state, WindowHandle foreground,
                           bool is_repeat);

// Whether the history window may take the keyboard now: shown with an open no-focus session, and
// the fake focus set, or (unpinned) the pointer on it: in Fold mode on its rectangle or margin,
// else over one of its windows. Without a window handle or desktop, and in a headless process,
// the stored pointer-inside flag answers; a pointer that cannot be read answers false.
bool may_take_keyboard_now(const HostCore& host, const HostState& state);

// The history window's part of the locked state that its pointer test reads.
HistoryWindowPointerState history_window_pointer_state(const HostState& state);

// Whether the screen point is on the shown history window (in Hide and Fold mode also within 8
// pixels around it). Without a window handle or desktop the stored pointer-inside flag answers.
bool point_in_window_rect(const HostWindowQuery& query, const HistoryWindowPointerState& history,
                          std::int32_t x, std::int32_t y);

// A button press: moves the panel's fake focus to where the press landed, and a press outside a
// panel shown without focus dismisses it unless it is pinned. A press on a window of another
// process whose verdict is not prepared yet is left pending (and the quick-paste tick woken) for
// settle_pending_panel_press.
void route_panel_pointer_event(const HidePolicyHandles& handles, HostState& state, std::int32_t x,
                               std::int32_t y);

// Settles the pending press with the verdict of its window among `verdicts` (worked out after
// the press) as route_panel_pointer_event would have: nothing when no press is pending, when
// `verdicts` does not judge its window (it stays pending), or when the panel was shown or hidden
// since or no longer takes outside presses (the press is dropped).
void settle_pending_panel_press(const HidePolicyHandles& handles, HostState& state,
                                std::span<const HitVerdictCacheEntry> verdicts);

}  // namespace qm
