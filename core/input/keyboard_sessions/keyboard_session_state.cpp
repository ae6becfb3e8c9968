#include "core/input/keyboard_sessions/keyboard_session_state.h"

namespace qm {

KeyboardSessionState new_keyboard_session_state() {
    return KeyboardSessionState{};
}

void reset_keyboard_session(KeyboardSessionState& state) {
    state.no_focus_session = NoFocusKeyboardSession{};
    end_sequential_paste_keyboard_session(state.sequential_paste);
}

}  // namespace qm
