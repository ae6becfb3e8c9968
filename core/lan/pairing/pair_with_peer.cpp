#include "core/lan/pairing/pair_with_peer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/client/peer_https_client.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/pairing/pairing_srp.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/lan_discovered_peer.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/util/hex.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kStartPath = "/wyndlace/v1/pair/start";
constexpr std::string_view kFinishPath = "/wyndlace/v1/pair/finish";
std::string code_refused_text() {
    return lan_ui_text(lan_texts::kPairingCodeRefused);
}

std::string too_old_text() {
    return lan_ui_text(lan_texts::kPeerTooOld);
}

struct PairTarget {
    std::string host;
    std::uint16_t port = 0;
    std::string fingerprint;  // as announced and pinned, lower case
};

// One POST of the exchange, bounded by what is left of the deadline.
Expected<PeerJsonReply, std::string> post_step(const PairTarget& target, std::string_view path,
                                               const Json& body, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
        return std::unexpected(lan_ui_text(lan_texts::kPairTimedOut));
    }
    PeerRequest request;
    request.host = target.host;
    request.port = target.port;
    request.method = "POST";
    request.path = std::string(path);
    request.pinned_fingerprint = target.fingerprint;
    request.body = dump_json_compact(body);
    request.content_type = "application/json; charset=utf-8";
    request.timeout = left;
    request.deadline = deadline;
    QM_ASSIGN_OR_RETURN(PeerResponse response, send_peer_request(request));
    PeerJsonReply reply;
    reply.status = response.status;
    auto parsed = parse_json(response.body, DuplicateKeys::KeepLast);
    reply.body = parsed && parsed->is_object() ? std::move(*parsed)
                                               : Json{{"raw", std::move(response.body)}};
    return reply;
}

// A refusal of the receiver as the user reads it: a refused code or an older device in the UI
// language, anything else as the peer described it. A refused code is the request's own fault,
// which `kind` records.
std::string refusal_text(const PeerJsonReply& reply, OperationErrorKind& kind) {
    if (reply.status == 403 &&
        string_member(reply.body, "detail").value_or("") == kLanPairingCodeRefusedText) {
        kind = OperationErrorKind::InvalidParams;
        return code_refused_text();
    }
    return describe_peer_http_status(reply.status, reply.body);
}

