#pragma once
// What the launcher link asks of the host, on the host: a launcher URL opened with the shell
// open, a verb line the launcher sent run by the verb runner, and the launcher's request to end
// the program. The composition root installs it in the host's launcher link context.

#include <memory>

#include "core/host/host_handle.h"
#include "core/launcher/context/launcher_host_calls.h"

namespace qm {

struct HostServices;

class HostLauncherCalls final : public LauncherHostCalls {
public:
    // Keeps the host without its services and the services weakly (they hold the context that
    // holds this object).
    HostLauncherCalls(const HostCore& host, std::weak_ptr<const HostServices> services);

    Expected<void, std::string> open_target(std::string_view target) const override;
    bool run_verb_line(std::string_view line,
                       const std::optional<RunContext>& context) const override;
    // Saves the final window state, queues the host event "hostShutdown" with {"source":
    // "verb-rpc"}, then queues the request that makes the windows quit (the one the host
    // command "exit" queues), taking the HostState lock once for each. A request that no
    // window layer takes is logged, never reported.
    void request_shutdown() const override;

private:
    HostCore host_;
    std::weak_ptr<const HostServices> services_;
};

}  // namespace qm
