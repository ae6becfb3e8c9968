#include "http/server/http2_connection.h"

#include <nghttp2/nghttp2.h>

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/text.h"
#include "http/server/connection_common.h"

namespace qm::http {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using asio::experimental::awaitable_operators::operator&&;
using Clock = std::chrono::steady_clock;

// Streams a client may have open at once.
constexpr std::uint32_t kMaxConcurrentStreams = 100;
// Bytes gathered from the session before they are written to the socket.
constexpr std::size_t kWriteBatchBytes = 64 * 1024;

// Reply headers that HTTP/2 forbids (they describe an HTTP/1.1 connection).
bool is_connection_specific(std::string_view name) {
    for (std::string_view forbidden :
         {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade", "te"}) {
        if (equals_ascii_ci(name, forbidden)) {
            return true;
        }
    }
    return false;
}

struct SessionDeleter {
    void operator()(nghttp2_session* session) const { nghttp2_session_del(session); }
};

struct CallbacksDeleter {
    void operator()(nghttp2_session_callbacks* callbacks) const {
        nghttp2_session_callbacks_del(callbacks);
    }
};

// One request/reply exchange of the connection.
struct Stream {
    std::int32_t id = 0;
    HttpRequest request;
    std::size_t header_bytes = 0;
    bool headers_too_large = false;
    bool headers_complete = false;  // later header blocks are trailers, which are ignored
    bool dispatched = false;
    bool head = false;
    bool closed = false;     // the stream or the whole connection is gone
    bool timed_out = false;  // reset for taking too long to arrive
    Clock::time_point started;
    std::string authority;  // the :authority pseudo-header
    bool conflicting_host = false;  // a Host header that names another host than :authority
    std::shared_ptr<std::atomic<bool>> client_gone = std::make_shared<std::atomic<bool>>(false);

    // A complete reply body and how much of it went out.
    std::string body;
    std::size_t body_sent = 0;

    // A streamed reply: its source, the bytes that wait for DATA frames, whether it ended.
    std::shared_ptr<ResponseStream> source;
    std::string pending;
    std::size_t pending_sent = 0;
    bool source_done = false;
    std::optional<asio::steady_timer> drained;  // the pump waits on it for `pending` to go out
    asio::cancellation_signal stop_pump;
};

class Http2Connection : public std::enable_shared_from_this<Http2Connection> {
public:
    Http2Connection(std::shared_ptr<tcp::socket> socket, std::shared_ptr<const HttpHandler> handler,
                    ConnectionControl control)
        : socket_(std::move(socket)),
          handler_(std::move(handler)),
          control_(control),
          wake_(socket_->get_executor(), asio::steady_timer::time_point::max()),
          started_(Clock::now()) {}

    asio::awaitable<void> run(std::string received) {
        if (!start_session()) {
            co_return;
        }
        if (!receive(received.data(), received.size())) {
            close();
            co_return;
        }
        control_.deadline.set_on_expiry([weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->on_deadline();
            }
        });
        update_deadline();
        co_await (read_loop() && write_loop());
        close();
    }

private:
    bool start_session() {
        nghttp2_session_callbacks* raw_callbacks = nullptr;
        if (nghttp2_session_callbacks_new(&raw_callbacks) != 0) {
            return false;
        }
        std::unique_ptr<nghttp2_session_callbacks, CallbacksDeleter> callbacks(raw_callbacks);
        nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks.get(), on_begin_headers);
        nghttp2_session_callbacks_set_on_header_callback(callbacks.get(), on_header);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks.get(),
                                                                  on_data_chunk_recv);
        nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks.get(), on_frame_recv);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks.get(), on_stream_close);
        nghttp2_session* raw_session = nullptr;
        if (nghttp2_session_server_new(&raw_session, callbacks.get(), this) != 0) {
            return false;
        }
        session_.reset(raw_session);
        const nghttp2_settings_entry settings[] = {
            {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams}};
        return nghttp2_submit_settings(session_.get(), NGHTTP2_FLAG_NONE, settings,
                                       std::size(settings)) == 0;
    }

    bool receive(const char* data, std::size_t size) {
        const auto consumed = nghttp2_session_mem_recv(
            session_.get(), reinterpret_cast<const std::uint8_t*>(data), size);
        if (consumed < 0) {
            spdlog::debug("HTTP/2 connection failed: {}",
                          nghttp2_strerror(static_cast<int>(consumed)));
            return false;
        }
        return true;
    }

    asio::awaitable<void> read_loop() {
        std::array<char, 16384> buffer;
        while (session_ && nghttp2_session_want_read(session_.get()) != 0) {
            auto [error, count] = co_await socket_->async_read_some(asio::buffer(buffer), kNoThrow);
            if (error || !receive(buffer.data(), count)) {
                break;
            }
            update_deadline();
            wake_writer();
        }
        reading_done_ = true;
        wake_writer();
    }

    asio::awaitable<void> write_loop() {
        for (;;) {
            std::string out;
            bool failed = false;
            while (out.size() < kWriteBatchBytes) {
                const std::uint8_t* data = nullptr;
                const auto count = nghttp2_session_mem_send(session_.get(), &data);
                if (count < 0) {
                    failed = true;
                    break;
                }
                if (count == 0) {
                    break;
                }
                out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
            }
            if (failed) {
                break;
            }
            track_reply_stall();
            if (!out.empty()) {
                writing_since_ = Clock::now();
                update_deadline();
                auto [error, written] =
                    co_await asio::async_write(*socket_, asio::buffer(out), kNoThrow);
                writing_since_.reset();
                if (error) {
                    break;
                }
                update_deadline();
                continue;
            }
            if (reading_done_ || (nghttp2_session_want_read(session_.get()) == 0 &&
                                  nghttp2_session_want_write(session_.get()) == 0)) {
                break;
            }
            update_deadline();
            co_await wake_.async_wait(kNoThrow);
        }
        // Ends the reader's pending read as well.
        boost::system::error_code ignored;
        socket_->shutdown(tcp::socket::shutdown_both, ignored);
    }

    void wake_writer() { wake_.cancel(); }

    // Whether a submitted reply still has body bytes to send: its DATA frames wait for the
    // client's flow-control window (a streamed reply waiting for its next chunk does not).
    bool reply_waits() const {
        return std::ranges::any_of(streams_, [](const auto& entry) {
            const Stream& stream = *entry.second;
            return stream.body_sent < stream.body.size() ||
                   (stream.source && stream.pending_sent < stream.pending.size());
        });
    }

    // A client that stops reading stops granting window once the first 64 KiB are out, so the
    // session has nothing to write and the socket never stalls. The bound runs from the first
    // time nothing could be sent while reply bytes waited, until any of them goes out.
    void track_reply_stall() {
        if (reply_progress_ || !reply_waits()) {
            reply_stalled_since_.reset();
        } else if (!reply_stalled_since_) {
            reply_stalled_since_ = Clock::now();
        }
        reply_progress_ = false;
    }

    // When the bounds of the connection as a whole pass, if any applies now: the client's
    // SETTINGS after the preface, the idle bound without streams, and a write or a reply the
    // client does not take.
    std::optional<Clock::time_point> connection_due() const {
        const HttpServerOptions& options = control_.options;
        std::optional<Clock::time_point> due;
        if (!settings_received_) {
            due = started_ + options.header_timeout;
        } else if (streams_.empty()) {
            due = idle_since_ + options.idle_timeout;
        }
        if (writing_since_) {
            const Clock::time_point write_due = *writing_since_ + options.idle_timeout;
            due = due ? std::min(*due, write_due) : write_due;
        }
        if (reply_stalled_since_ && reply_waits()) {
            const Clock::time_point stall_due = *reply_stalled_since_ + options.idle_timeout;
            due = due ? std::min(*due, stall_due) : stall_due;
        }
        return due;
    }

    // When a stream's request must have arrived in full.
    Clock::time_point stream_due(const Stream& stream) const {
        return stream.started + control_.options.header_timeout + control_.options.body_timeout;
    }

    // The bounds that apply now, as one time on the connection's deadline: the connection's own
    // and each stream's request until it is complete. Also tells the registry what the
    // connection does.
    void update_deadline() {
        if (closed_) {
            return;
        }
        std::optional<Clock::time_point> due = connection_due();
        ConnectionActivity activity = settings_received_ && streams_.empty()
                                          ? ConnectionActivity::kIdle
                                          : ConnectionActivity::kReceiving;
        // Whether a reply is handled or written (a write under way may carry the last frames
        // of a stream already closed), and whether one is a streamed reply.
        bool answering = writing_since_.has_value();
        bool streamed = false;
        if (settings_received_) {
            for (const auto& [id, stream] : streams_) {
                if (stream->dispatched) {
                    activity = ConnectionActivity::kBusy;
                    (stream->source ? streamed : answering) = true;
                } else if (!stream->timed_out) {
                    due = due ? std::min(*due, stream_due(*stream)) : stream_due(*stream);
                }
            }
        }
        if (answering) {
            activity = ConnectionActivity::kBusy;
        }
        control_.slot.set(activity);
        control_.slot.set_streaming(streamed && !answering);
        if (due) {
            control_.deadline.expire_after(*due - Clock::now());
        } else {
            control_.deadline.clear();
        }
    }

    // A bound passed: streams still arriving are reset, anything else closes the connection.
    void on_deadline() {
        if (closed_) {
            return;
        }
        const auto now = Clock::now();
        if (const auto due = connection_due(); due && now >= *due) {
            close_connection(*socket_);
            return;
        }
        for (const auto& [id, stream] : streams_) {
            if (!stream->dispatched && !stream->timed_out && now >= stream_due(*stream)) {
                stream->timed_out = true;
                nghttp2_submit_rst_stream(session_.get(), NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
            }
        }
        wake_writer();
        update_deadline();
    }

    // Drops every stream: pumps stop, late replies are discarded.
    void close() {
        if (!closed_) {
            control_.deadline.set_on_expiry(nullptr);
        }
        closed_ = true;
        for (auto& [id, stream] : streams_) {
            stop_stream(*stream);
        }
        streams_.clear();
        session_.reset();
        boost::system::error_code ignored;
        socket_->close(ignored);
    }

    static void stop_stream(Stream& stream) {
        stream.closed = true;
        *stream.client_gone = true;
        stream.stop_pump.emit(asio::cancellation_type::terminal);
        if (stream.drained) {
            stream.drained->cancel();
        }
    }

    std::shared_ptr<Stream> find_stream(std::int32_t id) const {
        const auto found = streams_.find(id);
        return found == streams_.end() ? nullptr : found->second;
    }

    // Hands the request to the handler, outside of the session's callbacks.
    void dispatch(const std::shared_ptr<Stream>& stream) {
        if (stream->dispatched) {
            return;
        }
        stream->dispatched = true;
        // The loopback layer checks one header for the host on both protocols, so a request
        // that names two different hosts is malformed rather than judged by one of them.
        const auto host = find_header(stream->request.headers, "host");
        if (!stream->authority.empty() && !host) {
            stream->request.headers.push_back(HttpHeader{"host", stream->authority});
        } else if (!stream->authority.empty() &&
                   ascii_lower(*host) != ascii_lower(stream->authority)) {
            stream->conflicting_host = true;
        }
        asio::post(socket_->get_executor(), [self = shared_from_this(), stream] {
            asio::co_spawn(self->socket_->get_executor(), self->respond(self, stream),
                           asio::detached);
        });
    }

    // `self` keeps the connection alive while the handler runs.
    asio::awaitable<void> respond([[maybe_unused]] std::shared_ptr<Http2Connection> self,
                                  std::shared_ptr<Stream> stream) {
        HttpResponse response{.status = 431};
        if (!stream->headers_too_large &&
            (stream->conflicting_host ||
             !is_origin_form_target(stream->request.method, stream->request.target))) {
            response.status = 400;
        } else if (!stream->headers_too_large) {
            response = co_await call_handler(*handler_, std::move(stream->request));
        }
        if (closed_ || stream->closed) {
            co_return;  // the client went away: the reply is dropped
        }
        submit(stream, std::move(response));
        update_deadline();
        wake_writer();
    }

    void submit(const std::shared_ptr<Stream>& stream, HttpResponse response) {
        const int status = sendable_status(response.status);
        const bool no_body = status_forbids_body(status);
        std::vector<std::pair<std::string, std::string>> fields;
        fields.emplace_back(":status", std::to_string(status));
        for (HttpHeader& header : response.headers) {
            if (!is_framing_header(header.name) && !is_connection_specific(header.name) &&
                is_sendable_header(header.name, header.value)) {
                fields.emplace_back(ascii_lower(header.name), std::move(header.value));
            }
        }
        if (!response.stream && !no_body) {
            // HEAD included: its reply keeps the length of the full reply.
            fields.emplace_back(
                "content-length",
                std::to_string(stream->head ? head_reply_length(response) : response.body.size()));
        }
        std::vector<nghttp2_nv> nva;
        nva.reserve(fields.size());
        for (auto& [name, value] : fields) {
            nva.push_back(nghttp2_nv{reinterpret_cast<std::uint8_t*>(name.data()),
                                     reinterpret_cast<std::uint8_t*>(value.data()), name.size(),
                                     value.size(), NGHTTP2_NV_FLAG_NONE});
        }
        nghttp2_data_provider provider{};
        provider.source.ptr = stream.get();
        const nghttp2_data_provider* body_provider = nullptr;
        const bool streamed = response.stream && !stream->head && !no_body;
        if (streamed) {
            stream->source = std::move(response.stream);
            stream->drained.emplace(socket_->get_executor(), asio::steady_timer::time_point::max());
            provider.read_callback = read_streamed;
            body_provider = &provider;
        } else if (!stream->head && !no_body && !response.body.empty()) {
            stream->body = std::move(response.body);
            provider.read_callback = read_body;
            body_provider = &provider;
        }
        const int result = nghttp2_submit_response(session_.get(), stream->id, nva.data(),
                                                   nva.size(), body_provider);
        if (result != 0) {
            spdlog::debug("HTTP/2 reply not sent: {}", nghttp2_strerror(result));
            nghttp2_submit_rst_stream(session_.get(), NGHTTP2_FLAG_NONE, stream->id,
                                      NGHTTP2_INTERNAL_ERROR);
            stream->source.reset();
            return;
        }
        if (streamed) {
            // The stream is kept by the completion handler too, so that its stop signal
            // outlives the pump.
            asio::co_spawn(socket_->get_executor(), pump(shared_from_this(), stream),
                           asio::bind_cancellation_slot(stream->stop_pump.slot(),
                                                        [stream](std::exception_ptr) {}));
        }
    }

    // Moves the chunks of a streamed reply into DATA frames, one chunk at a time, until the
    // source ends or the stream is closed (the client went away).
    asio::awaitable<void> pump([[maybe_unused]] std::shared_ptr<Http2Connection> self,
                               std::shared_ptr<Stream> stream) {
        const std::shared_ptr<ResponseStream> source = stream->source;
        for (;;) {
            std::optional<std::string> chunk;
            bool failed = false;
            try {
                chunk = co_await source->next();
            } catch (const boost::system::system_error& error) {
                failed = true;
                if (error.code() != asio::error::operation_aborted) {
                    spdlog::warn("HTTP response stream failed: {}", error.what());
                }
            } catch (const std::exception& error) {
                failed = true;
                spdlog::warn("HTTP response stream failed: {}", error.what());
            } catch (...) {
                failed = true;
            }
            if (closed_ || stream->closed) {
                break;
            }
            if (failed) {
                nghttp2_submit_rst_stream(session_.get(), NGHTTP2_FLAG_NONE, stream->id,
                                          NGHTTP2_INTERNAL_ERROR);
                wake_writer();
                break;
            }
            if (!chunk) {
                stream->source_done = true;
                nghttp2_session_resume_data(session_.get(), stream->id);
                wake_writer();
                break;
            }
            if (chunk->empty()) {
                continue;
            }
            stream->pending = std::move(*chunk);
            stream->pending_sent = 0;
            nghttp2_session_resume_data(session_.get(), stream->id);
            wake_writer();
            bool stopped = false;
            while (!stopped && stream->pending_sent < stream->pending.size() && !closed_ &&
                   !stream->closed) {
                try {
                    co_await stream->drained->async_wait(kNoThrow);
                } catch (const std::exception&) {
                    stopped = true;  // cancelled
                }
            }
            if (stopped || closed_ || stream->closed) {
                break;
            }
        }
        stream->source.reset();
    }

    static Http2Connection& self_of(void* user_data) {
        return *static_cast<Http2Connection*>(user_data);
    }

    static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
        if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) {
            return 0;
        }
        try {
            auto stream = std::make_shared<Stream>();
            stream->id = frame->hd.stream_id;
            stream->started = Clock::now();
            stream->request.http_version = 20;
            stream->request.client_gone = stream->client_gone;
            self_of(user_data).streams_[stream->id] = std::move(stream);
        } catch (const std::exception&) {
            return NGHTTP2_ERR_CALLBACK_FAILURE;
        }
        return 0;
    }

    static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                         std::size_t name_length, const std::uint8_t* value,
                         std::size_t value_length, std::uint8_t, void* user_data) {
        const auto stream = self_of(user_data).find_stream(frame->hd.stream_id);
        if (!stream || stream->headers_complete || stream->headers_too_large) {
            return 0;
        }
        stream->header_bytes += name_length + value_length;
        if (stream->header_bytes > kMaxHeaderBytes) {
            stream->headers_too_large = true;
            return 0;
        }
        try {
            const std::string_view field(reinterpret_cast<const char*>(name), name_length);
            std::string text(reinterpret_cast<const char*>(value), value_length);
            if (field == ":method") {
                stream->head = text == "HEAD";
                stream->request.method = std::move(text);
            } else if (field == ":path") {
                stream->request.target = std::move(text);
            } else if (field == ":authority") {
                stream->authority = std::move(text);
            } else if (!field.starts_with(':')) {
                stream->request.headers.push_back(HttpHeader{std::string(field), std::move(text)});
            }
        } catch (const std::exception&) {
            return NGHTTP2_ERR_CALLBACK_FAILURE;
        }
        return 0;
    }

    static int on_data_chunk_recv(nghttp2_session*, std::uint8_t, std::int32_t stream_id,
                                  const std::uint8_t* data, std::size_t length, void* user_data) {
        Http2Connection& self = self_of(user_data);
        const auto stream = self.find_stream(stream_id);
        if (!stream || stream->dispatched) {
            return 0;  // a body past the limit: its rest is read and dropped
        }
        try {
            std::string& body = stream->request.body;
            const std::size_t room = kMaxRequestBodyBytes - body.size();
            body.append(reinterpret_cast<const char*>(data), std::min(room, length));
            if (length > room) {
                // Answered at once; the rest of the body is read and dropped, so that the
                // client, which may send it all before it reads, still gets the reply.
                stream->request.body_too_large = true;
                self.dispatch(stream);
            }
        } catch (const std::exception&) {
            return NGHTTP2_ERR_CALLBACK_FAILURE;
        }
        return 0;
    }

    static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
        Http2Connection& self = self_of(user_data);
        if (frame->hd.type == NGHTTP2_SETTINGS && (frame->hd.flags & NGHTTP2_FLAG_ACK) == 0 &&
            !self.settings_received_) {
            self.settings_received_ = true;
            self.idle_since_ = Clock::now();
        }
        if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) {
            return 0;
        }
        const auto stream = self.find_stream(frame->hd.stream_id);
        if (!stream) {
            return 0;
        }
        if (frame->hd.type == NGHTTP2_HEADERS) {
            stream->headers_complete = true;
        }
        if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0) {
            try {
                self.dispatch(stream);
            } catch (const std::exception&) {
                return NGHTTP2_ERR_CALLBACK_FAILURE;
            }
        }
        return 0;
    }

    static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t,
                               void* user_data) {
        Http2Connection& self = self_of(user_data);
        const auto found = self.streams_.find(stream_id);
        if (found != self.streams_.end()) {
            stop_stream(*found->second);
            self.streams_.erase(found);
            if (self.streams_.empty()) {
                self.idle_since_ = Clock::now();
            }
        }
        return 0;
    }

    static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buffer,
                             std::size_t length, std::uint32_t* data_flags,
                             nghttp2_data_source* source, void* user_data) {
        Stream& stream = *static_cast<Stream*>(source->ptr);
        const std::size_t count = std::min(length, stream.body.size() - stream.body_sent);
        self_of(user_data).reply_progress_ = self_of(user_data).reply_progress_ || count > 0;
        std::memcpy(buffer, stream.body.data() + stream.body_sent, count);
        stream.body_sent += count;
        if (stream.body_sent == stream.body.size()) {
            *data_flags |= NGHTTP2_DATA_FLAG_EOF;
        }
        return static_cast<ssize_t>(count);
    }

    static ssize_t read_streamed(nghttp2_session*, std::int32_t, std::uint8_t* buffer,
                                 std::size_t length, std::uint32_t* data_flags,
                                 nghttp2_data_source* source, void* user_data) {
        Stream& stream = *static_cast<Stream*>(source->ptr);
        if (stream.pending_sent == stream.pending.size()) {
            if (stream.source_done) {
                *data_flags |= NGHTTP2_DATA_FLAG_EOF;
                return 0;
            }
            return NGHTTP2_ERR_DEFERRED;
        }
        const std::size_t count = std::min(length, stream.pending.size() - stream.pending_sent);
        self_of(user_data).reply_progress_ = self_of(user_data).reply_progress_ || count > 0;
        std::memcpy(buffer, stream.pending.data() + stream.pending_sent, count);
        stream.pending_sent += count;
        if (stream.pending_sent == stream.pending.size() && stream.drained) {
            stream.drained->cancel();  // the pump may ask for the next chunk
        }
        return static_cast<ssize_t>(count);
    }

    std::shared_ptr<tcp::socket> socket_;
    std::shared_ptr<const HttpHandler> handler_;
    ConnectionControl control_;  // only used while the connection is not closed
    std::unique_ptr<nghttp2_session, SessionDeleter> session_;
    std::map<std::int32_t, std::shared_ptr<Stream>> streams_;
    asio::steady_timer wake_;  // the writer waits on it for something to send
    bool reading_done_ = false;
    bool closed_ = false;
    Clock::time_point started_;
    bool settings_received_ = false;
    Clock::time_point idle_since_;
    std::optional<Clock::time_point> writing_since_;
    // Reply bytes went out since the stall was last looked at.
    bool reply_progress_ = false;
    std::optional<Clock::time_point> reply_stalled_since_;
};

}  // namespace

asio::awaitable<void> serve_http2_connection(std::shared_ptr<tcp::socket> socket,
                                             std::string received,
                                             std::shared_ptr<const HttpHandler> handler,
                                             ConnectionControl control) {
    auto connection =
        std::make_shared<Http2Connection>(std::move(socket), std::move(handler), control);
    co_await connection->run(std::move(received));
}

}  // namespace qm::http
