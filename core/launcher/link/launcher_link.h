#pragma once
// The launcher link of a process: the registry of connected sessions, the pipe server's stop and
// its readiness flag, shared by the server (which registers sessions, waits for the stop and sets
// the flag) and by the host's LinkLauncherSessions (which reads them for calls and the status).

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/launcher/launcher_sessions.h"
#include "core/launcher/link/launcher_session.h"
#include "core/util/wake_list.h"

namespace qm {

// The pipe server's stop: a flag and the wakes of the tasks that wait for it, so that a waiting
// task sleeps until the stop instead of looking at the flag on a period.
class VerbRpcStop {
public:
    using Wake = WakeList::Wake;

    // Raises the flag and calls every registered wake.
    void request();
    // Lowers the flag for a server that starts again.
    void reset();
    bool requested() const;
    // Registers `wake` for the next request; a caller registers first and then looks at the
    // flag, so no request is missed.
    [[nodiscard]] Wake on_request(std::function<void()> wake);

private:
    std::atomic<bool> requested_{false};
    WakeList wakes_;
};

struct LauncherLink {
    LauncherSessionRegistry registry;
    VerbRpcStop verb_rpc_stop;
    std::atomic<bool> verb_rpc_listener_ready{false};
};

// The host's launcher sessions over a link: picks and calls through the link's registry, and
// reports the link's state (launcher connected: a ready and open session; client connected: any
// registered session; listener ready: the server's flag).
class LinkLauncherSessions final : public LauncherSessions {
public:
    explicit LinkLauncherSessions(std::shared_ptr<LauncherLink> link);

    std::shared_ptr<LauncherSession> pick_launcher_session() const override;
    Expected<Json, std::string> call_launcher_method(
        LauncherSession& session, std::string_view method, Json params,
        std::chrono::milliseconds timeout) const override;
    LauncherLinkState link_state() const override;

    const std::shared_ptr<LauncherLink>& link() const { return link_; }

private:
    std::shared_ptr<LauncherLink> link_;
};

}  // namespace qm
