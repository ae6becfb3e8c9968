/*
 * Decides the answer to a peer's HTTP request in two stages that share the same authentication and
 * path rules. check_peer_head sees the head before the body is read: it can refuse a request
 * early, or open an attachment receiver and attach it as the body's sink. route_lan_peer_request
 * then sees the request with its body, picks the endpoint and, for an upload that was streamed,
 * takes the receiver back out of the sink to finish it. Handler failures come back as texts, which
 * are mapped to HTTP statuses here.
 */
#include "http/lan/peer/peer_request_router.h"

#include <string>
#include <vector>

#include "core/lan/context/lan_context.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/peer_requests.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/service/lan_incoming.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/util/core_error.h"
#include "core/util/text.h"

namespace qm::http {

namespace {

constexpr std::string_view kInfoPath = "/wyndlace/v1/info";
constexpr std::string_view kPairPath = "/wyndlace/v1/pair";
constexpr std::string_view kPairStartPath = "/wyndlace/v1/pair/start";
constexpr std::string_view kPairFinishPath = "/wyndlace/v1/pair/finish";
constexpr std::string_view kTextPath = "/wyndlace/v1/messages/text";
constexpr std::string_view kPreparePath = "/wyndlace/v1/messages/prepare";
// The text and prepare paths also begin with this prefix, so the router has to test them before
// it. A GET on the text path falls through to the prefix branch, yields the single piece "text"
// and ends as 404.
constexpr std::string_view kMessagesPrefix = "/wyndlace/v1/messages/";

// Also the answer to a known message path with the wrong method, so such a request gets 404 like
// an unknown one.
LanHttpResponse not_found() {
    return lan_error_response(404, kPeerUnknownEndpointText);
}

// A handler failure of the message endpoints: 507 with the rest of a text beginning "io:" (a
// disk or file failure), else 400 with the text.
LanHttpResponse storage_rule_reply(std::string_view failure) {
    if (failure.starts_with("io:")) {
        return lan_error_response(507, strip_io_prefix(failure));
    }
    return lan_error_response(400, failure);
}

template <class Result>
LanHttpResponse json_or_storage_failure(const Result& result) {
    if (!result) {
        return storage_rule_reply(result.error());
    }
    return lan_json_response(*result);
}

// The first header whose name is `name` ignoring ASCII case, its value unchanged.
std::optional<std::string_view> first_header(const LanHttpRequest& request, std::string_view name) {
    // When a header is repeated, the first one counts. The returned view points into the request
    // and is valid only as long as that header is left alone.
    for (const LanHttpHeader& header : request.headers) {
        if (header.name.size() == name.size() && equals_ascii_ci(header.name, name)) {
            return std::string_view(header.value);
        }
    }
    return std::nullopt;
}

// The non-empty "/"-separated pieces of the path after "/wyndlace/v1/messages/".
std::vector<std::string_view> message_path_pieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    // The caller must have checked the prefix: substr throws for a path shorter than it, and any
    // other path would be cut at a meaningless place.
    std::string_view rest = path.substr(kMessagesPrefix.size());
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        // Empty pieces are dropped, so "m1//commit/" gives "m1" and "commit", the same as
        // "m1/commit".
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        // Without this break the last piece would loop for ever, because npos + 1 wraps to 0 and
        // nothing would be removed from the rest.
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return pieces;
}

// The body of an attachment upload on its way into the staging file.
class AttachmentSink final : public LanBodySink {
public:
    explicit AttachmentSink(LanAttachmentReceiver receiver) : receiver_(std::move(receiver)) {}
    bool write(std::string_view bytes) override { return receiver_.write(bytes).has_value(); }
    // Moves the receiver out, so it may be called once, after the last write.
    LanAttachmentReceiver take() { return std::move(receiver_); }

private:
    LanAttachmentReceiver receiver_;
};

bool is_attachment_upload(const LanHttpRequest& request) {
    if (request.method != "PUT" || !request.path.starts_with(kMessagesPrefix)) {
        return false;
    }
    const auto pieces = message_path_pieces(request.path);
    // Must accept the same shape as the attachment branch of route_message_path. After the prefix,
    // "m1/attachments/a1" gives three pieces with "attachments" in the middle. The ids themselves
    // are not checked here.
    return pieces.size() == 3 && pieces[1] == "attachments";
}

// One step of pairing by code; a code the step replaced is announced after the step let go
// of the LAN state.
LanHttpResponse route_pair_step(const LanContext& lan, const LanHttpRequest& request,
                                std::optional<std::string_view> remote_address) {
    auto body = parse_lan_json_body(request.body, kPeerPairBodyLimit);
    if (!body) {
        return lan_error_response(400, body.error());
    }
    // The router lets only the start and finish paths through to this function, so whatever is not
    // start is finish.
    PeerPairingOutcome outcome = request.path == kPairStartPath
                                     ? handle_peer_pair_start(*lan.state, *body, remote_address)
                                     : handle_peer_pair_finish(*lan.state, *body);
    // Stands before the test of the reply because a step that failed can have replaced the code as
    // well.
    if (outcome.code_replaced) {
        announce_pairing_code_replaced(lan);
    }
    if (!outcome.reply) {
        const std::string& failure = outcome.reply.error();
        return lan_error_response(pairing_refusal_status(failure), failure);
    }
    return lan_json_response(*outcome.reply);
}

// The message endpoints with an id in the path, for the authenticated sender.
LanHttpResponse route_message_path(const LanContext& lan, const LanHttpRequest& request,
                                   std::string_view sender) {
    const auto pieces = message_path_pieces(request.path);
    if (pieces.size() == 3 && pieces[1] == "attachments") {
        // The ids are checked before the method, so a bad id with a wrong method is answered 400
        // and not 404.
        auto message_id = validate_lan_identifier(pieces[0]);
        if (!message_id) {
            return lan_error_response(400, message_id.error());
        }
        auto attachment_id = validate_lan_identifier(pieces[2]);
        if (!attachment_id) {
            return lan_error_response(400, attachment_id.error());
        }
        if (request.method != "PUT") {
            return not_found();
        }
        // A sink means that check_peer_head opened the receiver and the body went into it, so only
        // the finish is left. Without one the cast gives null, and the whole upload is done from
        // the body held in memory.
        const auto sink = std::dynamic_pointer_cast<AttachmentSink>(request.body_sink);
        auto uploaded =
            sink ? finish_peer_attachment_upload(lan, sink->take())
                 : handle_peer_attachment_upload(lan, sender, *message_id, *attachment_id,
                                                 request.body, request.declared_length);
        if (!uploaded) {
            return storage_rule_reply(uploaded.error());
        }
        return lan_no_content_reply();
    }
    if (pieces.size() == 2 && (pieces[1] == "commit" || pieces[1] == "cancel")) {
        auto message_id = validate_lan_identifier(pieces[0]);
        if (!message_id) {
            return lan_error_response(400, message_id.error());
        }
        if (request.method != "POST") {
            return not_found();
        }
        if (pieces[1] == "commit") {
            return json_or_storage_failure(handle_peer_commit(lan, sender, *message_id));
        }
        // Cancel goes straight to the no-content reply; only commit can turn a handler's failure
        // text into an error reply.
        cancel_lan_receive(*lan.state, sender, *message_id);
        return lan_no_content_reply();
    }
    return not_found();
}

}  // namespace

