#pragma once
// The launcher link of a process: the registry of connected sessions and the pipe server's two
// flags, shared by the server (which registers sessions and sets the flags) and by the host's
// LinkLauncherSessions (which reads them for calls and the status).

#include <atomic>

#include "core/launcher/launcher_sessions.h"
#include "core/launcher/link/launcher_session.h"

namespace qm {

struct LauncherLink {
    LauncherSessionRegistry registry;
    std::atomic<bool> verb_rpc_stop_requested{false};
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
