#pragma once
// What the launcher link asks of the rest of the host, as one small interface: the composition
// root installs the host's implementation (core/launcher/inbound/service/host_launcher_calls.h);
// a context made without a host holds UnavailableLauncherHostCalls.

#include <optional>
#include <string>
#include <string_view>

#include "core/launcher/verbs/verb_request.h"
#include "core/util/expected.h"

namespace qm {

class LauncherHostCalls {
public:
    virtual ~LauncherHostCalls();
    // Opens a launcher URL with the desktop's default opener (the shell open); the text for the
    // user on failure.
    virtual Expected<void, std::string> open_target(std::string_view target) const = 0;
    // Runs one verb line the launcher sent, in the given run context; whether it ran (the reason
    // it did not goes to the log).
    virtual bool run_verb_line(std::string_view line,
                               const std::optional<RunContext>& context) const = 0;
    // The launcher asked the program to end: the final window state is saved, "hostShutdown"
    // raised and the windows asked to quit; returns without waiting for them.
    virtual void request_shutdown() const = 0;
};

// No host: opening fails with "Opening a launcher URL is not available in this process.", no
// verb runs and a shutdown request does nothing.
class UnavailableLauncherHostCalls final : public LauncherHostCalls {
public:
    Expected<void, std::string> open_target(std::string_view target) const override;
    bool run_verb_line(std::string_view line,
                       const std::optional<RunContext>& context) const override;
    void request_shutdown() const override;
};

}  // namespace qm
