#include "core/input/service/key_router.h"
#include "core/history/sequential_paste/sequential_paste_context.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/hide_policy/hide_policy.h"
#include "core/input/hotkeys/hotkey_bindings.h"
#include "core/input/routing/keyboard_target.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/model/dismiss_behavior.h"
#include "core/util/screen_point.h"
#include "platform/api/window_system.h"

namespace qm {

namespace {

using platform::HookVerdict;

constexpr std::uint32_t kVkSpace = 0x20;
constexpr std::uint32_t kVkPrior = 0x21;  // Page Up
constexpr std::uint32_t kVkNext = 0x22;   // Page Down
constexpr std::uint32_t kVkEnd = 0x23;
constexpr std::uint32_t kVkHome = 0x24;
constexpr std::uint32_t kVkLeft = 0x25;
constexpr std::uint32_t kVkUp = 0x26;
constexpr std::uint32_t kVkRight = 0x27;
constexpr std::uint32_t kVkDown = 0x28;
constexpr std::uint32_t kVk0 = 0x30;
constexpr std::uint32_t kVk9 = 0x39;
constexpr std::uint32_t kVkA = 0x41;
constexpr std::uint32_t kVkZ = 0x5A;
constexpr std::uint32_t kVkNumpad0 = 0x60;
constexpr std::uint32_t kVkNumpad9 = 0x69;
constexpr std::uint32_t kVkF = 'F';
constexpr std::uint32_t kVkDelete = 0x2E;

// The dismiss margin around the history window in Hide and Fold mode, in pixels.
constexpr std::int32_t kDismissMargin = 8;

const platform::WindowSystem& window_system(const HostCore& host) {
    return *host.platform->windows;
}

// Queues a request for the windows; inside a hook there is nothing to do about a refusal.
void push_request(const HostCore& host, HostState& state, std::uint8_t kind, Json payload,
                  std::string_view name) {
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kind, .payload = std::move(payload), .name = name});
}

// The panel gives the keyboard up: no longer shown without focus, no fake focus.
void release_panel_keyboard(const HostCore& host) {
    const auto panel = host.panel->lock();
    panel->shown_without_focus = false;
    panel->fake_focus = false;
}

bool any_modifier(const LowLevelKeyEvent& event) {
    return event.ctrl || event.alt || event.shift || event.win;
}

bool is_escape(const LowLevelKeyEvent& event) {
    return event.virtual_key == kVkEscape;
}

// A digit of the main keyboard or the numeric pad; none for any other key.
std::optional<std::uint32_t> digit_of(std::uint32_t virtual_key) {
    if (virtual_key >= kVk0 && virtual_key <= kVk9) {
        return virtual_key - kVk0;
    }
    if (virtual_key >= kVkNumpad0 && virtual_key <= kVkNumpad9) {
        return virtual_key - kVkNumpad0;
    }
    return std::nullopt;
}

bool is_navigation_key(std::uint32_t virtual_key) {
    return virtual_key == kVkTab || !navigation_key_name(virtual_key).empty();
}

// The panel's own keys beyond the navigation keys, by their binding names: Ctrl+A selects every
// item, Ctrl+C copies, Ctrl+F focuses its search, Ctrl+Z undoes the last drag, Delete removes
// and Backspace goes back. Empty for any other key or chord.
std::string_view panel_keystroke_name(const LowLevelKeyEvent& event) {
    if (event.alt || event.shift || event.win) {
        return {};
    }
    const std::uint32_t key = event.virtual_key;
    if (event.ctrl) {
        return key == 'A' || key == 'C' || key == 'F' || key == 'Z' ? keystroke_key_name(key)
                                                                    : std::string_view{};
    }
    return key == kVkBack || key == kVkDelete ? keystroke_key_name(key) : std::string_view{};
}

// Whether the press is the chord of a hotkey in force (its key with exactly its modifiers): the
// hotkey thread acts on it, so no window takes it as a key of its own, however late the hook
// gets to it (after the window it showed took the keyboard).
bool is_hotkey_press(const HostState& state, const LowLevelKeyEvent& event) {
    if (!event.down) {
        return false;
    }
    const std::uint32_t held =
        (event.alt ? platform::kModAlt : 0U) | (event.ctrl ? platform::kModControl : 0U) |
        (event.shift ? platform::kModShift : 0U) | (event.win ? platform::kModWin : 0U);
    return std::ranges::any_of(parse_hotkey_list(state.hotkey_bindings),
                               [&](const HotkeyRegistration& hotkey) {
                                   return hotkey.virtual_key == event.virtual_key &&
                                          (hotkey.modifiers & ~platform::kModNoRepeat) == held;
                               });
}

