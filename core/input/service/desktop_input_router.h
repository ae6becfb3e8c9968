#pragma once
// The input router of a process with a desktop: quick-paste wheel routing, the pointer's hit
// tests against the host's windows, click dismissal, the panel's pointer routing and the menu
// and quick-paste session ends. What belongs to sessions this router does not keep (the
// sequential paste's quick-paste end, the no-focus keyboard session's buffers, the key router's
// text-instruction buffers) answers as the unavailable router does.

#include <memory>

#include "core/host/host_handle.h"
#include "core/input/routing/input_router.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/key_router.h"
#include "platform/api/thread_messages.h"

namespace qm {

// What the desktop's router is built from.
struct DesktopInputRouterParts {
    // The desktop's windows: the hit tests and the window trees.
    std::shared_ptr<const platform::WindowSystem> windows;
    // The keys held now: the quick-paste chord's modifiers.
    std::shared_ptr<const platform::InputHooks> input_hooks;
    // The hook thread's state and the desktop's thread messages: a wheel-opened quick paste asks
    // the hook thread to put its mouse hook back at the front.
    std::shared_ptr<LowLevelHooks> low_level_hooks;
    std::shared_ptr<platform::ThreadMessages> thread_messages;
    // This process (its windows count as the host's in the hit tests), whether it runs headless
    // now, and the foreground-change counter the hit tests' cache follows.
    platform::ProcessId own_process = 0;
    std::shared_ptr<const ProcessMode> process_mode;
    std::shared_ptr<const ForegroundTracker> foreground;
    // The favorite panel's state: the panel's pointer routing and the swallow scope read it.
    std::shared_ptr<Guarded<PanelState>> panel;
    // The services around the host: the windows' request queue that the hide policy, the panel's
    // dismissal, the menu's release, the quick-paste trigger and the quick-paste session's end
    // write to. The bundle holds this router, so the router reaches it weakly and never owns it.
    std::weak_ptr<const HostServices> services;
    // The host's quick-paste session: the router's session ends and routing resets end it.
    std::shared_ptr<Guarded<QuickPasteSession>> quick_paste;
};

class DesktopInputRouter final : public InputRouter {
public:
    explicit DesktopInputRouter(DesktopInputRouterParts parts);

    bool route_quick_paste_wheel(HostState& state, std::int16_t delta, std::int32_t x,
                                 std::int32_t y) const override;
    bool point_in_window_rect(const HistoryWindowPointerState& history, std::int32_t x,
                              std::int32_t y) const override;
    void evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y, bool left,
                                  std::uint32_t time) const override;
    void route_panel_pointer_event(HostState& state, std::int32_t x, std::int32_t y) const override;
    void release_input_routing_session(HostState& state) const override;
    void reset_quick_paste_routing(HostState& state) const override;
    bool are_hotkey_modifiers_held(const InputRoutingState& routing) const override;
    void end_quick_paste_session(HostState& state, bool clear, bool only_if_generation,
                                 std::uint64_t generation) const override;
    void end_sequential_paste_bound_quick_paste(QuickPasteSession& session,
                                    std::uint64_t sequential_paste_generation) const override;
    void reset_keyboard_session(InputRoutingState& routing) const override;
    void clear_key_routing_buffers(InputRoutingState& routing) const override;
    void reset_vv_tab_sequence(InputRoutingState& routing) const override;
    std::optional<bool> window_under_point(std::uint64_t window, std::int32_t x,
                                           std::int32_t y) const override;
    bool is_same_window_tree(std::uint64_t window, std::uint64_t other) const override;

private:
    // The window query of this process as it is now.
    HostWindowQuery window_query() const;
    // What the hide policy and the panel's routing reach, the foreground counter read now.
    HidePolicyHandles hide_policy_handles(const HostServices& services) const;
    // What the quick-paste trigger reaches through this router and the services.
    QuickPasteTriggerHandles trigger_handles(const HostServices& services) const;

    std::shared_ptr<const platform::WindowSystem> windows_;
    std::shared_ptr<const platform::InputHooks> input_hooks_;
    std::shared_ptr<LowLevelHooks> low_level_hooks_;
    std::shared_ptr<platform::ThreadMessages> thread_messages_;
    platform::ProcessId own_process_;
    std::shared_ptr<const ProcessMode> process_mode_;
    std::shared_ptr<const ForegroundTracker> foreground_;
    std::shared_ptr<Guarded<PanelState>> panel_;
    std::weak_ptr<const HostServices> services_;
    std::shared_ptr<Guarded<QuickPasteSession>> quick_paste_;
    UnavailableInputRouter unavailable_;
};

}  // namespace qm
