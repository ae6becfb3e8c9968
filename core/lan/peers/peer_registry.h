#pragma once
// The peer registry: the LAN devices this device knows (heard through discovery or paired),
// persisted for paired devices only in the peers file, and the checks and lists built on it.
// Every function here expects the LAN state lock to be held by the caller and takes no other
// lock. Failure texts are Chinese only, whatever the UI language; the list's texts follow it.

#include <optional>
#include <string>
#include <string_view>

#include "core/lan/peers/lan_discovered_peer.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/settings/lan_settings.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// A peer counts as online while it was heard from at most this long ago.
inline constexpr std::int64_t kLanPresenceWindowSeconds = 35;

// The suffix of a paired device whose certificate is no longer the one it paired with.
inline constexpr std::string_view kIdentityChangedSuffix = "（身份已更改）";
inline constexpr std::string_view kIdentityChangedEnglishSuffix = " (identity changed)";

// The `backend` text of the status object.
inline constexpr std::string_view kLanStatusBackend = "native-linux";

// Constant-time comparison: true when both have the same length and are equal with ASCII A-Z
// read as a-z; every byte is compared, whatever differs first.
bool secure_text_equals(std::string_view a, std::string_view b);

// Reads the peers file into the table (file order, a later duplicate wins). A missing,
// unreadable or invalid file (one bad element spoils it) leaves the table as it was.
void load_paired_devices(LanState& state);

// Removes every unpaired entry and row last seen before now minus 35 seconds; an id whose entry
// went keeps its newest remaining row as its entry.
void prune_stale_peers(LanState& state);
void prune_stale_peers(LanState& state, Instant now);

// Restores the rule of `same_id_peers`: rows of a paired id go, and an id left without its entry
// takes its newest row as the entry.
void settle_same_id_peers(LanState& state);

enum class PeerLookupMiss {
    kUnknown,    // no row of that id (and fingerprint, when given)
    kAmbiguous,  // no fingerprint given and more than one row of that id
};

// A copy of the row of the device id (exact) and, when given, the fingerprint (letter case
// aside): the id's entry or a row beside it. Without a fingerprint, only an id of one row.
Expected<LanDiscoveredPeer, PeerLookupMiss> find_peer_row(
    const LanState& state, std::string_view device_id,
    std::optional<std::string_view> certificate_fingerprint);

// lan.peer.forget's change to the table: a device heard within the last 35 seconds stays as a
// discovered, unpaired row (tokens, pinned fingerprint and candidates dropped, last seen kept);
// one heard earlier goes (its id's next row becomes the entry). False for an unknown id.
// Saving is the caller's.
bool forget_peer(LanState& state, std::string_view device_id, Instant now);

// The name a device is listed by: its trimmed alias, or "未命名设备" / "Unnamed device" in the UI
// language.
std::string lan_peer_display_alias(const LanDiscoveredPeer& peer);

// The address a device is listed with: host and port of its base address ("[v6]:port" for an
// IPv6 host); an unreadable base address as it is.
std::string lan_peer_address(std::string_view base_url);

// One row of the peer list.
struct PeerListRow {
    Json object;            // deviceId, alias, baseUrl, certificateFingerprint,
                            // shortFingerprint, address, sameAlias, sameDeviceId,
                            // lastSeenAtUtc, online, paired, pairingAvailable
    std::string sort_key;   // the display name lower-cased
    std::string alias_key;  // the display alias (without a suffix) lower-cased
    bool paired = false;
    bool online = false;
};

// The row of one entry: the display name is lan_peer_display_alias followed by
// "（身份已更改）" / " (identity changed)" (by the UI language) when the pinned fingerprint
// differs from the current one; `paired` holds only while they agree; `online` when last seen
// at or after the cutoff; `sameAlias` and `sameDeviceId` false (the list sets them).
PeerListRow peer_list_entry(const LanDiscoveredPeer& peer, Instant cutoff);

// The peer list, the entries and the rows beside them: paired rows first, then online ones, then
// by the lower-cased display name; `sameAlias` is true on every row whose display alias,
// lower-cased, another row shares, `sameDeviceId` on every row whose device id another shares.
Json list_peers_json(const LanState& state);
Json list_peers_json(const LanState& state, Instant now);

// The object of lan.status.get, with `running` as given.
Json lan_status_json(const LanState& state, bool running);

// Marks the known device paired with the given token (and inbound hash, when given), pinning
// its current fingerprint; a copy of the entry, or none for an unknown device.
std::optional<LanDiscoveredPeer> mark_peer_paired(LanState& state, std::string_view device_id,
                                                  std::string token,
                                                  std::optional<std::string> inbound_token_hash);

// Writes the paired entries to the peers file; "保存配对设备失败: " + the writer's text.
Expected<void, std::string> save_paired_devices(const LanState& state);

// Records a pairing this device asked for and the peer accepted: the id's row of the verified
// fingerprint becomes its entry, paired, and the other rows of its id go; the table is restored
// when the peers file cannot be written.
Expected<LanDiscoveredPeer, std::string> store_outbound_pairing(
    LanState& state, std::string_view device_id, std::string_view verified_fingerprint,
    std::string outbound_token, std::string_view inbound_token);

// Records a pairing the peer asked for and this device accepted (the other rows of its id go);
// the table is restored when the peers file cannot be written.
Expected<void, std::string> store_inbound_pairing(LanState& state, std::string_view device_id,
                                                  std::string alias, std::string base_url,
                                                  std::string_view certificate_fingerprint,
                                                  std::string outbound_token,
                                                  std::string_view inbound_token);

// Whether a request naming the device and carrying the Authorization value may proceed:
// "设备尚未配对。" or "设备令牌无效。" when not.
Expected<void, std::string> authenticate_peer(const LanState& state, std::string_view device_id,
                                              std::optional<std::string_view> authorization);

}  // namespace qm
