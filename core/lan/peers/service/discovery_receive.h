#pragma once
// A received discovery datagram on the host: the packet checked, the registry refreshed under
// the LAN state lock and, when that changed it, "lan.peers.changed" queued once the LAN state
// lock is released.

#include <optional>
#include <string>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/lan_state.h"
#include "core/util/guarded.h"

namespace qm {

struct LanContext;

// What the discovery loop does with a datagram the table took.
struct DiscoveryReceipt {
    // The packet's kind as written: the loop answers exactly "query" with an announce.
    std::string kind;
    // A paired device was announced at another address: its candidate waits for the pinned probe.
    bool candidate_heard = false;
};

// The receipt of a datagram the table took, or none for an invalid one and for one over the
// table's bounds: both are dropped without a trace and without an answer.
std::optional<DiscoveryReceipt> accept_discovery_datagram(const LanContext& lan,
                                                          std::string_view datagram,
                                                          std::string_view sender_address);

}  // namespace qm
