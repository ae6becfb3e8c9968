#include "core/launcher/launcher_actions.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

LauncherActions::~LauncherActions() = default;

Expected<void, std::string> UnavailableLauncherActions::invoke_launcher_action(
    const Opener&, std::string_view, std::string_view) const {
    return std::unexpected(operation_unavailable_message("invoke_launcher_action"));
}

}  // namespace qm
