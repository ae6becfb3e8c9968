/*
 * Keeps the in-memory table of LAN peers consistent through discovery, pairing, forgetting and
 * pruning, and answers lookups, lists and request authentication from it. The table has two parts
 * that must change together: `peers` holds one entry per device id, while `same_id_peers` holds
 * further rows heard under an id that already has an entry. Code that removes or pairs an entry
 * therefore runs settle_same_id_peers afterwards. The two pairing functions copy both parts,
 * change them, settle, save, and put the copies back when saving fails. Saved pairings return
 * through load_paired_devices, and authenticate_peer checks callers against the token hash that
 * pairing recorded.
 */
#include "core/lan/peers/peer_registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/search/matching/text_match.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kNotPaired = "设备尚未配对。";
constexpr std::string_view kBadToken = "设备令牌无效。";
constexpr std::string_view kPeerDisappeared = "Peer disappeared.";
constexpr std::string_view kIdentityChanged = "设备身份已更改，请重新发现并配对。";

// Shifts whole seconds and carries the nanoseconds over, so 100.5 s gives a cutoff of 65.5 s. A
// peer last seen exactly at the cutoff still counts as present: the removals test with `<` and the
// list with `>=`.
Instant presence_cutoff(Instant now) {
    return Instant{now.seconds - kLanPresenceWindowSeconds, now.nanos};
}

// Independent of the locale; bytes outside A-Z, including those of UTF-8 sequences, pass through
// unchanged.
char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The peers file holds bearer tokens: it is the user's alone even when an older copy was made
// with wider rights (the writer keeps an existing file's rights).
void keep_peers_file_private(const std::filesystem::path& path) {
    struct stat info {};
    // The mask picks the group and other rights: 0644 & 077 is 044, so the mode is changed, while
    // 0600 gives 0 and is left. A missing file fails the stat and is skipped, and a failed chmod
    // does not stop the save.
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        (void)::chmod(path.c_str(), kPrivateFileMode);
    }
}

}  // namespace

bool secure_text_equals(std::string_view a, std::string_view b) {
    // Returning here also keeps `b[i]` within bounds in the loop below.
    if (a.size() != b.size()) {
        return false;
    }
    // XOR leaves 0 for equal bytes and OR keeps any set bit, so "aB" against "ab" ends at 0 and
    // "a0" against "a1" ends at 1. Leaving the loop early would make the time depend on where the
    // texts differ.
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(lower_ascii(a[i])) ^
                      static_cast<unsigned char>(lower_ascii(b[i]));
    }
    return difference == 0;
}

void load_paired_devices(LanState& state) {
    auto content = read_file_if_exists(state.peers_file);
    if (!content || !content->has_value()) {
        return;
    }
    auto parsed = parse_json_strict(**content);
    if (!parsed || !parsed->is_array()) {
        return;
    }
    // Parsed entries wait here and reach the table only after the last element has been read, so a
    // bad element halfway through changes nothing.
    std::vector<LanDiscoveredPeer> entries;
    entries.reserve(parsed->size());
    for (const auto& element : *parsed) {
        auto peer = parse_lan_discovered_peer(element);
        if (!peer) {
            return;
        }
        entries.push_back(std::move(*peer));
    }
    for (auto& peer : entries) {
        // The token is kept as it is on Linux (the file itself is private), so an older file's
        // token and a newer one read alike.
        if (peer.paired && !peer.paired_certificate_fingerprint) {
            // Without a pinned fingerprint peer_list_entry would show the device as unpaired,
            // because it judges pairing by that field alone.
            peer.paired_certificate_fingerprint = peer.certificate_fingerprint;
        }
        // A stored flag says nothing about the present; the device has to be heard again.
        peer.online = false;
        // Copied before the move below, which takes the peer's own `device_id` along with the
        // rest.
        std::string key = peer.device_id;
        state.peers.insert_or_assign(std::move(key), std::move(peer));
    }
}

void prune_stale_peers(LanState& state) {
    prune_stale_peers(state, now_utc());
}