// Whether a modal layer of the history page is open.
bool clipboard_modal_open(const InputRoutingState& routing) {
    return routing.clipboard_spa_modal_open || routing.clipboard_modal_hold ||
           routing.modal_layer_count > 0;
}

bool owns_route(const InputRoutingState& routing, std::string_view surface) {
    return routing.route_owner_surface == surface;
}

// Whether the foreground window's owner (one step) is one of the three host surfaces: keys then
// belong to a dialog the host opened, and the dialog keeps them.
bool is_host_dialog(const HostCore& host, const HostState& state, WindowHandle foreground) {
    const platform::WindowSystem& windows = window_system(host);
    if (foreground == 0) {
        return false;
    }
    const std::array<WindowHandle, 3> surfaces = {state.history_window, state.panel_window,
                                                  state.management_window};
    for (const WindowHandle surface : surfaces) {
        if (surface != 0 && foreground == surface) {
            return false;
        }
    }
    const WindowHandle owner = windows.owner_window(foreground);
    if (owner == 0) {
        return false;
    }
    for (const WindowHandle surface : surfaces) {
        if (surface != 0 && owner == surface) {
            return true;
        }
    }
    return false;
}

// Whether the history window takes routed keys now (the no-focus keyboard session is only valid
// while it does); the HostState and panel locks held.
bool clipboard_ready_for_keys(const HostState& state, const PanelState& panel,
                              const SuperMenuContext& menu, WindowHandle foreground) {
    const InputRoutingState& routing = state.input_routing;
    const bool ready = routing.window_runtime_ready && routing.clipboard_page_ready &&
                       routing.history_window_visible && !routing.clipboard_collapsed &&
                       !routing.clipboard_edge_hidden && !routing.clipboard_editing &&
                       !routing.clipboard_spa_modal_open && !routing.clipboard_moving &&
                       !routing.clipboard_system_moving && !routing.moving_surface &&
                       !routing.quick_paste_overlay.visible &&
                       routing.quick_paste_phase == kQuickPastePhaseIdle &&
                       routing.held_side_button == kSideButtonNone && !super_menu_shown(menu) &&
                       !panel.fake_focus && !routing.escape_release_pending;
    if (!ready) {
        return false;
    }
    const bool in_front = (state.history_window != 0 && foreground == state.history_window) ||
                          (foreground != 0 && foreground == routing.keyboard_target_window &&
                           routing.clipboard_shown_without_focus &&
                           routing.clipboard_no_focus_session && routing.fake_focus);
    return in_front &&
           (!routing.keyboard_focus_surface || routing.keyboard_focus_surface == kHistorySurface);
}

void queue_named_key(const HostCore& host, HostState& state, std::string_view name, bool shift) {
    push_request(host, state, kRoutedKeyRequest, Json{{"shift", shift}, {"key", name}},
                 "A routed key");
}

void queue_escape(const HostCore& host, HostState& state) {
    state.input_routing.caps_lock_held_at_takeover = false;
    push_request(host, state, kRoutedEscapeRequest, Json(), "A routed Escape");
}

void queue_backspace(const HostCore& host, HostState& state) {
    push_request(host, state, kRoutedBackspaceRequest, Json(), "A routed Backspace");
}

// Applies the hide policy's Foreground trigger after the keyboard target left the front.
void release_on_foreground_left(const HostCore& host, HostState& state) {
    HidePolicySnapshot snapshot =
        build_hide_policy_snapshot(state, state.input_routing.clipboard_edge_dockable);
    snapshot.foreground_left_target = true;
    const HidePolicyVerdict verdict =
        evaluate_hide_policy_now(HidePolicyTrigger::Foreground, snapshot);
    apply_hide_policy_verdict(host, state, verdict, HidePolicyTrigger::Foreground);
}

// What step 9 decided for the history window.
enum class ClipboardStep { Swallow, Pass, NextStep, HidePolicy };

// Hands the press to the history window as a keystroke of its own key handling. A key the
// windows have no name for (a modifier key) goes on down the routing: it types nothing, and
// the keys pressed with it come here on their own.
ClipboardStep forward_keystroke(const HostCore& host, HostState& state,
                                const LowLevelKeyEvent& event, bool is_repeat) {
    const std::string_view name = keystroke_key_name(event.virtual_key);
    if (name.empty()) {
        return ClipboardStep::NextStep;
    }
    push_request(host, state, kRoutedKeystrokeRequest,
                 routed_keystroke_payload(event, name, is_repeat,
                                          state.input_routing.history_window_presses),
                 "A routed keystroke");
    return ClipboardStep::Swallow;
}

