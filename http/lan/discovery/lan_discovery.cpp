/*
 * Runs discovery over one UDP socket with two coroutines side by side: a loop that waits for
 * either a periodic tick or a datagram, and a prober that the loop wakes through a one-slot
 * channel. Work on the LAN context goes through run_blocking, while the socket calls stay in the
 * coroutines. A failed send is ignored, but a failed receive or blocking task ends the run. The
 * first coroutine to return an error cancels the other and its error becomes the result;
 * cancellation from outside leaves as an exception instead.
 */
#include "http/lan/discovery/lan_discovery.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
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

#include "core/lan/context/lan_context.h"
#include "core/lan/service/lan_presence.h"
#include "http/lan/discovery/discovery_source_limit.h"

namespace qm::http {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Errors come back as the first tuple element instead of being thrown, so each caller can tell a
// cancelled wait from a real failure.
constexpr auto kAwaitTuple = asio::as_tuple(asio::use_awaitable);

// A cancelled wait ends the task the way every cancelled task ends.
void throw_if_aborted(const boost::system::error_code& error) {
    if (error == asio::error::operation_aborted) {
        throw boost::system::system_error(error);
    }
}

// The outcome of one received datagram on the host.
struct DatagramOutcome {
    bool candidate_heard = false;
    std::optional<std::string> answer;
};

asio::awaitable<void> send_ignoring_failure(udp::socket& socket, const std::string& bytes,
                                            const udp::endpoint& to) {
    // Every error but cancellation is dropped, so an unreachable network does not end the loop.
    auto [error, sent] = co_await socket.async_send_to(asio::buffer(bytes), to, kAwaitTuple);
    throw_if_aborted(error);
    (void)sent;
}

LanIoError system_failure(const boost::system::error_code& error) {
    return LanIoError{LanIoError::Kind::kSystem, error.message()};
}

// Holds at most one wake-up: a probe asked for while one runs makes one more run after it.
using CandidateSignal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// The socket is only borrowed: it lives in the frame of run_lan_discovery, which waits until the
// loop has ended. On loopback the two targets stay unused.
struct DiscoverySocket {
    udp::socket& socket;
    bool loopback = false;
    std::uint16_t port = 0;
    udp::endpoint group_target;
    udp::endpoint broadcast_target;
};

// Each period's housekeeping and datagram, and every datagram received, one at a time.
asio::awaitable<LanIoError> serve_discovery(runtime::AsyncRuntime& runtime,
                                            LanContext lan,
                                            DiscoverySocket discovery,
                                            std::chrono::steady_clock::duration period,
                                            CandidateSignal& candidate_heard) {
    using namespace asio::experimental::awaitable_operators;
    const auto executor = co_await asio::this_coro::executor;
    udp::socket& socket = discovery.socket;

    std::array<char, kLanDiscoveryBufferBytes> buffer{};
    udp::endpoint sender;
    asio::steady_timer timer(executor);
    // Due at once, so the first housekeeping does not wait a full period.
    auto next_tick = std::chrono::steady_clock::now();
    DiscoverySourceLimit budget;

    for (;;) {
        timer.expires_at(next_tick);
        // The operation that loses is cancelled and has finished before this resumes, so no
        // receive into the buffer outlives its pass. The timer is set to a fixed moment, so
        // incoming datagrams do not push the tick back.
        auto event =
            co_await (timer.async_wait(kAwaitTuple) ||
                      socket.async_receive_from(asio::buffer(buffer), sender, kAwaitTuple));
        if (event.index() == 0) {
            auto [wait_error] = std::get<0>(event);
            throw_if_aborted(wait_error);
            // Missed periods are not made up: the next one is a period after this one.
            next_tick += period;
            // With a 10 s period, a tick due at 0 s but reached at 25 s would leave the next one
            // at 10 s; it is set to 25 s, so one tick follows at once and the one after is due at
            // 35 s.
            if (const auto now = std::chrono::steady_clock::now(); next_tick < now) {
                next_tick = now;
            }

            auto housekeeping = [lan] { run_peer_housekeeping(lan); };
            auto kept = co_await runtime.run_blocking(std::move(housekeeping));
            if (!kept) {
                co_return LanIoError{LanIoError::Kind::kOther, kept.error().description};
            }
            auto take = [lan] { return take_discovery_datagram(lan); };
            // The result has two layers: the outer one fails when the task failed, the inner one
            // is empty when there is nothing to send. On loopback the datagram is still taken,
            // just not sent.
            auto datagram = co_await runtime.run_blocking(std::move(take));
            if (!datagram) {
                co_return LanIoError{LanIoError::Kind::kOther, datagram.error().description};
            }
            if (*datagram && !discovery.loopback) {
                co_await send_ignoring_failure(socket, (*datagram)->bytes, discovery.group_target);
                co_await send_ignoring_failure(socket, (*datagram)->bytes,
                                               discovery.broadcast_target);
                if ((*datagram)->requested && lan.log) {
                    lan.log->info("{}{}", kLanDiscoveryQuerySentLog, discovery.port);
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
        // The port is left out, so every socket at one address draws on the same budget.
        std::string source_ip = source.address().to_string();
        // A flood is dropped here, before it costs the host anything or earns an answer.
        if (!budget.admit(source_ip, std::chrono::steady_clock::now())) {
            continue;
        }
        // The task owns copies of the bytes and the address, so it does not depend on the receive
        // buffer. It takes source_ip by move, so the budget check has to come first.
        auto handle = [lan, bytes = std::string(buffer.data(), received),
                       source_ip = std::move(source_ip)] {
            DatagramOutcome outcome;
            const auto receipt = handle_discovery_datagram(lan, bytes, source_ip);
            outcome.candidate_heard = receipt && receipt->candidate_heard;
            // Only a query earns an answer, and the answer is an announce, so two hosts do not
            // keep answering each other.
            if (receipt && receipt->kind == "query") {
                outcome.answer = build_discovery_datagram(lan, "announce");
            }
            return outcome;
        };
        auto outcome = co_await runtime.run_blocking(std::move(handle));
        if (!outcome) {
            co_return LanIoError{LanIoError::Kind::kOther, outcome.error().description};
        }
        if (outcome->candidate_heard) {
            // A probe already asked for covers this candidate too.
            (void)candidate_heard.try_send(boost::system::error_code{});
        }
        if (outcome->answer) {
            // Goes straight back to the sender's address and port, on loopback too, where nothing
            // is sent to the group.
            co_await send_ignoring_failure(socket, *outcome->answer, source);
        }
    }
}

// Probes the candidate addresses of paired devices soon after one is announced, beside the
// loop, so that a candidate that never answers holds up no datagram.
asio::awaitable<LanIoError> probe_candidates_when_heard(runtime::AsyncRuntime& runtime,
                                                        LanContext lan,
                                                        CandidateSignal& candidate_heard) {
    for (;;) {
        // The signal is taken out before the probe starts, so one that arrives during the probe
        // finds the slot free and leads to another run.
        auto [error] = co_await candidate_heard.async_receive(kAwaitTuple);
        if (error) {
            // Only the end of the task stops the wait.
            throw boost::system::system_error(asio::error::operation_aborted);
        }
        auto probe = [lan] { probe_peer_candidates(lan); };
        auto probed = co_await runtime.run_blocking(std::move(probe));
        if (!probed) {
            co_return LanIoError{LanIoError::Kind::kOther, probed.error().description};
        }
    }
}
}  // namespace

bool is_loopback_discovery_address(const asio::ip::address_v4& address) {
    return address.to_bytes()[0] == 127;
}

// Does not return while discovery works: a return value is always the failure that ended it. The
// period must be above zero, or the tick would be due on every pass.
asio::awaitable<LanIoError> run_lan_discovery(runtime::AsyncRuntime& runtime,
                                              LanContext lan, asio::ip::address_v4 address,
                                              std::uint16_t port,
                                              std::chrono::steady_clock::duration period) {
    using namespace asio::experimental::awaitable_operators;
    const auto executor = co_await asio::this_coro::executor;
    const bool loopback = is_loopback_discovery_address(address);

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
        // Sending to the broadcast address is refused without this option, and since send errors
        // are ignored later, a failure has to be reported here.
        socket.set_option(asio::socket_base::broadcast(true), error);
        if (error) {
            co_return system_failure(error);
        }
        // Without a multicast route the join fails; broadcast and unicast answers still work.
        boost::system::error_code ignored;
        socket.set_option(asio::ip::multicast::join_group(group, asio::ip::address_v4::any()),
                          ignored);
    }
    DiscoverySocket discovery{socket, loopback, port, udp::endpoint(group, port),
                              udp::endpoint(asio::ip::address_v4::broadcast(), port)};
    // Without the one slot, try_send would find no receiver during a probe and the wake-up would
    // be lost.
    CandidateSignal candidate_heard(executor, 1);
    // Resumes only after both coroutines have ended, so the socket and the channel, which they use
    // by reference, outlive them.
    auto ended = co_await (serve_discovery(runtime, lan, discovery, period, candidate_heard) ||
                           probe_candidates_when_heard(runtime, lan, candidate_heard));
    co_return std::visit([](LanIoError& failure) { return std::move(failure); }, ended);
}

// The runner keeps a plain pointer, so the runtime must outlive it and every coroutine it starts.
// The coroutine holds its own copy of the period, so the runner itself may go earlier.
LanDiscoveryRunner lan_discovery_runner(runtime::AsyncRuntime& runtime,
                                        std::chrono::steady_clock::duration period) {
    runtime::AsyncRuntime* shared = &runtime;
    return [shared, period](LanContext lan, asio::ip::address_v4 bind_address,
                            std::uint16_t port) {
        return run_lan_discovery(*shared, std::move(lan), bind_address, port, period);
    };
}

}  // namespace qm::http
