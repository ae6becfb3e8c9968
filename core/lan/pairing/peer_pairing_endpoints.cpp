/*
 * Answers the three requests another PC makes around pairing: it describes this device, opens an
 * exchange, and finishes it. The start handler checks the requester's fields, reserves a place in
 * the session table, computes the SRP answer and stores the session; the finish handler takes that
 * session out, checks the proof and records the peer. Both work on the pairing code and session
 * table inside the shared LAN state, so what was true at the start is checked again at the finish.
 * Refusals travel as texts, which pairing_refusal_status maps to HTTP statuses, and code_replaced
 * tells the caller to announce a change of the code.
 */
#include "core/lan/pairing/peer_pairing_endpoints.h"

#include <chrono>
#include <utility>

#include "core/lan/client/peer_https_client.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/pairing/pairing_srp.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_pairing_sessions.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/util/hex.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The size of an HMAC-SHA256. It is only an upper limit when decoding; a shorter proof gets
// through and then fails the comparison by its length.
constexpr std::size_t kProofBytes = 32;

// A member read as text: trimmed, or as given; a value that is not a string counts as empty.
std::string trimmed_member(const Json& body, std::string_view key) {
    return std::string(trim_unicode(string_member(body, key).value_or(std::string())));
}

// For values that must be taken exactly, such as tokens, session ids and hex: a space around a hex
// value makes it invalid instead of being dropped.
std::string untrimmed_member(const Json& body, std::string_view key) {
    return string_member(body, key).value_or(std::string());
}

PeerPairingOutcome refused(std::string_view text, bool code_replaced = false) {
    return PeerPairingOutcome{.reply = std::unexpected(std::string(text)),
                              .code_replaced = code_replaced};
}

// Whether the session was answered with the code the state holds now (closed or not).
bool session_code_same(const LanPairingSession& session, const LanPairingCode& code) {
    return session.code == code.code && session.code_expires_at == code.expires_at;
}

// Call it only for an actual refusal: anything but Closed, None included, gives the "too often"
// text.
std::string_view try_refusal_text(PairingTryRefusal refusal) {
    return refusal == PairingTryRefusal::Closed ? kLanPairingCodeClosedText
                                                : kLanPairingTooFastText;
}

}  // namespace

// The text itself is the key, so a refusal must arrive here unaltered. A text not listed falls to
// 400, as the lost-session one does; a new refusal that needs another status has to be added here.
int pairing_refusal_status(std::string_view text) {
    if (text == kLanPairingCodeRefusedText || text == kLanPairingCodeClosedText) {
        return 403;
    }
    if (text == kLanPairingTooFastText || text == kLanPairingBusyText) {
        return 429;
    }
    return 400;
}

Json handle_peer_info(Guarded<LanState>& lan) {
    prepare_lan_identity(lan);
    LanDiscoveryPacket packet;
    {
        // The lock covers only the filling of the packet; the JSON is built after it is released.
        const auto state = lan.lock();
        packet = build_discovery_announce(lan_identity(*state), state->settings.device_alias,
                                          state->settings.port,
                                          pairing_code_available(state->pairing_code),
                                          state->settings.max_incoming_file_size_bytes);
    }
    return discovery_packet_json(packet);
}

