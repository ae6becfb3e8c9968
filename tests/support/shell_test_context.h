#pragma once
// The shell's context of a test host, built as the host start builds it: the host's settings
// write lock, store, layout, log, desktop and process mode, the shell services its services
// hold, and the host's calls through the shipped HostShellCalls. The context is installed in a
// copy of the host's services, so the method table, the routes and the windows reach the same
// one. Call it once the host's parts are in place.

#include <memory>
#include <utility>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/service/host_shell_calls.h"
#include "core/shell/context/shell_context.h"

namespace qm::test {

// The context for `host` whose services will be `services`.
inline ShellContext shell_test_context(const HostCore& host,
                                       const std::shared_ptr<HostServices>& services) {
    ShellContext shell;
    shell.settings_write_lock = host.settings_write_lock;
    shell.store = host.store;
    if (host.layout) {
        shell.layout = host.layout;
    }
    shell.log = host.log;
    if (host.platform) {
        shell.platform = host.platform;
    }
    shell.process_mode = host.process_mode;
    shell.desktop = services->shell_desktop;
    shell.explorer_windows = services->explorer_windows;
    shell.file_icons = services->file_icons;
    shell.host = std::make_shared<const HostShellCalls>(host, services);
    return shell;
}

// Builds the context for `host` and installs it in the host's services; returns a copy of it.
inline ShellContext install_shell_test_context(HostCore& host) {
    auto services = std::make_shared<HostServices>(*host.services);
    ShellContext shell = shell_test_context(host, services);
    services->shell = std::make_shared<const ShellContext>(shell);
    host.services = std::move(services);
    return shell;
}

}  // namespace qm::test
