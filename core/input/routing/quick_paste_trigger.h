#pragma once
// The quick-paste trigger: turns the key and wheel events the low-level hooks see into
// quick-paste commands queued for the session on the UI thread, and tells the hook whether to
// swallow each event. A session opens by holding the chord's modifiers and pressing its trigger
// key (again to cycle), or by holding the configured mouse side button and turning the wheel;
// releasing the modifiers commits, Escape cancels.
//
// Everything here runs under the host lock on the hook thread, inside hook callbacks: nothing
// waits. What the routing needs from outside the record (the window in front, the pointer, the
// live key state, the settings, the window layer's requests) comes in a QuickPasteTriggerContext.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/input/routing/input_routing_state.h"
#include "core/input/routing/low_level_key_event.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "platform/api/input_hooks.h"

namespace qm {

// Whether a key is down at this moment (the asynchronous key state); generic Ctrl, Alt and
// Shift (0x11, 0x12, 0x10) are down when either side's key is.
using KeyStateQuery = std::function<bool(std::uint32_t virtual_key)>;

// The desktop's key state as each call finds it; empty (every key up) without hooks.
KeyStateQuery live_key_state(std::shared_ptr<const platform::InputHooks> hooks);

// The quick-paste settings the routing reads, copied from the host's quick-paste settings.
struct QuickPasteTriggerSettings {
    bool paste_enter_shortcut = true;  // E arms paste-and-Enter
    bool remember_selection = true;    // a closed session's row is kept for the next one
    std::int32_t selection_memory_seconds = 10;
};

// What the routing needs from outside the routing record for one event.
struct QuickPasteTriggerContext {
    // The window in front now (the target of a keyboard-opened session).
    WindowHandle foreground = 0;
    // The pointer position now; none when it cannot be read.
    std::function<std::optional<ScreenPoint>()> cursor_position;
    // The live key state; empty reads every key as up.
    KeyStateQuery key_down;
    QuickPasteTriggerSettings settings;
    // Whether the armed sequential paste still has items (the remembered row then stays).
    bool sequential_paste_active = false;
    // The monotonic time now (the remembered row's stamp).
    RoutingInstant now{};
    // Ends the host's no-focus keyboard session (and the preview keyboard's); may be empty.
    std::function<void()> reset_keyboard_session;
    // Asks the hook thread to put its mouse hook back at the front of the chain; may be empty.
    std::function<void()> reprioritize_mouse_hook;
    // Queues the request that hides the quick-paste overlay; may be empty. A failure to queue
    // inside a hook callback is ignored.
    std::function<void()> hide_overlay;
};

// What the routing made of one key event.
struct QuickPasteKeyResult {
    platform::HookVerdict verdict = platform::HookVerdict::Pass;
    QuickPasteCommand command;

    bool operator==(const QuickPasteKeyResult&) const = default;
};

// The command's name as diagnostics show it ("None", "BeginSession", "Commit" ...).
std::string_view quick_paste_command_name(QuickPasteCommand::Kind kind);
// The command as diagnostics show it: its name, with its payload when it has one, e.g.
// {"MoveSelection": {"delta": 1}} or "Cancel".
Json quick_paste_command_json(const QuickPasteCommand& command);
// {"verdict": "Swallow" or "Pass", "command": quick_paste_command_json}.
Json quick_paste_key_result_json(const QuickPasteKeyResult& result);

// Routes one key event through the trigger machine: queues the command it produces (with the
// bookkeeping of the command: epochs, tokens, the session target) and answers the verdict.
QuickPasteKeyResult route_quick_paste_key(InputRoutingState& routing, const LowLevelKeyEvent& event,
                                          const QuickPasteTriggerContext& context);

// The keyboard chord's machine for one key event; queues nothing.
QuickPasteKeyResult route_trigger_chord_key(InputRoutingState& routing,
                                            const LowLevelKeyEvent& event,
                                            const QuickPasteTriggerContext& context);

// Keys of a mouse-opened session whose wheel session started; queues nothing.
QuickPasteKeyResult route_mouse_session_key(InputRoutingState& routing,
                                            const LowLevelKeyEvent& event,
                                            const QuickPasteTriggerContext& context);

// The session-key table for a press of `virtual_key` in an open session; a repeat (the key
// already held) gives no command with the same verdict.
QuickPasteKeyResult quick_paste_session_key(InputRoutingState& routing, std::uint32_t virtual_key,
                                            const QuickPasteTriggerContext& context);

// The wheel (delta positive away from the user) at the screen point; true swallows the event.
bool route_mouse_wheel(InputRoutingState& routing, std::int32_t wheel_delta, std::int32_t x,
                       std::int32_t y, const QuickPasteTriggerContext& context);

// What a cancel and a reset share: every queued or in-flight input of the session is retired
// (the retire epoch advances, the queue and the wheel flags are dropped, a side-button hold opens
// nothing more).
void retire_quick_paste_inputs(InputRoutingState& routing);

// Ends the routing side of a quick-paste session (right-button cancel, input reset): retires
// queued inputs, remembers the active row, resets the trigger machine and hides the overlay.
void reset_quick_paste_routing(InputRoutingState& routing, const QuickPasteTriggerContext& context);

// Whether every modifier the chord needs is down now.
bool are_hotkey_modifiers_held(const InputRoutingState& routing, const KeyStateQuery& key_down);
bool are_hotkey_modifiers_held(const InputRoutingState& routing, const platform::InputHooks& hooks);

}  // namespace qm
