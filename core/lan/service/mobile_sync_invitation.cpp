#include "core/lan/service/mobile_sync_invitation.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/lan/sync/state/clipboard_sync_state.h"

namespace qm {

SyncInvitation build_sync_invitation(const LanState& lan_state,
                                     const std::vector<std::string>& base_urls) {
    SyncInvitation invitation;
    invitation.desktop_id = lan_identity(lan_state).device_id;
    invitation.name = lan_state.settings.device_alias;
    invitation.https_urls.reserve(base_urls.size());
    for (const std::string& base : base_urls) {
        invitation.https_urls.push_back(base + std::string(kSyncEndpointPath));
    }
    invitation.certificate_sha256 = lan_identity(lan_state).fingerprint;
    invitation.pair_code = lan_state.pairing_code.code;
    invitation.pairing = pairing_code_json(lan_state.pairing_code);
    return invitation;
}

Json sync_invitation_json(const SyncInvitation& invitation) {
    Json urls = Json::array();
    for (const std::string& url : invitation.https_urls) {
        urls.push_back(url);
    }
    return Json{
        {"protocolVersion", invitation.protocol_version},
        {"desktopId", invitation.desktop_id},
        {"name", invitation.name},
        {"httpsUrl", invitation.https_urls.empty() ? Json() : Json(invitation.https_urls.front())},
        {"httpsUrls", std::move(urls)},
        {"certificateSha256", invitation.certificate_sha256},
        {"pairCode", invitation.pair_code},
        {"pairing", invitation.pairing},
        {"capabilities", Json::array({"text", "image"})},
    };
}

namespace {

// The invitation from the LAN state as it stands (the pairing code renewed when spent), or
// none while LAN sharing is off and `need_sharing` holds.
std::optional<SyncInvitation> make_invitation(const LanContext& lan, bool need_sharing) {
    if (need_sharing && !lan.state->lock()->settings.enabled) {
        return std::nullopt;
    }
    // The invitation names the device: its id is made, when it is not there yet, outside the
    // lock.
    prepare_lan_identity(*lan.state);
    bool replaced = false;
    SyncInvitation made;
    {
        auto lan_state = lan.state->lock();
        if (need_sharing && !lan_state->settings.enabled) {
            return std::nullopt;
        }
        replaced = renew_spent_pairing_code(lan_state->pairing_code);
        made = build_sync_invitation(*lan_state, list_local_base_urls(lan_state->settings.port));
    }
    if (replaced) {
        announce_pairing_code_replaced(lan);
    }
    return made;
}

}  // namespace

OperationResult<SyncInvitation> get_mobile_sync_invitation(const LanContext& lan) {
    if (auto switched = update_lan_config(lan, Json{{"enabled", true}}); !switched) {
        return std::unexpected(std::move(switched.error()));
    }
    return *make_invitation(lan, false);
}

OperationResult<SyncInvitation> read_mobile_sync_invitation(const LanContext& lan) {
    // Lock order: the phone-sync state's lock, released before the LAN state's.
    const bool sync_on = lan.clipboard_sync->fields.lock()->durable.enabled;
    std::optional<SyncInvitation> made;
    if (sync_on) {
        made = make_invitation(lan, true);
    }
    if (!made) {
        return std::unexpected(OperationError::failed(std::string(kSyncInvitationNeedsSync)));
    }
    return std::move(*made);
}

}  // namespace qm
