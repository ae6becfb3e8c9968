#pragma once
// The LAN context of a test host, built as the host start builds it: the host's store, layout
// and log, an event sink over the host's own queue (so a test drains the LAN's events from the
// host as before), the host's calls through the shipped HostLanCalls, and the given LAN state
// (a fresh one with sharing off when none is given). The context is installed in a copy of the
// host's services, so the method table and the windows reach the same one.

#include <memory>
#include <utility>

#include "core/host/host_handle.h"
#include "core/host/host_events.h"
#include "core/host/host_services.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/sync/service/host_lan_calls.h"
#include "tests/support/host_state_access.h"

namespace qm::test {

// Builds the context for `host` and installs it in the host's services; returns a copy of it.
inline LanContext install_lan_test_context(HostCore& host, LanContext lan = LanContext()) {
    auto services = std::make_shared<HostServices>(*host.services);
    lan.store = host.store;
    lan.layout = host.layout;
    lan.log = host.log;
    if (host.state) {
        lan.events = queue_lan_event_sink(host_event_queue(host));
    }
    lan.host = std::make_shared<const HostLanCalls>(host, services);
    services->lan = std::make_shared<const LanContext>(lan);
    host.services = std::move(services);
    return lan;
}

// The same with `state` as the LAN state.
inline LanContext install_lan_test_context(HostCore& host,
                                           std::shared_ptr<Guarded<LanState>> state) {
    LanContext lan;
    lan.state = std::move(state);
    return install_lan_test_context(host, std::move(lan));
}

}  // namespace qm::test
