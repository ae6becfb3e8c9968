#include "core/input/service/desktop_input_router.h"

#include <utility>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/host/process_mode.h"
#include "core/input/routing/quick_paste_trigger.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/key_router.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/text_instruction.h"
#include "core/input/target/foreground_tracking.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

// How far up a parent chain two windows still count as one tree.
constexpr int kMaxTreeParentSteps = 16;

}  // namespace

DesktopInputRouter::DesktopInputRouter(DesktopInputRouterParts parts)
    : windows_(std::move(parts.windows)),
      input_hooks_(std::move(parts.input_hooks)),
      low_level_hooks_(std::move(parts.low_level_hooks)),
      thread_messages_(std::move(parts.thread_messages)),
      own_process_(parts.own_process),
      process_mode_(std::move(parts.process_mode)),
      foreground_(std::move(parts.foreground)),
      panel_(std::move(parts.panel)),
      services_(std::move(parts.services)),
      quick_paste_(std::move(parts.quick_paste)) {}

HostWindowQuery DesktopInputRouter::window_query() const {
    return HostWindowQuery{
        .windows = windows_.get(),
        .own_process = own_process_,
        .headless = process_mode_ && process_mode_->is_headless_mode(),
    };
}

HidePolicyHandles DesktopInputRouter::hide_policy_handles(const HostServices& services) const {
    return HidePolicyHandles{
        .query = window_query(),
        .surfaces = *services.surfaces,
        .router = *this,
        .panel = *panel_,
        .super_menu = *services.super_menu,
        .sequential_paste = *services.sequential_paste,
        .low_level_hooks = low_level_hooks_.get(),
        .thread_messages = thread_messages_.get(),
        .foreground_generation = foreground_ ? foreground_->foreground_generation() : 0,
    };
}

QuickPasteTriggerHandles DesktopInputRouter::trigger_handles(const HostServices& services) const {
    return {.router = *this,
            .surfaces = *services.surfaces,
            .windows = windows_,
            .input_hooks = input_hooks_,
            .reprioritize_mouse_hook =
                [this] {
                    if (low_level_hooks_) {
                        request_mouse_hook_reinstall(*low_level_hooks_, thread_messages_.get());
                    }
                },
            .quick_paste = quick_paste_,
            .sequential_paste = services.sequential_paste};
}

bool DesktopInputRouter::route_quick_paste_wheel(HostState& state, std::int16_t delta,
                                                 std::int32_t x, std::int32_t y) const {
    const std::shared_ptr<const HostServices> services = services_.lock();
    if (!services) {
        return unavailable_.route_quick_paste_wheel(state, delta, x, y);
    }
    const WindowHandle foreground = windows_ ? windows_->foreground_window() : 0;
    const QuickPasteTriggerContext context =
        quick_paste_trigger_context(trigger_handles(*services), state, foreground);
    return route_mouse_wheel(state.input_routing, delta, x, y, context);
}

bool DesktopInputRouter::point_in_window_rect(const HistoryWindowPointerState& history,
                                              std::int32_t x, std::int32_t y) const {
    if (services_.expired()) {
        return unavailable_.point_in_window_rect(history, x, y);
    }
    return qm::point_in_window_rect(window_query(), history, x, y);
}

void DesktopInputRouter::route_panel_pointer_event(HostState& state, std::int32_t x,
                                                   std::int32_t y) const {
    if (const std::shared_ptr<const HostServices> services = services_.lock()) {
        qm::route_panel_pointer_event(hide_policy_handles(*services), state, x, y);
    }
}

void DesktopInputRouter::release_input_routing_session(HostState& state) const {
    if (const std::shared_ptr<const HostServices> services = services_.lock()) {
        qm::release_input_routing_session(*services->surfaces, *services->super_menu, state);
    }
}

void DesktopInputRouter::reset_quick_paste_routing(HostState& state) const {
    const std::shared_ptr<const HostServices> services = services_.lock();
    if (!services) {
        return;
    }
    const WindowHandle foreground = windows_ ? windows_->foreground_window() : 0;
    const QuickPasteTriggerContext context =
        quick_paste_trigger_context(trigger_handles(*services), state, foreground);
    qm::reset_quick_paste_routing(state.input_routing, context);
}

bool DesktopInputRouter::are_hotkey_modifiers_held(const InputRoutingState& routing) const {
    return input_hooks_ && qm::are_hotkey_modifiers_held(routing, *input_hooks_);
}

void DesktopInputRouter::end_quick_paste_session(HostState& state, bool clear,
                                                 bool only_if_generation,
                                                 std::uint64_t generation) const {
    const std::shared_ptr<const HostServices> services = services_.lock();
    if (services && quick_paste_) {
        (void)qm::end_quick_paste_session(*services->surfaces, *services->sequential_paste, state,
                                          *quick_paste_->lock(), clear, only_if_generation,
                                          generation, live_key_state(input_hooks_));
    }
}

void DesktopInputRouter::end_sequential_paste_bound_quick_paste(QuickPasteSession& session,
                                                    std::uint64_t sequential_paste_generation) const {
    unavailable_.end_sequential_paste_bound_quick_paste(session, sequential_paste_generation);
}

void DesktopInputRouter::reset_keyboard_session(InputRoutingState& routing) const {
    unavailable_.reset_keyboard_session(routing);
}

void DesktopInputRouter::clear_key_routing_buffers(InputRoutingState& routing) const {
    unavailable_.clear_key_routing_buffers(routing);
}

void DesktopInputRouter::reset_vv_tab_sequence(InputRoutingState& routing) const {
    reset_vv_tab_matcher(routing);
}

std::optional<bool> DesktopInputRouter::window_under_point(std::uint64_t window, std::int32_t x,
                                                           std::int32_t y) const {
    if (!windows_ || window == 0) {
        return std::nullopt;
    }
    const auto rect = windows_->window_rect(window);
    if (!rect) {
        return std::nullopt;
    }
    const bool in_rect = x >= rect->left && x < rect->right && y >= rect->top && y < rect->bottom;
    return in_rect && windows_->is_window_visible(window) &&
           windows_->root_ancestor(windows_->window_from_point(x, y)) == window;
}

bool DesktopInputRouter::is_same_window_tree(std::uint64_t window, std::uint64_t other) const {
    if (window == 0 || other == 0) {
        return false;
    }
    if (window == other) {
        return true;
    }
    if (!windows_) {
        return false;
    }
    const WindowHandle root = windows_->root_ancestor(window);
    if (root != 0 && root == windows_->root_ancestor(other)) {
        return true;
    }
    WindowHandle step = other;
    for (int i = 0; i < kMaxTreeParentSteps && step != 0; ++i) {
        step = windows_->parent_window(step);
        if (step == window) {
            return true;
        }
    }
    return false;
}

void DesktopInputRouter::evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y,
                                                  bool left, std::uint32_t time) const {
    if (const std::shared_ptr<const HostServices> services = services_.lock()) {
        raise_outside_click_trigger(hide_policy_handles(*services), state, x, y, left, time);
    }
}

}  // namespace qm
