#include "core/launcher/server/pipe_session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/launcher/link/launcher_link_calls.h"
#include "core/launcher/link/launcher_session.h"

namespace qm {

namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Clock = std::chrono::steady_clock;
// An activity's end: none for success, else the text that ends the connection.
using ActivityEnd = std::optional<std::string>;
using WakeChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

constexpr std::size_t kReadChunk = 65536;

// The inbound requests of one connection: the running ones by id with their cancel flags, and
// the permits they hold. Shared with the inbound tasks, which outlive the connection.
struct InboundRequests {
    std::mutex lock;  // guards running
    std::unordered_map<std::int64_t, std::shared_ptr<std::atomic<bool>>> running;
    std::atomic<std::size_t> permits_taken{0};

    bool try_take_permit() {
        std::size_t taken = permits_taken.load();
        while (taken < kInboundRequestLimit) {
            if (permits_taken.compare_exchange_weak(taken, taken + 1)) {
                return true;
            }
        }
        return false;
    }
    void give_back_permit() { permits_taken.fetch_sub(1); }
};

// Gives the permit back when the inbound task ends, however it ends.
struct PermitHold {
    explicit PermitHold(std::shared_ptr<InboundRequests> held) : inbound(std::move(held)) {}
    std::shared_ptr<InboundRequests> inbound;
    PermitHold(const PermitHold&) = delete;
    PermitHold& operator=(const PermitHold&) = delete;
    ~PermitHold() { inbound->give_back_permit(); }
};

// Runs `work` on the blocking pool and waits for its value without holding the worker, in a
// wait that the connection's end may cancel (the work itself then runs on to its end and its
// value is dropped). None when the pool refuses the work (the runtime is shutting down).
template <class F>
asio::awaitable<std::optional<std::invoke_result_t<F&>>> blocking_value(
    runtime::AsyncRuntime& runtime, F work) {
    using Value = std::invoke_result_t<F&>;
    using ValueChannel =
        asio::experimental::concurrent_channel<void(boost::system::error_code, Value)>;
    auto channel = std::make_shared<ValueChannel>(co_await asio::this_coro::executor, 1);
    auto job = [channel, work = std::move(work)]() mutable {
        channel->try_send(boost::system::error_code{}, work());
    };
    if (!runtime.post_blocking(std::move(job))) {
        co_return std::nullopt;
    }
    co_return co_await channel->async_receive(asio::use_awaitable);
}

// What one inbound request becomes on the wire once its handler is done.
asio::awaitable<void> run_inbound_request(runtime::AsyncRuntime& runtime, PipeRpcMessage request,
                                          std::shared_ptr<InboundRequests> inbound,
                                          std::shared_ptr<std::atomic<bool>> cancelled,
                                          std::shared_ptr<LauncherSession> session,
                                          PipeRequestHandler handler) {
    const PermitHold permit(inbound);
    const std::int64_t id = request.id;
    auto work = [&handler, &request] { return handler(request); };
    auto outcome = co_await runtime.run_blocking(std::move(work));
    {
        const std::lock_guard lock(inbound->lock);
        inbound->running.erase(id);
    }
    if (cancelled->load() || !session->is_open()) {
        co_return;
    }
    if (!outcome) {
        enqueue_pipe_message(*session,
                             pipe_error_message(id, kPipeErrorRemote, kPipeHandlerFailedText));
    } else if (*outcome) {
        enqueue_pipe_message(*session, std::move(**outcome));
    }
}

struct Connection {
    runtime::AsyncRuntime& runtime;
    Socket& socket;
    std::shared_ptr<LauncherSession> session;
    OutboundReceiver& outbound;
    std::shared_ptr<LauncherLink> link;
    PipeRequestHandler handler;
    // When the frame the reader is inside must be whole; none between frames. Read and written
    // on the connection's one executor only.
    std::optional<Clock::time_point> frame_deadline;
    // Wakes the stop watch: the server's stop, the session's close (through the writer's wake)
    // and the start of a frame (its deadline) mark it.
    std::shared_ptr<WakeChannel> watch;
};

// Starts the inbound request, or answers "busy"; the text that ends the connection for an id
// already running.
ActivityEnd accept_inbound_request(Connection& connection,
                                   const std::shared_ptr<InboundRequests>& inbound,
                                   PipeRpcMessage request) {
    if (!inbound->try_take_permit()) {
        enqueue_pipe_message(*connection.session,
                             pipe_error_message(request.id, kPipeErrorRemote, kPipeBusyText));
        return std::nullopt;
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    bool duplicate = false;
    {
        const std::lock_guard lock(inbound->lock);
        auto [entry, inserted] = inbound->running.try_emplace(request.id, cancelled);
        if (!inserted) {
            entry->second = cancelled;
            duplicate = true;
        }
    }
    if (duplicate) {
        inbound->give_back_permit();
        return std::string(kPipeDuplicateRequestText);
    }
    runtime::AsyncRuntime* runtime = &connection.runtime;
    auto task = [runtime, request = std::move(request), inbound, cancelled,
                 session = connection.session, handler = connection.handler] {
        return run_inbound_request(*runtime, request, inbound, cancelled, session, handler);
    };
    connection.runtime.spawn(std::move(task));
    return std::nullopt;
}

asio::awaitable<ActivityEnd> read_messages(Connection& connection) {
    const auto inbound = std::make_shared<InboundRequests>();
    PipeFrameReader frames;
    std::array<char, kReadChunk> chunk;
    for (;;) {
        const auto [error, read] = co_await connection.socket.async_read_some(
            asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::eof) {
            if (frames.at_frame_boundary()) {
                co_return std::nullopt;
            }
            co_return std::string(kPipeEarlyEofText);
        }
        if (error) {
            co_return error.message();
        }
        frames.feed(std::string_view(chunk.data(), read));
        // A frame that this chunk begins (or one that it ends and the next it begins) gets its
        // limit from now; one that only grows keeps the limit it has.
        const bool was_inside = connection.frame_deadline.has_value();
        bool frame_completed = false;
        for (;;) {
            PipeFrameReader::Next next = frames.next();
            if (std::holds_alternative<PipeFrameReader::NeedMore>(next)) {
                break;
            }
            if (auto* failed = std::get_if<PipeFrameReader::Failed>(&next)) {
                co_return std::move(failed->text);
            }
            PipeRpcMessage message = std::get<PipeRpcMessage>(std::move(next));
            frame_completed = true;
            if (message.type == kPipeTypeRequest) {
                if (auto end = accept_inbound_request(connection, inbound, std::move(message))) {
                    co_return end;
                }
            } else if (message.type == kPipeTypeResponse || message.type == kPipeTypeError) {
                complete_pending_call(*connection.session, message);
            } else if (message.type == kPipeTypeCancel) {
                const std::lock_guard lock(inbound->lock);
                if (const auto entry = inbound->running.find(message.id);
                    entry != inbound->running.end()) {
                    entry->second->store(true);
                }
            } else {
                co_return std::string(kPipeInvalidTypeText);
            }
        }
        if (frames.at_frame_boundary()) {
            connection.frame_deadline.reset();
        } else if (!was_inside || frame_completed) {
            connection.frame_deadline = Clock::now() + kPipeFrameLimit;
        }
        if (!was_inside && connection.frame_deadline) {
            connection.watch->try_send(boost::system::error_code{});
        }
    }
}

// Writes the whole frame; waiting for the socket is allowed only until the deadline.
asio::awaitable<ActivityEnd> write_frame(Socket& socket, const std::string& frame,
                                         Clock::time_point deadline) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    std::size_t written = 0;
    while (written < frame.size()) {
        boost::system::error_code error;
        const std::size_t sent =
            socket.write_some(asio::buffer(frame.data() + written, frame.size() - written), error);
        if (!error) {
            if (sent == 0) {
                co_return std::string(kPipeWriteZeroText);
            }
            written += sent;
            continue;
        }
        if (error != asio::error::would_block && error != asio::error::try_again) {
            co_return error.message();
        }
        if (Clock::now() >= deadline) {
            co_return std::string(kPipeWriteTimedOutText);
        }
        timer.expires_at(deadline);
        co_await (socket.async_wait(Socket::wait_write, asio::use_awaitable) ||
                  timer.async_wait(asio::use_awaitable));
    }
    co_return std::nullopt;
}

asio::awaitable<ActivityEnd> write_messages(Connection& connection) {
    auto wake = std::make_shared<WakeChannel>(co_await asio::this_coro::executor, 1);
    // The close of the session wakes the writer; the stop watch learns of it the same way.
    auto mark = [wake, watch = connection.watch] {
        wake->try_send(boost::system::error_code{});
        watch->try_send(boost::system::error_code{});
    };
    connection.outbound.set_wake(std::move(mark));
    for (;;) {
        std::optional<OutboundPipeItem> item = connection.outbound.try_pop();
        if (!item) {
            if (connection.outbound.closed()) {
                item = connection.outbound.try_pop();
                if (!item) {
                    co_return std::nullopt;
                }
            } else {
                co_await wake->async_receive(asio::use_awaitable);
                continue;
            }
        }
        if (item->message.type == kPipeTypeRequest &&
            (Clock::now() > item->deadline ||
             !connection.session->has_pending_call(item->message.id))) {
            continue;  // its call has given up: never written
        }
        auto frame = encode_pipe_frame(item->message);
        if (!frame) {
            co_return std::move(frame.error());
        }
        if (auto end = co_await write_frame(connection.socket, *frame, item->deadline)) {
            co_return end;
        }
    }
}

bool is_pong(const Expected<Json, std::string>& reply) {
    return reply && reply->is_string() && reply->get_ref<const std::string&>() == "pong";
}

// Never ends the connection: once done it waits until the connection ends.
asio::awaitable<ActivityEnd> probe_readiness(Connection& connection) {
    for (int attempt = 0; attempt < kReadinessProbeAttempts; ++attempt) {
        auto ping = [session = connection.session] {
            try {
                return call_launcher_method(*session, kReadinessPingMethod, Json(nullptr),
                                            kReadinessPingLimit);
            } catch (const std::exception& error) {
                return Expected<Json, std::string>(std::unexpect, error.what());
            }
        };
        const auto reply = co_await blocking_value(connection.runtime, std::move(ping));
        if (reply && is_pong(*reply)) {
            connection.session->mark_ready();
            break;
        }
        co_await pipe_poll_pause();
    }
    asio::steady_timer idle(co_await asio::this_coro::executor, Clock::time_point::max());
    co_await idle.async_wait(asio::use_awaitable);
    co_return std::nullopt;
}

// Ends the connection at the server's stop, the session's close or a frame's deadline; sleeps
// until one of them (a timer runs only while the reader is inside a frame).
asio::awaitable<ActivityEnd> watch_for_stop(Connection& connection) {
    using namespace asio::experimental::awaitable_operators;
    auto mark = [watch = connection.watch] { watch->try_send(boost::system::error_code{}); };
    const VerbRpcStop::Wake wake = connection.link->verb_rpc_stop.on_request(std::move(mark));
    asio::steady_timer deadline(co_await asio::this_coro::executor);
    while (!connection.link->verb_rpc_stop.requested() && connection.session->is_open()) {
        if (!connection.frame_deadline) {
            co_await connection.watch->async_receive(asio::use_awaitable);
            continue;
        }
        if (Clock::now() >= *connection.frame_deadline) {
            co_return std::string(kPipeFrameTimedOutText);
        }
        deadline.expires_at(*connection.frame_deadline);
        co_await (connection.watch->async_receive(asio::use_awaitable) ||
                  deadline.async_wait(asio::use_awaitable));
    }
    co_return std::nullopt;
}

}  // namespace

