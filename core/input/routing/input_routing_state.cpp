#include "core/input/routing/input_routing_state.h"

namespace qm {

void push_quick_paste_input(InputRoutingState& routing, const QuickPasteInput& entry) {
    routing.quick_paste_inputs.push_back(entry);
    wake_quick_paste_tick(routing);
}

void wake_quick_paste_tick(const InputRoutingState& routing) {
    if (routing.quick_paste_wake) {
        routing.quick_paste_wake();
    }
}

void reset_trigger_state(InputRoutingState& routing) {
    routing.modifier_down = false;
    routing.modifier_down_time_ms = 0;
    routing.modifier_up = false;
    routing.modifier_up_time_ms = 0;
    routing.trigger_down = false;
    routing.trigger_down_time_ms = 0;
    routing.keys_held.clear();
    routing.cycle_count = 0;
    routing.released_before_open = false;
    routing.session_key_seen = false;
    routing.paste_enter_armed = false;
    routing.trigger_held = false;
    routing.swallow_guard = false;
    routing.quick_paste_phase = kQuickPastePhaseIdle;
}

}  // namespace qm
