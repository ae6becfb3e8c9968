#pragma once
// What the favorites ask of the host, on the host: the favorites and panel settings kept live in
// the host's configuration records (under the HostState lock), the desktop's clipboard read as
// the capture reads it, and the launcher's browser methods over the host's launcher sessions. The
// composition root installs it in the host's favorites context.

#include <memory>

#include "core/favorites/context/favorites_host_calls.h"
#include "core/host/host_handle.h"

namespace qm {

struct HostServices;
class LauncherSessions;

class HostFavoritesCalls final : public FavoritesHostCalls {
public:
    // Keeps the host without its services, the services weakly (they hold the context that
    // holds this object) and the launcher sessions they have now, which hold nothing of them.
    HostFavoritesCalls(const HostCore& host, const std::shared_ptr<const HostServices>& services);

    FavorSettings favor_settings() const override;
    void replace_favor_settings(FavorSettings settings) const override;
    PanelSettings panel_settings() const override;
    ClipboardSnapshot read_clipboard_snapshot() const override;
    std::optional<ClipRecord> capture_snapshot_item(
        const ClipboardSnapshot& snapshot) const override;
    Expected<Json, std::string> call_launcher_browser_method(
        std::string_view method) const override;

private:
    HostCore host_;
    std::weak_ptr<const HostServices> services_;
    std::shared_ptr<const LauncherSessions> launcher_sessions_;
};

}  // namespace qm
