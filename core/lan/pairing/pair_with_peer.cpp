#include "core/lan/pairing/pair_with_peer.h"

#include <optional>
#include <utility>

#include "core/lan/client/peer_https_client.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_discovered_peer.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/util/json_params.h"

namespace qm {

Expected<Json, std::string> pair_lan_peer(Guarded<LanState>& lan, const Json& params) {
    // 1. The code is checked before the device id.
    const std::optional<std::string> device_id = non_empty_string_member(params, "deviceId");
    std::optional<std::string> code = non_empty_string_member(params, "pairingCode");
    if (!code) {
        code = non_empty_string_member(params, "code");
    }
    if (!code) {
        return std::unexpected(std::string("code is required."));
    }
    if (!device_id) {
        return std::unexpected(std::string("deviceId is required."));
    }

    // 2. What the exchange needs, copied out of the LAN state.
    LanDiscoveredPeer peer;
    std::string own_device_id;
    std::string own_fingerprint;
    std::string own_alias;
    std::uint16_t own_port = 0;
    {
        const auto state = lan.lock();
        const auto found = state->peers.find(*device_id);
        if (found == state->peers.end()) {
            return std::unexpected(std::string(kLanPeerNotDiscoveredText));
        }
        peer = found->second;
        own_device_id = state->identity.device_id;
        own_fingerprint = state->identity.fingerprint;
        own_alias = state->settings.device_alias;
        own_port = state->settings.port;
    }

    // 3-4. This side's token and the receiver's address.
    const std::string token_for_receiver = new_pairing_token();
    const auto address = parse_lan_base_url(peer.base_url);
    if (!address) {
        return std::unexpected(std::string(kLanPeerAddressUnreadableText));
    }

    // 5. The exchange, pinned to the fingerprint the entry carries.
    Json request = Json::object();
    request["deviceId"] = own_device_id;
    request["alias"] = own_alias;
    request["baseUrl"] = choose_local_base_url(own_port);
    request["certificateFingerprint"] = own_fingerprint;
    request["pairingCode"] = *code;
    request["tokenForReceiver"] = token_for_receiver;
    QM_ASSIGN_OR_RETURN(PeerJsonReply reply,
                        post_json_to_peer(address->host, address->port, "/wyndlace/v1/pair",
                                          peer.certificate_fingerprint, request, {}));

    // 6. A refusal of the receiver.
    if (reply.status >= 400) {
        return std::unexpected(describe_peer_http_status(reply.status, std::move(reply.body)));
    }

    // 7. The token this side presents from now on.
    std::string token_for_requester =
        string_member(reply.body, "tokenForRequester").value_or(token_for_receiver);
    QM_TRY(validate_pairing_token(token_for_requester));

    // 8. The answer must come from the device that was asked, with the pinned certificate.
    const std::string reply_device_id = string_member(reply.body, "deviceId").value_or("");
    const std::string reply_fingerprint =
        string_member(reply.body, "certificateFingerprint").value_or("");
    if (reply_device_id != *device_id ||
        !secure_text_equals(reply_fingerprint, peer.certificate_fingerprint)) {
        return std::unexpected(std::string(kLanPairReplyMismatchText));
    }

    // 9. Stored only when the entry still has the fingerprint the exchange was pinned to.
    LanDiscoveredPeer stored;
    {
        const auto state = lan.lock();
        QM_TRY_ASSIGN(stored,
                      store_outbound_pairing(*state, *device_id, peer.certificate_fingerprint,
                                             std::move(token_for_requester), token_for_receiver));
    }

    // 10.
    Json result = Json::object();
    result["deviceId"] = stored.device_id;
    result["alias"] = stored.alias;
    result["baseUrl"] = stored.base_url;
    result["certificateFingerprint"] = stored.certificate_fingerprint;
    result["paired"] = true;
    return result;
}

}  // namespace qm
