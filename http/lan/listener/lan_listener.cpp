#include "http/lan/listener/lan_listener.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "core/lan/protocol/lan_texts.h"
#include "core/lan/service/lan_listener_status.h"
#include "http/loopback/api_server.h"

namespace qm::http {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr std::size_t kConnectionSlots = 64;

LanIoError other_failure(std::string message) {
    return LanIoError{LanIoError::Kind::kOther, std::move(message)};
}

LanIoError system_failure(const boost::system::error_code& error) {
    return LanIoError{LanIoError::Kind::kSystem, error.message()};
}

// The run's counting semaphore. A slot is taken on the listener's strand; it is given back
// from whichever connection ends, which wakes a waiting take through its timer, on that
// strand, after the take is already waiting (the wake is posted there).
class ConnectionLimiter : public std::enable_shared_from_this<ConnectionLimiter> {
public:
    class Slot {
    public:
        explicit Slot(std::shared_ptr<ConnectionLimiter> limiter) : limiter_(std::move(limiter)) {}
        Slot(Slot&&) noexcept = default;
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (limiter_) {
                limiter_->release();
            }
        }

    private:
        std::shared_ptr<ConnectionLimiter> limiter_;
    };

    explicit ConnectionLimiter(std::size_t slots) : free_(slots) {}

    asio::awaitable<Slot> acquire() {
        for (;;) {
            std::shared_ptr<asio::steady_timer> timer;
            {
                std::lock_guard lock(mutex_);
                if (free_ > 0) {
                    --free_;
                    co_return Slot(shared_from_this());
                }
                timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                             asio::steady_timer::time_point::max());
                waiter_ = timer;
            }
            (void)co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
            std::lock_guard lock(mutex_);
            if (waiter_ == timer) {
                waiter_.reset();
            }
        }
    }

private:
    void release() {
        std::lock_guard lock(mutex_);
        ++free_;
        if (waiter_) {
            asio::post(waiter_->get_executor(), [timer = waiter_] { timer->cancel(); });
        }
    }

    std::mutex mutex_;
    std::size_t free_;
    std::shared_ptr<asio::steady_timer> waiter_;
};

// The run's live connections, so that the end of the run cuts them (their sockets closed on
// their own strands). A connection leaves the set as its task ends.
class ConnectionSet {
public:
    std::uint64_t add(const std::shared_ptr<LanTlsStream>& stream) {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++last_id_;
        streams_.emplace(id, stream);
        return id;
    }
    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        streams_.erase(id);
    }
    void cut_all() {
        std::unordered_map<std::uint64_t, std::weak_ptr<LanTlsStream>> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(streams_);
        }
        for (auto& [id, weak] : taken) {
            if (auto stream = weak.lock()) {
                asio::post(stream->get_executor(), [stream] {
                    boost::system::error_code ignored;
                    stream->lowest_layer().close(ignored);
                });
            }
        }
    }

private:
    std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::unordered_map<std::uint64_t, std::weak_ptr<LanTlsStream>> streams_;
};

asio::awaitable<void> run_connection(std::shared_ptr<LanTlsStream> stream, LanConnectionParts parts,
                                     ConnectionLimiter::Slot slot,
                                     std::shared_ptr<ConnectionSet> set, std::uint64_t id) {
    // The slot is held until this frame goes, whatever ends the task.
    const ConnectionLimiter::Slot held = std::move(slot);
    co_await serve_lan_tls_connection(stream, std::move(parts));
    set->remove(id);
}

