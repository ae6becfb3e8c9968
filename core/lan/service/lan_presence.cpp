#include "core/lan/service/lan_presence.h"

#include <spdlog/logger.h>

#include <thread>
#include <utility>
#include <vector>

#include "core/lan/client/peer_https_client.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/peers/service/discovery_receive.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/lan/service/lan_settings_methods.h"

namespace qm {

namespace {

// The paired entries, copied out under the LAN state lock.
std::vector<LanDiscoveredPeer> copy_paired_peers(Guarded<LanState>& lan_state) {
    std::vector<LanDiscoveredPeer> peers;
    auto state = lan_state.lock();
    for (const auto& [id, peer] : state->peers) {
        if (peer.paired) {
            peers.push_back(peer);
        }
    }
    return peers;
}

// Whether the table's entry is still the one that was probed: same pairing, same identity.
bool unchanged_since_probe(const LanDiscoveredPeer& current, const LanDiscoveredPeer& before) {
    return current.paired && current.token == before.token &&
           current.inbound_token_hash == before.inbound_token_hash &&
           current.paired_certificate_fingerprint == before.paired_certificate_fingerprint &&
           current.certificate_fingerprint == before.certificate_fingerprint &&
           current.base_url == before.base_url;
}

// The paired entries that have candidate addresses, copied out with them; the table's lists are
// emptied, so that each candidate is probed once for each time it is announced.
std::vector<LanDiscoveredPeer> take_candidates(Guarded<LanState>& lan_state) {
    std::vector<LanDiscoveredPeer> peers;
    auto state = lan_state.lock();
    for (auto& [id, peer] : state->peers) {
        if (peer.paired && !peer.candidate_base_urls.empty()) {
            peers.push_back(peer);
            peer.candidate_base_urls.clear();
        }
    }
    return peers;
}

// Applies probe results under the LAN state lock and tells the listeners when any was applied;
// a failed save is logged and tells nobody.
void apply_probe_results(const LanContext& lan, std::span<const PeerProbeResult> results) {
    if (results.empty()) {
        return;
    }
    Expected<bool, std::string> stored = [&] {
        auto lan_state = lan.state->lock();
        return store_peer_presence(*lan_state, results);
    }();
    if (!stored) {
        if (lan.log) {
            lan.log->warn("{} error={}", kLanPresenceSaveFailedLog, stored.error());
        }
        return;
    }
    if (*stored) {
        Json data = Json::object();
        data["presence"] = true;
        emit_lan_event(lan, "lan.peers.changed", std::move(data));
    }
}

const std::string* reply_text(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return nullptr;
    }
    return &found->get_ref<const std::string&>();
}

}  // namespace

std::optional<LanDiscoveredPeer> peer_from_info_reply(const LanDiscoveredPeer& peer,
                                                      const Json& reply, Instant now) {
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const std::string* device_id = reply_text(reply, "deviceId");
    const std::string* fingerprint = reply_text(reply, "certificateFingerprint");
    if (device_id == nullptr || *device_id != peer.device_id || fingerprint == nullptr ||
        !secure_text_equals(*fingerprint, pinned_fingerprint(peer))) {
        return std::nullopt;
    }
    LanDiscoveredPeer updated = peer;
    if (const std::string* alias = reply_text(reply, "alias")) {
        updated.alias = *alias;
    }
    if (const auto available = reply.find("pairingAvailable");
        available != reply.end() && available->is_boolean()) {
        updated.pairing_available = available->get<bool>();
    }
    const auto limit = reply.find("maxIncomingFileSizeBytes");
    updated.max_incoming_file_size_bytes =
        limit != reply.end() ? read_lan_size_limit(*limit) : std::nullopt;
    updated.online = true;
    updated.last_seen_at_utc = now;
    return updated;
}

std::optional<LanDiscoveredPeer> probe_peer_info(const LanDiscoveredPeer& peer) {
    return probe_peer_info_at(peer, peer.base_url);
}

