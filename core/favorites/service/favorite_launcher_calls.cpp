#include "core/favorites/service/favorite_launcher_calls.h"

#include <chrono>
#include <memory>
#include <string>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/launcher/launcher_sessions.h"
#include "core/shell/bookmarks/browser_tabs.h"

namespace qm {

namespace {

constexpr std::chrono::milliseconds kBrowserCallLimit{4000};

}  // namespace

Expected<Json, std::string> call_launcher_browser_method(const HostCore& host,
                                                         std::string_view method) {
    return call_launcher_browser_method(*host.services->launcher_sessions, method);
}

Expected<Json, std::string> call_launcher_browser_method(const LauncherSessions& sessions,
                                                         std::string_view method) {
    const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session();
    if (!session) {
        return std::unexpected(open_tabs_unavailable_text());
    }
    return sessions.call_launcher_method(*session, method, Json(nullptr), kBrowserCallLimit);
}

}  // namespace qm
