#pragma once
// What host code asks of the launcher-session registry: the session an outgoing launcher call
// would use, one call over that session's pipe, and the state of the link as the host status
// shows it. LinkLauncherSessions (core/launcher/link/launcher_link.h) implements it over the
// process's launcher link; a process without one has UnavailableLauncherSessions, which knows
// no session (so callers see "no launcher connected").

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class LauncherSession;  // core/launcher/link/launcher_session.h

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

    // The launcher session an outgoing launcher call would use now (the newest ready one, the
    // primary pipe preferred); none while no launcher is usable. The caller holds it for the
    // duration of its call.
    virtual std::shared_ptr<LauncherSession> pick_launcher_session() const = 0;
    // Sends one request to the session's launcher and waits at most `timeout` for its answer:
    // the answer's value, or the link's message (time-out, disconnection, full queue, the
    // launcher's own error). Never called on the thread that runs the launcher connections.
    virtual Expected<Json, std::string> call_launcher_method(
        LauncherSession& session, std::string_view method, Json params,
        std::chrono::milliseconds timeout) const = 0;
    // The link's state, read session by session (each session's lock held only for its flags).
    virtual LauncherLinkState link_state() const = 0;
};

// No launcher-session registry in this process: no launcher is connected, no pipe server
// listens, and a call fails with "Calling the launcher is not available in this process.".
class UnavailableLauncherSessions final : public LauncherSessions {
public:
    std::shared_ptr<LauncherSession> pick_launcher_session() const override;
    Expected<Json, std::string> call_launcher_method(
        LauncherSession& session, std::string_view method, Json params,
        std::chrono::milliseconds timeout) const override;
    LauncherLinkState link_state() const override;
};

}  // namespace qm