// Checks that need no shared state come first, so a malformed request neither takes a place in the
// session table nor touches the code. Once a place is held, each way out must either fill it with
// add_pairing_session or give it back with cancel_pairing_start.
PeerPairingOutcome handle_peer_pair_start(Guarded<LanState>& lan, const Json& body,
                                          std::optional<std::string_view> remote_address) {
    prepare_lan_identity(lan);
    LanPairingSession session;
    {
        auto device_id = validate_lan_identifier(trimmed_member(body, "deviceId"));
        if (!device_id) {
            return refused(device_id.error());
        }
        session.device_id = std::move(*device_id);
    }
    const std::string alias_given = trimmed_member(body, "alias");
    if (alias_given.empty()) {
        return refused(kLanEmptyAliasText);
    }
    // An overlong alias is cut to the limit, not refused.
    session.alias = std::string(first_scalars(alias_given, kLanAliasMaxChars));

    const std::string base_url = trimmed_member(body, "baseUrl");
    const std::string fingerprint = trimmed_member(body, "certificateFingerprint");
    if (auto valid = validate_peer_endpoint(base_url, fingerprint); !valid) {
        return refused(valid.error());
    }
    session.certificate_fingerprint = ascii_lower(fingerprint);

    // A shorter number is accepted and padded on the left, so "05" becomes 383 zero bytes and 05.
    // The proof later covers this padded form, which the requester must use too.
    auto client_public = pairing_bytes_from_hex(untrimmed_member(body, "srpA"),
                                                kPairingSrpNumberBytes, kPairingSrpNumberBytes);
    if (!client_public) {
        return refused(client_public.error());
    }
    session.client_public = std::move(*client_public);

    // The address kept for the peer is worked out from the claimed URL together with the address
    // the request came from, not copied from the body.
    auto requester_url = peer_base_url_from_remote(base_url, remote_address);
    if (!requester_url) {
        return refused(requester_url.error());
    }
    session.base_url = std::move(*requester_url);
    // The source is what the limits on tries and starts are counted by. Without a remote address
    // it is the empty string, which all such requests share.
    session.source = std::string(remote_address.value_or(std::string_view()));

    // Everything that can refuse the start is decided under the lock, before the slow
    // arithmetic, which runs without it in the place the table holds for it.
    bool replaced = false;
    std::string own_device_id;
    {
        auto state = lan.lock();
        const auto now = std::chrono::steady_clock::now();
        // From here on `replaced` goes into every return: a renewed code has to be announced even
        // when this request is refused.
        replaced = renew_expired_pairing_code(state->pairing_code, now);
        if (const PairingTryRefusal refusal =
                pairing_try_refusal(state->pairing_code, session.source, now);
            refusal != PairingTryRefusal::None) {
            return refused(try_refusal_text(refusal), replaced);
        }
        // Asked only after the try check, so an address that must wait, or a closed code, takes no
        // place in the table.
        switch (admit_pairing_start(state->pairing_sessions, session.source, now)) {
            case PairingStartRefusal::TooFast:
                return refused(kLanPairingTooFastText, replaced);
            case PairingStartRefusal::TableFull:
                return refused(kLanPairingBusyText, replaced);
            case PairingStartRefusal::None:
                break;
        }
        // The code is copied with its expiry because it may be replaced once the lock is released;
        // the finish compares both with the current ones.
        session.code = state->pairing_code.code;
        session.code_expires_at = state->pairing_code.expires_at;
        own_device_id = lan_identity(*state).device_id;
    }
    // This device's id is the SRP user name, so the requester must derive its key with the same
    // id.
    auto answer = srp_server_answer(own_device_id, session.code, session.client_public);
    if (!answer) {
        // Without this the reserved place would stay taken although no session was ever added for
        // it.
        cancel_pairing_start(lan.lock()->pairing_sessions);
        return refused(answer.error(), replaced);
    }
    session.salt = std::move(answer->salt);
    session.server_public = std::move(answer->public_value);
    session.key = std::move(answer->key);
    session.id = new_pairing_session_id();

    // The reply is filled before the session is moved into the table below. It carries the id, the
    // salt and B; the key stays in the session.
    Json reply = Json::object();
    reply["sessionId"] = session.id;
    reply["salt"] = hex_lower(session.salt);
    reply["srpB"] = hex_lower(session.server_public);
    // Read anew after the arithmetic, so the session's start does not include the time spent
    // computing.
    const auto now = std::chrono::steady_clock::now();
    session.started_at = now;
    add_pairing_session(lan.lock()->pairing_sessions, std::move(session), now);
    return PeerPairingOutcome{.reply = std::move(reply), .code_replaced = replaced};
}

