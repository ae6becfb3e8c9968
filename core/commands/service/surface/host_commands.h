#pragma once
// Host commands: the one small JSON request by which a host window reports its chrome state
// ("appHostChrome", "mainHostChrome", "panelHostChrome", "clipboardHostChrome") or asks the
// host for something ("appHostCommand", "mainHostCommand", "panelHostCommand"). Each accepted
// request becomes changes of the host state and queued window requests; the reply is always an
// object whose first member is "ok", with "reason" ("unknown-kind", "unknown-command",
// "unknown-source-window") for a refusal and "error" for a failure. A refusal changes nothing
// but the recorded kind and command.
//
// Runs on the caller's thread and takes the host lock only for short sections; it must be
// called without locks held.

#include <string>
#include <string_view>

#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The close behaviours the host keeps.
inline constexpr std::string_view kCloseBehaviorMinimizeToTray = "MinimizeToTray";
inline constexpr std::string_view kCloseBehaviorExitApplication = "ExitApplication";

// Answers one host command (any JSON value; a non-object or a non-string kind counts as the
// empty kind).
Json handle_host_command(const HostCore& host, const Json& request);

// Opens the main window on `route`: remembers the route for its next showing, marks it visible
// and queues ShowMain, asking for activation unless the run is automatic. The error text when no
// window layer takes the request (nothing is changed then).
Expected<void, std::string> show_management_window(const HostCore& host, std::string_view route,
                                             bool automatic_run);

// The close behaviour the host keeps ("MinimizeToTray" or "ExitApplication").
std::string get_close_behavior(const HostCore& host);

}  // namespace qm
