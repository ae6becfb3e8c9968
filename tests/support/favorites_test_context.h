#pragma once
// The favorites context of a test host, built as the host start builds it: the host's own
// records cache, drafts, drag lock, panel state, store, layout and log, an event sink over the
// host's own queue (so a test drains the favorites' events from the host as before) and the
// host's calls through the shipped HostFavoritesCalls. A test host installs it once its store
// is in place; the method table and the windows then reach the same one.

#include <memory>
#include <utility>

#include "core/favorites/drafts/collect_draft_table.h"
#include "core/favorites/service/host_favorites_calls.h"
#include "core/host/host_handle.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"

namespace qm::test {

// Builds the context for `host` and installs it in `services` (the bundle the host is given).
inline void install_favorites_context(const HostCore& host,
                                      const std::shared_ptr<HostServices>& services) {
    services->favorites_context =
        std::make_shared<const FavoritesContext>(assemble_favorites_context(
            host, std::make_shared<const HostFavoritesCalls>(host, services)));
}

// Builds the context for `host` and installs it in a copy of the host's services; returns a
// copy of it.
inline FavoritesContext install_favorites_test_context(HostCore& host) {
    auto services = std::make_shared<HostServices>(*host.services);
    install_favorites_context(host, services);
    host.services = services;
    return *services->favorites_context;
}

// The same with the given draft table (one on a test's own clock).
inline FavoritesContext install_favorites_test_context(HostCore& host,
                                                       std::shared_ptr<CollectDraftTable> drafts) {
    auto services = std::make_shared<HostServices>(*host.services);
    install_favorites_context(host, services);
    FavoritesContext favorites = *services->favorites_context;
    favorites.collect_drafts = std::move(drafts);
    services->favorites_context = std::make_shared<const FavoritesContext>(favorites);
    host.services = services;
    return favorites;
}

}  // namespace qm::test
