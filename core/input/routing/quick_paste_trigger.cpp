#include "core/input/routing/quick_paste_trigger.h"

#include <array>
#include <limits>
#include <span>

namespace qm {

namespace {

using platform::HookVerdict;
using Kind = QuickPasteCommand::Kind;

constexpr std::uint32_t kVkShift = 0x10;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkMenu = 0x12;
constexpr std::uint32_t kVkEscape = 0x1B;
constexpr std::uint32_t kVkLeft = 0x25;
constexpr std::uint32_t kVkUp = 0x26;
constexpr std::uint32_t kVkRight = 0x27;
constexpr std::uint32_t kVkDown = 0x28;
constexpr std::uint32_t kVkDigit1 = 0x31;
constexpr std::uint32_t kVkDigit2 = 0x32;
constexpr std::uint32_t kVkC = 0x43;
constexpr std::uint32_t kVkD = 0x44;
constexpr std::uint32_t kVkE = 0x45;
constexpr std::uint32_t kVkQ = 0x51;
constexpr std::uint32_t kVkLeftWin = 0x5B;
constexpr std::uint32_t kVkRightWin = 0x5C;
constexpr std::uint32_t kVkLeftShift = 0xA0;
constexpr std::uint32_t kVkRightShift = 0xA1;
constexpr std::uint32_t kVkLeftControl = 0xA2;
constexpr std::uint32_t kVkRightControl = 0xA3;
constexpr std::uint32_t kVkLeftMenu = 0xA4;
constexpr std::uint32_t kVkRightMenu = 0xA5;

// A trigger-key press this soon after a required modifier went up still counts as the chord:
// people release the chord a little loosely while pressing the key once more.
constexpr std::uint64_t kLooseReleaseMs = 280;
// The wheel over a keyboard-opened overlay counts within this margin around it.
constexpr std::int32_t kOverlayWheelMargin = 24;

constexpr std::array<std::uint32_t, 3> kCtrlKeys{kVkLeftControl, kVkRightControl, kVkControl};
constexpr std::array<std::uint32_t, 3> kAltKeys{kVkLeftMenu, kVkRightMenu, kVkMenu};
constexpr std::array<std::uint32_t, 3> kShiftKeys{kVkLeftShift, kVkRightShift, kVkShift};
constexpr std::array<std::uint32_t, 2> kWinKeys{kVkLeftWin, kVkRightWin};

bool contains(std::span<const std::uint32_t> keys, std::uint32_t key) {
    for (const std::uint32_t candidate : keys) {
        if (candidate == key) {
            return true;
        }
    }
    return false;
}

// One modifier group the chord needs.
struct ModifierGroup {
    bool needed = false;
    std::span<const std::uint32_t> keys;
};

std::array<ModifierGroup, 4> modifier_groups(const InputRoutingState& routing) {
    return {
        ModifierGroup{routing.needs_ctrl, kCtrlKeys}, ModifierGroup{routing.needs_alt, kAltKeys},
        ModifierGroup{routing.needs_shift, kShiftKeys}, ModifierGroup{routing.needs_win, kWinKeys}};
}

bool query(const KeyStateQuery& key_down, std::uint32_t key) {
    return key_down && key_down(key);
}

bool group_held(std::span<const std::uint32_t> keys, const KeyStateQuery& key_down) {
    for (const std::uint32_t key : keys) {
        if (query(key_down, key)) {
            return true;
        }
    }
    return false;
}

// Whether the chord's modifiers are all down once `event` has happened. The asynchronous key
// state may still show a key as it was before the event being decided, so the event's own key
// counts as the event says, and a released side key no longer props up its generic code.
bool modifiers_held_after(const InputRoutingState& routing, const LowLevelKeyEvent& event,
                          const KeyStateQuery& key_down) {
    for (const ModifierGroup& group : modifier_groups(routing)) {
        if (!group.needed) {
            continue;
        }
        if (!contains(group.keys, event.virtual_key)) {
            if (!group_held(group.keys, key_down)) {
                return false;
            }
            continue;
        }
        if (event.down) {
            continue;
        }
        bool held = false;
        for (const std::uint32_t key : group.keys) {
            const bool generic = key == group.keys.back() && group.keys.size() == 3;
            if (key != event.virtual_key && !generic && query(key_down, key)) {
                held = true;
            }
        }
        if (!held) {
            return false;
        }
    }
    return true;
}

bool is_required_modifier(const InputRoutingState& routing, std::uint32_t key) {
    for (const ModifierGroup& group : modifier_groups(routing)) {
        if (group.needed && contains(group.keys, key)) {
            return true;
        }
    }
    return false;
}

bool unneeded_modifier_held(const InputRoutingState& routing, const LowLevelKeyEvent& event) {
    return (event.ctrl && !routing.needs_ctrl) || (event.alt && !routing.needs_alt) ||
           (event.shift && !routing.needs_shift) || (event.win && !routing.needs_win);
}

bool is_opening(std::uint8_t phase) {
    return phase == 1 || phase == kQuickPastePhaseOpening;
}

bool in_session(std::uint8_t phase) {
    return phase != kQuickPastePhaseIdle;
}

QuickPasteKeyResult pass() {
    return {};
}

QuickPasteKeyResult swallow(QuickPasteCommand command = {}) {
    return {HookVerdict::Swallow, command};
}

QuickPasteCommand command_of(Kind kind) {
    return QuickPasteCommand{.kind = kind};
}

QuickPasteCommand move_selection(std::int32_t delta) {
    return QuickPasteCommand{.kind = Kind::MoveSelection, .delta = delta};
}

void go_idle(InputRoutingState& routing) {
    routing.quick_paste_phase = kQuickPastePhaseIdle;
    routing.released_before_open = false;
    routing.paste_enter_armed = false;
}

QuickPasteKeyResult cancel(InputRoutingState& routing) {
    go_idle(routing);
    return swallow(command_of(Kind::Cancel));
}

std::int32_t saturating_increment(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
}

std::int32_t initial_offset(std::int32_t cycle_count) {
    return cycle_count == std::numeric_limits<std::int32_t>::min() ? cycle_count : cycle_count - 1;
}

// The guard keeps the trigger key swallowed after a session ended with the chord still down,
// so its release (or auto-repeat) does not reach the target; it lifts once the chord is gone.
void lift_swallow_guard(InputRoutingState& routing, bool trigger_up, bool modifiers_held) {
    if (routing.swallow_guard && trigger_up && !modifiers_held) {
        routing.swallow_guard = false;
    }
}

QuickPasteKeyResult route_required_modifier(InputRoutingState& routing,
                                            const LowLevelKeyEvent& event,
                                            const QuickPasteTriggerContext& context) {
    if (event.down) {
        routing.modifier_down = true;
        routing.modifier_down_time_ms = event.time_ms;
        return pass();
    }
    routing.modifier_up = true;
    routing.modifier_up_time_ms = event.time_ms;
    lift_swallow_guard(routing, !query(context.key_down, routing.trigger_key),
                       modifiers_held_after(routing, event, context.key_down));
    if (is_opening(routing.quick_paste_phase)) {
        routing.released_before_open = true;
        return pass();
    }
    if (routing.quick_paste_phase == kQuickPastePhaseOpen) {
        const bool paste_enter = routing.paste_enter_armed;
        go_idle(routing);
        return {HookVerdict::Pass,
                QuickPasteCommand{.kind = Kind::Commit, .paste_enter = paste_enter}};
    }
    return pass();
}

QuickPasteKeyResult route_trigger_press(InputRoutingState& routing, const LowLevelKeyEvent& event,
                                        const QuickPasteTriggerContext& context) {
    if (unneeded_modifier_held(routing, event)) {
        return pass();
    }
    if (!modifiers_held_after(routing, event, context.key_down)) {
        const bool loosely_released =
            routing.modifier_up && (event.time_ms < routing.modifier_up_time_ms ||
                                    event.time_ms - routing.modifier_up_time_ms <= kLooseReleaseMs);
        if (!loosely_released) {
            return pass();
        }
    }
    if (routing.trigger_held ||
        (routing.trigger_down && routing.trigger_down_time_ms == event.time_ms)) {
        return swallow();
    }
    routing.trigger_down = true;
    routing.trigger_down_time_ms = event.time_ms;
    routing.trigger_held = true;
    routing.cycle_count = saturating_increment(routing.cycle_count);
    switch (routing.quick_paste_phase) {
        case kQuickPastePhaseOpening:
        case kQuickPastePhaseOpen:
            return swallow(move_selection(+1));
        case kQuickPastePhaseIdle:
            routing.cycle_count = 1;
            routing.quick_paste_phase = kQuickPastePhaseOpening;
            routing.released_before_open = !are_hotkey_modifiers_held(routing, context.key_down);
            return swallow(command_of(Kind::BeginSession));
        default:
            return swallow();
    }
}

QuickPasteKeyResult route_trigger_release(InputRoutingState& routing, const LowLevelKeyEvent& event,
                                          const QuickPasteTriggerContext& context) {
    routing.trigger_held = false;
    const bool modifiers_held = modifiers_held_after(routing, event, context.key_down);
    if (!in_session(routing.quick_paste_phase)) {
        if (!routing.swallow_guard) {
            return pass();
        }
        lift_swallow_guard(routing, true, modifiers_held);
        return swallow();
    }
    if (routing.quick_paste_phase == kQuickPastePhaseOpen) {
        routing.session_key_seen = true;
    } else {
        lift_swallow_guard(routing, true, modifiers_held);
    }
    return swallow();
}

// The session target and anchor of a queued entry.
struct EntryOrigin {
    WindowHandle window = 0;
    std::uint32_t anchor_kind = kQuickPasteAnchorKeyboard;
    ScreenPoint point;
};

void queue_input(InputRoutingState& routing, const QuickPasteCommand& command,
                 const EntryOrigin& origin, bool alt_menu) {
    push_quick_paste_input(routing, QuickPasteInput{
                                        .window = origin.window,
                                        .anchor_kind = origin.anchor_kind,
                                        .x = origin.point.x,
                                        .y = origin.point.y,
                                        .command = command,
                                        .epoch = routing.retire_epoch,
                                        .token = routing.trigger_token,
                                        .initial_offset = initial_offset(routing.cycle_count),
                                        .alt_menu = alt_menu,
                                        .trigger_kind = routing.quick_paste_mode,
                                    });
}

// Drops the no-focus keyboard session: a quick-paste session takes over the keys.
void drop_keyboard_session(const QuickPasteTriggerContext& context) {
    if (context.reset_keyboard_session) {
        context.reset_keyboard_session();
    }
}

void remember_active_row(InputRoutingState& routing, const QuickPasteTriggerContext& context) {
    if (context.sequential_paste_active) {
        return;
    }
    const QuickPasteOverlayPlacement& overlay = routing.quick_paste_overlay;
    if (context.settings.remember_selection && context.settings.selection_memory_seconds > 0 &&
        overlay.active_row && *overlay.active_row >= 0 &&
        *overlay.active_row < overlay.item_count) {
        routing.remembered_quick_paste_row =
            RememberedQuickPasteRow{*overlay.active_row, overlay.companion, context.now};
        return;
    }
    routing.remembered_quick_paste_row.reset();
}

bool within_overlay(const QuickPasteOverlayPlacement& overlay, std::int32_t x, std::int32_t y) {
    if (!overlay.visible || !overlay.ready || !overlay.requested || !(overlay.scale > 0.0) ||
        overlay.width <= 0 || overlay.height <= 0) {
        return false;
    }
    const std::int64_t left = std::int64_t{overlay.x} - kOverlayWheelMargin;
    const std::int64_t top = std::int64_t{overlay.y} - kOverlayWheelMargin;
    const std::int64_t right = std::int64_t{overlay.x} + overlay.width + kOverlayWheelMargin;
    const std::int64_t bottom = std::int64_t{overlay.y} + overlay.height + kOverlayWheelMargin;
    return x >= left && x < right && y >= top && y < bottom;
}

}  // namespace

void retire_quick_paste_inputs(InputRoutingState& routing) {
    ++routing.retire_epoch;
    routing.quick_paste_inputs.clear();
    routing.wheel_used = false;
    routing.hold_cancelled = routing.held_side_button != kSideButtonNone;
    routing.released_sessions.clear();
}

std::string_view quick_paste_command_name(QuickPasteCommand::Kind kind) {
    switch (kind) {
        case Kind::None:
            return "None";
        case Kind::BeginSession:
            return "BeginSession";
        case Kind::Commit:
            return "Commit";
        case Kind::Cancel:
            return "Cancel";
        case Kind::MoveSelection:
            return "MoveSelection";
        case Kind::ArmRowAction:
            return "ArmRowAction";
        case Kind::ArmPasteEnter:
            return "ArmPasteEnter";
        case Kind::DeleteActive:
            return "DeleteActive";
        case Kind::ArmSequentialPaste:
            return "ArmFifo";
        case Kind::CancelSequentialPaste:
            return "CancelFifo";
    }
    return "None";
}

Json quick_paste_command_json(const QuickPasteCommand& command) {
    const std::string name(quick_paste_command_name(command.kind));
    Json payload = Json::object();
    switch (command.kind) {
        case Kind::Commit:
            payload["paste_enter"] = command.paste_enter;
            break;
        case Kind::MoveSelection:
            payload["delta"] = command.delta;
            break;
        case Kind::ArmRowAction:
            payload["shortcut"] = command.shortcut;
            break;
        case Kind::CancelSequentialPaste:
            payload["generation"] = command.generation;
            break;
        default:
            return Json(name);
    }
    Json object = Json::object();
    object[name] = std::move(payload);
    return object;
}

Json quick_paste_key_result_json(const QuickPasteKeyResult& result) {
    Json object = Json::object();
    object["verdict"] = result.verdict == HookVerdict::Swallow ? "Swallow" : "Pass";
    object["command"] = quick_paste_command_json(result.command);
    return object;
}

bool are_hotkey_modifiers_held(const InputRoutingState& routing, const KeyStateQuery& key_down) {
    for (const ModifierGroup& group : modifier_groups(routing)) {
        if (group.needed && !group_held(group.keys, key_down)) {
            return false;
        }
    }
    return true;
}

KeyStateQuery live_key_state(std::shared_ptr<const platform::InputHooks> hooks) {
    if (!hooks) {
        return {};
    }
    return [hooks = std::move(hooks)](std::uint32_t key) { return hooks->is_key_down(key); };
}

bool are_hotkey_modifiers_held(const InputRoutingState& routing,
                               const platform::InputHooks& hooks) {
    return are_hotkey_modifiers_held(
        routing, [&hooks](std::uint32_t key) { return hooks.is_key_down(key); });
}

QuickPasteKeyResult quick_paste_session_key(InputRoutingState& routing, std::uint32_t virtual_key,
                                            const QuickPasteTriggerContext& /*context*/) {
    const bool repeated = !routing.keys_held.insert(virtual_key).second;
    QuickPasteCommand command;
    switch (virtual_key) {
        case kVkUp:
            command = move_selection(-1);
            break;
        case kVkDown:
            command = move_selection(+1);
            break;
        case kVkDigit1:
        case kVkDigit2:
            command = QuickPasteCommand{.kind = Kind::ArmRowAction,
                                        .shortcut = virtual_key == kVkDigit1 ? 1U : 2U};
            break;
        case kVkD:
            command = command_of(Kind::DeleteActive);
            break;
        case kVkE:
            command = command_of(Kind::ArmPasteEnter);
            break;
        case kVkQ:
            command = command_of(Kind::ArmSequentialPaste);
            break;
        case kVkLeft:
        case kVkRight:
            return swallow();
        default:
            return pass();
    }
    if (repeated) {
        return swallow();
    }
    if (command.kind == Kind::ArmPasteEnter) {
        routing.paste_enter_armed = true;
    }
    return swallow(command);
}

QuickPasteKeyResult route_trigger_chord_key(InputRoutingState& routing,
                                            const LowLevelKeyEvent& event,
                                            const QuickPasteTriggerContext& context) {
    if (is_required_modifier(routing, event.virtual_key)) {
        return route_required_modifier(routing, event, context);
    }
    if (event.virtual_key == routing.trigger_key) {
        return event.down ? route_trigger_press(routing, event, context)
                          : route_trigger_release(routing, event, context);
    }
    if (!event.down) {
        routing.keys_held.erase(event.virtual_key);
        return pass();
    }
    // C cancels as Escape does: with Alt held, Escape is the window manager's (Alt+Escape lowers
    // or cycles windows), and its grab wins over the session's.
    if ((event.virtual_key == kVkEscape || event.virtual_key == kVkC) &&
        in_session(routing.quick_paste_phase)) {
        return cancel(routing);
    }
    if (routing.quick_paste_phase == kQuickPastePhaseOpen &&
        modifiers_held_after(routing, event, context.key_down)) {
        return quick_paste_session_key(routing, event.virtual_key, context);
    }
    return pass();
}

QuickPasteKeyResult route_mouse_session_key(InputRoutingState& routing,
                                            const LowLevelKeyEvent& event,
                                            const QuickPasteTriggerContext& context) {
    if (!event.down) {
        routing.keys_held.erase(event.virtual_key);
        return pass();
    }
    if (event.ctrl || event.alt || event.shift) {
        return pass();
    }
    if (event.win) {
        return pass();
    }
    if (event.virtual_key == kVkEscape && in_session(routing.quick_paste_phase)) {
        return cancel(routing);
    }
    if (routing.quick_paste_phase == kQuickPastePhaseOpen) {
        return quick_paste_session_key(routing, event.virtual_key, context);
    }
    return pass();
}

QuickPasteKeyResult route_quick_paste_key(InputRoutingState& routing, const LowLevelKeyEvent& event,
                                          const QuickPasteTriggerContext& context) {
    const bool side_button_held = routing.held_side_button != kSideButtonNone;
    if (!routing.quick_paste_routing_enabled && !in_session(routing.quick_paste_phase) &&
        !side_button_held) {
        return pass();
    }
    if (side_button_held && (routing.quick_paste_mode == kQuickPasteSourceKeyboard ||
                             !in_session(routing.quick_paste_phase))) {
        if (event.down && event.virtual_key == kVkEscape && !event.ctrl && !event.alt &&
            !event.shift && !event.win) {
            routing.hold_cancelled = true;
        }
        return pass();
    }

    QuickPasteKeyResult result;
    bool alt_menu = false;
    EntryOrigin origin{context.foreground, kQuickPasteAnchorKeyboard, {}};
    if (routing.quick_paste_mode != kQuickPasteSourceKeyboard &&
        in_session(routing.quick_paste_phase)) {
        if (!routing.wheel_used) {
            return pass();
        }
        result = route_mouse_session_key(routing, event, context);
        origin.window = routing.trigger_foreground_window;
    } else {
        result = route_trigger_chord_key(routing, event, context);
        const Kind kind = result.command.kind;
        alt_menu = (routing.needs_alt || routing.needs_win) && !event.ctrl &&
                   event.virtual_key == routing.trigger_key &&
                   (kind == Kind::BeginSession || kind == Kind::MoveSelection);
    }

    switch (result.command.kind) {
        case Kind::None:
            return result;
        case Kind::Cancel:
            retire_quick_paste_inputs(routing);
            break;
        case Kind::ArmPasteEnter:
            routing.paste_enter_armed = context.settings.paste_enter_shortcut;
            break;
        case Kind::BeginSession: {
            drop_keyboard_session(context);
            routing.quick_paste_mode = kQuickPasteSourceKeyboard;
            ++routing.trigger_token;
            // A keyboard session opens where the keyboard is; the pointer position travels
            // along for the overlay's placement when it can be read.
            if (const auto cursor =
                    context.cursor_position ? context.cursor_position() : std::nullopt) {
                origin.point = *cursor;
            }
            break;
        }
        default:
            break;
    }
    queue_input(routing, result.command, origin, alt_menu);
    if (result.command.kind == Kind::BeginSession && context.reprioritize_mouse_hook) {
        // The wheel of the new session must reach our mouse hook before anyone else's.
        context.reprioritize_mouse_hook();
    }
    return result;
}

bool route_mouse_wheel(InputRoutingState& routing, std::int32_t wheel_delta, std::int32_t x,
                       std::int32_t y, const QuickPasteTriggerContext& context) {
    if (wheel_delta == 0) {
        return false;
    }
    const std::int32_t step = wheel_delta > 0 ? -1 : +1;
    if (routing.held_side_button != kSideButtonNone && !routing.hold_cancelled) {
        const EntryOrigin origin{
            routing.trigger_foreground_window, kQuickPasteAnchorPointer, {x, y}};
        if (!routing.wheel_used) {
            routing.wheel_used = true;
            routing.swallow_side_release = true;
            reset_trigger_state(routing);
            routing.quick_paste_phase = kQuickPastePhaseOpening;
            routing.cycle_count = 1;
            drop_keyboard_session(context);
            routing.quick_paste_mode = routing.held_side_button;
            ++routing.trigger_token;
            queue_input(routing, command_of(Kind::BeginSession), origin, false);
        } else {
            queue_input(routing, move_selection(step), origin, false);
        }
        return true;
    }
    const std::uint8_t phase = routing.quick_paste_phase;
    if (routing.quick_paste_mode == kQuickPasteSourceKeyboard &&
        (phase == kQuickPastePhaseOpening || phase == kQuickPastePhaseOpen) &&
        within_overlay(routing.quick_paste_overlay, x, y)) {
        queue_input(routing, move_selection(step),
                    EntryOrigin{context.foreground, kQuickPasteAnchorKeyboard, {x, y}}, false);
        return true;
    }
    return false;
}

void reset_quick_paste_routing(InputRoutingState& routing,
                               const QuickPasteTriggerContext& context) {
    retire_quick_paste_inputs(routing);
    remember_active_row(routing, context);
    bool guard = false;
    if (routing.quick_paste_mode == kQuickPasteSourceKeyboard) {
        guard = query(context.key_down, routing.trigger_key) ||
                are_hotkey_modifiers_held(routing, context.key_down);
    }
    reset_trigger_state(routing);
    routing.swallow_guard = guard;
    routing.quick_paste_overlay = QuickPasteOverlayPlacement{};
    ++routing.quick_paste_overlay_generation;
    if (context.hide_overlay) {
        context.hide_overlay();
    }
}

}  // namespace qm
