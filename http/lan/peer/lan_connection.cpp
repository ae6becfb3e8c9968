#include "http/lan/peer/lan_connection.h"

#include <spdlog/spdlog.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <fstream>
#include <utility>
#include <variant>

#include "core/lan/context/lan_context.h"
#include "core/util/json.h"
#include "http/lan/peer/peer_request_router.h"
#include "http/lan/wire/lan_request_reader.h"

namespace qm::http {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kFileReplyChunk = 8192;

// The request deadline: when it passes, the stream's wait in progress is cancelled and the
// connection given up. The timer's handler runs on the connection's executor, as the reading
// does, so `armed` needs no lock; it is shared because the handler may run after the read has
// finished and its connection gone.
class RequestDeadline {
public:
    RequestDeadline(asio::any_io_executor executor, LanByteStream& stream,
                    std::chrono::steady_clock::duration after)
        : timer_(std::move(executor), after),
          after_(after),
          state_(std::make_shared<State>(&stream)) {
        arm();
    }
    ~RequestDeadline() { disarm(); }
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // The deadline moved to its full length from now (a long upload that keeps arriving).
    void rearm() {
        if (!state_->stream || state_->expired) {
            return;
        }
        timer_.expires_after(after_);
        arm();
    }

    void disarm() {
        state_->stream = nullptr;
        timer_.cancel();
    }
    bool expired() const { return state_->expired; }

private:
    void arm() {
        // Moving the expiry aborts the wait before it; an aborted wait does nothing.
        timer_.async_wait([state = state_](const boost::system::error_code& error) {
            if (!error && state->stream) {
                state->expired = true;
                state->stream->cancel();
            }
        });
    }

    struct State {
        explicit State(LanByteStream* s) : stream(s) {}
        LanByteStream* stream;
        bool expired = false;
    };
    asio::steady_timer timer_;
    std::chrono::steady_clock::duration after_;
    std::shared_ptr<State> state_;
};

// A phone-sync file reply: the head, then the file in chunks of 8,192 bytes. False when the
// connection has to end (the file could not be opened, or a read or write failed); nothing is
// written when the file cannot be opened.
asio::awaitable<bool> write_file_reply(LanByteStream& stream, runtime::AsyncRuntime& runtime,
                                       const SyncFileReply& reply, bool keep_alive) {
    auto open = [path = reply.path]() -> std::optional<std::pair<std::ifstream, std::uint64_t>> {
        std::error_code error;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        const auto size = std::filesystem::file_size(path, error);
        if (error) {
            return std::nullopt;
        }
        return std::pair(std::move(file), static_cast<std::uint64_t>(size));
    };
    auto opened = co_await runtime.run_blocking(std::move(open));
    if (!opened || !*opened) {
        co_return false;
    }
    auto& [file, size] = **opened;
    if (co_await stream.write_all(
            format_lan_response_head(200, reply.content_type, size, keep_alive))) {
        co_return false;
    }
    std::string chunk(kFileReplyChunk, '\0');
    std::uint64_t sent = 0;
    while (sent < size) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        if (count == 0) {
            co_return false;  // the file shrank under the reply: its length cannot be kept
        }
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, size - sent));
        if (co_await stream.write_all(std::string_view(chunk.data(), wanted))) {
            co_return false;
        }
        sent += wanted;
    }
    co_return !(co_await stream.flush());
}

// Writes a phone-sync reply; false when the connection has to end.
asio::awaitable<bool> write_sync_reply(LanByteStream& stream, runtime::AsyncRuntime& runtime,
                                       const SyncReply& reply, bool keep_alive) {
    if (const auto* json = std::get_if<SyncJsonReply>(&reply)) {
        const LanHttpResponse response{.status = json->status,
                                       .content_type = std::string(kLanJsonContentType),
                                       .body = dump_json_compact(json->document)};
        co_return !(co_await write_lan_response(stream, response, keep_alive));
    }
    co_return co_await write_file_reply(stream, runtime, std::get<SyncFileReply>(reply),
                                        keep_alive);
}

}  // namespace

asio::awaitable<boost::system::error_code> write_lan_response(LanByteStream& stream,
                                                              const LanHttpResponse& response,
                                                              bool keep_alive) {
    const std::string head = format_lan_response_head(response.status, response.content_type,
                                                      response.body.size(), keep_alive);
    if (auto error = co_await stream.write_all(head)) {
        co_return error;
    }
    if (!response.body.empty()) {
        if (auto error = co_await stream.write_all(response.body)) {
            co_return error;
        }
    }
    co_return co_await stream.flush();
}

