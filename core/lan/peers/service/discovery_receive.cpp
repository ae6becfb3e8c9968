/*
 * Parses a datagram, applies it to the peer table and carries the single upsert outcome out of the
 * locked block, where it decides between no receipt, an event and a raised candidate flag.
 */
#include "core/lan/peers/service/discovery_receive.h"

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/discovery_packet.h"

namespace qm {

std::optional<DiscoveryReceipt> accept_discovery_datagram(const LanContext& lan,
                                                          std::string_view datagram,
                                                          std::string_view sender_address) {
    auto packet = parse_discovery_packet(datagram);
    if (!packet) {
        return std::nullopt;
    }
    // Our own datagrams are told apart by the device id, which may still be being made.
    prepare_lan_identity(*lan.state);
    DiscoveryUpsert outcome = DiscoveryUpsert::kIgnored;
    {
        auto state = lan.state->lock();
        outcome = upsert_discovered_peer(*state, *packet, sender_address);
    }
    // kIgnored is not turned away here: it still yields a receipt, so the packet's kind reaches
    // the loop although no event is queued.
    if (outcome == DiscoveryUpsert::kRefused) {
        return std::nullopt;
    }
    if (outcome == DiscoveryUpsert::kRecorded) {
        Json data = Json::object();
        data["from"] = std::string(sender_address);
        emit_lan_event(lan, "lan.peers.changed", std::move(data));
    }
    // kCandidate queues no event either; the flag alone reports it.
    return DiscoveryReceipt{std::move(packet->kind), outcome == DiscoveryUpsert::kCandidate};
}

}  // namespace qm
