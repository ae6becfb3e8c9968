#pragma once
// The favorites' calls to the outside launcher's browser methods (the current tab, bookmarks):
// one guarded call over the connected launcher session.

#include <string_view>

#include "core/commands/verb_services.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
class LauncherSessions;

// Calls `method` without parameters on the connected launcher session and waits at most 4 s:
// its result, or the link's error unchanged; open_tabs_unavailable_text() (in the UI language) without a session.
Expected<Json, std::string> call_launcher_browser_method(const HostCore& host,
                                                         std::string_view method);
// The same over the given launcher sessions.
Expected<Json, std::string> call_launcher_browser_method(const LauncherSessions& sessions,
                                                         std::string_view method);

}  // namespace qm