void prune_stale_peers(LanState& state, Instant now) {
    const Instant cutoff = presence_cutoff(now);
    // Paired devices are kept however long they have been silent.
    const auto stale = [&](const LanDiscoveredPeer& peer) {
        return !peer.paired && peer.last_seen_at_utc < cutoff;
    };
    std::erase_if(state.peers, [&](const auto& entry) { return stale(entry.second); });
    std::erase_if(state.same_id_peers, stale);
    // Must follow both removals, so that an unpaired row promoted here was heard recently. With a
    // cutoff of 65 s, an unpaired entry last seen at 60 s goes and a row of the same id seen at 80
    // s takes its place.
    settle_same_id_peers(state);
}

void settle_same_id_peers(LanState& state) {
    // Rows beside an entry with a pairing go first, so they are no longer there when that entry is
    // later removed and a successor is sought.
    std::erase_if(state.same_id_peers, [&](const LanDiscoveredPeer& peer) {
        const auto found = state.peers.find(peer.device_id);
        return found != state.peers.end() && holds_pairing(found->second);
    });
    // Each pass turns one row into an entry and removes it from the list, so the loop ends. Other
    // rows of that id then have an entry and are no longer orphans.
    for (;;) {
        const auto orphan = std::ranges::find_if(state.same_id_peers, [&](const auto& peer) {
            return !state.peers.contains(peer.device_id);
        });
        if (orphan == state.same_id_peers.end()) {
            return;
        }
        // The scan can start at the orphan: it is the first row without an entry, so no earlier
        // row shares its id. On equal times the earlier row wins, because the comparison is
        // strict.
        auto newest = orphan;
        for (auto other = orphan; other != state.same_id_peers.end(); ++other) {
            if (other->device_id == orphan->device_id &&
                newest->last_seen_at_utc < other->last_seen_at_utc) {
                newest = other;
            }
        }
        std::string key = newest->device_id;
        state.peers.emplace(std::move(key), std::move(*newest));
        // `orphan` and `other` are not used after this erase; the next pass searches from the
        // beginning.
        state.same_id_peers.erase(newest);
    }
}

Expected<LanDiscoveredPeer, PeerLookupMiss> find_peer_row(
    const LanState& state, std::string_view device_id,
    std::optional<std::string_view> certificate_fingerprint) {
    const auto found = state.peers.find(std::string(device_id));
    // Enough to call the id unknown, because settling leaves no row without an entry of its id.
    if (found == state.peers.end()) {
        return std::unexpected(PeerLookupMiss::kUnknown);
    }
    const auto same_id = [&](const LanDiscoveredPeer& peer) {
        return peer.device_id == device_id;
    };
    // Suppose an id has an entry with fingerprint "aa" and a row with "bb". No fingerprint gives
    // kAmbiguous, "BB" finds the row and "cc" gives kUnknown.
    if (!certificate_fingerprint) {
        if (std::ranges::any_of(state.same_id_peers, same_id)) {
            return std::unexpected(PeerLookupMiss::kAmbiguous);
        }
        return found->second;
    }
    if (secure_text_equals(found->second.certificate_fingerprint, *certificate_fingerprint)) {
        return found->second;
    }
    for (const LanDiscoveredPeer& peer : state.same_id_peers) {
        if (same_id(peer) &&
            secure_text_equals(peer.certificate_fingerprint, *certificate_fingerprint)) {
            return peer;
        }
    }
    return std::unexpected(PeerLookupMiss::kUnknown);
}

bool forget_peer(LanState& state, std::string_view device_id, Instant now) {
    const auto found = state.peers.find(std::string(device_id));
    if (found == state.peers.end()) {
        return false;
    }
    LanDiscoveredPeer& peer = found->second;
    // Heard exactly 35 seconds ago still counts as present and takes the path further down. That
    // path keeps the entry, so it has nothing to settle.
    if (peer.last_seen_at_utc < presence_cutoff(now)) {
        // Ends the life of `peer`, which refers into this entry.
        state.peers.erase(found);
        settle_same_id_peers(state);
        return true;
    }
    // Still heard: it stays among the nearby devices, unpaired, so that it can be paired again
    // at once; discovery drops it once it goes quiet.
    peer.paired = false;
    peer.token.reset();
    peer.inbound_token_hash.reset();
    // The list derives `paired` from this field, so leaving it set would still show the device as
    // paired.
    peer.paired_certificate_fingerprint.reset();
    peer.candidate_base_urls.clear();
    return true;
}

