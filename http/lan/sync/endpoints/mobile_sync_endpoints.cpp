#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"

#include <boost/asio/this_coro.hpp>

#include <utility>
#include <variant>

#include "core/util/text.h"
#include "http/lan/sync/endpoints/sync_request_rules.h"

namespace qm::http {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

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

asio::awaitable<SyncReply> serve_pairing(MobileSyncContext& context, LanHttpRequest& request) {
    auto pairing = read_pairing_request(request.body);
    if (!pairing) {
        co_return failure_reply(pairing.error());
    }
    auto pair = [state = context.state, body = std::move(*pairing)]() mutable {
        return state->pair_client(std::move(body));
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
    reply["cursor"] = context.feed->last_seq();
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
    co_return json_reply(write_sync_ack(**outcome));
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
    auto accept = [state = context.state, device_header, authorization, device_id,
                   upload = std::move(*body)]() mutable {
        return state->accept_event(as_view(device_header), as_view(authorization), device_id,
                                   std::move(upload));
    };
    auto accepted = co_await context.runtime.run_blocking(std::move(accept));
    if (!accepted) {
        co_return sync_error_reply(409, accepted.error().description);
    }
    if (!*accepted) {
        co_return failure_reply(accepted->error());
    }
    SyncAcceptAnswer answer = std::move(**accepted);
    if (const auto* ack = std::get_if<SyncAck>(&answer)) {
        co_return json_reply(write_sync_ack(*ack));
    }
    auto& event = std::get<AcceptedSyncEvent>(answer);
    if (event.kind == SyncEventKind::kText) {
        co_return co_await apply_uploaded_event(context, std::move(event.event_id), std::nullopt,
                                                replay);
    }
    if (!context.feed->hold_pending_upload(event.event_id, device_id, replay, now_of(context))) {
        co_return sync_error_reply(429, "Too many pending image uploads.");
    }
    Json reply = Json::object();
    reply["eventId"] = event.event_id;
    reply["status"] = "pendingMedia";
    co_return json_reply(std::move(reply));
}

asio::awaitable<SyncReply> serve_media_upload(MobileSyncContext& context, LanHttpRequest& request,
                                              const std::string& device_id) {
    std::string event_id = media_upload_event_id(sync_path_remainder(request.path));
    if (!validate_sync_identifier(event_id)) {
        co_return sync_error_reply(400, kInvalidSyncIdentifierText);
    }
    auto entry =
        check_media_upload(context.feed->pending_upload(event_id), device_id, now_of(context));
    if (!entry) {
        co_return failure_reply(entry.error());
    }
    // The entry stays: a second upload within its life is answered by the state.
    co_return co_await apply_uploaded_event(context, std::move(event_id), std::move(request.body),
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
    SyncFeedView& feed = *context.feed;
    const std::uint64_t start_cursor = feed.last_seq();
    // The wait runs on the timer's own clock.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(query->wait_ms);
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    SyncPollLook look;
    for (;;) {
        // Armed before the look: a new entry after it still wakes this wait.
        SyncWakeSignal::Waiter waiter = feed.wake_signal().arm(executor, deadline);
        look = feed.look(*query, start_cursor);
        if (sync_poll_look_answers(look) || Clock::now() >= deadline) {
            break;
        }
        co_await waiter.wait();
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

MobileSyncEndpoints::MobileSyncEndpoints(runtime::AsyncRuntime& runtime,
                                         std::shared_ptr<ClipboardSyncCalls> state,
                                         std::shared_ptr<SyncFeedView> feed)
    : runtime_(runtime), state_(std::move(state)), feed_(std::move(feed)) {}

Expected<void, std::string> MobileSyncEndpoints::verify_client(
    std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization_header) {
    auto verified = state_->verify_client(device_header, authorization_header);
    if (!verified) {
        return std::unexpected(std::move(verified.error()));
    }
    return {};
}

asio::awaitable<Expected<SyncReply, SyncFailure>> MobileSyncEndpoints::handle(
    LanHttpRequest request) {
    MobileSyncContext context{.runtime = runtime_, .state = state_, .feed = feed_, .now = {}};
    SyncReply reply = co_await handle_mobile_sync_request(std::move(context), std::move(request));
    co_return reply;
}

}  // namespace qm::http