// A malformed proof or token is refused before the session is taken, so it neither uses up the
// session nor counts as a wrong try. After that the order matters: take the session, check that
// its code is current, check the limits, compare, spend the code, store.
PeerPairingOutcome handle_peer_pair_finish(Guarded<LanState>& lan, const Json& body) {
    prepare_lan_identity(lan);
    const std::string session_id = untrimmed_member(body, "sessionId");
    auto proof = pairing_bytes_from_hex(untrimmed_member(body, "proof"), kProofBytes, 0);
    if (!proof) {
        return refused(proof.error());
    }
    const std::string token_for_receiver = untrimmed_member(body, "tokenForReceiver");
    if (auto valid = validate_pairing_token(token_for_receiver); !valid) {
        return refused(valid.error());
    }

    // Held until the function returns, so that checking the proof and spending the code are one
    // step. Were it released in between, two sessions started with the same code could both finish
    // and pair two devices.
    auto state = lan.lock();
    const auto now = std::chrono::steady_clock::now();
    // The session is gone from the table whatever the outcome, so each guess at a code needs a new
    // start, which is itself limited.
    auto session = take_pairing_session(state->pairing_sessions, session_id, now);
    if (!session) {
        return refused(kLanPairingSessionLostText);
    }
    // This device's own fingerprint, whatever certificate the requester believes it reached.
    const std::string expected = pairing_client_proof(
        session->key, PairingProofFields{.client_public = session->client_public,
                                         .server_public = session->server_public,
                                         .salt = session->salt,
                                         .requester_id = session->device_id,
                                         .requester_fingerprint = session->certificate_fingerprint,
                                         .receiver_id = lan_identity(*state).device_id,
                                         .receiver_fingerprint = lan_identity(*state).fingerprint,
                                         .token_for_receiver = token_for_receiver});
    // A session answered with a code that expired or was replaced meanwhile is a try at a code
    // that is gone: refused, and not counted against the new one.
    if (pairing_code_expired(state->pairing_code, now) ||
        !session_code_same(*session, state->pairing_code)) {
        return refused(kLanPairingCodeRefusedText);
    }
    // The code may have closed, or the address begun to wait, since the session started.
    if (const PairingTryRefusal refusal =
            pairing_try_refusal(state->pairing_code, session->source, now);
        refusal != PairingTryRefusal::None) {
        return refused(try_refusal_text(refusal));
    }
    if (!pairing_proofs_equal(*proof, expected)) {
        // Must run before the return below, which reads attempts_remaining: if this try brings it
        // to 0, code_replaced is reported as true although no new code was made.
        count_wrong_pairing_attempt(state->pairing_code, session->source, now);
        // The try that closes the code is announced like a new code: the page that shows it
        // says it pairs nobody now.
        return refused(kLanPairingCodeRefusedText, state->pairing_code.attempts_remaining <= 0);
    }
    // The code has paired one device: it is spent whether or not the pairing can be stored.
    state->pairing_code = create_pairing_code();
    // Each direction has its own token: the requester supplied the one for this device, and this
    // is the one it gets back.
    std::string token_for_requester = new_pairing_token();
    if (auto stored = store_inbound_pairing(*state, session->device_id, session->alias,
                                            session->base_url, session->certificate_fingerprint,
                                            token_for_receiver, token_for_requester);
        !stored) {
        return refused(stored.error(), true);
    }

    // Uses the proof as received, which was just found equal to the expected one. It must be
    // computed before token_for_requester is moved into the reply, or it would cover a moved-from
    // string and the requester could not confirm it.
    const std::string server_proof =
        pairing_server_proof(session->key, *proof, lan_identity(*state).device_id,
                             lan_identity(*state).fingerprint, token_for_requester);
    Json reply = Json::object();
    reply["deviceId"] = lan_identity(*state).device_id;
    reply["alias"] = state->settings.device_alias;
    reply["baseUrl"] = choose_local_base_url(state->settings.port);
    reply["certificateFingerprint"] = lan_identity(*state).fingerprint;
    reply["tokenForRequester"] = std::move(token_for_requester);
    reply["proof"] = hex_lower(server_proof);
    return PeerPairingOutcome{.reply = std::move(reply), .code_replaced = true};
}

}  // namespace qm
