#pragma once
// What the LAN listener reads from the host and records in it. Each of these takes the LAN
#include "core/lan/context/lan_context.h"
// state lock (and, to queue an event, the HostState lock after it), so the listener calls them
// only as jobs of the blocking pool, never on a runtime worker.
//
// Lock order: the LAN state lock, then the listener-error slot; neither is held while the
// HostState lock is taken to queue "lan.peers.changed".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace qm {

// The port to serve: the configured port while LAN sharing is on, else none.
std::optional<std::uint16_t> read_lan_listen_port(const LanContext& lan);

// This device's certificate (X.509 DER) and private key (PKCS#8 DER), copied under the LAN
// state lock; none when either is empty.
struct LanTlsMaterial {
    std::vector<std::uint8_t> certificate_der;
    std::vector<std::uint8_t> private_key_der;
};
std::optional<LanTlsMaterial> lan_tls_material(const LanContext& lan);

// Stores whether the listener serves its port; a change (and only a change) queues
// "lan.peers.changed" {"reason": "listener", "running": running}.
void set_lan_listener_running(const LanContext& lan, bool running);

// Stores the failure text shown for `port` (an empty message clears it), but only while LAN
// sharing is on with that very port. A change of the stored port or text queues
// "lan.peers.changed" {"reason": "listener", "port": port, "error": message}; storing what is
// already there, or a port that is not the configured one, changes nothing.
void record_lan_listener_error(const LanContext& lan, std::uint16_t port, std::string_view message);

}  // namespace qm
