#include "core/menu/super_menu_context.h"

#include <algorithm>
#include <utility>

#include "core/menu/super_menu_state_record.h"

namespace qm {

SuperMenuAccess::SuperMenuAccess(Guarded<SuperMenuState>::Access access, SuperMenuFlags& flags)
    : access_(std::move(access)), flags_(&flags) {}

SuperMenuAccess::~SuperMenuAccess() {
    flags_->super_menu_open.store(access_->super_menu_open, std::memory_order_release);
    flags_->menu_open.store(access_->menu_open, std::memory_order_release);
}

SuperMenuContext::SuperMenuContext()
    : state_(std::make_shared<Guarded<SuperMenuState>>()),
      flags_(std::make_shared<SuperMenuFlags>()) {}

SuperMenuAccess SuperMenuContext::lock() const {
    return SuperMenuAccess(state_->lock(), *flags_);
}

bool super_menu_shown(const SuperMenuContext& menu) {
    return menu.flags().super_menu_open.load(std::memory_order_acquire);
}

bool any_menu_open(const SuperMenuContext& menu) {
    return super_menu_shown(menu) || menu.flags().menu_open.load(std::memory_order_acquire);
}

std::int32_t next_super_menu_generation(std::int32_t generation) {
    // Signed overflow is undefined; the generation wraps like the 32-bit counter it is.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(generation) + 1U);
}

std::optional<MenuWorkArea> shown_super_menu_work_area(const SuperMenuContext& menu) {
    const SuperMenuAccess state = menu.lock();
    if (!state->super_menu_open) {
        return std::nullopt;
    }
    return state->super_menu.work_area;
}

void close_super_menu_record(const SuperMenuContext& menu) {
    const SuperMenuAccess state = menu.lock();
    // Keys queued for the closed menu die with it, and its keyboard session is not re-armed.
    clear_menu_session(state->menu_keyboard);
    state->super_menu_open = false;
    state->menu_open = false;
    ++state->menu_generation;
    state->super_menu_session_id.reset();
    SuperMenuHostState& shown = state->super_menu;
    shown.generation = next_super_menu_generation(shown.generation);
    shown.opening = false;
    shown.session.reset();
    shown.transition = "close";
    shown.transition_deadline.reset();
    shown.shown_at.reset();
    shown.dpi_scale_x = 1.0;
    shown.dpi_scale_y = 1.0;
    shown.anchor.reset();
    shown.work_area.reset();
    shown.panels.clear();
    shown.left_press.reset();
}

void set_super_menu_panels(const SuperMenuContext& menu, std::string_view session_id,
                           std::vector<MenuPanelRect> panels) {
    const SuperMenuAccess state = menu.lock();
    if (!state->super_menu_open || state->super_menu_session_id != session_id) {
        return;
    }
    state->super_menu.panels = std::move(panels);
}

bool super_menu_click_closes(const SuperMenuContext& menu, MenuPointerButton button, std::int32_t x,
                             std::int32_t y, std::chrono::steady_clock::time_point now) {
    const SuperMenuAccess state = menu.lock();
    SuperMenuHostState& shown = state->super_menu;
    if (!state->super_menu_open || shown.panels.empty()) {
        return false;
    }
    const bool inside = std::ranges::any_of(shown.panels, [&](const MenuPanelRect& panel) {
        return x >= panel.left && y >= panel.top && x < panel.left + panel.width &&
               y < panel.top + panel.height;
    });
    switch (button) {
        case MenuPointerButton::LeftDown:
            shown.left_press = SuperMenuHostState::LeftPress{inside, now};
            return false;
        case MenuPointerButton::RightDown:
            return !inside;
        case MenuPointerButton::LeftUp:
            break;
    }
    // A release whose press came before the menu showed (the click that opened it) is not the
    // user's answer to the menu.
    const std::optional<SuperMenuHostState::LeftPress> press = shown.left_press;
    shown.left_press.reset();
    if (inside || !press) {
        return false;
    }
    const bool content_held = shown.transition_deadline && now < *shown.transition_deadline;
    return !content_held && !(press->inside && now - press->at < kSuperMenuContentPointerHold);
}

bool end_routed_menu_session(const SuperMenuContext& menu) {
    const SuperMenuAccess state = menu.lock();
    if (state->super_menu_session_id) {
        state->ended_menu_sessions.push_back(*state->super_menu_session_id);
        if (state->ui_wake) {
            state->ui_wake();
        }
    }
    if (state->super_menu_open) {
        return true;
    }
    state->menu_open = false;
    ++state->menu_generation;
    return false;
}

void forget_menu_for_drag(const SuperMenuContext& menu) {
    const SuperMenuAccess state = menu.lock();
    ++state->menu_generation;
    clear_menu_session(state->menu_keyboard);
}

std::optional<MenuKeyMode> super_menu_key_mode(const SuperMenuContext& menu) {
    const SuperMenuAccess state = menu.lock();
    if (!state->menu_keyboard.keyboard) {
        return std::nullopt;
    }
    return state->menu_keyboard.keyboard->mode;
}

void reset_super_menu_keyboard(const SuperMenuContext& menu) {
    reset_menu_keyboard(menu.lock()->menu_keyboard);
}

}  // namespace qm