// pair_lan_peer, with the kind of its failure left in `kind`: InvalidParams for a missing code or
// device id and a code the other PC refused or did not confirm, NotFound for a device id that
// names no discovered PC, Failed (as `kind` is given) for the rest.
Expected<Json, std::string> pair_with_peer(Guarded<LanState>& lan, const Json& params,
                                           OperationErrorKind& kind) {
    prepare_lan_identity(lan);
    const Clock::time_point deadline = Clock::now() + kLanPairDeadline;
    // 1. The code is checked before the device id.
    const std::optional<std::string> device_id = non_empty_string_member(params, "deviceId");
    const std::optional<std::string> fingerprint =
        non_empty_string_member(params, "certificateFingerprint");
    std::optional<std::string> code = non_empty_string_member(params, "pairingCode");
    if (!code) {
        code = non_empty_string_member(params, "code");
    }
    if (!code) {
        kind = OperationErrorKind::InvalidParams;
        return std::unexpected(std::string("code is required."));
    }
    if (!device_id) {
        kind = OperationErrorKind::InvalidParams;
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
        // Devices not yet paired are told apart by id and fingerprint: a stranger may announce
        // another device's id, and only the fingerprint says which of the two is meant.
        auto found = find_peer_row(*state, *device_id, fingerprint);
        if (!found) {
            if (found.error() == PeerLookupMiss::kAmbiguous) {
                kind = OperationErrorKind::InvalidParams;
                return std::unexpected(lan_ui_text(lan_texts::kPeerIdShared));
            }
            kind = OperationErrorKind::NotFound;
            return std::unexpected(lan_ui_text(kLanPeerNotDiscoveredText));
        }
        peer = std::move(*found);
        own_device_id = lan_identity(*state).device_id;
        own_fingerprint = lan_identity(*state).fingerprint;
        own_alias = state->settings.device_alias;
        own_port = state->settings.port;
    }
    const auto address = parse_lan_base_url(peer.base_url);
    if (!address) {
        return std::unexpected(lan_ui_text(kLanPeerAddressUnreadableText));
    }
    const PairTarget target{.host = address->host,
                            .port = address->port,
                            .fingerprint = ascii_lower(peer.certificate_fingerprint)};

    // 3. The start: this side's identity and public value; the code stays here.
    const SrpClientSecret client = srp_client_begin();
    Json start = Json::object();
    start["deviceId"] = own_device_id;
    start["alias"] = own_alias;
    start["baseUrl"] = choose_local_base_url(own_port);
    start["certificateFingerprint"] = own_fingerprint;
    start["srpA"] = hex_lower(client.public_value);
    QM_ASSIGN_OR_RETURN(PeerJsonReply started, post_step(target, kStartPath, start, deadline));
    // A device that does not know the exchange answers the path as unknown or not allowed; it
    // is never sent the code in the older way.
    if (started.status == 401 || started.status == 404 || started.status == 405) {
        return std::unexpected(too_old_text());
    }
    if (started.status >= 400) {
        return std::unexpected(refusal_text(started, kind));
    }

    // 4. The key, from the receiver's salt and public value.
    const std::string session_id = string_member(started.body, "sessionId").value_or("");
    QM_ASSIGN_OR_RETURN(std::string salt,
                        pairing_bytes_from_hex(string_member(started.body, "salt").value_or(""),
                                               kPairingSrpNumberBytes, 0));
    QM_ASSIGN_OR_RETURN(std::string server_public,
                        pairing_bytes_from_hex(string_member(started.body, "srpB").value_or(""),
                                               kPairingSrpNumberBytes, kPairingSrpNumberBytes));
    QM_ASSIGN_OR_RETURN(std::string key,
                        srp_client_key(*device_id, *code, client, salt, server_public));

    // 5. The confirmation, over the fingerprint this side pinned the connection to.
    const std::string token_for_receiver = new_pairing_token();
    const std::string client_proof =
        pairing_client_proof(key, PairingProofFields{.client_public = client.public_value,
                                                     .server_public = server_public,
                                                     .salt = salt,
                                                     .requester_id = own_device_id,
                                                     .requester_fingerprint = own_fingerprint,
                                                     .receiver_id = *device_id,
                                                     .receiver_fingerprint = target.fingerprint,
                                                     .token_for_receiver = token_for_receiver});
    Json finish = Json::object();
    finish["sessionId"] = session_id;
    finish["proof"] = hex_lower(client_proof);
    finish["tokenForReceiver"] = token_for_receiver;
    QM_ASSIGN_OR_RETURN(PeerJsonReply reply, post_step(target, kFinishPath, finish, deadline));
    if (reply.status >= 400) {
        return std::unexpected(refusal_text(reply, kind));
    }

    // 6. The answer must come from the device that was asked, with the pinned certificate,
    // and prove that it derived the same key.
    const std::string reply_device_id = string_member(reply.body, "deviceId").value_or("");
    const std::string reply_fingerprint =
        string_member(reply.body, "certificateFingerprint").value_or("");
    if (reply_device_id != *device_id ||
        !secure_text_equals(reply_fingerprint, target.fingerprint)) {
        return std::unexpected(lan_ui_text(kLanPairReplyMismatchText));
    }
    std::string token_for_requester = string_member(reply.body, "tokenForRequester").value_or("");
    QM_TRY(validate_pairing_token(token_for_requester));
    const auto server_proof =
        pairing_bytes_from_hex(string_member(reply.body, "proof").value_or(""), 32, 0);
    if (!server_proof ||
        !pairing_proofs_equal(
            *server_proof, pairing_server_proof(key, client_proof, *device_id, target.fingerprint,
                                                token_for_requester))) {
        kind = OperationErrorKind::InvalidParams;
        return std::unexpected(code_refused_text());
    }

    // 7. Stored only when the entry still has the fingerprint the exchange was pinned to.
    LanDiscoveredPeer stored;
    {
        const auto state = lan.lock();
        QM_TRY_ASSIGN(stored,
                      store_outbound_pairing(*state, *device_id, target.fingerprint,
                                             std::move(token_for_requester), token_for_receiver));
    }

    // 8.
    Json result = Json::object();
    result["deviceId"] = stored.device_id;
    result["alias"] = stored.alias;
    result["baseUrl"] = stored.base_url;
    result["certificateFingerprint"] = stored.certificate_fingerprint;
    result["paired"] = true;
    return result;
}

}  // namespace

Expected<Json, std::string> pair_lan_peer(Guarded<LanState>& lan, const Json& params) {
    OperationErrorKind kind = OperationErrorKind::Failed;
    return pair_with_peer(lan, params, kind);
}

OperationResult<Json> pair_lan_peer_operation(Guarded<LanState>& lan, const Json& params) {
    OperationErrorKind kind = OperationErrorKind::Failed;
    auto paired = pair_with_peer(lan, params, kind);
    if (!paired) {
        return std::unexpected(OperationError{kind, std::move(paired.error())});
    }
    return std::move(*paired);
}

}  // namespace qm
