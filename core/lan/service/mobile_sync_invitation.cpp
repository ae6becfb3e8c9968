#include "core/lan/service/mobile_sync_invitation.h"

#include <chrono>
#include <utility>

#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/service/lan_settings_methods.h"

namespace qm {

SyncInvitation build_sync_invitation(const LanState& lan,
                                     const std::vector<std::string>& base_urls) {
    SyncInvitation invitation;
    invitation.desktop_id = lan.identity.device_id;
    invitation.name = lan.settings.device_alias;
    invitation.https_urls.reserve(base_urls.size());
    for (const std::string& base : base_urls) {
        invitation.https_urls.push_back(base + std::string(kSyncEndpointPath));
    }
    invitation.certificate_sha256 = lan.identity.fingerprint;
    invitation.pair_code = lan.pairing_code.code;
    invitation.pairing = pairing_code_json(lan.pairing_code);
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

OperationResult<SyncInvitation> get_mobile_sync_invitation(const HostCore& host) {
    if (auto switched = update_lan_config(host, Json{{"enabled", true}}); !switched) {
        return std::unexpected(std::move(switched.error()));
    }
    bool replaced = false;
    SyncInvitation made;
    {
        auto lan = host.lan->lock();
        replaced = renew_spent_pairing_code(lan->pairing_code);
        made = build_sync_invitation(*lan, list_local_base_urls(lan->settings.port));
    }
    if (replaced) {
        announce_pairing_code_replaced(host);
    }
    return made;
}

}  // namespace qm
