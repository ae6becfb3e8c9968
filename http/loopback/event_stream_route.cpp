#include "http/loopback/event_stream_route.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qm::http {
namespace {

namespace asio = boost::asio;

class HostEventStream final : public ResponseStream {
public:
    HostEventStream(runtime::EventTextReceiver receiver,
                    std::chrono::steady_clock::duration keep_alive)
        : receiver_(std::move(receiver)),
          keep_alive_(keep_alive),
          last_frame_(std::chrono::steady_clock::now()) {}

    asio::awaitable<std::optional<std::string>> next() override {
        if (!connected_sent_) {
            connected_sent_ = true;
            co_return sent(std::string(kConnectedFrame));
        }
        for (;;) {
            auto received = co_await receive();
            if (!received) {
                co_return sent(std::string(kKeepAliveFrame));
            }
            if (auto* text = std::get_if<std::string>(&*received)) {
                co_return sent(event_data_frame(*text));
            }
            if (std::holds_alternative<runtime::ChannelClosed>(*received)) {
                co_return std::nullopt;
            }
            // Lagged: the lost events are skipped without a frame.
        }
    }

private:
    // The receiver's next result, or none when the keep-alive period ran out first. An event
    // that is already waiting always goes before a keep-alive frame.
    asio::awaitable<std::optional<runtime::RecvResult<std::string>>> receive() {
        if (auto ready = receiver_.try_recv()) {
            co_return std::move(*ready);
        }
        using namespace asio::experimental::awaitable_operators;
        asio::steady_timer timer(co_await asio::this_coro::executor, last_frame_ + keep_alive_);
        // The operator flattens the receiver's variant: the text, Lagged, ChannelClosed, or
        // monostate when the timer won.
        std::variant<std::string, runtime::Lagged, runtime::ChannelClosed, std::monostate> outcome;
        try {
            outcome = co_await (receiver_.recv() || timer.async_wait(asio::use_awaitable));
        } catch (const asio::multiple_exceptions& both) {
            // Both waits were cancelled (the client went away): report it as the one
            // cancellation the connection expects.
            std::rethrow_exception(both.first_exception());
        }
        if (auto* text = std::get_if<std::string>(&outcome)) {
            co_return runtime::RecvResult<std::string>(std::move(*text));
        }
        if (auto* lagged = std::get_if<runtime::Lagged>(&outcome)) {
            co_return runtime::RecvResult<std::string>(*lagged);
        }
        if (std::holds_alternative<runtime::ChannelClosed>(outcome)) {
            co_return runtime::RecvResult<std::string>(runtime::ChannelClosed{});
        }
        co_return std::nullopt;
    }

private:
    std::optional<std::string> sent(std::string frame) {
        last_frame_ = std::chrono::steady_clock::now();
        return frame;
    }

    runtime::EventTextReceiver receiver_;
    std::chrono::steady_clock::duration keep_alive_;
    std::chrono::steady_clock::time_point last_frame_;
    bool connected_sent_ = false;
};

}  // namespace

std::string event_data_frame(std::string_view text) {
    std::string frame;
    frame.reserve(text.size() + 8);
    // Line breaks in the text (CR LF, CR or LF) each start a new data line.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of("\r\n", start);
        frame += "data: ";
        frame += text.substr(start, end - start);
        frame += '\n';
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    frame += '\n';
    return frame;
}

HttpResponse event_stream_reply(runtime::EventTextReceiver receiver,
                                std::chrono::steady_clock::duration keep_alive) {
    HttpResponse reply;
    reply.status = 200;
    reply.headers.push_back({"Content-Type", "text/event-stream; charset=utf-8"});
    reply.headers.push_back({"Cache-Control", "no-cache"});
    reply.stream = std::make_shared<HostEventStream>(std::move(receiver), keep_alive);
    return reply;
}

boost::asio::awaitable<HttpResponse> stream_host_events(RouteContext context,
                                                        HttpRequest /*request*/) {
    co_return event_stream_reply(context.state.events.subscribe(), kEventStreamKeepAlive);
}

}  // namespace qm::http
