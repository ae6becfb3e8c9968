#pragma once
// The launcher link's context of a test host, built as the host start builds it: the host's
// desktop, process mode and log, the launcher sessions its services hold, and the host's calls
// through the shipped HostLauncherCalls. The context is installed in a copy of the host's
// services (with the shipped launcher-action seam over it), so the method table and the windows
// reach the same one.

#include <memory>
#include <utility>

#include "core/commands/service/verbs/host_launcher_calls.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/service/launcher_calls.h"

namespace qm::test {

// Builds the context for `host` and installs it in the host's services; returns a copy of it.
inline LauncherLinkContext install_launcher_link_test_context(HostCore& host) {
    auto services = std::make_shared<HostServices>(*host.services);
    LauncherLinkContext link;
    link.sessions = services->launcher_sessions;
    link.platform = host.platform;
    link.process_mode = host.process_mode;
    link.log = host.log;
    link.host = std::make_shared<const HostLauncherCalls>(host, services);
    services->launcher_link = std::make_shared<const LauncherLinkContext>(link);
    services->launcher_actions =
        std::make_shared<const HostLauncherActions>(services->launcher_link);
    host.services = std::move(services);
    return link;
}

}  // namespace qm::test
