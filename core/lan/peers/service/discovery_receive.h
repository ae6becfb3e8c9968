#pragma once
// A received discovery datagram on the host: the packet checked, the registry refreshed under
// the LAN state lock and, when that changed it, "lan.peers.changed" queued once the LAN state
// lock is released.

#include <optional>
#include <string>
#include <string_view>

#include "core/lan/peers/lan_state.h"
#include "core/util/guarded.h"

namespace qm {

struct HostCore;

// The packet's kind (the discovery loop answers exactly "query" with an announce), or none for
// an invalid datagram, which is dropped without a trace.
std::optional<std::string> accept_discovery_datagram(Guarded<LanState>& lan, const HostCore& host,
                                                     std::string_view datagram,
                                                     std::string_view sender_address);

}  // namespace qm
