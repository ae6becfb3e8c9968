#pragma once
// The launcher link's own context: everything the calls to the outside launcher and the
// launcher's requests to this program touch, handed to them by the composition root instead of
// the whole host. Copies share every part; copy it freely into connection handlers and tasks.
//
// Lock order: the last-URL lock is a leaf: nothing else is locked while it is held, and it is
// never held across an open, a launcher call or a host call.

#include <memory>
#include <string>

#include "core/util/guarded.h"

namespace spdlog {
class logger;
}

namespace qm {

namespace platform {
struct Platform;
}  // namespace platform

class LauncherHostCalls;
class LauncherSessions;
class ProcessMode;

// What the launcher link remembers between calls.
struct LauncherCallState {
    // The last launcher action URL opened because no launcher was connected; empty before.
    std::string last_url;
};

struct LauncherLinkContext {
    // A context of no launcher: no session is ever usable, the desktop has no services, the
    // process mode is unknown (not headless), no log, and host calls that are not available.
    LauncherLinkContext();

    // The link's own state, behind its own lock.
    std::shared_ptr<Guarded<LauncherCallState>> state;
    // The connected launcher sessions an outgoing call picks from.
    std::shared_ptr<const LauncherSessions> sessions;
    // The desktop (its clipboard gives the "[cliptext]" variable) and the process mode.
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<ProcessMode> process_mode;
    std::shared_ptr<spdlog::logger> log;
    // What the launcher's requests and calls ask of the rest of the host.
    std::shared_ptr<const LauncherHostCalls> host;
};

}  // namespace qm
