#include "http/loopback/api_server.h"

#include <spdlog/logger.h>

#include <spdlog/spdlog.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/host/host_handle.h"
#include "core/util/free_memory.h"
#include "http/server/http_server.h"
#include "platform/api/system_info.h"

namespace qm::http {
namespace {

namespace asio = boost::asio;

constexpr std::chrono::seconds kFloodQuietPeriod{10};

std::shared_ptr<spdlog::logger> server_logger(const runtime::ApiServerState& state) {
    return state.host.log ? state.host.log : spdlog::default_logger();
}

void report_service_error(const runtime::UiEventSender& ui_events, spdlog::logger& log,
                          const std::string& error) {
    log.warn("Loopback API server stopped: {}", error);
    Json data = Json::object();
    data["service"] = "http";
    data["error"] = error;
    // Without a receiver the report is dropped, as intended.
    ui_events.send(runtime::UiEvent{"nativeServiceError", std::move(data)});
}

// RFC 5952: lower-case groups without leading zeros, the longest run of two or more zero
// groups (the first of equal runs) written as "::".
std::string ipv6_text(const asio::ip::address_v6::bytes_type& bytes) {
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    std::size_t best_start = groups.size();
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < groups.size();) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < groups.size() && groups[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    if (best_length < 2) {
        best_start = groups.size();
        best_length = 0;
    }
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == best_start) {
            text += "::";
            i += best_length - 1;
            continue;
        }
        if (!text.empty() && !text.ends_with(':')) {
            text += ':';
        }
        std::array<char, 4> digits{};
        const auto written =
            std::to_chars(digits.data(), digits.data() + digits.size(), groups[i], 16);
        text.append(digits.data(), written.ptr);
    }
    return text;
}

// Once requests were refused for want of room (a flood) and then none for a whole period, the
// memory the flood's connections and requests held is handed back to the system: the allocator
// keeps what was freed in its per-thread arenas, and the process would otherwise stay at its
// peak. Ends only by cancellation, when serving ends.
asio::awaitable<void> trim_after_floods(HostWorkLimit limit, runtime::AsyncRuntime& runtime) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    std::uint64_t seen = limit.refused();
    bool flooded = false;
    for (;;) {
        timer.expires_after(kFloodQuietPeriod);
        co_await timer.async_wait(asio::use_awaitable);
        const std::uint64_t refused = limit.refused();
        if (refused != seen) {
            seen = refused;
            flooded = true;
        } else if (flooded && limit.pending() == 0) {
            flooded = false;
            (void)runtime.post_blocking([] { give_back_free_memory(); });
        }
    }
}

}  // namespace

asio::awaitable<void> serve_loopback_api(asio::ip::tcp::acceptor listener,
                                         runtime::ApiServerState state,
                                         runtime::UiEventSender ui_events,
                                         runtime::AsyncRuntime& runtime,
                                         std::shared_ptr<WindowStateStore> window_states) {
    LoopbackApiOptions options;
    if (window_states) {
        options.window_states = std::move(window_states);
    }
    boost::system::error_code error;
    const auto local = listener.local_endpoint(error);
    if (!error) {
        options.allowed_origins = default_allowed_origins(local.port());
    }
    return serve_loopback_api(std::move(listener), std::move(state), std::move(ui_events), runtime,
                              std::move(options));
}

asio::awaitable<void> serve_loopback_api(asio::ip::tcp::acceptor listener,
                                         runtime::ApiServerState state,
                                         runtime::UiEventSender ui_events,
                                         runtime::AsyncRuntime& runtime,
                                         LoopbackApiOptions options) {
    const std::shared_ptr<spdlog::logger> log = server_logger(state);
    if (!listener.is_open()) {
        report_service_error(ui_events, *log, "the listening socket is not open");
        co_return;
    }
    if (log->should_log(spdlog::level::info) || options.port == 0) {
        boost::system::error_code error;
        const auto local = listener.local_endpoint(error);
        if (error) {
            report_service_error(ui_events, *log, error.message());
            co_return;
        }
        log->info("Loopback API server listening on {}:{}", local.address().to_string(),
                  local.port());
        if (options.port == 0) {
            options.port = local.port();  // the Host check needs the port the clients connect to
        }
    }
    const HostWorkLimit limit(options.max_pending_host_works);
    const HttpHandler router =
        build_api_router(RouteContext{std::move(state), &runtime, limit}, std::move(options));
    using namespace asio::experimental::awaitable_operators;
    auto ended = co_await (serve_http(listener, router) || trim_after_floods(limit, runtime));
    if (ended.index() == 0 && !std::get<0>(ended)) {
        report_service_error(ui_events, *log, std::get<0>(ended).error());
    }
}

asio::ip::address_v4 lan_listener_bind_address() {
    const auto marker =
        platform::process_system_info()->environment_variable(kIsolatedInstanceVariable);
    if (marker && *marker == "1") {
        return asio::ip::address_v4::loopback();
    }
    return asio::ip::address_v4::any();
}

std::string socket_ip_text(const asio::ip::tcp::endpoint& endpoint) {
    const asio::ip::address address = endpoint.address();
    if (address.is_v4()) {
        return address.to_v4().to_string();
    }
    const asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
    }
    return ipv6_text(v6.to_bytes());
}

}  // namespace qm::http