std::string lan_peer_display_alias(const LanDiscoveredPeer& peer) {
    std::string display(trim_unicode(peer.alias));
    // Trimming comes first, so an alias of nothing but blanks also gets the fallback name.
    if (display.empty()) {
        display = lan_ui_text(lan_texts::kUnnamedDevice);
    }
    return display;
}

std::string lan_peer_address(std::string_view base_url) {
    const auto address = parse_lan_base_url(base_url);
    if (!address) {
        return std::string(base_url);
    }
    // A colon in the host marks IPv6, and the brackets keep its colons apart from the one before
    // the port: host "::1" with port 8080 becomes "[::1]:8080".
    const bool ipv6 = address->host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address->host + "]" : address->host) + ":" + std::to_string(address->port);
}

PeerListRow peer_list_entry(const LanDiscoveredPeer& peer, Instant cutoff) {
    std::string display = lan_peer_display_alias(peer);
    PeerListRow row;
    // Taken before any suffix is added, so a device with a changed identity is still counted with
    // others of the same name.
    row.alias_key = lower_case_chars(display);
    bool paired = false;
    // Both `paired` and the suffix come from comparing fingerprints, not from `peer.paired`. With
    // nothing pinned the row is simply unpaired and gets no suffix.
    if (peer.paired_certificate_fingerprint) {
        paired =
            secure_text_equals(*peer.paired_certificate_fingerprint, peer.certificate_fingerprint);
        if (!paired) {
            display += lan_ui_text(lan_texts::kIdentityChangedSuffix);
        }
    }
    // Worked out from the last time heard; the entry's own `online` flag is not consulted.
    const bool online = peer.last_seen_at_utc >= cutoff;
    // Must come after the suffix is added and before `display` is moved into the object.
    row.sort_key = lower_case_chars(display);
    row.object = Json::object();
    row.object["deviceId"] = peer.device_id;
    row.object["alias"] = std::move(display);
    row.object["baseUrl"] = peer.base_url;
    row.object["certificateFingerprint"] = peer.certificate_fingerprint;
    row.object["shortFingerprint"] = lan_short_fingerprint(peer.certificate_fingerprint);
    row.object["address"] = lan_peer_address(peer.base_url);
    row.object["sameAlias"] = false;
    row.object["sameDeviceId"] = false;
    row.object["lastSeenAtUtc"] = format_rfc3339_utc(peer.last_seen_at_utc);
    row.object["online"] = online;
    row.object["paired"] = paired;
    row.object["pairingAvailable"] = peer.pairing_available;
    row.paired = paired;
    row.online = online;
    return row;
}

Json list_peers_json(const LanState& state) {
    return list_peers_json(state, now_utc());
}

Json list_peers_json(const LanState& state, Instant now) {
    const Instant cutoff = presence_cutoff(now);
    std::vector<PeerListRow> rows;
    rows.reserve(state.peers.size() + state.same_id_peers.size());
    std::map<std::string, std::size_t, std::less<>> alias_counts;
    for (const auto& [id, peer] : state.peers) {
        rows.push_back(peer_list_entry(peer, cutoff));
        ++alias_counts[rows.back().alias_key];
    }
    for (const LanDiscoveredPeer& peer : state.same_id_peers) {
        rows.push_back(peer_list_entry(peer, cutoff));
        ++alias_counts[rows.back().alias_key];
    }
    // Map keys are unique, so each entry starts its id at 1 and each row beside it adds one. An
    // entry with one such row reaches 2, and both are then flagged.
    std::map<std::string, std::size_t, std::less<>> id_counts;
    for (const auto& [id, peer] : state.peers) {
        id_counts[id] = 1;
    }
    for (const LanDiscoveredPeer& peer : state.same_id_peers) {
        ++id_counts[peer.device_id];
    }
    // A rogue device may announce itself under a real one's name, or even its id: rows that
    // read alike are flagged so that the user tells them apart by address and fingerprint.
    for (PeerListRow& row : rows) {
        row.object["sameAlias"] = alias_counts[row.alias_key] > 1;
        row.object["sameDeviceId"] = id_counts[row.object["deviceId"].get<std::string>()] > 1;
    }
    // When the flags differ, the row with the true one comes first, so a paired offline device
    // precedes an unpaired online one. Rows equal in all three respects keep their collection
    // order, entries before the rows beside them.
    std::stable_sort(rows.begin(), rows.end(), [](const PeerListRow& a, const PeerListRow& b) {
        if (a.paired != b.paired) {
            return a.paired;
        }
        if (a.online != b.online) {
            return a.online;
        }
        return a.sort_key < b.sort_key;
    });
    Json list = Json::array();
    for (auto& row : rows) {
        list.push_back(std::move(row.object));
    }
    return list;
}

