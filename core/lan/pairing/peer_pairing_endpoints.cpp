#include "core/lan/pairing/peer_pairing_endpoints.h"

#include <utility>

#include "core/lan/client/peer_https_client.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// A member read as text: trimmed, or as given; a value that is not a string counts as empty.
std::string trimmed_member(const Json& body, std::string_view key) {
    return std::string(trim_unicode(string_member(body, key).value_or(std::string())));
}

std::string untrimmed_member(const Json& body, std::string_view key) {
    return string_member(body, key).value_or(std::string());
}

}  // namespace

Json handle_peer_info(Guarded<LanState>& lan) {
    LanDiscoveryPacket packet;
    {
        const auto state = lan.lock();
        packet = build_discovery_announce(state->identity, state->settings.device_alias,
                                          state->settings.port,
                                          pairing_code_available(state->pairing_code));
    }
    return discovery_packet_json(packet);
}

Expected<Json, std::string> handle_peer_pair(Guarded<LanState>& lan, const Json& body,
                                             std::optional<std::string_view> remote_address) {
    const std::string device_id = trimmed_member(body, "deviceId");
    QM_TRY(validate_lan_identifier(device_id));

    const std::string alias_given = trimmed_member(body, "alias");
    if (alias_given.empty()) {
        return std::unexpected(std::string(kLanEmptyAliasText));
    }
    std::string alias(first_scalars(alias_given, kLanAliasMaxChars));

    const std::string base_url = trimmed_member(body, "baseUrl");
    const std::string fingerprint = trimmed_member(body, "certificateFingerprint");
    QM_TRY(validate_peer_endpoint(base_url, fingerprint));

    const std::string token_for_receiver = untrimmed_member(body, "tokenForReceiver");
    QM_TRY(validate_pairing_token(token_for_receiver));

    std::optional<std::string> code = non_empty_string_member(body, "pairingCode");
    if (!code) {
        code = non_empty_string_member(body, "code");
    }
    if (!code) {
        return std::unexpected(std::string("code is required."));
    }

    QM_ASSIGN_OR_RETURN(std::string requester_url,
                        peer_base_url_from_remote(base_url, remote_address));

    const auto state = lan.lock();
    if (!verify_pairing_code(state->pairing_code, *code)) {
        return std::unexpected(std::string(kLanPairingCodeRefusedText));
    }
    std::string token_for_requester = new_pairing_token();
    QM_TRY(store_inbound_pairing(*state, device_id, std::move(alias), std::move(requester_url),
                                 fingerprint, token_for_receiver, token_for_requester));

    Json reply = Json::object();
    reply["deviceId"] = state->identity.device_id;
    reply["alias"] = state->settings.device_alias;
    reply["baseUrl"] = choose_local_base_url(state->settings.port);
    reply["certificateFingerprint"] = state->identity.fingerprint;
    reply["tokenForRequester"] = std::move(token_for_requester);
    return reply;
}

}  // namespace qm
