#pragma once
// The host's own dismissals of the windows that hide by surface name: the copy toast is hidden
// by the host toasts (dismiss_copy_toast) and the quick-paste session ended in the host state,
// in every process. The super menu's hiding is added by SuperMenuDismissals, which wraps this.

#include <memory>
#include <string>
#include <string_view>

#include "core/commands/service/host_toast.h"
#include "core/commands/surface_dismissals.h"

namespace qm {

class HostSurfaceDismissals final : public SurfaceDismissals {
public:
    // `operations`: the copy toast's running operations that a dismissal stops.
    explicit HostSurfaceDismissals(std::shared_ptr<const CopyToastOperations> operations =
                                       std::make_shared<const NoCopyToastOperations>());

    // dismiss_copy_toast; never fails.
    Expected<void, std::string> dismiss_copy_toast(const HostCore& host, HostState& state,
                                                   std::string_view reason) const override;
    Expected<void, std::string> hide_super_menu(const HostCore& host) const override;
    // Ends the session (its epoch unchecked when `check_epoch` is false); never fails.
    Expected<void, std::string> finish_quick_paste_session(const HostCore& host, bool retire,
                                                           bool check_epoch) const override;

private:
    std::shared_ptr<const CopyToastOperations> operations_;
    UnavailableSurfaceDismissals unavailable_;
};

}  // namespace qm
