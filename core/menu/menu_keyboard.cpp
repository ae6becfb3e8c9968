#include "core/menu/menu_keyboard.h"

#include <utility>

namespace qm {

namespace {

using Kind = MenuKeyMode::Kind;

bool any_modifier(const LowLevelKeyEvent& event) {
    return event.alt || event.ctrl || event.shift || event.win;
}

}  // namespace

std::optional<std::string_view> menu_key_name(const MenuKeyMode& mode, std::uint32_t virtual_key) {
    const Kind kind = mode.kind;
    const bool hub = kind == Kind::Horizontal || kind == Kind::Vertical;
    switch (virtual_key) {
        case kMenuVkReturn:
            return hub ? std::optional<std::string_view>("Enter") : std::nullopt;
        case kMenuVkEscape:
            return "Escape";
        case kMenuVkEnd:
            return kind == Kind::Value ? std::optional<std::string_view>("End") : std::nullopt;
        case kMenuVkHome:
            return kind == Kind::Value ? std::optional<std::string_view>("Home") : std::nullopt;
        case kMenuVkLeft:
            return kind == Kind::Horizontal || kind == Kind::Value
                       ? std::optional<std::string_view>("ArrowLeft")
                       : std::nullopt;
        case kMenuVkRight:
            return kind == Kind::Horizontal || kind == Kind::Value
                       ? std::optional<std::string_view>("ArrowRight")
                       : std::nullopt;
        case kMenuVkUp:
            return kind == Kind::Vertical ? std::optional<std::string_view>("ArrowUp")
                                          : std::nullopt;
        case kMenuVkDown:
            return kind == Kind::Vertical ? std::optional<std::string_view>("ArrowDown")
                                          : std::nullopt;
        default:
            return std::nullopt;
    }
}

void clear_menu_session(MenuKeyboardState& state) {
    reset_menu_keyboard(state);
    state.armed.reset();
}

void reset_menu_keyboard(MenuKeyboardState& state) {
    ++state.generation;
    state.keyboard.reset();
    state.queue.clear();
}

void prune_stale_menu_keyboard(MenuKeyboardState& state, WindowHandle window,
                               std::uint64_t foreground_epoch) {
    if (!state.keyboard) {
        return;
    }
    if (window == state.keyboard->target_window && foreground_epoch == state.keyboard->epoch) {
        return;
    }
    reset_menu_keyboard(state);
}

void check_menu_keyboard_route(MenuKeyboardState& state, std::uint64_t route_token) {
    if (state.keyboard && route_token != state.route_token) {
        reset_menu_keyboard(state);
    }
}

bool menu_key_matches_session(const MenuKeyboardState& state, const QueuedMenuKey& key,
                              WindowHandle window, std::uint64_t foreground_epoch) {
    if (key.generation != state.generation || window != key.foreground || !state.keyboard) {
        return false;
    }
    const MenuKeyboardPart& part = *state.keyboard;
    return window == part.target_window && foreground_epoch == part.epoch &&
           part.mode == key.mode && part.session.session_id == key.session.session_id &&
           part.session.generation == key.session.generation &&
           part.session.menu_window == key.session.menu_window;
}

void queue_menu_key(MenuKeyboardState& state, QueuedMenuKey key) {
    if (state.queue.size() >= kMenuKeyQueueLimit) {
        // A window that does not drain its keys has stopped listening: its session ends here
        // rather than delivering a burst of stale keys later.
        reset_menu_keyboard(state);
        return;
    }
    state.queue.push_back(std::move(key));
}

bool armed_menu_session_current(const MenuKeyboardState& state, const MenuHostView& host) {
    if (!state.armed) {
        return false;
    }
    const MenuSession& armed = *state.armed;
    return armed.menu_window != 0 && armed.menu_window == host.super_menu_window &&
           host.super_menu_visible && host.generation == armed.generation && host.session_id &&
           *host.session_id == armed.session_id;
}

MenuKeyCapture capture_menu_key_down(MenuKeyboardState& state, const MenuHostView& host,
                                     const LowLevelKeyEvent& event, WindowHandle foreground,
                                     bool repeat) {
    if (!armed_menu_session_current(state, host)) {
        return MenuKeyCapture::NotMenu;
    }
    check_menu_keyboard_route(state, host.route_token);
    prune_stale_menu_keyboard(state, foreground, host.foreground_epoch);
    if (!state.keyboard && event.down && !repeat && !any_modifier(event) &&
        event.virtual_key == kMenuVkEscape) {
        // The keyboard part went with a change of the foreground or of the route and the menu
        // has not armed it again yet: its Escape still closes the open menu (the host's own
        // Escape step) rather than reaching the application while the menu stays.
        return MenuKeyCapture::NotMenu;
    }
    if (repeat || !event.down || any_modifier(event) || !state.keyboard) {
        return MenuKeyCapture::Pass;
    }
    const MenuKeyboardPart& part = *state.keyboard;
    const std::optional<std::string_view> name = menu_key_name(part.mode, event.virtual_key);
    if (!name) {
        return MenuKeyCapture::Pass;
    }
    QueuedMenuKey key{.session = part.session,
                      .mode = part.mode,
                      .name = *name,
                      .generation = state.generation,
                      .foreground = foreground,
                      .down = true,
                      .repeat = false};
    key.session.key_mode = part.mode;
    key.session.keyboard_generation = state.generation;
    key.session.keyboard_target = part.target_window;
    key.session.route_token = state.route_token;
    state.held_keys.insert_or_assign(event.virtual_key, key);
    queue_menu_key(state, std::move(key));
    return MenuKeyCapture::Swallow;
}

bool prune_menu_keyboard_for_key_event(MenuKeyboardState& state, const MenuHostView& host,
                                       WindowHandle foreground, bool capture_possible) {
    check_menu_keyboard_route(state, host.route_token);
    prune_stale_menu_keyboard(state, foreground, host.foreground_epoch);
    if (capture_possible && armed_menu_session_current(state, host)) {
        return true;
    }
    if (state.keyboard) {
        reset_menu_keyboard(state);
    }
    return false;
}

bool route_held_menu_key(MenuKeyboardState& state, const MenuHostView& host,
                         const LowLevelKeyEvent& event, WindowHandle foreground, bool repeat,
                         bool session_live) {
    if (event.down && !repeat) {
        state.held_keys.erase(event.virtual_key);
        return false;
    }
    const auto found = state.held_keys.find(event.virtual_key);
    if (found == state.held_keys.end()) {
        return false;
    }
    QueuedMenuKey key = found->second;
    if (!event.down) {
        state.held_keys.erase(found);
    }
    if (!session_live || !menu_key_matches_session(state, key, foreground, host.foreground_epoch)) {
        // The key-down was the menu's, so its repeats and release are too, even once the
        // session is gone: the application never sees half of a key.
        return true;
    }
    if (!event.down) {
        key.down = false;
        key.repeat = false;
        queue_menu_key(state, std::move(key));
    } else if (!any_modifier(event) && key.name != "Enter" && key.name != "Escape") {
        key.down = true;
        key.repeat = true;
        queue_menu_key(state, std::move(key));
    }
    return true;
}

}  // namespace qm
