/*
 * Answers what the favorites ask of the host by separate routes. Settings are read and replaced in
 * the live configuration records under the state lock, while clipboard reads and captures first
 * rebuild a full host handle from the weakly kept services. Browser calls need neither, as they
 * run on the launcher sessions taken at construction.
 */
#include "core/favorites/service/host_favorites_calls.h"

#include <utility>

#include "core/clipboard/capture/capture_item.h"
#include "core/commands/service/verbs/collect_verb.h"
#include "core/commands/verb_services.h"
#include "core/favorites/service/favorite_launcher_calls.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "platform/api/platform.h"

namespace qm {

// `services` may be null; the launcher sessions are then null too, and browser methods answer with
// the unavailable text.
HostFavoritesCalls::HostFavoritesCalls(const HostCore& host,
                                       const std::shared_ptr<const HostServices>& services)
    : host_(host_with_services(host, {})),
      services_(services),
      launcher_sessions_(services ? services->launcher_sessions : nullptr) {}

// The copy is finished while the temporary lock still lives, so later changes do not reach the
// caller's value.
FavorSettings HostFavoritesCalls::favor_settings() const {
    return host_.state->lock()->global_config.favor;
}

void HostFavoritesCalls::replace_favor_settings(FavorSettings settings) const {
    host_.state->lock()->global_config.favor = std::move(settings);
}

PanelSettings HostFavoritesCalls::panel_settings() const {
    return host_.state->lock()->global_config.panel;
}

ClipboardSnapshot HostFavoritesCalls::read_clipboard_snapshot() const {
    const HostCore host = host_with_services(host_, services_);
    // A headless process gets an empty snapshot without the clipboard being read.
    if (host.process_mode && host.process_mode->is_headless_mode()) {
        return {};
    }
    const ClipboardReader reader{*host.platform->clipboard, *host.services->capture_services, {}};
    auto read = read_clipboard_payload(reader, false, false, 0);
    // A failed read and a read that found nothing both become an empty snapshot; the caller cannot
    // tell them apart.
    if (!read || !*read) {
        return {};
    }
    return std::move((*read)->snapshot);
}

std::optional<ClipRecord> HostFavoritesCalls::capture_snapshot_item(
    const ClipboardSnapshot& snapshot) const {
    return qm::capture_snapshot_item(host_with_services(host_, services_), snapshot);
}

Expected<Json, std::string> HostFavoritesCalls::call_launcher_browser_method(
    std::string_view method) const {
    if (!launcher_sessions_) {
        return std::unexpected(open_tabs_unavailable_text());
    }
    return qm::call_launcher_browser_method(*launcher_sessions_, method);
}

}  // namespace qm
