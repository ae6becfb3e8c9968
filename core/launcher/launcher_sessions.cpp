#include "core/launcher/launcher_sessions.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

LauncherSessions::~LauncherSessions() = default;

std::shared_ptr<LauncherSession> UnavailableLauncherSessions::pick_launcher_session() const {
    return nullptr;
}

Expected<Json, std::string> UnavailableLauncherSessions::call_launcher_method(
    LauncherSession&, std::string_view, Json, std::chrono::milliseconds) const {
    return std::unexpected(operation_unavailable_message("Calling the launcher"));
}

LauncherLinkState UnavailableLauncherSessions::link_state() const {
    return {};
}

}  // namespace qm