Expected<Json, std::string> parse_lan_json_body(std::string_view body, std::size_t limit) {
    if (body.empty()) {
        return std::unexpected(std::string(kPeerEmptyBodyText));
    }
    // Tested before parsing, so an oversized body costs no parse. A body of exactly `limit` bytes
    // is accepted.
    if (body.size() > limit) {
        return std::unexpected(std::string(kPeerBodyTooLargeText));
    }
    // A repeated key is not an error: {"a":1,"a":2} is read as a = 2.
    auto parsed = parse_json(body, DuplicateKeys::KeepLast);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error().detail));
    }
    return std::move(*parsed);
}

LanHttpResponse route_lan_peer_request(const LanContext& lan, const LanHttpRequest& request,
                                       std::optional<std::string_view> remote_address) {
    // Info and the pairing paths are matched before authentication, since a device that is not yet
    // paired has no credentials to show.
    if (request.method == "GET" && request.path == kInfoPath) {
        return lan_json_response(handle_peer_info(*lan.state));
    }
    if (request.method == "POST" &&
        (request.path == kPairStartPath || request.path == kPairFinishPath)) {
        return route_pair_step(lan, request, remote_address);
    }
    // The older exchange sent the code itself; it is refused, never served.
    if (request.method == "POST" && request.path == kPairPath) {
        return lan_error_response(426, kLanPeerTooOldText);
    }

    // Everything below runs for a known sender. A stranger gets 401 for an existing and an unknown
    // path alike, and so does not learn which is which.
    auto sender = authenticate_peer_request(*lan.state, first_header(request, "x-wyndlace-device"),
                                            first_header(request, "authorization"));
    if (!sender) {
        return lan_error_response(401, sender.error());
    }

    if (request.method == "POST" && (request.path == kTextPath || request.path == kPreparePath)) {
        auto body = parse_lan_json_body(request.body, kPeerMessageBodyLimit);
        if (!body) {
            return lan_error_response(400, body.error());
        }
        if (request.path == kTextPath) {
            return json_or_storage_failure(handle_peer_text_message(lan, *sender, *body));
        }
        return json_or_storage_failure(prepare_lan_receive(*lan.store, *lan.state, *sender, *body));
    }
    if (request.path.size() >= kMessagesPrefix.size() &&
        request.path.starts_with(kMessagesPrefix)) {
        return route_message_path(lan, request, *sender);
    }
    return not_found();
}

