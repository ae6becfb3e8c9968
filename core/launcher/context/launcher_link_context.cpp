#include "core/launcher/context/launcher_link_context.h"

#include "core/config/ui_language/unavailable.h"
#include "core/launcher/context/launcher_host_calls.h"
#include "core/launcher/launcher_sessions.h"
#include "platform/api/unavailable_backends.h"

namespace qm {

LauncherLinkContext::LauncherLinkContext()
    : state(std::make_shared<Guarded<LauncherCallState>>()),
      sessions(std::make_shared<const UnavailableLauncherSessions>()),
      platform(platform::unavailable_platform()),
      host(std::make_shared<const UnavailableLauncherHostCalls>()) {}

LauncherHostCalls::~LauncherHostCalls() = default;

Expected<void, std::string> UnavailableLauncherHostCalls::open_target(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Opening a launcher URL"));
}

bool UnavailableLauncherHostCalls::run_verb_line(std::string_view,
                                                 const std::optional<RunContext>&) const {
    return false;
}

void UnavailableLauncherHostCalls::request_shutdown() const {}

}  // namespace qm