Json lan_status_json(const LanState& state, bool running) {
    Json status = Json::object();
    status["enabled"] = state.settings.enabled;
    // Separate from `enabled`: that is the stored setting, this is what the caller reports, and
    // the two may differ.
    status["running"] = running;
    status["port"] = state.settings.port;
    status["deviceId"] = lan_identity(state).device_id;
    status["deviceAlias"] = state.settings.device_alias;
    status["certificateFingerprint"] = lan_identity(state).fingerprint;
    status["inboxFolder"] = state.settings.inbox_folder;
    status["maxIncomingFileSizeBytes"] = state.settings.max_incoming_file_size_bytes;
    status["maxParallelDeliveries"] = state.settings.max_parallel_deliveries;
    status["pairingCode"] = pairing_code_json(state.pairing_code);
    Json urls = Json::array();
    for (auto& url : list_local_base_urls(state.settings.port)) {
        urls.push_back(std::move(url));
    }
    status["localUrls"] = std::move(urls);
    status["error"] = "";
    status["backend"] = kLanStatusBackend;
    return status;
}

// Changes only the id's entry; it neither settles the rows beside it nor saves, which
// store_outbound_pairing does after the call.
std::optional<LanDiscoveredPeer> mark_peer_paired(LanState& state, std::string_view device_id,
                                                  std::string token,
                                                  std::optional<std::string> inbound_token_hash) {
    const auto found = state.peers.find(std::string(device_id));
    if (found == state.peers.end()) {
        return std::nullopt;
    }
    LanDiscoveredPeer& peer = found->second;
    peer.paired = true;
    peer.token = std::move(token);
    // Without a new hash, one recorded earlier stays valid.
    if (inbound_token_hash) {
        peer.inbound_token_hash = std::move(inbound_token_hash);
    }
    peer.paired_certificate_fingerprint = peer.certificate_fingerprint;
    return peer;
}

Expected<void, std::string> save_paired_devices(const LanState& state) {
    // Pointers into the table, valid because nothing changes it during the save. Rows in
    // `same_id_peers` are not written.
    std::vector<const LanDiscoveredPeer*> paired;
    for (const auto& [id, peer] : state.peers) {
        if (peer.paired) {
            paired.push_back(&peer);
        }
    }
    // The table has no order of its own; the file lists the devices by id so that saving the
    // same table twice writes the same bytes.
    std::sort(paired.begin(), paired.end(),
              [](const auto* a, const auto* b) { return a->device_id < b->device_id; });
    Json file = Json::array();
    for (const auto* peer : paired) {
        file.push_back(lan_discovered_peer_to_json(*peer));
    }
    // Done before writing, so the tokens go into a file whose rights are already narrowed.
    keep_peers_file_private(state.peers_file);
    auto saved = save_config_file(state.peers_file, file);
    if (!saved) {
        return std::unexpected(lan_ui_text(lan_texts::kPeersSaveFailed) + saved.error());
    }
    return {};
}

