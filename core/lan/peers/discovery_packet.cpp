/*
 * Builds this device's discovery datagrams, parses those heard from others, and folds what they
 * say into the peer table of LanState. An outgoing packet is filled from identity, settings and
 * pairing code under the LAN state lock and encoded once the lock is released; the identity is
 * prepared before locking. Incoming bytes pass parse_discovery_packet, which checks form and
 * constants, and then upsert_discovered_peer, which weighs id, fingerprint and sender address to
 * refresh, add or refuse a row. That caller holds the lock throughout, since the helpers pass
 * around raw pointers into both peer tables.
 */
#include "core/lan/peers/discovery_packet.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// The position of a key is its index in read_packet_field and in the array form of a packet, so
// "port" at position 5 must stay paired with case 5. Reordering here without moving the cases
// would read values into the wrong fields.
constexpr std::array<std::string_view, 8> kPacketKeys = {
    "protocol",         "version", "kind", "deviceId", "alias", "port", "certificateFingerprint",
    "pairingAvailable",
};
// Read after the others when present; older devices send no such key.
constexpr std::string_view kSizeLimitKey = "maxIncomingFileSizeBytes";

// Reads one value into the field its index names and returns false on a wrong type or range, which
// makes the parser drop the whole packet. Fields read before the failure stay filled, so the
// packet is of no use after a false.
bool read_packet_field(std::size_t index, const Json& value, LanDiscoveryPacket& packet) {
    const auto text = [&](std::string& out) {
        if (!value.is_string()) {
            return false;
        }
        out = value.get<std::string>();
        return true;
    };
    switch (index) {
        case 0:
            return text(packet.protocol);
        case 1: {
            const auto version = integer_in_range<std::int32_t>(value);
            if (!version) {
                return false;
            }
            packet.version = *version;
            return true;
        }
        case 2:
            return text(packet.kind);
        case 3:
            return text(packet.device_id);
        case 4:
            return text(packet.alias);
        case 5: {
            // The 16-bit type sets the range: 65536 and -1 fail here, while 0 passes and is turned
            // down later by parse_discovery_packet.
            const auto port = integer_in_range<std::uint16_t>(value);
            if (!port) {
                return false;
            }
            packet.port = *port;
            return true;
        }
        case 6:
            return text(packet.certificate_fingerprint);
        // Stands for index 7, the boolean; both loops of the parser keep the index below the size
        // of kPacketKeys.
        default:
            if (!value.is_boolean()) {
                return false;
            }
            packet.pairing_available = value.get<bool>();
            return true;
    }
}

