#pragma once
// What the status reports ask of the launcher-session registry: the pipe of the session an
// outgoing launcher call would use. The registry implements LauncherSessions; a process without
// one has UnavailableLauncherSessions, which knows no session.

#include <optional>
#include <string>

namespace qm {

struct HostCore;

class LauncherSessions {
public:
    virtual ~LauncherSessions();

    // The pipe name of the launcher session an outgoing launcher call would use now (the
    // registry's pick); none while no launcher is connected.
    virtual std::optional<std::string> session_pipe(const HostCore& host) const = 0;
};

// No launcher-session registry in this process: no launcher is connected.
class UnavailableLauncherSessions final : public LauncherSessions {
public:
    std::optional<std::string> session_pipe(const HostCore& host) const override;
};

}  // namespace qm
