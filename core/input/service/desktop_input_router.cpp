#include "core/input/service/desktop_input_router.h"

#include <utility>

#include "core/commands/service/quick_paste/quick_paste_state.h"
#include "core/input/routing/quick_paste_trigger.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/key_router.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/text_instruction.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

// How far up a parent chain two windows still count as one tree.
constexpr int kMaxParentSteps = 16;

WindowHandle foreground_of(const HostCore& host) {
    return host.platform->windows->foreground_window();
}

}  // namespace

DesktopInputRouter::DesktopInputRouter(HostCore host, std::weak_ptr<const HostServices> services)
    : host_(std::move(host)), services_(std::move(services)) {
    host_.services.reset();
}

HostCore DesktopInputRouter::host() const {
    HostCore host = host_;
    host.services = services_.lock();
    if (!host.services) {
        host.services = std::make_shared<const HostServices>();
    }
    return host;
}

bool DesktopInputRouter::route_quick_paste_wheel(HostState& state, std::int16_t delta,
                                                 std::int32_t x, std::int32_t y) const {
    const HostCore host = this->host();
    const QuickPasteTriggerContext context =
        quick_paste_trigger_context(host, state, foreground_of(host));
    return route_mouse_wheel(state.input_routing, delta, x, y, context);
}

bool DesktopInputRouter::point_in_window_rect(HostState& state, std::int32_t x,
                                              std::int32_t y) const {
    return qm::point_in_window_rect(host(), state, x, y);
}

void DesktopInputRouter::route_panel_pointer_event(HostState& state, std::int32_t x,
                                                   std::int32_t y) const {
    qm::route_panel_pointer_event(host(), state, x, y);
}

void DesktopInputRouter::release_input_routing_session(HostState& state) const {
    qm::release_input_routing_session(host(), state);
}

void DesktopInputRouter::reset_quick_paste_routing(HostState& state) const {
    const HostCore host = this->host();
    const QuickPasteTriggerContext context =
        quick_paste_trigger_context(host, state, foreground_of(host));
    qm::reset_quick_paste_routing(state.input_routing, context);
}

bool DesktopInputRouter::are_hotkey_modifiers_held(const HostState& state) const {
    return qm::are_hotkey_modifiers_held(state.input_routing, *host_.platform->input_hooks);
}

void DesktopInputRouter::end_quick_paste_session(HostState& state, bool clear,
                                                 bool only_if_generation,
                                                 std::uint64_t generation) const {
    (void)qm::end_quick_paste_session(host(), state, clear, only_if_generation, generation);
}

void DesktopInputRouter::end_fifo_bound_quick_paste(HostState& state,
                                                    std::uint64_t fifo_generation) const {
    unavailable_.end_fifo_bound_quick_paste(state, fifo_generation);
}

void DesktopInputRouter::reset_keyboard_session(HostState& state) const {
    unavailable_.reset_keyboard_session(state);
}

void DesktopInputRouter::clear_key_routing_buffers(HostState& state) const {
    unavailable_.clear_key_routing_buffers(state);
}

void DesktopInputRouter::reset_vv_tab_sequence(HostState& state) const {
    reset_vv_tab_matcher(state.input_routing);
}

std::optional<bool> DesktopInputRouter::window_under_point(std::uint64_t window, std::int32_t x,
                                                           std::int32_t y) const {
    const platform::WindowSystem& windows = *host_.platform->windows;
    if (window == 0) {
        return std::nullopt;
    }
    const auto rect = windows.window_rect(window);
    if (!rect) {
        return std::nullopt;
    }
    const bool in_rect = x >= rect->left && x < rect->right && y >= rect->top && y < rect->bottom;
    return in_rect && windows.is_window_visible(window) &&
           windows.root_ancestor(windows.window_from_point(x, y)) == window;
}

bool DesktopInputRouter::is_same_window_tree(std::uint64_t window, std::uint64_t other) const {
    const platform::WindowSystem& windows = *host_.platform->windows;
    if (window == 0 || other == 0) {
        return false;
    }
    if (window == other) {
        return true;
    }
    const WindowHandle root = windows.root_ancestor(window);
    if (root != 0 && root == windows.root_ancestor(other)) {
        return true;
    }
    WindowHandle step = other;
    for (int i = 0; i < kMaxParentSteps && step != 0; ++i) {
        step = windows.parent_window(step);
        if (step == window) {
            return true;
        }
    }
    return false;
}

void DesktopInputRouter::evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y,
                                                  bool left) const {
    raise_outside_click_trigger(host(), state, x, y, left);
}

}  // namespace qm