std::optional<LanDiscoveredPeer> probe_peer_info_at(const LanDiscoveredPeer& peer,
                                                    std::string_view base_url) {
    const std::optional<LanHostPort> address = parse_lan_base_url(base_url);
    if (!address) {
        return std::nullopt;
    }
    PeerRequest request;
    request.host = address->host;
    request.port = address->port;
    request.method = "GET";
    request.path = std::string(kLanPeerInfoPath);
    request.pinned_fingerprint = pinned_fingerprint(peer);
    request.body = std::string();
    request.timeout =
        std::chrono::duration_cast<std::chrono::milliseconds>(kLanPresenceProbeTimeout);
    const auto response = send_peer_request(request);
    if (!response || response->status < 200 || response->status >= 400) {
        return std::nullopt;
    }
    auto reply = parse_json_strict(response->body);
    if (!reply) {
        return std::nullopt;
    }
    auto updated = peer_from_info_reply(peer, *reply, now_utc());
    if (updated) {
        updated->base_url = std::string(base_url);
    }
    return updated;
}

Expected<bool, std::string> store_peer_presence(LanState& state,
                                                std::span<const PeerProbeResult> results) {
    std::vector<const PeerProbeResult*> kept;
    for (const PeerProbeResult& result : results) {
        const auto current = state.peers.find(result.before.device_id);
        if (current != state.peers.end() && unchanged_since_probe(current->second, result.before)) {
            kept.push_back(&result);
        }
    }
    if (kept.empty()) {
        return false;
    }
    auto previous = state.peers;
    for (const PeerProbeResult* result : kept) {
        LanDiscoveredPeer& current = state.peers.at(result->before.device_id);
        // Addresses announced while the probe ran still wait for theirs, unless the probe has
        // just moved the device.
        std::vector<std::string> candidates;
        if (result->updated.base_url == current.base_url) {
            candidates = std::move(current.candidate_base_urls);
        }
        current = result->updated;
        current.candidate_base_urls = std::move(candidates);
    }
    if (auto saved = save_paired_devices(state); !saved) {
        state.peers = std::move(previous);
        return std::unexpected(std::move(saved.error()));
    }
    return true;
}

void record_peer_presence(const LanContext& lan) {
    const std::vector<LanDiscoveredPeer> peers = copy_paired_peers(*lan.state);
    std::vector<PeerProbeResult> results;
    for (const LanDiscoveredPeer& peer : peers) {
        if (auto updated = probe_peer_info(peer)) {
            results.push_back(PeerProbeResult{peer, std::move(*updated)});
        }
    }
    apply_probe_results(lan, results);
    probe_peer_candidates(lan);
}

void probe_peer_candidates(const LanContext& lan) {
    const std::vector<LanDiscoveredPeer> peers = take_candidates(*lan.state);
    std::vector<PeerProbeResult> results;
    for (const LanDiscoveredPeer& peer : peers) {
        // The newest announcement first: it is the likeliest to be where the device is now.
        for (auto candidate = peer.candidate_base_urls.rbegin();
             candidate != peer.candidate_base_urls.rend(); ++candidate) {
            if (auto moved = probe_peer_info_at(peer, *candidate)) {
                results.push_back(PeerProbeResult{peer, std::move(*moved)});
                break;
            }
        }
    }
    apply_probe_results(lan, results);
}

void run_peer_housekeeping(const LanContext& lan) {
    renew_spent_lan_pairing_code(lan);
    bool enabled = false;
    {
        auto lan_state = lan.state->lock();
        prune_stale_peers(*lan_state);
        enabled = lan_state->settings.enabled;
    }
    if (enabled) {
        record_peer_presence(lan);
    }
}

std::optional<DiscoveryDatagram> take_discovery_datagram(const LanContext& lan) {
    return next_discovery_datagram(*lan.state);
}

std::optional<DiscoveryReceipt> handle_discovery_datagram(const LanContext& lan,
                                                          std::string_view bytes,
                                                          std::string_view source_ip) {
    return accept_discovery_datagram(lan, bytes, source_ip);
}

std::string build_discovery_datagram(const LanContext& lan, std::string_view kind) {
    return build_discovery_datagram(*lan.state, kind);
}

OperationResult<Json> discover_lan_peers(const LanContext& lan) {
    if (!lan.listener_running || !lan.listener_running->load()) {
        return std::unexpected(
            OperationError::invalid_params(lan_ui_text(lan_texts::kSharingRequired)));
    }
    lan.state->lock()->pending_discovery_kind = "query";
    std::this_thread::sleep_for(kLanDiscoverSettleDelay);
    record_peer_presence(lan);
    return list_lan_peers(lan);
}

}  // namespace qm
