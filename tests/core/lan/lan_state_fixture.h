#pragma once
// A LAN state for the registry, discovery and receive tests: this device's identity ("self"),
// the default settings, an open pairing code, the peers file and the receive-session store in
// the test's own folder.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/util/time.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

inline constexpr std::string_view kSelfDeviceId = "self";
// 64 hex digits of two fingerprints.
inline const std::string kFingerprintA(64, 'a');
inline const std::string kFingerprintB = std::string(63, 'b') + "c";

inline LanState make_test_lan_state(const std::filesystem::path& lan_share) {
    LanState state;
    state.identity.device_id = std::string(kSelfDeviceId);
    state.identity.fingerprint = std::string(64, '0');
    state.settings.enabled = false;
    state.settings.port = 29766;
    state.settings.device_alias = "Desk";
    state.settings.inbox_folder = (lan_share / "Inbox").string();
    state.settings.max_incoming_file_size_bytes = 2'147'483'648;
    state.settings.max_parallel_deliveries = 3;
    state.pairing_code.code = "123456";
    state.pairing_code.expires_at = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    state.pairing_code.attempts_remaining = kPairingCodeAttempts;
    state.peers_file = lan_share / "peers.json";
    state.receive_sessions = new_receive_session_store(lan_share);
    return state;
}

// A known entry as discovery would have made it.
inline LanDiscoveredPeer make_test_peer(std::string device_id, std::string alias,
                                        Instant last_seen) {
    LanDiscoveredPeer peer;
    peer.device_id = std::move(device_id);
    peer.alias = std::move(alias);
    peer.base_url = "https://192.168.1.20:29766";
    peer.certificate_fingerprint = kFingerprintA;
    peer.last_seen_at_utc = last_seen;
    peer.pairing_available = true;
    peer.online = true;
    return peer;
}

// The same entry paired: tokens exchanged and the current fingerprint pinned.
inline LanDiscoveredPeer make_paired_test_peer(std::string device_id, std::string alias,
                                               Instant last_seen, std::string inbound_token_hash) {
    LanDiscoveredPeer peer = make_test_peer(std::move(device_id), std::move(alias), last_seen);
    peer.paired = true;
    peer.token = "outbound-token";
    peer.inbound_token_hash = std::move(inbound_token_hash);
    peer.paired_certificate_fingerprint = peer.certificate_fingerprint;
    return peer;
}

inline Instant seconds_before(Instant instant, std::int64_t seconds) {
    return Instant{instant.seconds - seconds, instant.nanos};
}

}  // namespace qm::test
