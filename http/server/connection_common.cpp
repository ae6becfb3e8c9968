#include "http/server/connection_common.h"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>
#include <utility>

#include "core/util/text.h"

namespace qm::http {

boost::asio::awaitable<HttpResponse> call_handler(const HttpHandler& handler, HttpRequest request) {
    try {
        co_return co_await handler(std::move(request));
    } catch (const std::exception& error) {
        spdlog::warn("HTTP request handler failed: {}", error.what());
    } catch (...) {
        spdlog::warn("HTTP request handler failed with an unknown exception");
    }
    co_return text_response(500, "Internal Server Error");
}

int sendable_status(int status) {
    return status >= 100 && status <= 999 ? status : 500;
}

bool status_forbids_body(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool is_framing_header(std::string_view name) {
    return equals_ascii_ci(name, "content-length") || equals_ascii_ci(name, "transfer-encoding");
}

std::uint64_t head_reply_length(const HttpResponse& response) {
    if (!response.body.empty()) {
        return response.body.size();
    }
    const auto named = find_header(response.headers, "Content-Length");
    std::uint64_t length = 0;
    if (!named) {
        return 0;
    }
    const auto [end, error] = std::from_chars(named->data(), named->data() + named->size(), length);
    return error == std::errc() && end == named->data() + named->size() ? length : 0;
}

bool is_sendable_header(std::string_view name, std::string_view value) {
    constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    const auto is_token_char = [&](char c) {
        return is_ascii_digit(c) || is_ascii_letter(c) ||
               kTokenPunctuation.find(c) != std::string_view::npos;
    };
    if (name.empty() || !std::ranges::all_of(name, is_token_char)) {
        return false;
    }
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_origin_form_target(std::string_view method, std::string_view target) {
    return target.starts_with('/') || (method == "OPTIONS" && target == "*");
}

void close_connection(boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

ConnectionDeadline::ConnectionDeadline(const boost::asio::any_io_executor& executor,
                                       std::function<void()> on_expiry)
    : timer_(executor, boost::asio::steady_timer::time_point::max()),
      on_expiry_(std::move(on_expiry)) {}

void ConnectionDeadline::start() {
    boost::asio::co_spawn(timer_.get_executor(), watch(shared_from_this()), boost::asio::detached);
}

void ConnectionDeadline::expire_after(std::chrono::steady_clock::duration delay) {
    if (!stopped_) {
        timer_.expires_after(delay);  // wakes the watcher, which waits for the new time
    }
}

void ConnectionDeadline::clear() {
    if (!stopped_) {
        timer_.expires_at(boost::asio::steady_timer::time_point::max());
    }
}

void ConnectionDeadline::set_on_expiry(std::function<void()> on_expiry) {
    if (!stopped_) {
        on_expiry_ = std::move(on_expiry);
    }
}

void ConnectionDeadline::stop() {
    stopped_ = true;
    on_expiry_ = nullptr;
    timer_.cancel();
}

// A wait ends either because the time passed or because a new time was set (the wait is then
// cancelled); only the first runs `on_expiry`, which may set the next time itself.
boost::asio::awaitable<void> ConnectionDeadline::watch(std::shared_ptr<ConnectionDeadline> self) {
    while (!self->stopped_) {
        co_await self->timer_.async_wait(kNoThrow);
        if (self->stopped_) {
            break;
        }
        if (self->timer_.expiry() <= std::chrono::steady_clock::now()) {
            self->timer_.expires_at(boost::asio::steady_timer::time_point::max());
            if (self->on_expiry_) {
                self->on_expiry_();
            }
        }
    }
}

}  // namespace qm::http
