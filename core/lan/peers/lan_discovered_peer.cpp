/*
 * Converts one peer entry to and from its JSON form and answers two questions about its pairing.
 * Reading accepts an object or an array; both send each value through read_peer_field by its index
 * in kPeerKeys and note it as seen, and the required fields are checked at the end. Errors travel
 * back as text naming the field, and the first one stops the read. holds_pairing and
 * pinned_fingerprint are what the discovery code uses to tell paired entries from merely heard
 * ones.
 */
#include "core/lan/peers/lan_discovered_peer.h"

#include <array>
#include <cstddef>
#include <utility>

#include "core/config/records/json_field_reader.h"

namespace qm {

namespace {

// The order ties together the cases of read_peer_field, the array form and the required fields,
// which are the first six. A new key placed among them would shift all three.
constexpr std::array<std::string_view, 11> kPeerKeys = {
    "deviceId",
    "alias",
    "baseUrl",
    "certificateFingerprint",
    "lastSeenAtUtc",
    "pairingAvailable",
    "paired",
    "online",
    "token",
    "inboundTokenHash",
    "pairedCertificateFingerprint",
};
constexpr std::size_t kRequiredPeerFields = 6;
constexpr std::string_view kPeerRecord = "struct LanDiscoveredPeer";

using FieldResult = Expected<void, std::string>;

// Adds the key to a message, so "bad value" for alias reads "bad value (field `alias`)".
std::string in_field(std::string message, std::string_view key) {
    return message + " (field `" + std::string(key) + "`)";
}

FieldResult read_peer_text(const Json& value, std::string& out) {
    if (!value.is_string()) {
        return std::unexpected(record_json::type_error(value, "a string"));
    }
    out = value.get<std::string>();
    return {};
}

FieldResult read_peer_flag(const Json& value, bool& out) {
    if (!value.is_boolean()) {
        return std::unexpected(record_json::type_error(value, "a boolean"));
    }
    out = value.get<bool>();
    return {};
}

// Null empties the option, which matches what the writer puts out for an absent one. An empty text
// is kept as a present value, and holds_pairing then counts it.
FieldResult read_peer_optional_text(const Json& value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    std::string text;
    if (auto read = read_peer_text(value, text); !read) {
        return read;
    }
    out = std::move(text);
    return {};
}

// Checks the type first, because get_ref on a value that is not a string would fail with an
// exception instead of an error text.
FieldResult read_peer_time(const Json& value, Instant& out) {
    if (!value.is_string()) {
        return std::unexpected(record_json::type_error(value, "an RFC 3339 date-time"));
    }
    auto instant = parse_rfc3339(value.get_ref<const std::string&>());
    if (!instant) {
        return std::unexpected(std::move(instant.error()));
    }
    out = *instant;
    return {};
}

FieldResult read_peer_field(std::size_t index, const Json& value, LanDiscoveredPeer& peer) {
    switch (index) {
        case 0:
            return read_peer_text(value, peer.device_id);
        case 1:
            return read_peer_text(value, peer.alias);
        case 2:
            return read_peer_text(value, peer.base_url);
        case 3:
            return read_peer_text(value, peer.certificate_fingerprint);
        case 4:
            return read_peer_time(value, peer.last_seen_at_utc);
        case 5:
            return read_peer_flag(value, peer.pairing_available);
        case 6:
            return read_peer_flag(value, peer.paired);
        case 7:
            return read_peer_flag(value, peer.online);
        case 8:
            return read_peer_optional_text(value, peer.token);
        case 9:
            return read_peer_optional_text(value, peer.inbound_token_hash);
        // Stands for index 10, the last key; the callers keep the index within kPeerKeys.
        default:
            return read_peer_optional_text(value, peer.paired_certificate_fingerprint);
    }
}

}  // namespace

// Any single trace is enough: an entry with `paired` false but a token still counts, so discovery
// won't overwrite it.
bool holds_pairing(const LanDiscoveredPeer& peer) {
    return peer.paired || peer.token || peer.inbound_token_hash ||
           peer.paired_certificate_fingerprint;
}

// Returns a reference into the peer, valid only while the entry lives and that field is unchanged;
// copy it before altering or moving the peer.
const std::string& pinned_fingerprint(const LanDiscoveredPeer& peer) {
    return peer.paired_certificate_fingerprint ? *peer.paired_certificate_fingerprint
                                               : peer.certificate_fingerprint;
}

// Candidate addresses and the size limit are left out, so they are gone once an entry has been
// written and read back.
Json lan_discovered_peer_to_json(const LanDiscoveredPeer& peer) {
    Json object = Json::object();
    object["deviceId"] = peer.device_id;
    object["alias"] = peer.alias;
    object["baseUrl"] = peer.base_url;
    object["certificateFingerprint"] = peer.certificate_fingerprint;
    object["lastSeenAtUtc"] = format_rfc3339_utc(peer.last_seen_at_utc);
    object["pairingAvailable"] = peer.pairing_available;
    object["paired"] = peer.paired;
    object["online"] = peer.online;
    object["token"] = optional_to_json(peer.token);
    object["inboundTokenHash"] = optional_to_json(peer.inbound_token_hash);
    object["pairedCertificateFingerprint"] = optional_to_json(peer.paired_certificate_fingerprint);
    return object;
}

Expected<LanDiscoveredPeer, std::string> parse_lan_discovered_peer(const Json& value) {
    LanDiscoveredPeer peer;
    std::array<bool, kPeerKeys.size()> seen{};
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            for (std::size_t index = 0; index < kPeerKeys.size(); ++index) {
                if (kPeerKeys[index] != key) {
                    continue;
                }
                if (auto read = read_peer_field(index, member, peer); !read) {
                    return std::unexpected(in_field(std::move(read.error()), key));
                }
                seen[index] = true;
                break;
            }
        }
    } else if (value.is_array()) {
        // Extra values are an error here, though unknown keys of an object are skipped: a position
        // past the last key has no name to skip it by.
        if (value.size() > kPeerKeys.size()) {
            return std::unexpected(record_json::length_error(
                value.size(), std::string(kPeerRecord) + " with 11 elements"));
        }
        // A shorter array is read as far as it goes. Six values are enough and leave the other
        // fields at their defaults; five fail below with "missing field `pairingAvailable`".
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (auto read = read_peer_field(index, value[index], peer); !read) {
                return std::unexpected(in_field(std::move(read.error()), kPeerKeys[index]));
            }
            seen[index] = true;
        }
    } else {
        return std::unexpected(record_json::type_error(value, kPeerRecord));
    }
    // Reports the first gap in key order, whatever the order in the input. Later keys may be
    // absent, which leaves the flags false and the options empty.
    for (std::size_t index = 0; index < kRequiredPeerFields; ++index) {
        if (!seen[index]) {
            return std::unexpected("missing field `" + std::string(kPeerKeys[index]) + "`");
        }
    }
    return peer;
}

}  // namespace qm