Expected<LanDiscoveredPeer, std::string> store_outbound_pairing(
    LanState& state, std::string_view device_id, std::string_view verified_fingerprint,
    std::string outbound_token, std::string_view inbound_token) {
    // Copies for the rollback. The refusals before the first change can return without using them.
    auto kept = state.peers;
    auto kept_same_id = state.same_id_peers;
    const auto found = state.peers.find(std::string(device_id));
    if (found == state.peers.end()) {
        return std::unexpected(std::string(kPeerDisappeared));
    }
    if (!secure_text_equals(found->second.certificate_fingerprint, verified_fingerprint)) {
        // The device paired with may be the row beside the id's entry: it becomes the entry.
        const auto row = std::ranges::find_if(state.same_id_peers, [&](const auto& peer) {
            return peer.device_id == device_id &&
                   secure_text_equals(peer.certificate_fingerprint, verified_fingerprint);
        });
        // An entry that already holds a pairing is not replaced by a row with another certificate.
        if (row == state.same_id_peers.end() || holds_pairing(found->second)) {
            return std::unexpected(std::string(kIdentityChanged));
        }
        found->second = std::move(*row);
        state.same_id_peers.erase(row);
    }
    // Only the SHA-256 of the inbound token is kept, since authenticate_peer needs no more than
    // that; the outbound token is stored as given.
    auto peer = mark_peer_paired(state, device_id, std::move(outbound_token),
                                 lan_sha256_hex(inbound_token));
    if (!peer) {
        return std::unexpected(std::string(kPeerDisappeared));
    }
    // A paired device is its id's one entry: other certificates under its id are ignored.
    settle_same_id_peers(state);
    if (auto saved = save_paired_devices(state); !saved) {
        // Both parts go back together, since the row swap and the settling may have changed either
        // one.
        state.peers = std::move(kept);
        state.same_id_peers = std::move(kept_same_id);
        return std::unexpected(std::move(saved.error()));
    }
    return std::move(*peer);
}

Expected<void, std::string> store_inbound_pairing(LanState& state, std::string_view device_id,
                                                  std::string alias, std::string base_url,
                                                  std::string_view certificate_fingerprint,
                                                  std::string outbound_token,
                                                  std::string_view inbound_token) {
    auto kept = state.peers;
    auto kept_same_id = state.same_id_peers;
    // One lower-case form fills both the current and the pinned fingerprint, so they agree and the
    // list shows the device as paired at once.
    const std::string fingerprint = ascii_lower(certificate_fingerprint);
    LanDiscoveredPeer peer;
    peer.device_id = std::string(device_id);
    peer.alias = std::move(alias);
    peer.base_url = std::move(base_url);
    peer.certificate_fingerprint = fingerprint;
    peer.last_seen_at_utc = now_utc();
    peer.pairing_available = false;
    peer.paired = true;
    peer.online = true;
    peer.token = std::move(outbound_token);
    peer.inbound_token_hash = lan_sha256_hex(inbound_token);
    peer.paired_certificate_fingerprint = fingerprint;
    // Inserts or replaces the whole entry, so unlike store_outbound_pairing this needs no earlier
    // discovery of the device.
    state.peers.insert_or_assign(std::string(device_id), std::move(peer));
    settle_same_id_peers(state);
    if (auto saved = save_paired_devices(state); !saved) {
        state.peers = std::move(kept);
        state.same_id_peers = std::move(kept_same_id);
        return std::unexpected(std::move(saved.error()));
    }
    return {};
}

Expected<void, std::string> authenticate_peer(const LanState& state, std::string_view device_id,
                                              std::optional<std::string_view> authorization) {
    const auto found = state.peers.find(std::string(device_id));
    // Unknown and unpaired devices get the same answer.
    if (found == state.peers.end() || !found->second.paired) {
        return std::unexpected(std::string(kNotPaired));
    }
    constexpr std::string_view kScheme = "Bearer ";
    constexpr std::string_view kSchemeLower = "bearer ";
    // Exactly two spellings pass; "BEARER x" is refused. Both have the same length, so one
    // `substr` below fits either.
    if (!authorization || authorization->size() < kScheme.size() ||
        !(authorization->starts_with(kScheme) || authorization->starts_with(kSchemeLower))) {
        return std::unexpected(std::string(kBadToken));
    }
    // Surrounding blanks do not count: "Bearer  abc " yields "abc".
    const std::string_view token = trim_unicode(authorization->substr(kScheme.size()));
    const auto& expected = found->second.inbound_token_hash;
    if (token.empty() || !expected) {
        return std::unexpected(std::string(kBadToken));
    }
    // Hashing comes first, so ignoring letter case affects only the hex digits: a token that
    // differs in case has another hash and is refused.
    if (!secure_text_equals(lan_sha256_hex(token), *expected)) {
        return std::unexpected(std::string(kBadToken));
    }
    return {};
}

}  // namespace qm
