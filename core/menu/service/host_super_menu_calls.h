#pragma once
// The super menu's calls on the host: each call reads the host's services as they are then.

#include <memory>

#include "core/host/host_handle.h"
#include "core/menu/service/super_menu_host_calls.h"

namespace qm {

class HostSuperMenuCalls final : public SuperMenuHostCalls {
public:
    // Keeps a handle to the host (its services included).
    explicit HostSuperMenuCalls(const HostCore& host);

    const SuperMenuContext& menu() const override;
    const platform::Platform& platform() const override;
    const ForegroundTracker& foreground() const override;
    const std::shared_ptr<spdlog::logger>& log() const override;
    bool headless() const override;
    bool ui_language_is_chinese() const override;
    std::shared_ptr<const void> session_owner() const override;
    bool input_reset_pending() const override;
    std::uint64_t foreground_generation() const override;
    Expected<InputTarget, std::string> capture_input_target(WindowHandle window) const override;
    TargetDesktop target_desktop() const override;
    Expected<InputTarget, std::string> activate_menu_target(
        const MenuSession& session) const override;
    Expected<void, std::string> ensure_target_focused(const InputTarget& target) const override;
    const ShellContext& shell() const override;
    Opener opener() const override;
    WindowHandle history_window() const override;
    bool hit_test_host_window(const FocusDesktop& desktop, WindowHandle host_window,
                              WindowHandle other) const override;
    const MenuSessions& menu_sessions() const override;
    Expected<Json, std::string> create_menu_session(
        const MenuSessionRequest& request) const override;
    void prune_window_thumbnails() const override;
    Expected<Json, std::string> load_node_children(
        std::string_view session_id, std::string_view node_id, MenuNodeRequest request,
        std::optional<std::string_view> cursor) const override;
    std::shared_ptr<const SuperMenuActionHost> share() const override;
    std::shared_ptr<const SuperMenuActionHost> for_menu_action(
        const MenuSession& session) const override;
    Expected<void, std::string> run_input_operation(
        const OneShotOperation& operation) const override;
    void with_host_locked(const std::function<void(SuperMenuLockedHost&)>& step) const override;

private:
    HostCore host_;
};

// The host's steps on the HostState the caller holds locked.
class HostSuperMenuLocked final : public SuperMenuLockedHost {
public:
    HostSuperMenuLocked(const HostCore& host, HostState& state);

    void end_menu_session_hold() override;
    void end_no_focus_keyboard_session() override;
    WindowHandle last_external_window() const override;
    void request_show() override;
    void close_shown() override;
    void publish_state(Json state) override;
    WindowHandle registered_menu_window() const override;
    bool history_window_active() const override;
    std::uint64_t input_route_token() const override;
    bool menu_keyboard_blocked() const override;
    bool menu_keys_deliverable() const override;
    void update_swallow_scope() override;

private:
    const HostCore& host_;
    HostState& state_;
};

// The host's calls as a shared handle, for work that outlives its caller (the hotkey's worker).
std::shared_ptr<const SuperMenuHostCalls> share_host_super_menu_calls(const HostCore& host);

}  // namespace qm
