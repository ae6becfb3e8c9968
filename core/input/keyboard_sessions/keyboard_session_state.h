#pragma once
// The host's keyboard sessions that the low-level keyboard hook feeds while another application
// keeps the focus: the history window's no-focus keyboard session, the route it was started on,
// and the sequential-paste preview keyboard. The record lives in HostState (keyboard_sessions)
// and is read and changed only under the host lock.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/input/keyboard_sessions/sequential_paste_keyboard_state.h"

namespace qm {

// The input route as the history window held it: its window, the route owner's windows and the
// owner's token. Two routes are the same route when all of these are equal.
struct KeyboardRouteValues {
    std::uint64_t history_window = 0;
    std::uint64_t route_owner_window = 0;
    std::uint64_t route_owner_hit_window = 0;
    std::uint64_t route_owner_token = 0;

    bool operator==(const KeyboardRouteValues&) const = default;
};

// The history window's no-focus keyboard session: open, the window in front whose keys it takes,
// the window's route when it started, and the foreground epoch it started in (a foreground
// change since then ends it).
struct NoFocusKeyboardSession {
    bool active = false;
    std::uint64_t target_window = 0;
    KeyboardRouteValues route;
    std::uint64_t foreground_epoch = 0;
};

// Identifies one host's keyboard-session record (compared by identity).
struct KeyboardSessionToken {};

struct KeyboardSessionState {
    // The route taken when the no-focus session started; kept when the session ends.
    std::optional<KeyboardRouteValues> route_snapshot;
    SequentialPasteKeyboardState sequential_paste = new_sequential_paste_keyboard_state();
    NoFocusKeyboardSession no_focus_session;
    std::shared_ptr<const KeyboardSessionToken> session_token =
        std::make_shared<const KeyboardSessionToken>();
};

// The record of a new host: no route snapshot, a fresh preview keyboard, no session, a new token.
KeyboardSessionState new_keyboard_session_state();

// Ends the no-focus session and the preview keyboard's session (revisions moved on, queue
// emptied). The route snapshot stays. Without a session it only moves the revisions on.
void reset_keyboard_session(KeyboardSessionState& state);

}  // namespace qm
