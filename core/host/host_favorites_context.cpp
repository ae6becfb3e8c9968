#include "core/host/host_favorites_context.h"

#include <utility>

#include "core/favorites/context/favorites_host_calls.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_services.h"

namespace qm {

namespace {

class QueueFavoritesEventSink final : public FavoritesEventSink {
public:
    explicit QueueFavoritesEventSink(std::shared_ptr<HostEventQueue> queue)
        : queue_(std::move(queue)) {}

    void emit(std::string name, Json payload) const override {
        push_host_event(*queue_, std::move(name), std::move(payload));
    }

private:
    std::shared_ptr<HostEventQueue> queue_;
};

}  // namespace

FavoritesContext assemble_favorites_context(const HostCore& host,
                                            std::shared_ptr<const FavoritesHostCalls> calls) {
    FavoritesContext favorites;
    // The panel's state is read by the input routing too; the records cache, the drafts and
    // the drag lock are the context's own, fresh.
    if (host.panel) {
        favorites.panel = host.panel;
    }
    favorites.store = host.store;
    favorites.layout = host.layout;
    favorites.log = host.log;
    if (host.state) {
        favorites.events =
            std::make_shared<const QueueFavoritesEventSink>(host.state->lock()->events);
    }
    if (calls) {
        favorites.host = std::move(calls);
    }
    return favorites;
}

const FavoritesContext& favorites_context(const HostCore& host) {
    return *host.services->favorites_context;
}

}  // namespace qm
