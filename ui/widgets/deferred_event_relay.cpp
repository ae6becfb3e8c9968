/*
 * Creates the relay entity empty; relay_events_deferred then stores the subscription in it.
 */
#include "ui/widgets/deferred_event_relay.h"

namespace qm {

uikit::Entity<DeferredEventRelay> new_deferred_event_relay(uikit::App& app) {
    return app.make<DeferredEventRelay>(
        [](uikit::Context<DeferredEventRelay>&) { return DeferredEventRelay{}; });
}

}  // namespace qm
