#pragma once
// One LAN device this device knows, paired or only heard through discovery, and its form in the
// peers file (peers.json).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// Fields in the order of the peers file's keys and of the entry's array form.
struct LanDiscoveredPeer {
    std::string device_id;                // key of the peer table
    std::string alias;                    // as last announced, or as given at pairing
    std::string base_url;                 // "https://<host>:<port>"
    std::string certificate_fingerprint;  // 64 hex digits, last presented or announced
    Instant last_seen_at_utc;
    bool pairing_available = false;
    bool paired = false;
    // Set whenever the peer is heard from; false for every entry read from the file.
    bool online = false;
    // The bearer token this device presents when it calls the peer (held as the plain token).
    std::optional<std::string> token;
    // Lower-case hex SHA-256 of the token the peer presents when it calls this device.
    std::optional<std::string> inbound_token_hash;
    // The fingerprint the pairing was made against: it pins the peer's certificate.
    std::optional<std::string> paired_certificate_fingerprint;
    // Other addresses a paired device was announced at ("https://<host>:<port>", newest last,
    // one per host). A datagram is no proof of who sent it, so an address counts only once its
    // info document answers there over TLS pinned to the paired fingerprint. Held in memory
    // only: the peers file does not carry it.
    std::vector<std::string> candidate_base_urls;
    // The largest file the device says it accepts (its announce or info document), unknown when
    // it says none. Held in memory only, renewed by every announce and info document.
    std::optional<std::int64_t> max_incoming_file_size_bytes;

    bool operator==(const LanDiscoveredPeer&) const = default;
};

// Whether the entry carries a pairing (the flag, a token, an inbound hash or a pinned
// fingerprint): what only a pairing may change, never a discovery datagram.
bool holds_pairing(const LanDiscoveredPeer& peer);

// The fingerprint a call to the peer pins: the one its pairing was made against, else the one it
// last presented.
const std::string& pinned_fingerprint(const LanDiscoveredPeer& peer);

// The entry as a peers-file object: all eleven keys in field order, absent options as null.
// On Linux the token is kept as it is: the file is private to the user (mode 0600 in the 0700
// LanShare folder), which is this system's per-user protection of it.
Json lan_discovered_peer_to_json(const LanDiscoveredPeer& peer);

// Reads one peers-file element: an object (exact keys, unknown keys skipped) or an array of the
// values in field order; the first six fields are required, the rest default (false, null).
// Times are RFC 3339 texts with any offset. The text says what was wrong.
Expected<LanDiscoveredPeer, std::string> parse_lan_discovered_peer(const Json& value);

}  // namespace qm
