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
    WindowHandle clipboard_window() const override;
    bool hit_test_host_window(const FocusDesktop& desktop, WindowHandle host_window,
                              WindowHandle other) const override;
    const MenuSessions& menu_sessions() const override;
    Expected<Json, std::string> create_menu_session(
        const MenuSessionRequest& request) const override;
    void prune_window_thumbnails() const override;
    Expected<Json, std::string> load_node_children(
        std::string_view session_id, std::string_view node_id, MenuNodeRequest request,
        std::optional<std::string_view> cursor) const override;
    void with_host_locked(const std::function<void(SuperMenuLockedHost&)>& step) const override;

private:
    HostCore host_;
};

// The host's calls as a shared handle, for work that outlives its caller (the hotkey's worker).
std::shared_ptr<const SuperMenuHostCalls> share_host_super_menu_calls(const HostCore& host);

}  // namespace qm