namespace {

// The connection's coroutine; its arguments are always moved from the parameters of
// serve_lan_connection, never made from temporaries.
asio::awaitable<void> serve_connection_requests(LanByteStream& stream, LanContext lan,
                                                std::optional<std::string> remote_address,
                                                std::shared_ptr<LanSyncEndpoints> sync,
                                                runtime::AsyncRuntime& runtime,
                                                LanConnectionOptions options) {
    LanPeerHandler peer_handler = options.peer_handler ? std::move(options.peer_handler)
                                                       : LanPeerHandler(&route_lan_peer_request);
    const LanPeerHeadCheck head_check = [lan](const LanHttpRequest& head) {
        return check_peer_head(lan, head);
    };
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    std::string buffer;

    while (true) {
        LanReadOutcome outcome;
        {
            const bool proved = !options.standing || options.standing->is_authenticated();
            RequestDeadline deadline(
                executor, stream,
                proved ? options.request_deadline : options.unauthenticated_deadline);
            // Named, not made in the call: GCC 12 destroys a coroutine argument made from a
            // temporary twice.
            LanReadContext context{.stream = stream,
                                   .buffer = buffer,
                                   .runtime = runtime,
                                   .sync = *sync,
                                   .peer_head_check = head_check,
                                   .body_progress = {}};
            context.body_progress = [&deadline] { deadline.rearm(); };
            outcome = co_await read_lan_request(std::move(context));
            deadline.disarm();
            if (deadline.expired()) {
                co_return;
            }
        }
        if (std::holds_alternative<LanNoRequest>(outcome)) {
            co_return;
        }
        if (const auto* refusal = std::get_if<LanRefusal>(&outcome)) {
            co_await write_lan_response(
                stream, lan_error_response(refusal->status, refusal->message), false);
            co_return;
        }

        LanHttpRequest request = std::move(std::get<LanHttpRequest>(outcome));
        if (request.authenticated && options.standing) {
            options.standing->authenticated();
        }
        request.remote_address = remote_address.value_or(std::string());
        const bool keep_alive = request.keep_alive && request.body_complete;
        if (is_sync_path(request.path)) {
            SyncReply reply;
            if (!request.body_complete) {
                reply = sync_error_reply(400, "请求正文不完整。");
            } else {
                auto handled = co_await sync->handle(std::move(request));
                reply = handled ? std::move(*handled)
                                : sync_error_reply(handled.error().status, handled.error().message);
            }
            if (!co_await write_sync_reply(stream, runtime, reply, keep_alive)) {
                co_return;
            }
        } else {
            auto work = [handler = peer_handler, lan, remote_address,
                         request = std::move(request)] {
                return handler(lan, request, as_view(remote_address));
            };
            auto handled = co_await runtime.run_blocking(std::move(work));
            LanHttpResponse response;
            if (handled) {
                response = std::move(*handled);
            } else {
                const auto log = lan.log ? lan.log : spdlog::default_logger();
                log->error("Wyndlace request worker failed error={}", handled.error().description);
                response = lan_error_response(500, "接收请求处理失败。");
            }
            if (co_await write_lan_response(stream, response, keep_alive)) {
                co_return;
            }
        }
        if (!keep_alive) {
            co_return;
        }
    }
}

asio::awaitable<void> serve_tls_stream(LanTlsStream& tls, LanContext lan, std::string remote_address,
                                       std::shared_ptr<LanConnectionStanding> standing,
                                       std::shared_ptr<LanSyncEndpoints> sync,
                                       runtime::AsyncRuntime& runtime) {
    AsioLanByteStream<LanTlsStream> stream(tls);
    // Named here, not made in the call: GCC 12 destroys a coroutine argument converted from a
    // temporary (or a default argument) twice.
    std::optional<std::string> remote(std::move(remote_address));
    LanConnectionOptions options;
    options.standing = std::move(standing);
    co_await serve_lan_connection(stream, std::move(lan), std::move(remote), std::move(sync),
                                  runtime, std::move(options));
}

}  // namespace

asio::awaitable<void> serve_lan_connection(LanByteStream& stream, LanContext lan,
                                           std::optional<std::string> remote_address,
                                           std::shared_ptr<LanSyncEndpoints> sync,
                                           runtime::AsyncRuntime& runtime,
                                           LanConnectionOptions options) {
    return serve_connection_requests(stream, std::move(lan), std::move(remote_address),
                                     std::move(sync), runtime, std::move(options));
}

LanConnectionServer lan_request_layer(runtime::AsyncRuntime& runtime,
                                      std::shared_ptr<LanSyncEndpoints> sync) {
    // Not a coroutine itself: everything the connection needs travels in the parameters of
    // serve_tls_stream, so the served connection never refers back to this function object.
    return [&runtime, sync = std::move(sync)](LanTlsStream& tls, LanContext lan,
                                              std::string remote_address,
                                              std::shared_ptr<LanConnectionStanding> standing) {
        return serve_tls_stream(tls, std::move(lan), std::move(remote_address),
                                std::move(standing), sync, runtime);
    };
}

}  // namespace qm::http