// Accepts both letter cases, since the packet keeps its text as received; upsert_discovered_peer
// lower-cases it before storing it.
bool is_hex_fingerprint(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// Leaves the file size limit unset, which is why a query goes out without that key;
// build_discovery_announce adds it afterwards.
LanDiscoveryPacket own_packet(const LocalLanIdentity& identity, std::string_view kind,
                              std::string_view alias, std::uint16_t port, bool pairing_available) {
    LanDiscoveryPacket packet;
    packet.protocol = kLanDiscoveryProtocol;
    packet.version = kLanDiscoveryVersion;
    packet.kind = kind;
    packet.device_id = identity.device_id;
    packet.alias = first_scalars(alias, kLanAliasMaxChars);
    packet.port = port;
    packet.certificate_fingerprint = identity.fingerprint;
    packet.pairing_available = pairing_available;
    return packet;
}

// Reads the identity, settings and pairing code together, so it must run under the LAN state lock,
// with the identity prepared beforehand to keep its making out of the lock.
LanDiscoveryPacket datagram_packet(const LanState& state, std::string_view kind) {
    const bool available = pairing_code_available(state.pairing_code);
    if (kind == "query") {
        return build_discovery_query(lan_identity(state), state.settings.device_alias,
                                     state.settings.port, available);
    }
    auto packet =
        build_discovery_announce(lan_identity(state), state.settings.device_alias, state.settings.port,
                                 available, state.settings.max_incoming_file_size_bytes);
    // Any kind but "query" is sent in the form of an announce, size limit included, under the name
    // the caller gave.
    packet.kind = kind;
    return packet;
}

// The host comes from where the datagram was heard and the port from the packet, so a packet can't
// name another host as its own.
std::string discovered_base_url(std::string_view sender_address, std::uint16_t port) {
    return "https://" + std::string(sender_address) + ":" + std::to_string(port);
}

// Compares hosts and leaves the port out: a device that restarts on another port still counts as
// the same source. A stored address that doesn't parse matches no sender.
bool heard_from(const LanDiscoveredPeer& peer, std::string_view sender_address) {
    const auto address = parse_lan_base_url(peer.base_url);
    return address && address->host == sender_address;
}

// Unlike heard_from this compares the whole parsed address, so the same host on another port is a
// different address. Two texts that both fail to parse are not equal.
bool same_address(std::string_view a, std::string_view b) {
    const auto first = parse_lan_base_url(a);
    const auto second = parse_lan_base_url(b);
    return first && second && *first == *second;
}

// The edge belongs to the window: a row last seen exactly kLanPresenceWindowSeconds ago is still
// live, and one nanosecond older is stale.
bool is_live(const LanDiscoveredPeer& peer, Instant now) {
    return peer.last_seen_at_utc >= Instant{now.seconds - kLanPresenceWindowSeconds, now.nanos};
}

// The unpaired row a packet of this id and fingerprint speaks for: the row with that
// fingerprint, else the one heard from the sender (the device itself, back with a new
// certificate), else none. A row of another fingerprint heard elsewhere is another device.
LanDiscoveredPeer* row_for_packet(LanState& state, const std::string& device_id,
                                  std::string_view fingerprint, std::string_view sender_address) {
    const auto found = state.peers.find(device_id);
    if (found == state.peers.end()) {
        return nullptr;
    }
    // These pointers, and the one returned, point into the map and the vector. Pruning or adding a
    // row can invalidate them, so a caller has to look the row up again after either.
    std::vector<LanDiscoveredPeer*> rows{&found->second};
    for (LanDiscoveredPeer& peer : state.same_id_peers) {
        if (peer.device_id == device_id) {
            rows.push_back(&peer);
        }
    }
    // All rows are tried by fingerprint before any is tried by address. With rows F1 from host A
    // and F2 from host B, a packet with F2 from A must find the F2 row; a single mixed pass would
    // return the F1 row and leave two rows with F2.
    for (LanDiscoveredPeer* row : rows) {
        if (secure_text_equals(row->certificate_fingerprint, fingerprint)) {
            return row;
        }
    }
    for (LanDiscoveredPeer* row : rows) {
        if (heard_from(*row, sender_address)) {
            return row;
        }
    }
    return nullptr;
}

// Whether the packet's row may be made (or taken over from a stale source) from this source:
// fewer unpaired rows than the cap in all and than the source's share from it, the row it
// replaces aside. Stale rows make room first.
bool room_for_new_device(LanState& state, const std::string& device_id,
                         std::string_view fingerprint, std::string_view sender_address,
                         Instant now) {
    // Looks up the replaced row on each run, because the pruning between the two runs may have
    // erased it.
    const auto fits = [&] {
        const LanDiscoveredPeer* replaced =
            row_for_packet(state, device_id, fingerprint, sender_address);
        std::size_t unpaired = 0;
        std::size_t from_sender = 0;
        const auto count = [&](const LanDiscoveredPeer& peer) {
            // Paired devices don't use up room, so a full table of them can't keep new devices
            // out. The replaced row is skipped because writing over it adds nothing.
            if (&peer == replaced || holds_pairing(peer)) {
                return;
            }
            ++unpaired;
            if (heard_from(peer, sender_address)) {
                ++from_sender;
            }
        };
        for (const auto& [id, peer] : state.peers) {
            count(peer);
        }
        for (const LanDiscoveredPeer& peer : state.same_id_peers) {
            count(peer);
        }
        // Strictly less, since the new row is still to come: with 3 other rows from this sender a
        // fourth fits, with 4 it is refused.
        return unpaired < kLanMaxUnpairedPeers && from_sender < kLanMaxDevicesPerSource;
    };
    if (fits()) {
        return true;
    }
    // Pruning changes the tables even when the second check then refuses the packet.
    prune_stale_peers(state, now);
    return fits();
}

// A paired device keeps its alias, fingerprint, address and pairing whatever a datagram says.
// Only a packet with its pinned fingerprint counts at all: from its own address it refreshes
// its presence, from another it leaves a candidate for the pinned probe.
DiscoveryUpsert refresh_paired_peer(LanDiscoveredPeer& peer, const LanDiscoveryPacket& packet,
                                    std::string base_url, Instant now) {
    if (!secure_text_equals(packet.certificate_fingerprint, pinned_fingerprint(peer))) {
        return DiscoveryUpsert::kIgnored;
    }
    // Host and port must both match. The same host on a new port goes on as a candidate, and
    // neither presence nor the stored address changes for it.
    if (same_address(base_url, peer.base_url)) {
        peer.last_seen_at_utc = now;
        peer.online = true;
        peer.pairing_available = packet.pairing_available;
        peer.max_incoming_file_size_bytes = packet.max_incoming_file_size_bytes;
        return DiscoveryUpsert::kRecorded;
    }
    const auto host = parse_lan_base_url(base_url);
    // Drops older candidates of the same host, so a device that keeps changing its port holds one
    // slot, and a repeated announce moves its address to the newest place instead of adding a
    // duplicate. Entries that don't parse go too.
    std::erase_if(peer.candidate_base_urls, [&](const std::string& candidate) {
        const auto known = parse_lan_base_url(candidate);
        return !known || (host && known->host == host->host);
    });
    peer.candidate_base_urls.push_back(std::move(base_url));
    // One address is added per call, so removing the first, which is the oldest, is enough to
    // return to the bound: a fifth candidate pushes out the first.
    if (peer.candidate_base_urls.size() > kLanMaxCandidateAddresses) {
        peer.candidate_base_urls.erase(peer.candidate_base_urls.begin());
    }
    return DiscoveryUpsert::kCandidate;
}
}  // namespace

