#include "http/lan/discovery/lan_discovery.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <spdlog/logger.h>

#include <array>
#include <optional>
#include <utility>
#include <variant>

#include "core/lan/service/lan_presence.h"

namespace qm::http {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

constexpr auto kAwaitTuple = asio::as_tuple(asio::use_awaitable);

// A cancelled wait ends the task the way every cancelled task ends.
void throw_if_aborted(const boost::system::error_code& error) {
    if (error == asio::error::operation_aborted) {
        throw boost::system::system_error(error);
    }
}

// The outcome of one received datagram on the host.
struct DatagramOutcome {
    bool readable = false;
    std::optional<std::string> answer;
};

asio::awaitable<void> send_ignoring_failure(udp::socket& socket, const std::string& bytes,
                                            const udp::endpoint& to) {
    auto [error, sent] = co_await socket.async_send_to(asio::buffer(bytes), to, kAwaitTuple);
    throw_if_aborted(error);
    (void)sent;
}

LanIoError system_failure(const boost::system::error_code& error) {
    return LanIoError{LanIoError::Kind::kSystem, error.message()};
}

}  // namespace

bool is_loopback_discovery_address(const asio::ip::address_v4& address) {
    return address.to_bytes()[0] == 127;
}

asio::awaitable<LanIoError> run_lan_discovery(runtime::AsyncRuntime& runtime,
                                              runtime::ApiServerState state,
                                              asio::ip::address_v4 address, std::uint16_t port,
                                              std::chrono::steady_clock::duration period) {
    using namespace asio::experimental::awaitable_operators;
    const auto executor = co_await asio::this_coro::executor;
    const bool loopback = is_loopback_discovery_address(address);
    const HostCore host = state.host;

    udp::socket socket(executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) {
        socket.bind(udp::endpoint(address, port), error);
    }
    if (error) {
        co_return system_failure(error);
    }
    const auto group = asio::ip::make_address_v4(kLanDiscoveryGroup);
    if (!loopback) {
        socket.set_option(asio::socket_base::broadcast(true), error);
        if (error) {
            co_return system_failure(error);
        }
        // Without a multicast route the join fails; broadcast and unicast answers still work.
        boost::system::error_code ignored;
        socket.set_option(asio::ip::multicast::join_group(group, asio::ip::address_v4::any()),
                          ignored);
    }
    const udp::endpoint group_target(group, port);
    const udp::endpoint broadcast_target(asio::ip::address_v4::broadcast(), port);

    std::array<char, kLanDiscoveryBufferBytes> buffer{};
    udp::endpoint sender;
    asio::steady_timer timer(executor);
    auto next_tick = std::chrono::steady_clock::now();

    for (;;) {
        timer.expires_at(next_tick);
        auto event =
            co_await (timer.async_wait(kAwaitTuple) ||
                      socket.async_receive_from(asio::buffer(buffer), sender, kAwaitTuple));
        if (event.index() == 0) {
            auto [wait_error] = std::get<0>(event);
            throw_if_aborted(wait_error);
            // Missed periods are not made up: the next one is a period after this one.
            next_tick += period;
            if (const auto now = std::chrono::steady_clock::now(); next_tick < now) {
                next_tick = now;
            }

            auto housekeeping = [host] { run_peer_housekeeping(host); };
            auto kept = co_await runtime.run_blocking(std::move(housekeeping));
            if (!kept) {
                co_return LanIoError{LanIoError::Kind::kOther, kept.error().description};
            }
            auto take = [host] { return take_discovery_datagram(host); };
            auto datagram = co_await runtime.run_blocking(std::move(take));
            if (!datagram) {
                co_return LanIoError{LanIoError::Kind::kOther, datagram.error().description};
            }
            if (*datagram && !loopback) {
                co_await send_ignoring_failure(socket, (*datagram)->bytes, group_target);
                co_await send_ignoring_failure(socket, (*datagram)->bytes, broadcast_target);
                if ((*datagram)->requested && host.log) {
                    host.log->info("{}{}", kLanDiscoveryQuerySentLog, port);
                }
            }
            continue;
        }

        auto [receive_error, received] = std::get<1>(event);
        throw_if_aborted(receive_error);
        if (receive_error) {
            co_return system_failure(receive_error);
        }
        const udp::endpoint source = sender;
        auto handle = [host, bytes = std::string(buffer.data(), received),
                       source_ip = source.address().to_string()] {
            DatagramOutcome outcome;
            const auto kind = handle_discovery_datagram(host, bytes, source_ip);
            outcome.readable = kind.has_value();
            if (kind && *kind == "query") {
                outcome.answer = build_discovery_datagram(host, "announce");
            }
            return outcome;
        };
        auto outcome = co_await runtime.run_blocking(std::move(handle));
        if (!outcome) {
            co_return LanIoError{LanIoError::Kind::kOther, outcome.error().description};
        }
        if (outcome->answer) {
            co_await send_ignoring_failure(socket, *outcome->answer, source);
        }
        if (outcome->readable) {
            runtime::publish_host_events(state);
        }
    }
}

LanDiscoveryRunner lan_discovery_runner(runtime::AsyncRuntime& runtime,
                                        std::chrono::steady_clock::duration period) {
    runtime::AsyncRuntime* shared = &runtime;
    return [shared, period](runtime::ApiServerState state, asio::ip::address_v4 bind_address,
                            std::uint16_t port) {
        return run_lan_discovery(*shared, std::move(state), bind_address, port, period);
    };
}

}  // namespace qm::http
