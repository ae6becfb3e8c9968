#include "core/commands/surface_dismissals.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

SurfaceDismissals::~SurfaceDismissals() = default;

Expected<void, std::string> UnavailableSurfaceDismissals::dismiss_copy_toast(
    const HostCore&, HostState&, std::string_view) const {
    return std::unexpected(operation_unavailable_message("Dismissing the copy toast"));
}

Expected<void, std::string> UnavailableSurfaceDismissals::hide_super_menu(const HostCore&) const {
    return std::unexpected(operation_unavailable_message("Hiding the super menu"));
}

Expected<void, std::string> UnavailableSurfaceDismissals::finish_quick_paste_session(
    const HostCore&, bool, bool) const {
    return std::unexpected(operation_unavailable_message("Ending the quick-paste session"));
}

}  // namespace qm