// Serving one run until it fails (the failure) or is cancelled (an exception). `running` is set
// once the host was told that the port is served.
asio::awaitable<LanIoError> serve_run(const runtime::ApiServerState& state,
                                      runtime::AsyncRuntime& runtime,
                                      const LanListenerOptions& options, tcp::endpoint endpoint,
                                      tcp::acceptor& acceptor,
                                      const std::shared_ptr<ConnectionSet>& connections,
                                      bool& running) {
    const HostCore& host = state.host;
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        co_return system_failure(error);
    }

    auto read_material = [host = clone_host_handle(host)] { return lan_tls_material(host); };
    auto material = co_await runtime.run_blocking(std::move(read_material));
    if (!material) {
        co_return other_failure(material.error().description);
    }
    if (!*material) {
        co_return other_failure(std::string(kLanTlsIdentityMissing));
    }
    auto tls = make_lan_tls_context((*material)->certificate_der, (*material)->private_key_der);
    if (!tls) {
        co_return tls.error();
    }

    LanConnectionServer serve_connection = options.serve_connection;
    if (options.start_run) {
        auto start = [start_run = options.start_run, host = clone_host_handle(host)] {
            return start_run(host);
        };
        auto started = co_await runtime.run_blocking(std::move(start));
        if (!started) {
            co_return other_failure(started.error().description);
        }
        serve_connection = std::move(*started);
    }

    const auto limiter = std::make_shared<ConnectionLimiter>(kConnectionSlots);
    const tcp::endpoint local = acceptor.local_endpoint(error);
    if (error) {
        co_return system_failure(error);
    }
    auto clear_error = [host = clone_host_handle(host), port = local.port()] {
        record_lan_listener_error(host, port, "");
    };
    if (auto cleared = co_await runtime.run_blocking(std::move(clear_error)); !cleared) {
        co_return other_failure(cleared.error().description);
    }
    auto mark_running = [host = clone_host_handle(host)] { set_lan_listener_running(host, true); };
    running = true;
    if (auto marked = co_await runtime.run_blocking(std::move(mark_running)); !marked) {
        co_return other_failure(marked.error().description);
    }
    if (host.log) {
        host.log->info("Wyndlace HTTPS listening on {}:{}", local.address().to_string(),
                       local.port());
    }

    auto& io = runtime.io_context();
    for (;;) {
        auto [accepted, socket] = co_await acceptor.async_accept(
            asio::make_strand(io), asio::as_tuple(asio::use_awaitable));
        if (accepted) {
            co_return system_failure(accepted);
        }
        boost::system::error_code ignored;
        // Replies go out in small writes; without this a keep-alive peer waits on Nagle's timer.
        socket.set_option(tcp::no_delay(true), ignored);
        const tcp::endpoint remote = socket.remote_endpoint(ignored);
        std::string remote_text = socket_ip_text(remote);
        ConnectionLimiter::Slot slot = co_await limiter->acquire();
        auto stream = std::make_shared<LanTlsStream>(std::move(socket), **tls);
        const std::uint64_t id = connections->add(stream);
        LanConnectionParts parts{*tls, clone_host_handle(host), std::move(remote_text),
                                 serve_connection, options.handshake_limit};
        asio::co_spawn(stream->get_executor(),
                       run_connection(stream, std::move(parts), std::move(slot), connections, id),
                       asio::detached);
    }
}

// serve_lan_tls: one run's serving side. On its way out (failure or cancellation) the socket
// is closed, every connection cut and, when the port was served, the running flag cleared.
asio::awaitable<LanIoError> serve_lan_tls(runtime::ApiServerState state,
                                          runtime::AsyncRuntime& runtime,
                                          const LanListenerOptions& options,
                                          tcp::endpoint endpoint) {
    tcp::acceptor acceptor(co_await asio::this_coro::executor);
    const auto connections = std::make_shared<ConnectionSet>();
    bool running = false;
    std::optional<LanIoError> failure;
    std::exception_ptr cancelled;
    try {
        failure =
            co_await serve_run(state, runtime, options, endpoint, acceptor, connections, running);
    } catch (...) {
        cancelled = std::current_exception();
    }
    boost::system::error_code ignored;
    acceptor.close(ignored);
    connections->cut_all();
    if (running) {
        co_await asio::this_coro::reset_cancellation_state();
        auto mark_stopped = [host = clone_host_handle(state.host)] {
            set_lan_listener_running(host, false);
        };
        (void)co_await runtime.run_blocking(std::move(mark_stopped));
    }
    if (cancelled) {
        std::rethrow_exception(cancelled);
    }
    co_return std::move(*failure);
}

