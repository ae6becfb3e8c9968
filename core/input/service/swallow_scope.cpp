#include "core/input/service/swallow_scope.h"
#include "core/history/sequential_paste/sequential_paste_context.h"

#include <algorithm>

#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/virtual_keys.h"
#include "core/menu/menu_keyboard.h"

namespace qm {

namespace {

constexpr std::uint32_t kScopeVkV = 0x56;
constexpr std::uint32_t kScopeVkSpace = 0x20;
constexpr std::uint32_t kScopeVkEnd = 0x23;
constexpr std::uint32_t kScopeVkUp = 0x26;
constexpr std::uint32_t kScopeVkDown = 0x28;

void add_chord(platform::SwallowScope& scope, std::uint32_t modifiers, std::uint32_t key) {
    const platform::HotkeyChord chord{modifiers, key};
    if (std::ranges::find(scope.key_chords, chord) == scope.key_chords.end()) {
        scope.key_chords.push_back(chord);
    }
}

// The keys the preview keyboard captures while its session runs: Tab (also with Shift), Enter,
// Escape, Space and the two arrows, without other modifiers.
void add_preview_keys(const SequentialPasteKeyboardState& sequential_paste, platform::SwallowScope& scope) {
    if (!sequential_paste.session || sequential_paste.session->suspended) {
        return;
    }
    add_chord(scope, 0, kVkTab);
    add_chord(scope, platform::kModShift, kVkTab);
    for (const std::uint32_t key :
         {kVkReturn, kVkEscape, kScopeVkSpace, kScopeVkUp, kScopeVkDown}) {
        add_chord(scope, 0, key);
    }
}

// The keys the super menu's keyboard part takes in its mode (Enter, Escape, End, Home and the
// arrows, without modifiers).
void add_menu_keys(const std::optional<MenuKeyMode>& mode, platform::SwallowScope& scope) {
    if (!mode) {
        return;
    }
    for (const std::uint32_t key : {kVkReturn, kVkEscape}) {
        if (menu_key_name(*mode, key)) {
            add_chord(scope, 0, key);
        }
    }
    for (std::uint32_t key = kScopeVkEnd; key <= kScopeVkDown; ++key) {
        if (menu_key_name(*mode, key)) {
            add_chord(scope, 0, key);
        }
    }
}

bool takes_every_key(const HostState& state, const PanelState& panel) {
    const InputRoutingState& routing = state.input_routing;
    const bool clipboard_takes_keys = routing.history_window_visible &&
                                      (routing.fake_focus || routing.clipboard_no_focus_session ||
                                       state.keyboard_sessions.no_focus_session.active);
    const bool panel_takes_keys = panel.window_visible && panel.fake_focus;
    return clipboard_takes_keys || panel_takes_keys || routing.route_owner_surface.has_value() ||
           routing.quick_paste_phase != kQuickPastePhaseIdle || routing.escape_release_pending;
}

}  // namespace

MenuSwallowFacts menu_swallow_facts(const SuperMenuContext& menu) {
    return MenuSwallowFacts{.menu_open = any_menu_open(menu),
                            .key_mode = super_menu_key_mode(menu)};
}

platform::SwallowScope routed_swallow_scope(const HostState& state, const PanelState& panel,
                                            const MenuSwallowFacts& menus,
                                            const SequentialPasteContext& paste) {
    const InputRoutingState& routing = state.input_routing;
    platform::SwallowScope scope;
    if (takes_every_key(state, panel)) {
        scope.keyboard = true;
    } else {
        if (routing.quick_paste_routing_enabled && routing.trigger_key != 0) {
            std::uint32_t modifiers = 0;
            modifiers |= routing.needs_alt ? platform::kModAlt : 0;
            modifiers |= routing.needs_ctrl ? platform::kModControl : 0;
            modifiers |= routing.needs_shift ? platform::kModShift : 0;
            modifiers |= routing.needs_win ? platform::kModWin : 0;
            scope.key_chords.push_back({modifiers, routing.trigger_key});
        }
        const bool sequential_paste_running =
            sequential_paste_items_left(paste) && routing.quick_paste_routing_enabled;
        const bool menu_running = menus.menu_open || routing.menu_session_active;
        if (sequential_paste_running || menu_running) {
            add_chord(scope, 0, kVkEscape);
        }
        add_preview_keys(state.keyboard_sessions.sequential_paste, scope);
        add_menu_keys(menus.key_mode, scope);
        // After two Vs of the text instruction, the Tab (or a third V) that completes it.
        if (state.clip_config.enable_vv_tab_text_instruction &&
            routing.vv_tab_matcher.v_count == 2) {
            add_chord(scope, 0, kVkTab);
            add_chord(scope, 0, kScopeVkV);
        }
    }
    const bool mouse_session = routing.quick_paste_phase != kQuickPastePhaseIdle &&
                               routing.quick_paste_mode != kQuickPasteSourceKeyboard;
    scope.pointer_buttons = routing.held_side_button != kSideButtonNone || mouse_session;
    return scope;
}

void request_swallow_scope_update(const HostCore& host, HostState& state) {
    request_swallow_scope_update(host.low_level_hooks.get(), host.platform->thread_messages.get(),
                                 *host.panel, *host.services->super_menu,
                                 *host.services->sequential_paste, state);
}

void request_swallow_scope_update(LowLevelHooks* hooks, platform::ThreadMessages* messages,
                                  Guarded<PanelState>& panel, const SuperMenuContext& menu,
                                  const SequentialPasteContext& paste, HostState& state) {
    const MenuSwallowFacts menus = menu_swallow_facts(menu);
    platform::SwallowScope scope = routed_swallow_scope(state, *panel.lock(), menus, paste);
    InputRoutingState& routing = state.input_routing;
    if (scope == routing.requested_swallow_scope) {
        return;
    }
    const platform::ThreadId hook_thread = hooks ? hooks->hooks_thread_id().load() : 0;
    if (hook_thread == 0 || messages == nullptr) {
        return;
    }
    // Recorded only once the hook thread has it, so that a lost post is asked again.
    if (messages->post_thread_message(hook_thread,
                                      platform::ThreadMessage{kApplySwallowScopeMessage, 0, 0})) {
        routing.requested_swallow_scope = std::move(scope);
    }
}

void refresh_swallow_scope(const HostCore& host) {
    auto state = host.state->lock();
    request_swallow_scope_update(host, *state);
}

}  // namespace qm