// Zero, negative numbers, values beyond 64 bits and other types all give nullopt, which callers
// store as "unknown" and do not treat as an error.
std::optional<std::int64_t> read_lan_size_limit(const Json& value) {
    const auto limit = integer_in_range<std::int64_t>(value);
    if (!limit || *limit < 1) {
        return std::nullopt;
    }
    return limit;
}

LanDiscoveryPacket build_discovery_announce(const LocalLanIdentity& identity,
                                            std::string_view alias, std::uint16_t port,
                                            bool pairing_available,
                                            std::int64_t max_incoming_file_size_bytes) {
    LanDiscoveryPacket packet = own_packet(identity, "announce", alias, port, pairing_available);
    packet.max_incoming_file_size_bytes = max_incoming_file_size_bytes;
    return packet;
}

LanDiscoveryPacket build_discovery_query(const LocalLanIdentity& identity, std::string_view alias,
                                         std::uint16_t port, bool pairing_available) {
    return own_packet(identity, "query", alias, port, pairing_available);
}

Json discovery_packet_json(const LanDiscoveryPacket& packet) {
    Json object = Json::object();
    object["protocol"] = packet.protocol;
    object["version"] = packet.version;
    object["kind"] = packet.kind;
    object["deviceId"] = packet.device_id;
    object["alias"] = packet.alias;
    object["port"] = packet.port;
    object["certificateFingerprint"] = packet.certificate_fingerprint;
    object["pairingAvailable"] = packet.pairing_available;
    // An unknown limit leaves the key out instead of writing null, so the object then has just the
    // eight required keys.
    if (packet.max_incoming_file_size_bytes) {
        object["maxIncomingFileSizeBytes"] = *packet.max_incoming_file_size_bytes;
    }
    return object;
}

std::string encode_discovery_packet(const LanDiscoveryPacket& packet) {
    return dump_json_compact(discovery_packet_json(packet));
}

// The steady clock keeps a change of the system time from prolonging or cutting short a code. At
// the very moment of expiry the code is already closed.
bool pairing_code_available(const LanPairingCode& code) {
    return std::chrono::steady_clock::now() < code.expires_at && code.attempts_remaining > 0;
}

std::string build_discovery_datagram(Guarded<LanState>& state, std::string_view kind) {
    // Has to come before the lock: making the identity can take time, and prepare_lan_identity
    // locks the state itself.
    prepare_lan_identity(state);
    LanDiscoveryPacket packet;
    {
        auto lan = state.lock();
        packet = datagram_packet(*lan, kind);
    }
    return encode_discovery_packet(packet);
}

std::optional<DiscoveryDatagram> next_discovery_datagram(Guarded<LanState>& state) {
    {
        // Nothing to send makes no key.
        auto lan = state.lock();
        if (!lan->pending_discovery_kind && !lan->settings.enabled) {
            return std::nullopt;
        }
    }
    prepare_lan_identity(state);
    LanDiscoveryPacket packet;
    bool requested = false;
    {
        // The lock was released while the identity was prepared, so the request and the setting
        // may have changed since the first check; both are read again, and this may still end with
        // nothing to send.
        auto lan = state.lock();
        // Taking the kind and clearing it under one lock means two callers can't both send it. A
        // requested datagram goes out even with sharing switched off, and goes ahead of the
        // regular announce.
        auto pending = std::exchange(lan->pending_discovery_kind, std::nullopt);
        if (pending) {
            packet = datagram_packet(*lan, *pending);
            requested = true;
        } else if (lan->settings.enabled) {
            packet = datagram_packet(*lan, "announce");
        } else {
            return std::nullopt;
        }
    }
    return DiscoveryDatagram{encode_discovery_packet(packet), requested};
}

