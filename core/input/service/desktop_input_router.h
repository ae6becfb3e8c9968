#pragma once
// The input router of a process with a desktop: quick-paste wheel routing, the pointer's hit
// tests against the host's windows, click dismissal, the panel's pointer routing and the menu
// and quick-paste session ends, over the host's window system and input hooks. What belongs to
// sessions this router does not keep (the quick-paste session itself, the no-focus keyboard
// session's buffers, the key router's text-instruction buffers, the no-focus window mode)
// answers as the unavailable router does.

#include <memory>

#include "core/host/host_core.h"
#include "core/input/routing/input_router.h"

namespace qm {

class DesktopInputRouter final : public InputRouter {
public:
    // `host`: the host the router serves; `services`: the services bundle that will hold this
    // router, kept weakly so that the bundle and the router do not own each other.
    DesktopInputRouter(HostCore host, std::weak_ptr<const HostServices> services);

    bool route_quick_paste_wheel(HostState& state, std::int16_t delta, std::int32_t x,
                                 std::int32_t y) const override;
    bool point_in_window_rect(HostState& state, std::int32_t x, std::int32_t y) const override;
    void evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y,
                                  bool left) const override;
    void route_panel_pointer_event(HostState& state, std::int32_t x, std::int32_t y) const override;
    void release_input_routing_session(HostState& state) const override;
    void reset_quick_paste_routing(HostState& state) const override;
    bool are_hotkey_modifiers_held(const HostState& state) const override;
    void end_quick_paste_session(HostState& state, bool clear, bool only_if_generation,
                                 std::uint64_t generation) const override;
    void end_fifo_bound_quick_paste(HostState& state, std::uint64_t fifo_generation) const override;
    void reset_keyboard_session(HostState& state) const override;
    void clear_key_routing_buffers(HostState& state) const override;
    void reset_vv_tab_sequence(HostState& state) const override;
    std::optional<bool> window_under_point(std::uint64_t window, std::int32_t x,
                                           std::int32_t y) const override;
    bool is_same_window_tree(std::uint64_t window, std::uint64_t other) const override;

private:
    // The host with its services (while the bundle lives; else the unavailable ones).
    HostCore host() const;

    HostCore host_;
    std::weak_ptr<const HostServices> services_;
    UnavailableInputRouter unavailable_;
};

}  // namespace qm
