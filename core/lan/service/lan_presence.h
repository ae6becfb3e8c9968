#pragma once
// The discovery round on the host: the housekeeping and datagram steps the UDP discovery task
// runs on the blocking pool, the presence check of the paired devices (each asked for its info
// document over TLS pinned to its certificate) and lan.peers.discover. The LAN state lock is
// held only to copy peers out and to apply results, never during network access.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/lan_discovered_peer.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/service/discovery_receive.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "core/util/time.h"

namespace qm {

inline constexpr std::string_view kLanPeerInfoPath = "/wyndlace/v1/info";
inline constexpr std::chrono::seconds kLanPresenceProbeTimeout{8};
// How long lan.peers.discover lets announces answering its query arrive before it lists.
inline constexpr std::chrono::milliseconds kLanDiscoverSettleDelay{350};
inline constexpr std::string_view kLanSharingRequiredText = "请先启用局域网互传。";
inline constexpr std::string_view kLanPresenceSaveFailedLog =
    "LAN peer presence could not be saved";

// One probed peer: the entry as it was copied before probing and the entry built from its answer.
struct PeerProbeResult {
    LanDiscoveredPeer before;
    LanDiscoveredPeer updated;
};

// The entry an info document makes of a probed peer, or none when the document is not an
// object naming the same device id and (letter case aside) the same fingerprint: the answer's
// alias when it is a text, its pairingAvailable when it is a boolean, its
// maxIncomingFileSizeBytes (read_lan_size_limit; unknown when absent), online, seen at `now`.
std::optional<LanDiscoveredPeer> peer_from_info_reply(const LanDiscoveredPeer& peer,
                                                      const Json& reply, Instant now);

// Asks one peer for its info document at its address (GET over TLS pinned to the fingerprint
// its pairing was made against, 8 s). None when its address cannot be read, the request fails,
// the status is 400 or more, the reply is not JSON or names another device.
std::optional<LanDiscoveredPeer> probe_peer_info(const LanDiscoveredPeer& peer);

// The same probe at another address; the entry it makes has that address.
std::optional<LanDiscoveredPeer> probe_peer_info_at(const LanDiscoveredPeer& peer,
                                                    std::string_view base_url);

// Applies the results whose peer is still in the table, still paired, with the credentials,
// fingerprint and address of its snapshot; saves the paired devices when one is applied. True
// when something was applied; the save's text when it failed (the table is then as before).
// The LAN state lock is the caller's.
Expected<bool, std::string> store_peer_presence(LanState& state,
                                                std::span<const PeerProbeResult> results);

// The presence check: probes every paired peer one after another without the LAN state lock,
// applies the answers, and queues "lan.peers.changed" {"presence": true} when any was applied.
// A failed save is logged ("LAN peer presence could not be saved", field error) and queues
// nothing. Then the candidate addresses are probed.
void record_peer_presence(const LanContext& lan);

// Takes every paired device's candidate addresses and probes them (the newest first) with the
// device's pinned fingerprint; the first that answers as the same device becomes its address,
// saved and announced as the presence check's results are. Until then deliveries keep the
// address the device had. Candidates that do not answer are dropped.
void probe_peer_candidates(const LanContext& lan);

// Replaces a spent pairing code (announcing it), drops stale discovered peers; then, while LAN
// sharing is enabled, the presence check.
void run_peer_housekeeping(const LanContext& lan);

// The datagram the discovery task sends this period (next_discovery_datagram on the host).
std::optional<DiscoveryDatagram> take_discovery_datagram(const LanContext& lan);

// A received datagram applied to the peer table (accept_discovery_datagram on the host): its
// receipt, or none when it was not a discovery packet or the table's bounds refused it.
std::optional<DiscoveryReceipt> handle_discovery_datagram(const LanContext& lan,
                                                          std::string_view bytes,
                                                          std::string_view source_ip);

// This device's datagram of that kind.
std::string build_discovery_datagram(const LanContext& lan, std::string_view kind);

// lan.peers.discover: while the LAN listener runs (the context's listener_running), asks the
// discovery task for a query at its next period (one request however often asked), waits 350 ms
// for the announces answering it, runs the presence check and lists the peers. Fails with
// "请先启用局域网互传。" when the listener is not running, asking nothing.
OperationResult<Json> discover_lan_peers(const LanContext& lan);

}  // namespace qm
