#include "core/menu/service/window_actions/host_super_menu_requests.h"

#include "core/host/host_core.h"
#include "core/menu/service/window_actions/super_menu_node_actions.h"
#include "core/menu/service/window_actions/super_menu_node_values.h"

namespace qm {

HostSuperMenuRequests::HostSuperMenuRequests(const HostCore& host) : host_(host), calls_(host_) {}

const SuperMenuSessionHost& HostSuperMenuRequests::session() const {
    return calls_;
}

Expected<Json, std::string> HostSuperMenuRequests::run_node_action(
    std::string_view node_id, const MenuSession& session) const {
    return run_menu_node_action(host_, node_id, session);
}

Expected<Json, std::string> HostSuperMenuRequests::run_value_request(
    const Json& request, const MenuSession& session) const {
    return run_menu_node_value_request(calls_, request, session);
}

std::shared_ptr<const SuperMenuRequestHost> HostSuperMenuRequests::share() const {
    return std::make_shared<const HostSuperMenuRequests>(host_);
}

}  // namespace qm
