#include "core/commands/service/host_surface_dismissals.h"

#include <utility>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"

namespace qm {

HostSurfaceDismissals::HostSurfaceDismissals(std::shared_ptr<const CopyToastOperations> operations)
    : operations_(operations ? std::move(operations)
                             : std::make_shared<const NoCopyToastOperations>()) {}

Expected<void, std::string> HostSurfaceDismissals::dismiss_copy_toast(
    const HostCore& host, HostState& state, std::string_view reason) const {
    (void)qm::dismiss_copy_toast(host, state, reason, *operations_);
    return {};
}

Expected<void, std::string> HostSurfaceDismissals::hide_super_menu(const HostCore& host) const {
    return unavailable_.hide_super_menu(host);
}

Expected<void, std::string> HostSurfaceDismissals::finish_quick_paste_session(
    const HostCore& host, bool retire, bool check_epoch) const {
    // The session is the host's own record; its overlay only mirrors it.
    (void)qm::finish_quick_paste_session(host, retire, check_epoch);
    return {};
}

}  // namespace qm
