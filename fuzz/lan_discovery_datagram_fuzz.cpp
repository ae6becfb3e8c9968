// Fuzz target: a UDP discovery datagram as any device on the network may send it. A datagram
// that is accepted must satisfy the packet's checks, come back unchanged through this device's
// own encoding, and make a registry entry within the entry's rules (alias at most 64 characters
// of valid UTF-8, fingerprint lower-cased, unpaired, online, the base address built from the
// sender and the port, the announced size limit positive or unknown); a packet naming this
// device must change nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/lan_state.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    // An alias far beyond the 64 characters a peer entry keeps, in characters of each length.
    std::string alias;
    for (int i = 0; i < 5000; ++i) {
        alias += (i % 4 == 0) ? "a" : (i % 4 == 1) ? "é" : (i % 4 == 2) ? "界" : "😀";
    }
    return {
        R"({"protocol":"oru-wynd-lace","version":1,"kind":"announce","deviceId":"p","alias":")" +
        alias + R"(","port":1,"certificateFingerprint":")" + std::string(64, 'F') +
        R"(","pairingAvailable":true})"};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto packet = qm::parse_discovery_packet(bytes);
    if (!packet) {
        return 0;
    }
    if (packet->protocol != qm::kLanDiscoveryProtocol || packet->version != 1 ||
        packet->port == 0 || packet->certificate_fingerprint.size() != 64) {
        fail("an accepted packet breaks the packet's checks");
    }
    const auto again = qm::parse_discovery_packet(qm::encode_discovery_packet(*packet));
    if (!again || *again != *packet) {
        fail("an accepted packet does not come back through its encoding");
    }

    qm::LanState state;
    state.identity.device_id = "self";
    if (qm::upsert_discovered_peer(state, *packet, "192.0.2.1") != qm::DiscoveryUpsert::kRecorded) {
        if (packet->device_id != "self") {
            fail("another device's packet changed nothing");
        }
        return 0;
    }
    const auto found = state.peers.find(packet->device_id);
    if (found == state.peers.end() || state.peers.size() != 1) {
        fail("the entry is not kept under the packet's device id");
    }
    const qm::LanDiscoveredPeer& peer = found->second;
    if (qm::scalar_count(peer.alias) > qm::kLanAliasMaxChars || !qm::is_valid_utf8(peer.alias)) {
        fail("the stored alias breaks the 64-character rule");
    }
    for (const char c : peer.certificate_fingerprint) {
        if (c >= 'A' && c <= 'F') {
            fail("the stored fingerprint is not lower-cased");
        }
    }
    if (peer.paired || peer.token || peer.inbound_token_hash || !peer.online ||
        peer.base_url != "https://192.0.2.1:" + std::to_string(packet->port)) {
        fail("a new entry is not an unpaired, online entry at the sender's address");
    }
    if (peer.max_incoming_file_size_bytes != packet->max_incoming_file_size_bytes ||
        (peer.max_incoming_file_size_bytes && *peer.max_incoming_file_size_bytes < 1)) {
        fail("the entry's size limit is not the packet's positive one");
    }
    return 0;
}