// Whether the press types printable text (no control characters, no Ctrl, Alt or Win held).
bool types_text(const LowLevelKeyEvent& event) {
    if (event.ctrl || event.alt || event.win || event.text.empty()) {
        return false;
    }
    return std::ranges::none_of(event.text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// A press while the keyboard target is still in front and the history window may take it:
// the window's list and search field take every key that has a name (chords with Alt or Win
// aside), as the routed requests
// the window acts on (search text, navigation, digits) or as a keystroke of its own bindings
// (Delete, Ctrl+C, F2, ...). None of them goes on to the application meanwhile.
ClipboardStep map_clipboard_key(const HostCore& host, HostState& state,
                                const LowLevelKeyEvent& event, bool is_repeat) {
    InputRoutingState& routing = state.input_routing;
    const std::uint32_t key = event.virtual_key;
    if (event.ctrl && !event.alt && !event.shift && !event.win && key == kVkF) {
        focus_history_search(host, state);
        push_request(host, state, kRoutedFocusSearchRequest, Json(), "The routed search focus");
        return ClipboardStep::Swallow;
    }
    // Chords with Alt or Win are the application's and the desktop's (menus, the window
    // manager); the window binds Ctrl chords (Ctrl+C, Ctrl+P) and takes them all.
    if (event.alt || event.win) {
        return ClipboardStep::NextStep;
    }
    if (event.ctrl) {
        return forward_keystroke(host, state, event, is_repeat);
    }
    if (key == kVkReturn && is_repeat) {
        return ClipboardStep::Swallow;
    }
    if (const auto digit = digit_of(key)) {
        route_digit_key(host, state, *digit, is_repeat);
        return ClipboardStep::Swallow;
    }
    const bool caps_layer = routing.key_down[kVkCapital] || routing.caps_lock_held_at_takeover;
    if (key == kVkBack || (caps_layer && key == 'O')) {
        queue_backspace(host, state);
        return ClipboardStep::Swallow;
    }
    if (key == kVkTab) {
        push_request(host, state, kRoutedTabRequest, Json{{"shift", event.shift}}, "A routed Tab");
        return ClipboardStep::Swallow;
    }
    if (key == kVkEscape || (caps_layer && key == 'Q')) {
        queue_escape(host, state);
        return ClipboardStep::Swallow;
    }
    if (const std::string_view name = navigation_key_name(key); !name.empty()) {
        queue_named_key(host, state, name, event.shift);
        return ClipboardStep::Swallow;
    }
    if (caps_layer) {
        constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kLayer = {{
            {'I', "ArrowUp"},
            {'J', "ArrowLeft"},
            {'K', "ArrowDown"},
            {'L', "ArrowRight"},
        }};
        for (const auto& [letter, name] : kLayer) {
            if (key == letter) {
                queue_named_key(host, state, name, event.shift);
                return ClipboardStep::Swallow;
            }
        }
    }
    if (types_text(event)) {
        push_request(host, state, kRoutedCharRequest, Json{{"character", event.text}},
                     "A routed character");
        return ClipboardStep::Swallow;
    }
    if (key >= kVkA && key <= kVkZ) {
        const char letter = static_cast<char>((event.shift ? 'A' : 'a') + (key - kVkA));
        push_request(host, state, kRoutedCharRequest, Json{{"character", std::string(1, letter)}},
                     "A routed letter");
        return ClipboardStep::Swallow;
    }
    return forward_keystroke(host, state, event, is_repeat);
}

// Step 9: the history window shown without focus with its no-focus session open.
ClipboardStep route_clipboard_key(const HostCore& host, HostState& state,
                                  const LowLevelKeyEvent& event, WindowHandle foreground,
                                  bool is_repeat) {
    InputRoutingState& routing = state.input_routing;
    if (!routing.clipboard_no_focus_session || !routing.history_window_visible) {
        return event.down ? ClipboardStep::NextStep : ClipboardStep::Pass;
    }
    if (event.virtual_key == kVkCapital) {
        if (!event.down) {
            routing.caps_lock_held_at_takeover = false;
            return ClipboardStep::Pass;
        }
        if (!foreground_left_target(host, state, foreground)) {
            if (may_take_keyboard_now(host, state)) {
                routing.caps_lock_held_at_takeover = true;
            }
            return ClipboardStep::HidePolicy;
        }
        if (routing.fake_focus) {
            release_on_foreground_left(host, state);
        }
        return ClipboardStep::NextStep;
    }
    if (!event.down) {
        return ClipboardStep::Pass;
    }
    if (foreground_left_target(host, state, foreground)) {
        if (routing.fake_focus) {
            release_on_foreground_left(host, state);
        }
        return ClipboardStep::NextStep;
    }
    // The window's open menu takes every key (Up, Down, Home, End, Enter walk and choose it) and
    // leaves none to the application.
    if (clipboard_menu_holds_keys(state) && !clipboard_modal_open(routing) &&
        routing.clipboard_page_ready && may_take_keyboard_now(host, state)) {
        if (event.alt || event.win) {
            return ClipboardStep::NextStep;
        }
        return forward_keystroke(host, state, event, is_repeat);
    }
    if (clipboard_modal_open(routing) || owns_route(routing, kHistorySurface) ||
        !routing.clipboard_page_ready || !may_take_keyboard_now(host, state)) {
        return ClipboardStep::NextStep;
    }
    // A dialog, menu or popover of the window is open: its own key handling takes every key,
    // text included, in the order typed.
    if (routing.clipboard_spa_overlay_open) {
        if (event.alt || event.win) {
            return ClipboardStep::NextStep;
        }
        return forward_keystroke(host, state, event, is_repeat);
    }
    return map_clipboard_key(host, state, event, is_repeat);
}

// Step 11: the hide policy's Key trigger decides what the key does to the history window.
bool route_by_hide_policy(const HostCore& host, HostState& state, const LowLevelKeyEvent& event,
                          WindowHandle foreground, bool is_repeat) {
    const InputRoutingState& routing = state.input_routing;
    const std::uint32_t key = event.virtual_key;
    const auto digit = digit_of(key);
    HidePolicySnapshot snapshot =
        build_hide_policy_snapshot(state, routing.clipboard_edge_dockable);
    snapshot.key_modifier_held = event.ctrl || event.alt || event.win;
    snapshot.key_deferred_to_editor = clipboard_modal_open(routing);
    snapshot.foreground_left_target =
        foreground != 0 && routing.keyboard_target_window != 0 &&
        foreground != routing.keyboard_target_window &&
        !is_host_window(host_window_handles(state), foreground, host_window_query(host));
    snapshot.key_is_digit = digit.has_value() && state.clip_config.using_number_key_to_paste;
    snapshot.key_is_escape = key == kVkEscape;
    snapshot.key_is_navigation = is_navigation_key(key);
    const HidePolicyVerdict verdict = evaluate_hide_policy_now(HidePolicyTrigger::Key, snapshot);
    apply_hide_policy_verdict(host, state, verdict, HidePolicyTrigger::Key);

    switch (verdict.key) {
        case KeyDisposition::Esc:
            return true;
        case KeyDisposition::Nav:
            if (key != kVkReturn || !is_repeat) {
                if (const std::string_view name = navigation_key_name(key); !name.empty()) {
                    queue_named_key(host, state, name, event.shift);
                }
            }
            return true;
        case KeyDisposition::Digit:
            if (digit) {
                route_digit_key(host, state, *digit, is_repeat);
            }
            return true;
        case KeyDisposition::Pass:
        case KeyDisposition::None:
            return false;
    }
    return false;
}

}  // namespace

bool clipboard_menu_holds_keys(const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return owns_route(routing, kHistorySurface) && routing.clipboard_spa_overlay_open &&
           !state.keyboard_sessions.sequential_paste.session;
}

bool no_focus_capture_possible(const HostState& state, const PanelState& panel,
                               const SuperMenuContext& menu, WindowHandle foreground) {
    return state.history_window_active &&
           clipboard_ready_for_keys(state, panel, menu, foreground);
}

std::string_view navigation_key_name(std::uint32_t virtual_key) {
    switch (virtual_key) {
        case kVkReturn:
            return "Enter";
        case kVkSpace:
            return " ";
        case kVkPrior:
            return "PageUp";
        case kVkNext:
            return "PageDown";
        case kVkEnd:
            return "End";
        case kVkHome:
            return "Home";
        case kVkLeft:
            return "ArrowLeft";
        case kVkUp:
            return "ArrowUp";
        case kVkRight:
            return "ArrowRight";
        case kVkDown:
            return "ArrowDown";
        default:
            return {};
    }
}

std::string_view keystroke_key_name(std::uint32_t virtual_key) {
    static constexpr std::array<std::string_view, 24> kFunctionKeys = {
        "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
        "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};
    static constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4",
                                                                 "5", "6", "7", "8", "9"};
    static constexpr std::array<std::string_view, 26> kLetters = {
        "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    if (virtual_key >= kVkA && virtual_key <= kVkZ) {
        return kLetters[virtual_key - kVkA];
    }
    if (const auto digit = digit_of(virtual_key)) {
        return kDigits[*digit];
    }
    if (virtual_key >= 0x70 && virtual_key <= 0x87) {
        return kFunctionKeys[virtual_key - 0x70];
    }
    switch (virtual_key) {
        case kVkBack:
            return "backspace";
        case kVkTab:
            return "tab";
        case kVkReturn:
            return "enter";
        case kVkEscape:
            return "escape";
        case kVkSpace:
            return "space";
        case kVkPrior:
            return "pageup";
        case kVkNext:
            return "pagedown";
        case kVkEnd:
            return "end";
        case kVkHome:
            return "home";
        case kVkLeft:
            return "left";
        case kVkUp:
            return "up";
        case kVkRight:
            return "right";
        case kVkDown:
            return "down";
        case 0x2D:
            return "insert";
        case 0x2E:
            return "delete";
        case 0x5D:
            return "menu";
        case 0x6A:
            return "*";
        case 0x6B:
            return "+";
        case 0x6D:
            return "-";
        case 0x6E:
            return ".";
        case 0x6F:
            return "/";
        case 0xBA:
            return ";";
        case 0xBB:
            return "=";
        case 0xBC:
            return ",";
        case 0xBD:
            return "-";
        case 0xBE:
            return ".";
        case 0xBF:
            return "/";
        case 0xC0:
            return "`";
        case 0xDB:
            return "[";
        case 0xDC:
            return "\\";
        case 0xDD:
            return "]";
        case 0xDE:
            return "'";
        default:
            return {};
    }
}

Json routed_keystroke_payload(const LowLevelKeyEvent& event, std::string_view key, bool is_repeat,
                              std::uint64_t presses_before) {
    return Json{{"key", key},           {"text", event.text},
                {"ctrl", event.ctrl},   {"alt", event.alt},
                {"shift", event.shift}, {"win", event.win},
                {"repeat", is_repeat},  {"pressesBefore", presses_before}};
}

QuickPasteTriggerHandles quick_paste_trigger_handles(const HostCore& host) {
    return {.router = *host.services->input_router,
            .surfaces = *host.services->surfaces,
            .windows = host.platform->windows,
            .input_hooks = host.platform->input_hooks,
            .reprioritize_mouse_hook = [&host] { request_mouse_hook_reinstall(host); },
            .quick_paste = host.quick_paste,
            .sequential_paste = host.services->sequential_paste};
}

QuickPasteTriggerContext quick_paste_trigger_context(const QuickPasteTriggerHandles& handles,
                                                     HostState& state, WindowHandle foreground) {
    QuickPasteTriggerContext context;
    context.foreground = foreground;
    if (handles.windows) {
        context.cursor_position = [windows = handles.windows] {
            return windows->cursor_position();
        };
    }
    context.key_down = live_key_state(handles.input_hooks);
    context.settings.paste_enter_shortcut = state.quick_paste_config.enable_paste_enter_shortcut;
    context.settings.remember_selection = state.quick_paste_config.remember_selection;
    context.settings.selection_memory_seconds = state.quick_paste_config.selection_memory_seconds;
    context.sequential_paste_active =
        handles.sequential_paste && sequential_paste_items_left(*handles.sequential_paste);
    context.now = std::chrono::steady_clock::now();
    context.reset_keyboard_session = [&router = handles.router, &state] {
        end_no_focus_keyboard_session(router, state);
    };
    context.reprioritize_mouse_hook = handles.reprioritize_mouse_hook;
    // The session ends with the routing: its end queues the overlay's hide request. Its lock is
    // taken inside the HostState lock the caller holds (the hook tried it); the session's
    // holders never wait while they hold it.
    if (handles.quick_paste && handles.sequential_paste) {
        context.hide_overlay = [&surfaces = handles.surfaces, &state, session = handles.quick_paste,
                                paste = handles.sequential_paste, keys = context.key_down] {
            (void)end_quick_paste_session(surfaces, *paste, state, *session->lock(), false, false,
                                          0, keys);
        };
    }
    return context;
}

bool route_low_level_key(const HostCore& host, HostState& state, const LowLevelKeyEvent& event,
                         WindowHandle foreground, bool is_repeat) {
    InputRoutingState& routing = state.input_routing;

    // A hotkey's press is the hotkey's alone.
    if (is_hotkey_press(state, event)) {
        return false;
    }

    // 0. The super menu's keyboard session takes its keys first (its held keys' repeats and
    // releases the keyboard procedure has already offered).
    if (event.down) {
        switch (capture_menu_key_down(menu_keyboard_handles(host), state, event, foreground,
                                      is_repeat)) {
            case MenuKeyCapture::Swallow:
                return true;
            case MenuKeyCapture::Pass:
                return false;
            case MenuKeyCapture::NotMenu:
                break;
        }
    }
    const QuickPasteTriggerContext context =
        quick_paste_trigger_context(quick_paste_trigger_handles(host), state, foreground);

    // 1. A fresh Escape ends a quick-paste session before anything else sees it.
    const bool fresh_escape = is_escape(event) && event.down && !is_repeat && !any_modifier(event);
    const bool quick_paste_first =
        fresh_escape && routing.quick_paste_phase != kQuickPastePhaseIdle;
    if (quick_paste_first &&
        route_quick_paste_key(routing, event, context).verdict == HookVerdict::Swallow) {
        return true;
    }

    // 2. A dialog of a host window keeps its keys.
    const bool host_dialog = is_host_dialog(host, state, foreground);

    // 3. Escape ends an open super menu or menu session.
    if (is_escape(event) && !event.ctrl && !event.alt && !event.shift) {
        const bool menu_open =
            any_menu_open(*host.services->super_menu) || routing.menu_session_active;
        if (event.down && !host_dialog && !event.win && menu_open) {
            release_input_routing_session(*host.services->surfaces, *host.services->super_menu,
                                          state);
            return true;
        }
    }

    // 4. The quick-paste trigger machine.
    if (!quick_paste_first &&
        route_quick_paste_key(routing, event, context).verdict == HookVerdict::Swallow) {
        return true;
    }
    if (host_dialog) {
        return false;
    }

    // 7. Escape with a modifier is the application's.
    if (is_escape(event) && any_modifier(event)) {
        return false;
    }

    // 8. The favorite panel. Its fields are read under its lock, released before the steps
    // below, which take it themselves.
    const auto [panel_visible, panel_fake_focus, panel_overlay_open] = [&host] {
        const auto panel = host.panel->lock();
        return std::tuple{panel->window_visible, panel->fake_focus, panel->spa_overlay_open};
    }();
    if (panel_visible) {
        if (panel_fake_focus && (panel_overlay_open || owns_route(routing, kPanelSurface))) {
            return false;
        }
        if (fresh_escape && dismiss_panel_on_escape(host, state)) {
            return true;
        }
        if (panel_fake_focus) {
            return route_panel_key(host, state, event, is_repeat);
        }
    }

    // 9. The sequential-paste preview's keyboard (its repeats and releases the keyboard
    // procedure has already offered), then the history window. The keyboard procedure has ended
    // a no-focus session that is no longer eligible, so an open one is.
    if (event.down && !is_repeat &&
        handle_sequential_paste_preview_key(state.keyboard_sessions.sequential_paste, event, false,
                                state.keyboard_sessions.no_focus_session.active)) {
        return true;
    }
    switch (route_clipboard_key(host, state, event, foreground, is_repeat)) {
        case ClipboardStep::Swallow:
            return true;
        case ClipboardStep::Pass:
            return false;
        case ClipboardStep::HidePolicy:
            return route_by_hide_policy(host, state, event, foreground, is_repeat);
        case ClipboardStep::NextStep:
            break;
    }

    // 10. Escape cancels a running sequential paste.
    if (is_escape(event) && !any_modifier(event) &&
        cancel_sequential_paste_on_escape(host, state, foreground, is_repeat)) {
        return true;
    }

    // 11. The hide policy.
    return route_by_hide_policy(host, state, event, foreground, is_repeat);
}

bool route_panel_key(const HostCore& host, HostState& state, const LowLevelKeyEvent& event,
                     bool is_repeat) {
    if (!event.down) {
        return false;
    }
    if (const auto panel = host.panel->lock(); !panel->window_visible ||
                                               !panel->shown_without_focus || !panel->fake_focus ||
                                               !panel->page_ready) {
        return false;
    }
    if (const std::string_view keystroke = panel_keystroke_name(event); !keystroke.empty()) {
        push_request(host, state, kPanelRoutedKeyRequest,
                     Json{{"keystroke", keystroke}, {"ctrl", event.ctrl}, {"repeat", is_repeat}},
                     "A keystroke routed to the panel");
        return true;
    }
    if (any_modifier(event)) {
        return false;
    }
    if (event.virtual_key == kVkReturn && is_repeat) {
        return true;
    }
    const std::string_view name = navigation_key_name(event.virtual_key);
    if (name.empty()) {
        return false;
    }
    push_request(host, state, kPanelRoutedKeyRequest, Json{{"key", name}},
                 "A key routed to the panel");
    return true;
}

bool dismiss_panel_on_escape(const HostCore& host, HostState& state) {
    {
        const auto panel = host.panel->lock();
        if (!panel->window_visible || !panel->shown_without_focus || !panel->fake_focus) {
            return false;
        }
        panel->mark_hidden();
    }
    host.services->surfaces->discard_surface_requests(state, kPanelSurface);
    push_request(host, state, kHidePanelRequest, Json(), "The panel's dismissal");
    return true;
}

void focus_history_search(const HostCore& host, HostState& state) {
    InputRoutingState& routing = state.input_routing;
    if (!routing.history_window_visible) {
        return;
    }
    if (!routing.clipboard_no_focus_session &&
        routing.keyboard_focus_surface == kHistorySurface) {
        release_panel_keyboard(host);
        return;
    }
    host.services->surfaces->discard_history_surface_requests(state);
    routing.keyboard_focus_surface = std::string(kHistorySurface);
    end_no_focus_keyboard_session(host, state);
    routing.fake_focus = routing.clipboard_shown_without_focus;
    release_panel_keyboard(host);
    routing.clipboard_no_focus_session = false;
    routing.caps_lock_held_at_takeover = false;
    routing.clipboard_routing_active = true;
    routing.deactivation_recheck_pending = false;
    routing.foreground_is_host_hint = true;
    routing.no_focus_state_changed = true;
    push_request(host, state, kClipboardRoutingActivatedRequest,
                 Json{{"surface", kHistorySurface}}, "The history window's routing");
}

void route_digit_key(const HostCore& host, HostState& state, std::uint32_t digit, bool is_repeat) {
    push_request(host, state, kRoutedDigitRequest, Json{{"digit", digit}, {"is_repeat", is_repeat}},
                 "A routed digit");
    if (state.events) {
        push_host_event(*state.events, "digitKey", Json{{"digit", digit}});
    }
}

bool cancel_sequential_paste_on_escape(const HostCore& host, HostState& state, WindowHandle foreground,
                           bool is_repeat) {
    InputRoutingState& routing = state.input_routing;
    const HostWindowQuery query = host_window_query(host);
    const auto now = std::chrono::steady_clock::now();
    for (const WindowHandle surface :
         {state.history_window, state.panel_window, state.management_window}) {
        if (surface == 0) {
            continue;
        }
        const HitVerdict verdict =
            surface_hit_verdict(routing.hit_verdict_cache, query, surface, foreground,
                                host_foreground_generation(host), now);
        if (verdict != HitVerdict::Outside) {
            return false;
        }
    }
    if (!routing.quick_paste_routing_enabled || routing.quick_paste_phase != kQuickPastePhaseIdle) {
        return false;
    }
    const SequentialPasteContext& paste = *host.services->sequential_paste;
    const bool items_left = sequential_paste_items_left(paste);
    if (!items_left || routing.clipboard_moving) {
        return false;
    }
    if (routing.history_window_visible &&
        (routing.clipboard_spa_modal_open || routing.clipboard_spa_overlay_open ||
         owns_route(routing, kHistorySurface) || routing.clipboard_editing ||
         routing.clipboard_routing_active)) {
        return false;
    }
    if (const auto panel = host.panel->lock();
        panel->window_visible && (panel->spa_overlay_open || owns_route(routing, kPanelSurface))) {
        return false;
    }
    if (is_repeat) {
        return true;
    }
    QuickPasteInput cancel;
    cancel.window = foreground;
    cancel.anchor_kind = kQuickPasteAnchorKeyboard;
    cancel.command.kind = QuickPasteCommand::Kind::CancelSequentialPaste;
    cancel.command.generation = sequential_paste_generation(paste);
    cancel.epoch = routing.retire_epoch;
    cancel.token = routing.trigger_token;
    push_quick_paste_input(routing, cancel);
    return true;
}

bool may_take_keyboard_now(const HostCore& host, const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    if (!routing.clipboard_no_focus_session || !routing.history_window_visible) {
        return false;
    }
    if (routing.fake_focus) {
        return true;
    }
    if (routing.clipboard_pinned) {
        return false;
    }
    const platform::WindowSystem& windows = window_system(host);
    const bool headless = host.process_mode && host.process_mode->is_headless_mode();
    if (state.history_window == 0 || headless) {
        return routing.clipboard_pointer_inside;
    }
    const std::optional<ScreenPoint> cursor = windows.cursor_position();
    if (!cursor) {
        return false;
    }
    if (parse_dismiss_behavior(state.clip_config.dismiss_behavior) == DismissBehavior::Fold) {
        return point_in_window_rect(host_window_query(host), history_window_pointer_state(state),
                                    cursor->x, cursor->y);
    }
    return window_belongs_to(host_window_query(host), state.history_window,
                             windows.window_from_point(cursor->x, cursor->y), false);
}

HistoryWindowPointerState history_window_pointer_state(const HostState& state) {
    return {.routing = state.input_routing,
            .window = state.history_window,
            .dismiss_behavior = state.clip_config.dismiss_behavior};
}

bool point_in_window_rect(const HostWindowQuery& query, const HistoryWindowPointerState& history,
                          std::int32_t x, std::int32_t y) {
    const InputRoutingState& routing = history.routing;
    if (!routing.history_window_visible) {
        return false;
    }
    if (history.window == 0 || query.windows == nullptr) {
        return routing.clipboard_pointer_inside;
    }
    const platform::WindowSystem& windows = *query.windows;
    if (window_belongs_to(query, history.window, windows.window_from_point(x, y), false)) {
        return true;
    }
    const DismissBehavior mode =
        parse_dismiss_behavior(history.dismiss_behavior).value_or(DismissBehavior::EdgeHide);
    if (mode == DismissBehavior::EdgeHide) {
        return false;
    }
    const auto rect = windows.window_rect(history.window);
    return rect && x >= rect->left - kDismissMargin && x < rect->right + kDismissMargin &&
           y >= rect->top - kDismissMargin && y < rect->bottom + kDismissMargin;
}

namespace {

// Whether a press may move the panel's fake focus or dismiss it: the panel is shown without
// focus, has no overlay open, owns no keyboard route and is not being moved or sized.
bool panel_takes_outside_presses(const HidePolicyHandles& handles, const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    if (const auto panel = handles.panel.lock();
        panel->spa_overlay_open || !panel->window_visible || !panel->shown_without_focus) {
        return false;
    }
    return !owns_route(routing, kPanelSurface) && routing.moving_surface != kPanelSurface &&
           !is_window_in_size_move(handles.low_level_hooks, state.panel_window);
}

// A judged press: the fake focus goes where it landed; a press outside that took the fake focus
// away drops the panel's queued keys and, unless the panel is pinned, dismisses it.
void apply_panel_press_verdict(const HidePolicyHandles& handles, HostState& state,
                               HitVerdict verdict) {
    bool dismissed = false;
    {
        const auto panel = handles.panel.lock();
        const bool had_fake_focus = panel->fake_focus;
        panel->fake_focus = verdict == HitVerdict::Inside;
        if (!had_fake_focus || verdict == HitVerdict::Inside) {
            return;
        }
        if (!panel->pinned) {
            panel->mark_hidden();
            dismissed = true;
        }
    }
    handles.surfaces.discard_surface_requests(state, kPanelSurface);
    if (!dismissed) {
        return;
    }
    (void)handles.surfaces.push_surface_request(
        state, {.kind = kHidePanelRequest, .payload = Json(), .name = "The panel's dismissal"});
}

}  // namespace

void route_panel_pointer_event(const HidePolicyHandles& handles, HostState& state, std::int32_t x,
                               std::int32_t y) {
    InputRoutingState& routing = state.input_routing;
    handles.panel.lock()->pending_press.reset();
    if (!panel_takes_outside_presses(handles, state)) {
        return;
    }
    const WindowHandle pressed = handles.query.windows->window_from_point(x, y);
    const HitVerdict verdict =
        surface_hit_verdict(routing.hit_verdict_cache, handles.query, state.panel_window, pressed,
                            handles.foreground_generation, std::chrono::steady_clock::now());
    if (verdict == HitVerdict::Unknown) {
        // The verdict is worked out off the lock; the press waits for it.
        {
            const auto panel = handles.panel.lock();
            panel->pending_press = PanelState::PendingPress{
                .window = pressed, .presentation_generation = panel->presentation_generation};
        }
        if (routing.quick_paste_wake) {
            routing.quick_paste_wake();
        }
        return;
    }
    apply_panel_press_verdict(handles, state, verdict);
}

void settle_pending_panel_press(const HidePolicyHandles& handles, HostState& state,
                                std::span<const HitVerdictCacheEntry> verdicts) {
    const std::optional<PanelState::PendingPress> pending = handles.panel.lock()->pending_press;
    if (!pending) {
        return;
    }
    const PanelState::PendingPress press = *pending;
    const auto judged = std::ranges::find_if(verdicts, [&](const HitVerdictCacheEntry& entry) {
        return entry.window == press.window && entry.verdict != HitVerdict::Unknown;
    });
    if (judged == verdicts.end()) {
        return;
    }
    bool current = false;
    {
        const auto panel = handles.panel.lock();
        panel->pending_press.reset();
        current = press.presentation_generation == panel->presentation_generation;
    }
    if (!current || !panel_takes_outside_presses(handles, state)) {
        return;
    }
    apply_panel_press_verdict(handles, state, judged->verdict);
}

}  // namespace qm
