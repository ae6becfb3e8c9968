#include "core/launcher/launcher_sessions.h"

namespace qm {

LauncherSessions::~LauncherSessions() = default;

std::optional<std::string> UnavailableLauncherSessions::session_pipe(const HostCore&) const {
    return std::nullopt;
}

LauncherLinkState UnavailableLauncherSessions::link_state(const HostCore&) const {
    return {};
}

}  // namespace qm
