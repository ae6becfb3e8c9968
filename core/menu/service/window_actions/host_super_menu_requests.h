#pragma once
// The super-menu window's requests on the host: the session checks over the menu's calls, a
// node's action and a node's value request as the menu's core runs them.

#include <memory>

#include "core/host/host_handle.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"

namespace qm {

class HostSuperMenuRequests final : public SuperMenuRequestHost {
public:
    // Keeps a handle to the host (its services included).
    explicit HostSuperMenuRequests(const HostCore& host);

    const SuperMenuSessionHost& session() const override;
    Expected<Json, std::string> run_node_action(std::string_view node_id,
                                                const MenuSession& session) const override;
    Expected<Json, std::string> run_value_request(const Json& request,
                                                  const MenuSession& session) const override;
    std::shared_ptr<const SuperMenuRequestHost> share() const override;

private:
    HostCore host_;
    HostSuperMenuCalls calls_;
};

}  // namespace qm