asio::awaitable<LanIoError> discovery_never_ends(runtime::ApiServerState state,
                                                 asio::ip::address_v4, std::uint16_t port) {
    if (state.host.log) {
        state.host.log->debug("LAN discovery on port {} skipped: it is not built", port);
    }
    asio::steady_timer forever(co_await asio::this_coro::executor,
                               asio::steady_timer::time_point::max());
    co_await forever.async_wait(asio::use_awaitable);
    co_return other_failure("LAN discovery ended");
}

// The server pair: serving and discovery together; the first failure ends both.
asio::awaitable<LanIoError> run_server_pair(runtime::ApiServerState state,
                                            runtime::AsyncRuntime& runtime,
                                            const LanListenerOptions& options,
                                            asio::ip::address_v4 bind_address, std::uint16_t port) {
    auto serving = serve_lan_tls(state, runtime, options, tcp::endpoint(bind_address, port));
    auto discovery = options.run_discovery(state, bind_address, port);
    auto first = co_await (std::move(serving) || std::move(discovery));
    co_return std::visit([](LanIoError& error) { return std::move(error); }, first);
}

// The port the settings ask for now (none while sharing is off), read on the blocking pool.
asio::awaitable<Expected<std::optional<std::uint16_t>, runtime::TaskEnd>> wanted_port(
    const HostCore& host, runtime::AsyncRuntime& runtime) {
    auto read = [host = clone_host_handle(host)] { return read_lan_listen_port(host); };
    co_return co_await runtime.run_blocking(std::move(read));
}

// The settings watcher of one run: none when the settings no longer ask for `port`, the
// failure when its settings job failed.
asio::awaitable<std::optional<LanIoError>> watch_settings(const HostCore& host,
                                                          runtime::AsyncRuntime& runtime,
                                                          runtime::IntervalTimer& timer,
                                                          std::uint16_t port) {
    for (;;) {
        co_await timer.tick();
        auto wanted = co_await wanted_port(host, runtime);
        if (!wanted) {
            co_return other_failure(wanted.error().description);
        }
        if (*wanted != port) {
            co_return std::nullopt;
        }
    }
}

}  // namespace

LanDiscoveryRunner unavailable_lan_discovery() {
    return &discovery_never_ends;
}

LanListenerOptions default_lan_listener_options() {
    LanListenerOptions options;
    options.bind_address = lan_listener_bind_address();
    return options;
}

std::string lan_listener_status_text(std::uint16_t port, std::string_view error) {
    return lan_listener_failure_text(port, error);
}

asio::awaitable<LanIoError> run_lan_listener(runtime::ApiServerState state,
                                             runtime::AsyncRuntime& runtime,
                                             LanListenerOptions options) {
    const HostCore& host = state.host;
    runtime::IntervalTimer timer(co_await asio::this_coro::executor, options.settings_poll);
    for (;;) {
        co_await timer.tick();
        auto wanted = co_await wanted_port(host, runtime);
        if (!wanted) {
            co_return other_failure(wanted.error().description);
        }
        if (!*wanted) {
            continue;
        }
        const std::uint16_t port = **wanted;
        auto pair = run_server_pair(state, runtime, options, options.bind_address, port);
        auto watcher = watch_settings(host, runtime, timer, port);
        auto outcome = co_await (std::move(pair) || std::move(watcher));
        if (outcome.index() == 1) {
            if (auto& failed = std::get<1>(outcome)) {
                co_return std::move(*failed);
            }
            continue;
        }
        const LanIoError& error = std::get<0>(outcome);
        if (host.log) {
            host.log->warn("Wyndlace LAN listener failed: {}", error.message);
        }
        auto record = [host = clone_host_handle(host), port,
                       text = lan_listener_status_text(port, error.message)] {
            set_lan_listener_running(host, false);
            record_lan_listener_error(host, port, text);
        };
        if (auto recorded = co_await runtime.run_blocking(std::move(record)); !recorded) {
            co_return other_failure(recorded.error().description);
        }
        asio::steady_timer pause(co_await asio::this_coro::executor, options.failure_pause);
        co_await pause.async_wait(asio::use_awaitable);
    }
}

}  // namespace qm::http