asio::awaitable<Expected<void, std::string>> run_pipe_session(
    runtime::AsyncRuntime& runtime, Socket connection, std::string pipe_name,
    std::shared_ptr<LauncherLink> link, PipeRequestHandler handler, PipeSessionStarted started) {
    using namespace asio::experimental::awaitable_operators;
    CreatedLauncherSession created = create_launcher_session(pipe_name);
    register_launcher_session(link->registry, created.session);
    if (started) {
        started(created.session);
    }
    boost::system::error_code ignored;
    connection.non_blocking(true, ignored);
    auto watch = std::make_shared<WakeChannel>(co_await asio::this_coro::executor, 1);
    Connection state{runtime, connection,         created.session, created.outbound,
                     link,    std::move(handler), std::nullopt,    std::move(watch)};
    ActivityEnd end;
    try {
        auto ended = co_await (read_messages(state) || write_messages(state) ||
                               watch_for_stop(state) || probe_readiness(state));
        std::visit([&end](ActivityEnd& value) { end = std::move(value); }, ended);
    } catch (const std::exception& error) {
        // The connection's task was cancelled (the server's stop): the activities' waits were
        // aborted.
        end = std::nullopt;
    }
    unregister_launcher_session(link->registry, *created.session);
    created.outbound.set_wake({});
    if (end) {
        co_return std::unexpected(std::move(*end));
    }
    co_return Expected<void, std::string>();
}

asio::awaitable<void> pipe_poll_pause() {
    asio::steady_timer timer(co_await asio::this_coro::executor, kPipePollInterval);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace qm
