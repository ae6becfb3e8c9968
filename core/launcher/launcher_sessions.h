#pragma once
// What the status reports ask of the launcher-session registry: the pipe of the session an
// outgoing launcher call would use, and the state of the link as the host status shows it. The
// registry implements LauncherSessions; a process without one has UnavailableLauncherSessions,
// which knows no session.

#include <optional>
#include <string>

namespace qm {

struct HostCore;

// The launcher link as the host status shows it.
struct LauncherLinkState {
    bool launcher_connected = false;  // a connected session whose launcher answered its ping
    bool client_connected = false;    // at least one launcher session is connected
    bool listener_ready = false;      // the pipe server is listening

    bool operator==(const LauncherLinkState&) const = default;
};

class LauncherSessions {
public:
    virtual ~LauncherSessions();

    // The pipe name of the launcher session an outgoing launcher call would use now (the
    // registry's pick); none while no launcher is connected.
    virtual std::optional<std::string> session_pipe(const HostCore& host) const = 0;
    // The link's state, read session by session (each session's lock held only for its flags).
    virtual LauncherLinkState link_state(const HostCore& host) const = 0;
};

// No launcher-session registry in this process: no launcher is connected and no pipe server
// listens.
class UnavailableLauncherSessions final : public LauncherSessions {
public:
    std::optional<std::string> session_pipe(const HostCore& host) const override;
    LauncherLinkState link_state(const HostCore& host) const override;
};

}  // namespace qm
