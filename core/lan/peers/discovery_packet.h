#pragma once
// The UDP discovery datagram: one LanDiscoveryPacket as compact JSON. This device's own
// packets, the check of a received one, and the refresh of the peer registry from it. The
// sockets and the schedule belong to the LAN link server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

inline constexpr std::string_view kLanDiscoveryProtocol = "oru-wynd-lace";
inline constexpr std::int32_t kLanDiscoveryVersion = 1;
// The most characters of an alias a packet carries (and that discovery stores).
inline constexpr std::size_t kLanAliasMaxChars = 64;

// Fields in the order of the JSON keys.
struct LanDiscoveryPacket {
    std::string protocol;
    std::int32_t version = 0;
    std::string kind;  // "announce" or "query"
    std::string device_id;
    std::string alias;
    std::uint16_t port = 0;
    std::string certificate_fingerprint;
    bool pairing_available = false;
    // Key "maxIncomingFileSizeBytes": the largest file the device accepts. Its announce carries
    // it after the other keys; a packet without it, or with anything but a positive signed
    // 64-bit integer there, leaves it unknown.
    std::optional<std::int64_t> max_incoming_file_size_bytes;

    bool operator==(const LanDiscoveryPacket&) const = default;
};

// The limit an announce carries when it is given none: the receiving side's default.
inline constexpr std::int64_t kLanDefaultMaxIncomingFileSizeBytes = 2147483648;

// This device's packet of kind "announce" / "query": its id and fingerprint, the alias cut to
// 64 characters, the given port and flag; an announce also the largest file this device accepts
// (its maxIncomingFileSizeBytes setting).
LanDiscoveryPacket build_discovery_announce(
    const LocalLanIdentity& identity, std::string_view alias, std::uint16_t port,
    bool pairing_available,
    std::int64_t max_incoming_file_size_bytes = kLanDefaultMaxIncomingFileSizeBytes);
LanDiscoveryPacket build_discovery_query(const LocalLanIdentity& identity, std::string_view alias,
                                         std::uint16_t port, bool pairing_available);

// A maxIncomingFileSizeBytes value as an announce or info document gives it: a positive signed
// 64-bit integer, else unknown.
std::optional<std::int64_t> read_lan_size_limit(const Json& value);

// The packet as a JSON object / as the datagram's bytes (compact, keys in field order).
Json discovery_packet_json(const LanDiscoveryPacket& packet);
std::string encode_discovery_packet(const LanDiscoveryPacket& packet);

// Whether the pairing code is open: not expired (monotonic clock) and attempts left.
bool pairing_code_available(const LanPairingCode& code);

// The bytes of this device's datagram of that kind: a query for "query", else an announce
// carrying the given kind. Takes the LAN state lock for the read.
std::string build_discovery_datagram(Guarded<LanState>& state, std::string_view kind);

struct DiscoveryDatagram {
    std::string bytes;
    bool requested = false;  // asked for through pending_discovery_kind
};

// What the discovery loop sends unprompted: the pending kind's datagram (taken, so sent once),
// else an announce while LAN sharing is enabled, else none. Takes the LAN state lock.
std::optional<DiscoveryDatagram> next_discovery_datagram(Guarded<LanState>& state);

// The packet of a valid datagram: exactly one JSON value (object or array of the eight values;
// an object may add maxIncomingFileSizeBytes, read as the packet's field says),
// protocol "oru-wynd-lace", version 1, a device id that is not blank, a port other than 0 and a
// fingerprint of 64 hex digits. None for anything else. Texts are kept as received.
std::optional<LanDiscoveryPacket> parse_discovery_packet(std::string_view bytes);

// Bounds on what datagrams can put into the peer table; a real LAN stays far below them.
// Unpaired entries in all:
inline constexpr std::size_t kLanMaxUnpairedPeers = 256;
// Distinct unpaired devices one source address may speak for:
inline constexpr std::size_t kLanMaxDevicesPerSource = 4;
// Candidate addresses kept per paired device:
inline constexpr std::size_t kLanMaxCandidateAddresses = 4;

// What a datagram did to the peer table.
enum class DiscoveryUpsert {
    // Nothing: this device's own packet, or one naming a paired device with another fingerprint.
    kIgnored,
    // The entry was made or refreshed.
    kRecorded,
    // A paired device was announced at another address: kept as a candidate, not used, until its
    // info document answers there over TLS pinned to the paired fingerprint.
    kCandidate,
    // Over a bound (the table's cap, the source's share, or a live row of another source's):
    // dropped, and not answered either.
    kRefused,
};

// Applies a packet heard from `sender_address` to the peer table. A paired device's entry is
// never rewritten: a packet with its pinned fingerprint from its own address refreshes when it
// was seen, whether its code is open and the size limit it announces; from another address it
// only adds a candidate; with another fingerprint it does nothing.
// Unpaired devices are rows of id and fingerprint together: a packet refreshes the row of its
// id with its fingerprint (else the row of its id heard from the same address, whose device came
// back with another certificate), or makes a row, in `same_id_peers` when the id already has
// its entry (base address "https://<sender>:<port>", fingerprint lower-cased, seen now, online,
// the announced size limit), within the bounds above. A live row is refreshed only from the
// address it was heard from, so a second source cannot take it over. Stale rows are dropped
// before a bound refuses a packet. The LAN state lock is the caller's.
DiscoveryUpsert upsert_discovered_peer(LanState& state, const LanDiscoveryPacket& packet,
                                       std::string_view sender_address);
DiscoveryUpsert upsert_discovered_peer(LanState& state, const LanDiscoveryPacket& packet,
                                       std::string_view sender_address, Instant now);

}  // namespace qm
