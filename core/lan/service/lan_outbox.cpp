/*
 * Sends queued LAN messages to their peers and stores how each delivery ended. One owner thread
 * runs the cycle: it receives ids, scans the store for due deliveries and hands each to a worker
 * thread, up to the configured number at once. A worker claims its delivery, copies what it needs
 * from the LAN state, talks to the peer without holding a lock of this code, and then records the
 * result. The store is the lasting queue, so ids lost from memory are found again by a later scan.
 * Two flags end a run early: one per message for canceling, one for stopping the whole outbox.
 */
#include "core/lan/service/lan_outbox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/host/host_threads.h"
#include "core/lan/client/delivery_cancel.h"
#include "core/lan/client/peer_https_client.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/context/lan_outbox_service.h"
#include "core/lan/messages/service/lan_message_store.h"
#include "core/lan/model/lan_message.h"
#include "core/lan/outbox/lan_cancel_flags.h"
#include "core/lan/outbox/lan_delivery_edits.h"
#include "core/lan/outbox/lan_outbox_cleaning.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/lan/service/lan_send_recovery.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"

namespace qm {

namespace {

using namespace std::chrono_literals;

// The longest the outbox sleeps for a delivery that comes due later (the longest retry delay):
// a wall clock set back never postpones a retry by more.
constexpr auto kLongestDueWait = 300s;
constexpr std::size_t kMaxStoredErrorCharacters = 2000;

// Adds without signed overflow. With base 100 and more 50 the room is INT64_MAX - 100 and the sum
// is 150; once the room is used up the result stays at INT64_MAX. A negative base counts as 0 for
// the room, since INT64_MAX minus a negative number would itself overflow.
std::int64_t saturating_add(std::int64_t base, std::uint64_t more) {
    const std::uint64_t room =
        static_cast<std::uint64_t>(INT64_MAX - std::max<std::int64_t>(base, 0));
    return more >= room ? INT64_MAX : base + static_cast<std::int64_t>(more);
}

struct OutboxSettings {
    bool enabled = false;
    std::size_t parallel = 1;  // maxParallelDeliveries, at least 1
};

OutboxSettings read_outbox_settings(const LanContext& lan) {
    auto lan_state = lan.state->lock();
    // The setting may hold 0 or less. At least one place must remain, or the loops that wait for a
    // free place would find none even with no worker running and would not end.
    const std::int64_t parallel = lan_state->settings.max_parallel_deliveries;
    return {.enabled = lan_state->settings.enabled,
            .parallel = static_cast<std::size_t>(std::max<std::int64_t>(parallel, 1))};
}

// What a look at the stored deliveries found: the due ones (at most the limit asked for) and when
// the next one that is not due yet comes due.
struct DueScan {
    std::vector<std::string> ids;
    std::optional<Instant> next;
};

DueScan scan_due_deliveries(const LanContext& lan, std::size_t limit) {
    // Taken once, so both calls below judge by the same instant and a delivery cannot fall between
    // "due" and "due later".
    const Instant now = now_utc();
    Result<std::vector<std::string>> payloads = [&] {
        auto connection = lan.store->lock();
        return select_table_payloads(*connection, "lan_message");
    }();
    // A failed read gives no ids and no next time, the same as an empty store.
    if (!payloads) {
        return {};
    }
    return {.ids = collect_due_lan_deliveries(*payloads, now, limit),
            .next = next_lan_delivery_attempt(*payloads, now)};
}

// How long to sleep until `due`: rounded up to the millisecond, at most kLongestDueWait.
std::chrono::milliseconds wait_until_due(Instant due) {
    const Instant now = now_utc();
    if (due <= now) {
        return 0ms;
    }
    const std::int64_t seconds = due.seconds - now.seconds;
    // Tested on whole seconds before the multiplication below, so a due time years ahead cannot
    // overflow the nanoseconds.
    if (seconds >= std::chrono::duration_cast<std::chrono::seconds>(kLongestDueWait).count()) {
        return kLongestDueWait;
    }
    // From 10.2 s to 12.5 s this is 2 s plus 300,000,000 ns, hence 2300 ms. Rounding up turns a
    // single remaining nanosecond into 1 ms; rounding down would give 0 and make the outbox spin
    // until the time is reached.
    const std::int64_t nanos = seconds * 1'000'000'000 + (due.nanos - now.nanos);
    return std::chrono::milliseconds((nanos + 999'999) / 1'000'000);
}

// What a delivery run copies out of the LAN state before it talks to the peer.
struct DeliveryParties {
    LanDiscoveredPeer peer;
    std::string device_id;
    std::string device_alias;
};

// Gives none for a device the LAN state does not know. The peer is a copy, so changes to its
// address, token or pairing made later do not reach a run already under way.
std::optional<DeliveryParties> copy_delivery_parties(const LanContext& lan,
                                                     std::string_view target_device_id) {
    std::optional<LanDiscoveredPeer> peer;
    {
        auto lan_state = lan.state->lock();
        if (const auto found = lan_state->peers.find(std::string(target_device_id));
            found != lan_state->peers.end()) {
            peer = found->second;
        }
    }
    if (!peer) {
        return std::nullopt;
    }
    DeliveryParties parties{.peer = std::move(*peer)};
    // Called between the two lock holds, as preparing the identity may have to make a key and must
    // not happen under the state lock.
    prepare_lan_identity(*lan.state);
    {
        auto lan_state = lan.state->lock();
        parties.device_id = lan_identity(*lan_state).device_id;
        parties.device_alias = lan_state->settings.device_alias;
    }
    return parties;
}

// The result points into the given object and is valid only while that object lives unchanged.
// Null covers a missing member as well as one of another type.
const std::string* text_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

// None when the delivery, its total or a fitting integer is missing; the caller then adds up the
// attachment sizes itself.
std::optional<std::int64_t> delivery_total_bytes(const Json& message,
                                                 std::string_view delivery_id) {
    const Json* delivery = find_lan_delivery(message, delivery_id);
    if (delivery == nullptr) {
        return std::nullopt;
    }
    const auto total = delivery->find("totalBytes");
    return total != delivery->end() ? integer_in_range<std::int64_t>(*total) : std::nullopt;
}

// The outcome of one exchange with the peer.
struct ExchangeOutcome {
    // Starts as a failure with an empty text, so an outcome that was not filled in cannot pass for
    // a delivered message.
    Expected<Instant, std::string> received = std::unexpected(std::string());
    bool prepared = false;  // a receive session is open on the peer
    // The peer refused an attachment as larger than it accepts: sent again as it is, the
    // message is refused again, so it is not retried.
    bool final = false;
};

// Both the status and the exact text must match. A 400 for another reason stays an ordinary
// failure that is retried.
bool refused_as_too_large(int status, const Json& body) {
    const std::optional<std::string_view> detail =
        body.is_object() ? string_member_view(body, "detail") : std::nullopt;
    return status == 400 && detail == kLanAttachmentOverLimitRefusal;
}

// Prefers the peer's own time of receipt; a reply without a readable one gets the local time, so a
// missing time does not turn a received message into a failure.
Instant received_time(const Json& reply) {
    if (const std::string* text = text_member(reply, "receivedAtUtc")) {
        if (auto read = parse_rfc3339(*text)) {
            return *read;
        }
    }
    return now_utc();
}

// Everything one run needs to talk to its peer.
struct PeerExchange {
    // This reference and the progress pointer below are borrowed; what they refer to must outlive
    // the exchange.
    const LanContext& lan;
    std::string delivery_id;
    std::string message_id;  // as sent: the body's id
    std::string address_host;
    std::uint16_t port = 0;
    std::string fingerprint;
    PeerHeaderList headers;
    Json body;
    std::vector<LanAttachmentFile> attachments;
    LanDeliveryProgress* progress = nullptr;

    std::string message_path(std::string_view tail) const {
        return "/wyndlace/v1/messages/" + percent_encode_path_segment(message_id) +
               std::string(tail);
    }
};

// Prepare, the uploads the peer still needs and commit.
ExchangeOutcome prepare_upload_commit(PeerExchange& exchange) {
    ExchangeOutcome outcome;
    auto prepared =
        post_json_to_peer(exchange.address_host, exchange.port, "/wyndlace/v1/messages/prepare",
                          exchange.fingerprint, exchange.body, exchange.headers);
    if (!prepared) {
        outcome.received = std::unexpected(std::move(prepared.error()));
        return outcome;
    }
    if (prepared->status >= 400) {
        // Evaluated before the next statement moves the body away.
        outcome.final = refused_as_too_large(prepared->status, prepared->body);
        outcome.received =
            std::unexpected(describe_peer_http_status(prepared->status, std::move(prepared->body)));
        return outcome;
    }
    const Json& reply = prepared->body;
    const auto committed = reply.is_object() ? reply.find("alreadyCommitted") : reply.end();
    // A reply without a boolean flag counts as not committed. If the peer already has the message,
    // the uploads are left out, but the commit is still posted since its reply supplies the time
    // of receipt.
    const bool already_committed =
        committed != reply.end() && committed->is_boolean() && committed->get<bool>();
    if (!already_committed) {
        outcome.prepared = true;
        // The peer names the attachments it lacks, so files it already holds are not sent again.
        // Without a list nothing is uploaded.
        std::set<std::string, std::less<>> required;
        if (const auto ids = reply.find("requiredAttachmentIds");
            ids != reply.end() && ids->is_array()) {
            for (const Json& id : *ids) {
                if (id.is_string()) {
                    required.insert(id.get<std::string>());
                }
            }
        }
        std::int64_t done = 0;
        for (const LanAttachmentFile& attachment : exchange.attachments) {
            if (!required.contains(attachment.attachment.id)) {
                continue;
            }
            // Copied for this upload, since "sent" restarts at 0 with each file. With files of 100
            // and 50 bytes, 20 bytes into the second one the progress is 100 + 20 = 120.
            const std::int64_t before = done;
            PeerRequest upload{
                .host = exchange.address_host,
                .port = exchange.port,
                .method = "PUT",
                .path = exchange.message_path(
                    "/attachments/" + percent_encode_path_segment(attachment.attachment.id)),
                .pinned_fingerprint = exchange.fingerprint,
                .body = PeerFileBody{std::filesystem::path(attachment.local_path)},
                .content_type = attachment.attachment.mime_type,
                .headers = exchange.headers,
                .timeout = std::nullopt,
                .progress =
                    [&exchange, before](std::uint64_t sent) {
                        record_lan_delivery_progress(*exchange.progress,
                                                     saturating_add(before, sent));
                    },
            };
            auto uploaded = send_peer_request(upload);
            if (!uploaded) {
                outcome.received = std::unexpected(std::move(uploaded.error()));
                return outcome;
            }
            // A refused upload is retried like a network failure; only the answer to the prepare
            // request can make a refusal final.
            if (uploaded->status >= 400) {
                outcome.received = std::unexpected(
                    describe_peer_http_status_text(uploaded->status, uploaded->body));
                return outcome;
            }
            // Counts the listed size of the attachment, which also settles the progress if the
            // last callback reported less.
            done += attachment.attachment.size_bytes;
            record_lan_delivery_progress(*exchange.progress, done);
        }
    }
    auto commit =
        post_empty_to_peer(exchange.address_host, exchange.port, exchange.message_path("/commit"),
                           exchange.fingerprint, exchange.headers, std::nullopt);
    if (!commit) {
        outcome.received = std::unexpected(std::move(commit.error()));
        return outcome;
    }
    outcome.received = received_time(*commit);
    return outcome;
}

ExchangeOutcome exchange_with_peer(PeerExchange& exchange) {
    // A message without attachments goes out in one request that needs no commit. If it fails,
    // "prepared" stays false, so no cancel request follows for a session that was not opened.
    if (exchange.attachments.empty()) {
        auto sent =
            post_json_to_peer(exchange.address_host, exchange.port, "/wyndlace/v1/messages/text",
                              exchange.fingerprint, exchange.body, exchange.headers);
        if (!sent) {
            return {.received = std::unexpected(std::move(sent.error()))};
        }
        // 404 and 405 are the only answers that lead on to the full exchange; other statuses from
        // 400 up end the run as a failure.
        if (sent->status != 404 && sent->status != 405) {
            if (sent->status >= 400) {
                return {.received = std::unexpected(
                            describe_peer_http_status(sent->status, std::move(sent->body)))};
            }
            record_lan_delivery_progress(*exchange.progress, 0);
            return {.received = received_time(sent->body)};
        }
        // The peer has no text path: the full exchange follows.
    }
    return prepare_upload_commit(exchange);
}

// Builds the body from the stored message. Members that are missing or of the wrong type get
// defaults, except the creation time, which is passed on as stored whatever its type.
Json request_body(const Json& message, std::string_view message_id, const DeliveryParties& parties,
                  const std::vector<LanAttachmentFile>& attachments) {
    const std::string* id = text_member(message, "id");
    const std::string* target_kind = text_member(message, "targetKind");
    const std::string* text = text_member(message, "text");
    Json body = Json::object();
    // Falls back to the id taken from the delivery id, so the body has an id in any case; the
    // caller reads it back for the request paths.
    body["id"] = id != nullptr ? *id : std::string(message_id);
    body["senderDeviceId"] = parties.device_id;
    body["senderAlias"] = parties.device_alias;
    body["targetKind"] = target_kind != nullptr ? *target_kind : std::string("direct");
    body["text"] = text != nullptr ? *text : std::string();
    const auto created = message.find("createdAtUtc");
    body["createdAtUtc"] =
        created != message.end() ? *created : Json(format_rfc3339_utc(now_utc()));
    Json listed = Json::array();
    for (const LanAttachmentFile& attachment : attachments) {
        listed.push_back(lan_attachment_to_json(attachment.attachment));
    }
    body["attachments"] = std::move(listed);
    return body;
}

// The checks before the peer is contacted; the first that fails is the run's error.
Expected<void, std::string> check_peer(const LanDiscoveredPeer& peer) {
    // Comes first so that a canceled message for an unpaired device ends as canceled, not as a
    // failure to be retried. The call takes no arguments and depends on the cancel scope the
    // caller has opened on this thread.
    if (auto canceled = check_delivery_canceled(); !canceled) {
        return canceled;
    }
    // The fingerprint and the token are both established here; the caller dereferences them
    // without testing again.
    if (!peer.paired_certificate_fingerprint) {
        return std::unexpected(lan_ui_text(lan_texts::kTargetNotPaired));
    }
    if (auto valid = validate_peer_endpoint(peer.base_url, *peer.paired_certificate_fingerprint);
        !valid) {
        return valid;
    }
    if (!peer.token) {
        return std::unexpected(lan_ui_text(lan_texts::kTargetNotPaired));
    }
    return {};
}

void record_failure(const LanContext& lan, std::string_view delivery_id,
                    std::string_view message_id, std::string_view error) {
    // Loaded afresh, so the delay follows the attempt count now stored and not the copy the run
    // started with. Without a readable count the delay is that of 0 attempts.
    const std::optional<Json> message = load_lan_message_json(lan, message_id);
    const std::optional<std::int64_t> attempts =
        message ? read_lan_delivery_attempt_count(delivery_id, *message) : std::nullopt;
    (void)mark_lan_delivery_failed(*lan.store, delivery_id,
                                   first_characters(error, kMaxStoredErrorCharacters),
                                   lan_retry_delay_seconds(attempts.value_or(0)));
}

// A null flag means there is nothing that could raise it, as for the deliveries of a batch, which
// pass none.
bool raised(const LanCancelFlag& flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

std::filesystem::path outbox_share_folder(const LanContext& lan) {
    // The temporary lock lasts until the path has been built, and parent_path() returns a path of
    // its own.
    return lan.state->lock()->peers_file.parent_path();
}

// Whether an attachment of the message names a staged copy that is no longer there (its
// message was canceled, its copies let go, and then retried): the message would otherwise go
// out without that file.
bool staged_copy_missing(const Json& message) {
    const auto listed = message.find("attachments");
    if (listed == message.end() || !listed->is_array()) {
        return false;
    }
    for (const Json& attachment : *listed) {
        if (const std::string* path = text_member(attachment, "localPath")) {
            std::error_code error;
            // With an error code, exists() gives false when the path cannot be examined, so such a
            // copy counts as missing too. Attachments without a local path are not judged here.
            if (!std::filesystem::exists(std::filesystem::path(*path), error)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void queue_lan_deliveries(const LanContext& lan, const Json& message) {
    if (!lan.outbox || !message.is_object()) {
        return;
    }
    const auto deliveries = message.find("deliveries");
    if (deliveries == message.end() || !deliveries->is_array()) {
        return;
    }
    for (const Json& delivery : *deliveries) {
        if (const std::string* id = text_member(delivery, "id")) {
            (void)lan.outbox->send(*id);
        }
    }
}

// Runs one delivery from start to end on the calling thread. Until the claim succeeds each return
// leaves the store as it was. After it, a failure is recorded with the time of the next attempt,
// unless it was final, a cancellation or the program's stop.
void deliver_lan_message(const LanContext& lan, std::string_view delivery_id, LanCancelFlag stop) {
    const std::optional<LanDeliveryIdParts> parts = split_lan_delivery_id(delivery_id);
    if (!parts || raised(stop)) {
        return;
    }
    const std::optional<Json> first = load_lan_message_json(lan, parts->message_id);
    if (!first) {
        return;
    }
    if (const std::string* status = text_member(*first, "status");
        status != nullptr && *status == "canceled") {
        return;
    }
    // Only the caller whose claim succeeds goes on, which matters because the same id can arrive
    // from the queue as well as from a scan.
    if (!claim_lan_delivery(*lan.store, delivery_id)) {
        return;
    }
    // Read again because the first copy was made before the claim; the body and the totals below
    // come from this one.
    const std::optional<Json> message = load_lan_message_json(lan, parts->message_id);
    if (!message) {
        return;
    }
    const std::optional<DeliveryParties> parties = copy_delivery_parties(lan, parts->device_id);
    // An unknown device is an ordinary failure with a later retry, so the message can still go out
    // once the device is known again.
    if (!parties) {
        record_failure(lan, delivery_id, parts->message_id,
                       lan_ui_text(lan_texts::kTargetNotPaired));
        publish_lan_delivery_change(lan, delivery_id, parts->message_id);
        return;
    }

    std::vector<LanAttachmentFile> attachments;
    if (const auto listed = message->find("attachments");
        listed != message->end() && listed->is_array()) {
        attachments = lan_attachments_with_local_files(*listed);
    }
    std::int64_t total = 0;
    // The stored total wins over the sum, which counts only attachments that have a local file.
    if (auto stored = delivery_total_bytes(*message, delivery_id)) {
        total = *stored;
    } else {
        for (const LanAttachmentFile& attachment : attachments) {
            total += attachment.attachment.size_bytes;
        }
    }
    // The starting value of -1 lies below any real byte count, so it cannot be confused with a
    // stored progress of 0.
    LanDeliveryProgress progress{
        .total = total, .last_persisted = -1, .lan = lan, .delivery_id = std::string(delivery_id)};

    // An optional, so that the scope can be closed before the function ends. It covers the checks
    // and the exchange and ties both the message's cancel flag and the outbox's stop flag to them.
    // Needs a context whose cancel_flags is set.
    std::optional<CurrentDeliveryCancelScope> current(
        std::in_place, lan.cancel_flags->flag_for(parts->message_id), stop);

    PeerExchange exchange{.lan = lan, .delivery_id = std::string(delivery_id)};
    ExchangeOutcome outcome;
    // The branches are ordered: pairing and cancellation first, then the staged files, then the
    // address. The first problem found becomes the error, and the peer is not contacted.
    if (auto checked = check_peer(parties->peer); !checked) {
        outcome.received = std::unexpected(std::move(checked.error()));
    } else if (staged_copy_missing(*message)) {
        outcome.received = std::unexpected(lan_ui_text(lan_texts::kStagedCopyGone));
    } else if (auto address = parse_lan_base_url(parties->peer.base_url); !address) {
        outcome.received = std::unexpected(lan_ui_text(lan_texts::kBadPeerAddress));
    } else {
        exchange.address_host = address->host;
        exchange.port = address->port;
        exchange.fingerprint = *parties->peer.paired_certificate_fingerprint;
        exchange.headers = {{"X-Wyndlace-Device", parties->device_id},
                            {"Authorization", "Bearer " + *parties->peer.token}};
        exchange.body = request_body(*message, parts->message_id, *parties, attachments);
        // Read back from the body so that the request paths name exactly the id the peer was
        // given.
        exchange.message_id = exchange.body.at("id").get<std::string>();
        // Moved only now, after the total and the request body have been made from the list.
        exchange.attachments = std::move(attachments);
        exchange.progress = &progress;
        outcome = exchange_with_peer(exchange);
    }
    // Closed before the outcome is handled: the cancel request sent to the peer below would
    // otherwise run under the very flag that ended the exchange.
    current.reset();

    if (!outcome.received) {
        const std::string& error = outcome.received.error();
        // Stop and cancel are recognized by their exact texts, so the layers between must pass
        // these two on unchanged.
        if (error == kLanDeliveryStoppedText) {
            // The program quits: the delivery stays "sending" and is queued again at the next
            // start.
            return;
        }
        if (error == kLanDeliveryCanceledText) {
            // Only an opened session has to be withdrawn on the peer. The request gets two seconds
            // and its result is ignored, so an unreachable peer does not hold up the cancellation
            // in the store.
            if (outcome.prepared) {
                (void)post_empty_to_peer(exchange.address_host, exchange.port,
                                         exchange.message_path("/cancel"), exchange.fingerprint,
                                         exchange.headers, std::chrono::milliseconds(2000));
            }
            (void)cancel_stored_lan_message(*lan.store, parts->message_id);
        } else if (outcome.final) {
            (void)mark_lan_delivery_failed_for_good(
                *lan.store, delivery_id, first_characters(error, kMaxStoredErrorCharacters));
        } else {
            record_failure(lan, delivery_id, parts->message_id, error);
        }
    } else {
        (void)mark_lan_delivery_delivered(*lan.store, delivery_id, *outcome.received, total);
    }
    // Follows the recording of the result, because it reads the stored message again to see
    // whether all deliveries have ended.
    release_ended_lan_outbox_copies(lan, parts->message_id);
    publish_lan_delivery_change(lan, delivery_id, parts->message_id);
}

void release_ended_lan_outbox_copies(const LanContext& lan, std::string_view message_id) {
    const std::optional<Json> message = load_lan_message_json(lan, message_id);
    // Copies are shared by the deliveries of a message: with three target devices they stay until
    // the last of the three has ended. A message that cannot be loaded keeps them as well.
    if (message && lan_message_deliveries_ended(*message)) {
        remove_lan_outbox_copies(outbox_share_folder(lan), message_id);
    }
}

void clean_lan_outbox_at_start(const LanContext& lan) {
    if (!lan.store) {
        return;
    }
    Result<std::vector<std::string>> payloads = [&] {
        auto connection = lan.store->lock();
        return select_table_payloads(*connection, "lan_message");
    }();
    if (!payloads) {
        // Without the stored messages nothing can be told to be unneeded.
        return;
    }
    clean_lan_outbox(outbox_share_folder(lan), *payloads);
}

namespace {

// The deliveries running on worker threads, owned by one thread (the outbox's, or a batch's
// caller). A worker that ends marks its place free and wakes the owner; the owner joins it at
// its next look.
class DeliveryWorkers {
public:
    explicit DeliveryWorkers(LanOutboxWaker waker) : waker_(std::move(waker)) {}
    // Blocks until the remaining workers have ended. A std::thread destroyed while still joinable
    // would terminate the program, and the batch function relies on this wait to return only after
    // its last delivery.
    ~DeliveryWorkers() {
        for (Worker& worker : workers_) {
            worker.thread.join();
        }
    }
    DeliveryWorkers(const DeliveryWorkers&) = delete;
    DeliveryWorkers& operator=(const DeliveryWorkers&) = delete;

    // Joins the workers that ended; how many still run.
    std::size_t reap() {
        std::erase_if(workers_, [](Worker& worker) {
            // The acquire pairs with the release store in the worker, so what the worker did
            // before is visible here. The join that follows is short, since only the signalling is
            // left to do.
            if (!worker.ended->load(std::memory_order_acquire)) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        return workers_.size();
    }

    // Ended workers count as running until reap() has removed them.
    bool runs(std::string_view id) const {
        return std::ranges::any_of(workers_, [&](const Worker& worker) { return worker.id == id; });
    }

    // A worker that cannot be started leaves its delivery as it is; a later scan or the next
    // start takes it again.
    void start(const LanContext& lan, std::string id, LanCancelFlag stop) {
        // Shared between the worker and its entry, because the entry itself changes its address
        // when the vector grows or is thinned out.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // The thread gets copies of the context, the id and the signal, and refers to nothing in
        // this object or in the caller's frame.
        auto body = [lan, id, stop = std::move(stop), ended, signal = signal_, waker = waker_]() {
            deliver_lan_message(lan, id, stop);
            // The order is flag, lock, notify. Passing through the mutex waits out an owner that
            // has tested the flag but is not yet asleep; without it the notification could fall
            // into that gap and be lost.
            ended->store(true, std::memory_order_release);
            { std::lock_guard lock(signal->mutex); }
            signal->ended.notify_all();
            waker.wake();
        };
        auto worker = start_host_thread(std::nullopt, std::move(body));
        if (worker) {
            workers_.push_back({std::move(id), std::move(*worker), std::move(ended)});
        }
    }

    // Waits until some worker has ended; at once when none runs.
    void wait_for_an_end() {
        std::unique_lock lock(signal_->mutex);
        // The condition looks at the flags themselves, so an end that came before this call, or a
        // spurious wake-up, is handled correctly.
        signal_->ended.wait(lock, [&] {
            return workers_.empty() || std::ranges::any_of(workers_, [](const Worker& worker) {
                       return worker.ended->load(std::memory_order_acquire);
                   });
        });
    }

private:
    struct Worker {
        std::string id;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    // One signal serves all workers. The condition variable wakes an owner waiting here, while the
    // waker reaches an owner that sleeps on its queue.
    struct EndSignal {
        std::mutex mutex;
        std::condition_variable ended;
    };

    std::vector<Worker> workers_;
    std::shared_ptr<EndSignal> signal_ = std::make_shared<EndSignal>();
    LanOutboxWaker waker_;
};

}  // namespace

// Returns only when the started deliveries have ended, through the destructor of the workers. The
// settings are read once, so a change made during the batch does not affect it.
void run_scoped_workers(const LanContext& lan, std::span<const std::string> delivery_ids) {
    if (delivery_ids.empty()) {
        return;
    }
    const OutboxSettings settings = read_outbox_settings(lan);
    if (!settings.enabled) {
        return;
    }
    DeliveryWorkers workers{LanOutboxWaker()};
    for (const std::string& id : delivery_ids) {
        // With two places and five ids, the first two start at once and the third waits here until
        // one has ended. reap() must run each time round, as it is what frees the place.
        while (workers.reap() >= settings.parallel) {
            workers.wait_for_an_end();
        }
        workers.start(lan, id, nullptr);
    }
}

namespace {

// The ids waiting for a free place, in arrival order, without empty ids or repeats.
class WaitingIds {
public:
    void add(std::string id, const DeliveryWorkers& workers) {
        // An id whose delivery is running is dropped, not kept for afterwards. If that delivery
        // needs another attempt, a scan of the store finds it when it comes due.
        if (id.empty() || workers.runs(id) || std::ranges::find(ids_, id) != ids_.end()) {
            return;
        }
        ids_.push_back(std::move(id));
    }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    void clear() { ids_.clear(); }
    // Must not be called while the list is empty; the caller tests that first.
    std::string take() {
        std::string id = std::move(ids_.front());
        ids_.pop_front();
        return id;
    }

private:
    std::deque<std::string> ids_;
};

// The loop on a context of its own, which holds no outbox: the thread never keeps its own
// owner alive, and the queue closes for it once the owner lets the sending end go.
void run_outbox_cycles(const LanContext& cycle, LanOutboxReceiver& receiver,
                       const LanCancelFlag& stop) {
    // Destroyed when the loop is left, which joins the running workers. They were given the same
    // stop flag, so a stop ends their exchanges too.
    DeliveryWorkers workers(receiver.waker());
    WaitingIds waiting;
    bool first_cycle = true;
    bool closed = false;
    // Kept outside the loop because the closed branch needs a value before the settings are read
    // again in that cycle.
    std::size_t parallel = 1;
    // When the next stored delivery comes due, as this cycle's look found it. Without one the
    // outbox sleeps until something gives it work: a new delivery's id, a worker's end, a
    // change of the settings or the stop each wake it.
    std::optional<Instant> next_due;
    while (!raised(stop)) {
        std::optional<std::string> woken;
        if (closed) {
            // Every sender is gone: what still waits is run, then the loop ends.
            if (waiting.empty()) {
                break;
            }
            // A closed queue no longer blocks, so the loop waits for a worker's end here instead
            // of spinning.
            if (workers.reap() >= parallel) {
                workers.wait_for_an_end();
            }
        } else {
            // The first cycle looks at once: sends an earlier run left interrupted, and the
            // deliveries due meanwhile, go out at the start.
            LanOutboxReceived received = first_cycle ? receiver.receive_for(0ms)
                                         : next_due
                                             ? receiver.receive_for(wait_until_due(*next_due))
                                             : receiver.receive();
            if (std::holds_alternative<LanOutboxClosed>(received)) {
                closed = true;
            } else if (auto* id = std::get_if<std::string>(&received)) {
                woken = std::move(*id);
            }
        }
        // Forgotten each time, since this cycle may not scan. A time already past would otherwise
        // make the next wait zero again and again while all places are taken.
        next_due.reset();
        // The stop may be what ended the sleep; checked before any new work is begun.
        if (raised(stop)) {
            break;
        }
        if (first_cycle) {
            // Done before this loop starts its first worker, so a send of its own cannot be taken
            // for an interrupted one, and before the scan, which can then pick up what was
            // recovered.
            recover_interrupted_lan_sends(cycle);
            first_cycle = false;
        }
        const OutboxSettings settings = read_outbox_settings(cycle);
        parallel = settings.parallel;
        // Bounds the ids held in memory: 1 place gives 4, 3 places give 6. The rest stay in the
        // queue until a later cycle.
        const std::size_t limit = std::max<std::size_t>(4, 2 * settings.parallel);
        if (woken) {
            waiting.add(std::move(*woken), workers);
        }
        // Empty and repeated ids do not add to the size, so the loop takes more from the queue
        // until the limit is met or the queue is empty.
        while (waiting.size() < limit) {
            std::optional<std::string> next = receiver.try_receive();
            if (!next) {
                break;
            }
            waiting.add(std::move(*next), workers);
        }
        if (!settings.enabled) {
            // The stored deliveries stay queued; a scan finds them once sharing is on again.
            waiting.clear();
            continue;
        }
        std::size_t running = workers.reap();
        // The store is read only when nothing waits and a place is free. With all places taken no
        // time is set either, as the end of a worker wakes the loop for another look. After
        // closing there is no scan, or new due deliveries could keep the loop going.
        if (waiting.empty() && !closed && running < settings.parallel) {
            // Asks for no more than the free places: with 3 places and 1 running, 2 ids.
            DueScan due = scan_due_deliveries(cycle, settings.parallel - running);
            for (std::string& id : due.ids) {
                waiting.add(std::move(id), workers);
            }
            next_due = due.next;
        }
        // Counts attempts to start, not threads, so the loop ends even when a worker cannot be
        // started.
        for (; running < settings.parallel && !waiting.empty(); ++running) {
            workers.start(cycle, waiting.take(), stop);
        }
    }
}

// The context the outbox thread keeps: everything but the outbox itself, whose place takes one
// that drops what it is given.
LanContext outbox_base(const LanContext& lan) {
    LanContext base = lan;
    base.outbox = std::make_shared<LanOutboxService>();
    return base;
}

}  // namespace

// Runs the loop on the calling thread and returns when the stop is raised, or when the queue has
// closed and the waiting ids have been handed out.
void run_lan_outbox(const LanContext& lan, LanOutboxReceiver& receiver, LanCancelFlag stop) {
    run_outbox_cycles(outbox_base(lan), receiver, stop);
}

std::shared_ptr<LanOutboxThread> start_lan_outbox(const LanContext& lan,
                                                  LanOutboxReceiver receiver) {
    // Shared by the loop, its workers and the returned handle, so the flag outlives whichever of
    // them ends first.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Taken before the receiver is moved into the thread; afterwards this one would be empty. The
    // handle needs it to wake a sleeping loop.
    LanOutboxWaker waker = receiver.waker();
    auto started = start_host_thread(
        "lan-outbox", [base = outbox_base(lan), receiver = std::move(receiver), stop]() mutable {
            run_outbox_cycles(base, receiver, stop);
        });
    // Null tells the caller that no thread runs; messages stay in the store.
    if (!started) {
        return nullptr;
    }
    return std::make_shared<LanOutboxThread>(std::move(stop), std::move(waker),
                                             std::move(*started));
}

void stop_lan_outbox(const LanContext& lan) {
    lan.outbox->stop();
}

}  // namespace qm
