#include "core/input/service/hotkey_application.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/forms/settings_form_merges.h"
#include "core/host/host_core.h"
#include "core/input/hotkeys/hotkey_bindings.h"
#include "core/input/hotkeys/hotkey_text.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"

namespace qm {

namespace {

// The keyboard chord of quick paste as the trigger machine stores it.
struct TriggerChord {
    std::uint32_t key = kBackquoteVirtualKey;
    bool ctrl = false;
    bool alt = true;
    bool shift = false;
    bool win = false;

    bool operator==(const TriggerChord&) const = default;
};

// The configured chord; backquote with Alt when the text gives no usable key.
TriggerChord trigger_chord(std::string_view hotkey_text) {
    const auto hotkey = parse_hotkey(hotkey_text);
    if (!hotkey) {
        return TriggerChord{};
    }
    return TriggerChord{hotkey->virtual_key, hotkey->ctrl, hotkey->alt, hotkey->shift, hotkey->win};
}

TriggerChord stored_chord(const InputRoutingState& routing) {
    return TriggerChord{routing.trigger_key, routing.needs_ctrl, routing.needs_alt,
                        routing.needs_shift, routing.needs_win};
}

void store_chord(InputRoutingState& routing, const TriggerChord& chord) {
    routing.trigger_key = chord.key;
    routing.needs_ctrl = chord.ctrl;
    routing.needs_alt = chord.alt;
    routing.needs_shift = chord.shift;
    routing.needs_win = chord.win;
}

std::uint8_t side_button_number(MouseSideButton button) {
    switch (button) {
        case MouseSideButton::X1:
            return kSideButtonFirst;
        case MouseSideButton::X2:
            return kSideButtonSecond;
        case MouseSideButton::None:
            return kSideButtonNone;
    }
    return kSideButtonNone;
}

bool quick_paste_binding_enabled(const std::vector<HotkeyBinding>& bindings) {
    return std::ranges::any_of(bindings, [](const HotkeyBinding& binding) {
        return binding.setting_name == "HotkeyQuickPaste" &&
               binding.state == HotkeyBindingState::Active;
    });
}

// Registers the bindings through the hotkey thread and folds its answer in. The slot stays
// locked across the request so that two applications never interleave. A thread that went
// away meanwhile, or no answer in time, gives an empty answer: every registered binding then
// shows as unconfirmed rather than as registered.
void register_bindings(const HostCore& host, std::vector<HotkeyBinding>& bindings) {
    const std::vector<HotkeyRegistration> registrations = parse_hotkey_list(bindings);
    std::vector<HotkeyRegistrationResult> results;
    {
        auto thread = host.hotkey_thread->lock();
        if (*thread) {
            results = (*thread)->send_hotkey_request(registrations, kHotkeyRequestTimeout);
        }
    }
    apply_hotkey_registration_results(bindings, results);
}

// The error text of an operation's outcome; none on success.
template <typename T>
std::optional<std::string> failure_of(Expected<T, std::string> outcome) {
    if (outcome) {
        return std::nullopt;
    }
    return std::move(outcome.error());
}

void warn(const HostCore& host, const std::string& message) {
    if (host.log) {
        host.log->warn("{}", message);
    }
}

void run_hotkey_verb(const HostCore& host, std::int32_t command, std::string_view verb) {
    const std::optional<std::string> error =
        failure_of(host.services->commands->run_verb(host, verb, std::nullopt));
    if (error) {
        warn(host, "Global hotkey " + std::to_string(command) + " failed for line " +
                       std::string(verb) + ": " + *error);
    }
}

void open_super_menu(const HostCore& host) {
    const std::optional<std::string> error =
        failure_of(host.services->commands->open_super_menu(host));
    if (error) {
        warn(host, "Super menu hotkey failed: " + *error);
    }
}

}  // namespace

void apply_global_hotkeys(const HostCore& host) {
    GlobalHotkeys hotkeys;
    bool use_win_v_shortcut = false;
    {
        auto state = host.state->lock();
        hotkeys = state->global_hotkeys;
        use_win_v_shortcut = state->clip_config.use_win_v_shortcut;
    }
    const bool thread_present = host.hotkey_thread && *host.hotkey_thread->lock() != nullptr;

    std::vector<HotkeyBinding> bindings =
        build_hotkey_bindings(hotkeys, use_win_v_shortcut, thread_present);
    if (thread_present) {
        register_bindings(host, bindings);
    }

    const bool quick_paste_enabled = quick_paste_binding_enabled(bindings);
    const TriggerChord chord = trigger_chord(hotkeys.hotkey_quick_paste);

    bool side_button_changed = false;
    std::uint8_t side_button = kSideButtonNone;
    {
        auto state = host.state->lock();
        InputRoutingState& routing = state->input_routing;
        side_button = side_button_number(
            parse_mouse_side_button(state->quick_paste_config.mouse_wheel_trigger));

        bool reset_trigger = true;
        if (side_button != routing.trigger_side_button) {
            side_button_changed = true;
            routing.trigger_side_button = side_button;
            routing.wheel_used = false;
            // A hold in progress must not open anything when it is released.
            routing.hold_cancelled = routing.held_side_button != kSideButtonNone;
        } else if (state->quick_paste_hotkey_enabled == quick_paste_enabled &&
                   stored_chord(routing) == chord) {
            reset_trigger = false;
        }
        if (reset_trigger) {
            host.services->input_router->end_quick_paste_session(*state, true, false, 0);
            reset_trigger_state(routing);
            store_chord(routing, chord);
        }
        state->quick_paste_hotkey_enabled = quick_paste_enabled;
        // The keyboard hook routes the chord only while the quick-paste binding is active and a
        // quick-paste session takes what the routing queues (it installs the queue's waker):
        // without one a swallowed chord would open nothing and the trigger would stay half open.
        routing.quick_paste_routing_enabled =
            quick_paste_enabled && static_cast<bool>(routing.quick_paste_wake);
        state->hotkey_bindings = std::move(bindings);
    }

    if (side_button_changed && side_button != kSideButtonNone) {
        request_mouse_hook_reinstall(host);
    }
    // The chord the hooks may have to swallow may have changed with the trigger.
    refresh_swallow_scope(host);
}

void handle_global_hotkey(const HostCore& host, std::int32_t command) {
    switch (command) {
        case static_cast<std::int32_t>(HotkeyCommand::ClipToggle):
        case static_cast<std::int32_t>(HotkeyCommand::WinV):
            run_hotkey_verb(host, command, "clip toggle");
            break;
        case static_cast<std::int32_t>(HotkeyCommand::FavorToggle):
            // The favorites hotkey is the favorite panel's: the panel verb shows it on the
            // default folder or hides it. The favor verb without a folder would open the history
            // window's favorites tab instead.
            run_hotkey_verb(host, command, "panel show_or_hide");
            break;
        case static_cast<std::int32_t>(HotkeyCommand::SuperMenu):
            open_super_menu(host);
            break;
        default:
            break;
    }
}

}  // namespace qm
