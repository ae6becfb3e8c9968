#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>
#include <variant>

#include "core/lan/context/lan_context.h"
#include "core/util/text.h"
#include "http/lan/sync/endpoints/host_clipboard_sync_calls.h"
#include "http/lan/sync/endpoints/sync_request_rules.h"

namespace qm::http {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace asio::experimental::awaitable_operators;

namespace {

SyncReply json_reply(Json document) {
    return SyncJsonReply{.status = 200, .document = std::move(document)};
}

SyncReply failure_reply(const SyncFailure& failure) {
    return sync_error_reply(failure.status, failure.message);
}

Clock::time_point now_of(const MobileSyncContext& context) {
    return context.now ? context.now() : Clock::now();
}

std::uint64_t feed_last_seq(SyncEventFeed& feed) {
    return feed.entries().lock()->last_seq;
}

asio::awaitable<SyncReply> serve_pairing(MobileSyncContext& context, LanHttpRequest& request) {
    auto pairing = read_pairing_request(request.body);
    if (!pairing) {
        co_return failure_reply(pairing.error());
    }
    auto pair = [state = context.state, body = std::move(*pairing),
                 source = request.remote_address]() mutable {
        return state->pair_client(std::move(body), std::move(source));
    };
    auto paired = co_await context.runtime.run_blocking(std::move(pair));
    if (!paired) {
        co_return sync_error_reply(403, paired.error().description);
    }
    if (!*paired) {
        co_return sync_error_reply(403, paired->error());
    }
    Json reply = std::move(**paired);
    if (!reply.is_object()) {
        co_return sync_error_reply(403, "Pairing gave no reply.");
    }
    // The phone's first poll starts here: what the feed gave out before pairing is not its own.
    reply["cursor"] = feed_last_seq(*context.feed);
    co_return json_reply(std::move(reply));
}

// The apply step: the history, then the clipboard (or, for a replay, the superseded mark),
// as one blocking task.
asio::awaitable<SyncReply> apply_uploaded_event(MobileSyncContext& context, std::string event_id,
                                                std::optional<std::string> image_bytes,
                                                bool replay) {
    auto apply = [state = context.state, event_id = std::move(event_id),
                  image_bytes = std::move(image_bytes),
                  replay]() mutable -> Expected<SyncAck, std::string> {
        auto applied = state->apply_event(event_id, std::move(image_bytes));
        if (!applied) {
            return std::unexpected(std::move(applied.error()));
        }
        if (applied->final) {
            return std::move(applied->ack);
        }
        return replay ? state->supersede_event(event_id)
                      : state->apply_event_to_clipboard(event_id);
    };
    auto outcome = co_await context.runtime.run_blocking(std::move(apply));
    if (!outcome) {
        co_return sync_error_reply(422, outcome.error().description);
    }
    if (!*outcome) {
        co_return sync_error_reply(422, outcome->error());
    }
    co_return json_reply(sync_ack_to_json(**outcome));
}

asio::awaitable<SyncReply> serve_event_upload(MobileSyncContext& context, LanHttpRequest& request,
                                              const std::optional<std::string>& device_header,
                                              const std::optional<std::string>& authorization,
                                              const std::string& device_id) {
    auto body = read_sync_json_body(request.body);
    if (!body) {
        co_return failure_reply(body.error());
    }
    const bool replay = is_replay_upload(*body);
    auto event = read_sync_event(std::move(*body));
    if (!event) {
        co_return sync_error_reply(400, event.error());
    }
    if (event->origin_device_id != device_id) {
        co_return sync_error_reply(403, "Event origin does not match paired device.");
    }
    auto accept = [state = context.state, device_header, authorization,
                   event = std::move(*event)]() mutable {
        return state->accept_event(as_view(device_header), as_view(authorization),
                                   std::move(event));
    };
    auto accepted = co_await context.runtime.run_blocking(std::move(accept));
    if (!accepted) {
        co_return sync_error_reply(409, accepted.error().description);
    }
    if (!*accepted) {
        co_return sync_error_reply(409, accepted->error());
    }
    SyncAcceptAnswer answer = std::move(**accepted);
    if (const auto* ack = std::get_if<SyncAck>(&answer)) {
        co_return json_reply(sync_ack_to_json(*ack));
    }
    auto& taken = std::get<AcceptedSyncEvent>(answer);
    if (taken.kind == SyncEventKind::kText) {
        // Named, not converted in the call: GCC 12 destroys a coroutine argument made from a
        // temporary twice.
        std::optional<std::string> no_bytes;
        co_return co_await apply_uploaded_event(context, std::move(taken.event_id),
                                                std::move(no_bytes), replay);
    }
    const bool held = hold_pending_image_upload(*context.uploads->lock(), taken.event_id, device_id,
                                                replay, now_of(context));
    if (!held) {
        co_return sync_error_reply(429, "Too many pending image uploads.");
    }
    Json reply = Json::object();
    reply["eventId"] = taken.event_id;
    reply["status"] = "pendingMedia";
    co_return json_reply(std::move(reply));
}

asio::awaitable<SyncReply> serve_media_upload(MobileSyncContext& context, LanHttpRequest& request,
                                              const std::string& device_id) {
    std::string event_id = media_upload_event_id(sync_path_remainder(request.path));
    if (!validate_sync_identifier(event_id)) {
        co_return sync_error_reply(400, kInvalidSyncIdentifierText);
    }
    std::optional<PendingImageUpload> pending;
    {
        auto uploads = context.uploads->lock();
        if (const auto found = uploads->find(event_id); found != uploads->end()) {
            pending = found->second;
        }
    }
    auto entry = check_media_upload(pending, device_id, now_of(context));
    if (!entry) {
        co_return failure_reply(entry.error());
    }
    // The entry stays: a second upload within its life is answered by the state.
    // The bytes are moved, never copied; named first (GCC 12, as above).
    std::optional<std::string> bytes(std::move(request.body));
    co_return co_await apply_uploaded_event(context, std::move(event_id), std::move(bytes),
                                            entry->replay);
}

asio::awaitable<SyncReply> serve_blob(MobileSyncContext& context, const LanHttpRequest& request) {
    auto find = [state = context.state,
                 key = blob_download_key(sync_path_remainder(request.path))] {
        return state->find_media(key);
    };
    auto found = co_await context.runtime.run_blocking(std::move(find));
    if (!found) {
        co_return sync_error_reply(404, found.error().description);
    }
    if (!*found) {
        co_return sync_error_reply(404, found->error());
    }
    co_return SyncFileReply{.content_type = blob_content_type(**found), .path = std::move(**found)};
}

SyncReply serve_ack(const LanHttpRequest& request) {
    if (auto checked = check_sync_ack_request(request.body); !checked) {
        return failure_reply(checked.error());
    }
    return json_reply(Json{{"ok", true}});
}

}  // namespace

asio::awaitable<SyncReply> poll_sync_events(MobileSyncContext context, LanHttpRequest request,
                                            std::optional<std::string> device_header,
                                            std::optional<std::string> authorization) {
    auto query = read_sync_poll_query(request.query);
    if (!query) {
        co_return failure_reply(query.error());
    }
    SyncEventFeed& feed = *context.feed;
    const std::uint64_t start_cursor = feed_last_seq(feed);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(query->wait_ms);
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    SyncPollLook look;
    for (;;) {
        std::optional<runtime::BroadcastReceiver<std::uint64_t>> wakeup;
        {
            auto held = feed.entries().lock();
            look = look_at_sync_feed(held->entries, held->last_seq, *query, start_cursor);
            if (sync_poll_look_answers(look) || Clock::now() >= deadline) {
                break;
            }
            // Taken under the lock that the feed task appends under: an entry after this look
            // still wakes the wait.
            wakeup.emplace(feed.subscribe_wakeup());
        }
        if (context.poll_waits) {
            context.poll_waits();
        }
        asio::steady_timer timer(executor, deadline);
        auto woken = co_await (wakeup->recv() || timer.async_wait(asio::use_awaitable));
        // The results of both sides in one variant: the wake-up's, or the timer's monostate.
        if (std::holds_alternative<runtime::ChannelClosed>(woken)) {
            break;  // the feed is going away: answer with what was seen
        }
    }

    // The phone may have been forgotten, or sync switched off, while it waited.
    auto recheck = [state = context.state, device_header = std::move(device_header),
                    authorization = std::move(authorization)]() -> Expected<bool, std::string> {
        auto verified = state->verify_client(as_view(device_header), as_view(authorization));
        if (!verified) {
            return std::unexpected(std::move(verified.error()));
        }
        auto sending = state->sending_enabled();
        return sending && *sending;
    };
    auto checked = co_await context.runtime.run_blocking(std::move(recheck));
    if (!checked) {
        co_return sync_error_reply(401, checked.error().description);
    }
    if (!*checked) {
        co_return sync_error_reply(401, checked->error());
    }
    co_return json_reply(sync_poll_reply_json(std::move(look), **checked));
}

asio::awaitable<SyncReply> handle_mobile_sync_request(MobileSyncContext context,
                                                      LanHttpRequest request) {
    const SyncRoute route = sync_request_route(request.method, request.path);
    if (route == SyncRoute::kPair) {
        co_return co_await serve_pairing(context, request);
    }
    auto device_header = request_header_value(request.headers, "X-Wyndlace-Device");
    auto authorization = request_header_value(request.headers, "Authorization");
    // Checked again here: the phone may have been forgotten since the request layer's check.
    // Only this check marks the phone as seen.
    auto check = [state = context.state, device_header,
                  authorization]() -> Expected<std::string, std::string> {
        auto verified = state->verify_client(as_view(device_header), as_view(authorization));
        if (verified) {
            state->touch_client(*verified);
        }
        return verified;
    };
    auto checked = co_await context.runtime.run_blocking(std::move(check));
    if (!checked) {
        co_return sync_error_reply(401, checked.error().description);
    }
    if (!*checked) {
        co_return sync_error_reply(401, checked->error());
    }
    const std::string device_id = std::move(**checked);

    switch (route) {
        case SyncRoute::kPollEvents:
            co_return co_await poll_sync_events(std::move(context), std::move(request),
                                                std::move(device_header), std::move(authorization));
        case SyncRoute::kBlob:
            co_return co_await serve_blob(context, request);
        case SyncRoute::kMediaUpload:
            co_return co_await serve_media_upload(context, request, device_id);
        case SyncRoute::kEventUpload:
            co_return co_await serve_event_upload(context, request, device_header, authorization,
                                                  device_id);
        case SyncRoute::kAck:
            co_return serve_ack(request);
        case SyncRoute::kPair:
        case SyncRoute::kUnknown:
            break;
    }
    co_return sync_error_reply(404, kUnknownSyncEndpointText);
}

MobileSyncEndpoints::MobileSyncEndpoints(MobileSyncContext context) : context_(std::move(context)) {
    if (!context_.uploads) {
        context_.uploads = std::make_shared<Guarded<PendingImageUploads>>();
    }
}

Expected<void, std::string> MobileSyncEndpoints::verify_client(
    std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization_header) {
    auto verified = context_.state->verify_client(device_header, authorization_header);
    if (!verified) {
        return std::unexpected(std::move(verified.error()));
    }
    return {};
}

asio::awaitable<Expected<SyncReply, SyncFailure>> MobileSyncEndpoints::handle(
    LanHttpRequest request) {
    MobileSyncContext context = context_;
    SyncReply reply = co_await handle_mobile_sync_request(std::move(context), std::move(request));
    co_return reply;
}

std::shared_ptr<MobileSyncEndpoints> start_mobile_sync_endpoints(const LanContext& lan,
                                                                 runtime::AsyncRuntime& runtime) {
    MobileSyncContext context{.runtime = runtime,
                              .state = host_clipboard_sync_calls(lan),
                              .feed = start_sync_event_feed(lan, runtime),
                              .uploads = std::make_shared<Guarded<PendingImageUploads>>(),
                              .now = {},
                              .poll_waits = {}};
    return std::make_shared<MobileSyncEndpoints>(std::move(context));
}

}  // namespace qm::http
