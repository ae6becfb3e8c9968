#pragma once
// The invitation a phone pairs from: this desktop's LAN addresses for the phone-sync endpoints,
// its certificate fingerprint and the current six-digit pairing code. The router's method
// switches LAN sharing on (phones reach this desktop through the LAN listener); the reading form
// of the loopback GET route switches nothing and refuses while phone sync or LAN sharing is off.
// Both renew a code that has expired or has no attempts left; a code still valid is handed out
// again.

#include <string>
#include <string_view>
#include <vector>

#include "core/lan/context/lan_context.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct LanState;

// Every phone-sync address is a LAN base address followed by this path.
inline constexpr std::string_view kSyncEndpointPath = "/wyndlace/sync/v1";

struct SyncInvitation {
    int protocol_version = 1;
    std::string desktop_id;  // the LAN identity's device id
    std::string name;        // the LAN alias
    std::vector<std::string> https_urls;
    std::string certificate_sha256;
    std::string pair_code;
    Json pairing;  // pairing_code_json of the code handed out
};

// The invitation for the LAN state as it stands and the given base addresses (each followed by
// the phone-sync path). The caller holds the LAN state lock.
SyncInvitation build_sync_invitation(const LanState& lan_state,
                                     const std::vector<std::string>& base_urls);

// {protocolVersion, desktopId, name, httpsUrl (the first address, null without any), httpsUrls,
// certificateSha256, pairCode, pairing, capabilities ["text", "image"]}, in this order.
Json sync_invitation_json(const SyncInvitation& invitation);

// mobileSync.invitation.get: switches LAN sharing on (update_lan_config with {"enabled": true},
// whose failure is the result), renews the pairing code when it has expired or has no attempts
// left, and builds the invitation from this device's base addresses for the LAN port.
OperationResult<SyncInvitation> get_mobile_sync_invitation(const LanContext& lan);

// The refusal of an invitation asked while phone sync or LAN sharing is off.
inline constexpr std::string_view kSyncInvitationNeedsSync =
    "Phone sync is off: switch it on (POST /api/clip/mobile-sync with {\"enabled\": true}) "
    "before asking for an invitation.";

// The invitation as it stands, switching nothing: kSyncInvitationNeedsSync while phone sync or
// LAN sharing is off; otherwise as get_mobile_sync_invitation, the code renewed when spent.
OperationResult<SyncInvitation> read_mobile_sync_invitation(const LanContext& lan);

}  // namespace qm