// Unknown keys of an object are skipped, while a known key with a bad value rejects the packet.
// The kind is not checked against the two known ones, and the alias keeps its full length until it
// is stored.
std::optional<LanDiscoveryPacket> parse_discovery_packet(std::string_view bytes) {
    auto parsed = parse_json_strict(bytes);
    if (!parsed) {
        return std::nullopt;
    }
    LanDiscoveryPacket packet;
    if (parsed->is_object()) {
        std::array<bool, kPacketKeys.size()> seen{};
        for (const auto& [key, value] : parsed->items()) {
            if (key == kSizeLimitKey) {
                // A malformed limit only leaves the field empty; the packet itself stays valid.
                packet.max_incoming_file_size_bytes = read_lan_size_limit(value);
                continue;
            }
            for (std::size_t index = 0; index < kPacketKeys.size(); ++index) {
                if (kPacketKeys[index] == key) {
                    if (!read_packet_field(index, value, packet)) {
                        return std::nullopt;
                    }
                    seen[index] = true;
                    break;
                }
            }
        }
        for (const bool field_seen : seen) {
            if (!field_seen) {
                return std::nullopt;
            }
        }
    } else if (parsed->is_array() && parsed->size() == kPacketKeys.size()) {
        // The array form has exactly eight values, so it has no place for the size limit, which
        // stays unknown.
        for (std::size_t index = 0; index < kPacketKeys.size(); ++index) {
            if (!read_packet_field(index, (*parsed)[index], packet)) {
                return std::nullopt;
            }
        }
    } else {
        return std::nullopt;
    }
    // The id is trimmed for the blank test alone; the packet keeps its surrounding spaces, and ids
    // are compared with them.
    if (packet.protocol != kLanDiscoveryProtocol || packet.version != kLanDiscoveryVersion ||
        trim_unicode(packet.device_id).empty() || packet.port == 0 ||
        !is_hex_fingerprint(packet.certificate_fingerprint)) {
        return std::nullopt;
    }
    return packet;
}

DiscoveryUpsert upsert_discovered_peer(LanState& state, const LanDiscoveryPacket& packet,
                                       std::string_view sender_address) {
    return upsert_discovered_peer(state, packet, sender_address, now_utc());
}

// Say id X with fingerprint F1 is live from host A. F1 from A refreshes the row; F1 from B is
// refused; F2 from A replaces the row, as a renewed certificate; F2 from B gets a row of its own
// if the bounds allow.
DiscoveryUpsert upsert_discovered_peer(LanState& state, const LanDiscoveryPacket& packet,
                                       std::string_view sender_address, Instant now) {
    // Compared by id alone, so this device's own datagrams coming back to it don't make it its own
    // peer.
    if (packet.device_id == lan_identity(state).device_id) {
        return DiscoveryUpsert::kIgnored;
    }
    std::string base_url = discovered_base_url(sender_address, packet.port);
    const auto found = state.peers.find(packet.device_id);
    // Paired entries branch off before any row logic, so the code below may overwrite a whole row
    // without losing a token or a pinned fingerprint.
    if (found != state.peers.end() && holds_pairing(found->second)) {
        return refresh_paired_peer(found->second, packet, std::move(base_url), now);
    }
    std::string fingerprint = ascii_lower(packet.certificate_fingerprint);
    const LanDiscoveredPeer* row =
        row_for_packet(state, packet.device_id, fingerprint, sender_address);
    // A refresh from the same host skips the bounds, because it replaces a row that is already
    // counted.
    const bool same_source = row != nullptr && heard_from(*row, sender_address);
    if (!same_source) {
        // Whoever spoke for a device first keeps its row while it is live; a second source only
        // takes over a row that has gone stale. A device of another fingerprint is another row.
        if (row != nullptr && is_live(*row, now)) {
            return DiscoveryUpsert::kRefused;
        }
        if (!room_for_new_device(state, packet.device_id, fingerprint, sender_address, now)) {
            return DiscoveryUpsert::kRefused;
        }
    }
    // Built from scratch, so nothing of the row it replaces carries over; a packet without a size
    // limit sets a known one back to unknown.
    LanDiscoveredPeer peer;
    peer.device_id = packet.device_id;
    peer.alias = first_scalars(packet.alias, kLanAliasMaxChars);
    peer.base_url = std::move(base_url);
    peer.certificate_fingerprint = std::move(fingerprint);
    peer.last_seen_at_utc = now;
    peer.pairing_available = packet.pairing_available;
    peer.max_incoming_file_size_bytes = packet.max_incoming_file_size_bytes;
    peer.online = true;
    // Looked up again: making room may have pruned the row or the id's first entry.
    if (LanDiscoveredPeer* target = row_for_packet(state, packet.device_id,
                                                   peer.certificate_fingerprint, sender_address)) {
        *target = std::move(peer);
    } else if (state.peers.contains(packet.device_id)) {
        // The id's entry in the map belongs to another fingerprint heard from another host, so
        // this device goes beside it.
        state.same_id_peers.push_back(std::move(peer));
    } else {
        state.peers.insert_or_assign(packet.device_id, std::move(peer));
    }
    return DiscoveryUpsert::kRecorded;
}

}  // namespace qm