// An empty verdict means that the body may be read and the route will give the answer. Only what
// has to be settled before the body arrives is refused here.
LanPeerHeadVerdict check_peer_head(const LanContext& lan, const LanHttpRequest& head) {
    const bool large = head.declared_length > kPeerMessageBodyLimit;
    const LanRefusal too_large{.status = 400, .message = std::string(kPeerBodyTooLargeText)};
    const bool upload = is_attachment_upload(head);
    // Only an attachment upload may exceed the message limit, so any other large body is refused
    // before the credentials are even looked at.
    if (large && !upload) {
        return LanPeerHeadVerdict{.refusal = too_large};
    }
    auto sender = authenticate_peer_request(*lan.state, first_header(head, "x-wyndlace-device"),
                                            first_header(head, "authorization"));
    if (!sender) {
        // A large upload from an unknown sender is refused before its body is read. A small
        // request goes on, because it may be for info or pairing, which need no sender; otherwise
        // the route answers 401 itself.
        if (large) {
            return LanPeerHeadVerdict{
                .refusal = LanRefusal{.status = 401, .message = std::move(sender.error())}};
        }
        return {};
    }
    LanPeerHeadVerdict verdict{.authenticated = true};
    if (!upload) {
        return verdict;
    }
    if (large) {
        // The state is locked for this one statement only and the limit is copied out, so the lock
        // is not held when the upload is begun below.
        const std::int64_t limit = lan.state->lock()->settings.max_incoming_file_size_bytes;
        // The sign is tested before the cast: a limit of -1 would turn into 18446744073709551615
        // and let every length through.
        if (limit < 0 || head.declared_length > static_cast<std::uint64_t>(limit)) {
            verdict.refusal = too_large;
            return verdict;
        }
    }
    // is_attachment_upload has already proved that there are three pieces, so indexes 0 and 2
    // exist.
    const auto pieces = message_path_pieces(head.path);
    auto receiver =
        begin_peer_attachment_upload(lan, *sender, pieces[0], pieces[2], head.declared_length);
    if (!receiver) {
        // A small body is read and answered by the route with the same refusal.
        if (large) {
            // Only the status is taken from this reply, which keeps the choice between 507 and 400
            // in one place. The message is built from the failure text again because the refusal
            // carries plain text.
            const LanHttpResponse reply = storage_rule_reply(receiver.error());
            verdict.refusal = LanRefusal{.status = reply.status,
                                         .message = std::string(strip_io_prefix(receiver.error()))};
        }
        // With no sink in the verdict, the route later takes its in-memory upload branch. The
        // sender still counts as authenticated.
        return verdict;
    }
    // The sink now owns the open receiver, and route_message_path recognises it by its type and
    // takes it out.
    verdict.body_sink = std::make_shared<AttachmentSink>(std::move(*receiver));
    return verdict;
}

}  // namespace qm::http
