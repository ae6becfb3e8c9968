#pragma once
// A relay of a view's events that hands each one on after the view's own update has finished:
// the pages that draw an editor over a window listen to it this way, so that their handler may
// drop the editor whose event it hears.

#include <optional>

#include "uikit/app.h"

namespace qm {

// Holds the subscription to a view's events (a subscription needs an entity of its own).
struct DeferredEventRelay {
    std::optional<uikit::Subscription> subscription;
};

// A relay that holds no subscription yet.
uikit::Entity<DeferredEventRelay> new_deferred_event_relay(uikit::App& app);

// A relay that hands each `Event` of `source` to `handle(event, app)` after the source's own
// update has finished; the events stop when the relay goes.
template <class Event, class Source, class Handle>
uikit::Entity<DeferredEventRelay> relay_events_deferred(uikit::App& app,
                                                        const uikit::Entity<Source>& source,
                                                        Handle handle) {
    uikit::Entity<DeferredEventRelay> relay = new_deferred_event_relay(app);
    relay.update(app, [&](DeferredEventRelay& r, uikit::Context<DeferredEventRelay>& cx) {
        r.subscription = cx.template subscribe<Event>(
            source, [handle](DeferredEventRelay&, const uikit::Entity<Source>&, const Event& event,
                             uikit::Context<DeferredEventRelay>& rcx) {
                rcx.app().defer([handle, event](uikit::App& a) { handle(event, a); });
            });
    });
    return relay;
}

}  // namespace qm
