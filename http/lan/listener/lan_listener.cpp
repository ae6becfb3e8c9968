#include "http/lan/listener/lan_listener.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/lan/service/lan_listener_status.h"
#include "http/loopback/api_server.h"

namespace qm::http {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
// Marked by each change of the LAN settings.
using SettingsMark = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

LanIoError other_failure(std::string message) {
    return LanIoError{LanIoError::Kind::kOther, std::move(message)};
}

LanIoError system_failure(const boost::system::error_code& error) {
    return LanIoError{LanIoError::Kind::kSystem, error.message()};
}

// The run's live connections, so that the end of the run cuts them (their sockets closed on
// their own strands), and the bounds that keep strangers from holding the port.
//
// Invariant: at most `per_source` connections of one address and at most `unauthenticated`
// connections in all are still unauthenticated; admitting one more first cuts the oldest
// unauthenticated connection of its own address when that address is at its bound, else, when
// all are taken, the oldest of the address that holds the most. Authenticated connections
// (at most `authenticated` of them) are never cut for a newer one, so a flood of idle or
// half-open connections costs a paired device nothing but the time of its own handshake.
class ConnectionTable : public std::enable_shared_from_this<ConnectionTable> {
public:
    explicit ConnectionTable(const LanConnectionBounds& bounds) : bounds_(bounds) {}

    std::shared_ptr<LanConnectionStanding> admit(const std::string& source,
                                                 const std::shared_ptr<LanTlsStream>& stream) {
        std::vector<std::shared_ptr<LanTlsStream>> cut;
        std::uint64_t id = 0;
        {
            std::lock_guard lock(mutex_);
            if (unauthenticated_of(source) >= bounds_.per_source) {
                take_oldest_unauthenticated(source, cut);
            } else if (unauthenticated_ >= bounds_.unauthenticated) {
                take_oldest_unauthenticated(busiest_source(), cut);
            }
            id = ++last_id_;
            entries_.emplace(id, Entry{source, stream, false});
            ++unauthenticated_;
            ++per_source_[source];
        }
        close_all(cut);
        return std::make_shared<Standing>(shared_from_this(), id);
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(id);
        if (found != entries_.end()) {
            forget(found);
        }
    }

    // Makes room when the process ran out of descriptors: the oldest unauthenticated
    // connection of the busiest address goes. False when there was none.
    bool shed_one() {
        std::vector<std::shared_ptr<LanTlsStream>> cut;
        {
            std::lock_guard lock(mutex_);
            if (unauthenticated_ == 0) {
                return false;
            }
            take_oldest_unauthenticated(busiest_source(), cut);
        }
        close_all(cut);
        return !cut.empty();
    }

    void cut_all() {
        std::vector<std::shared_ptr<LanTlsStream>> cut;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, entry] : entries_) {
                if (auto stream = entry.stream.lock()) {
                    cut.push_back(std::move(stream));
                }
            }
            entries_.clear();
            per_source_.clear();
            unauthenticated_ = 0;
            authenticated_ = 0;
        }
        close_all(cut);
    }

private:
    struct Entry {
        std::string source;
        std::weak_ptr<LanTlsStream> stream;
        bool authenticated = false;
    };

    class Standing final : public LanConnectionStanding {
    public:
        Standing(std::weak_ptr<ConnectionTable> table, std::uint64_t id)
            : table_(std::move(table)), id_(id) {}
        ~Standing() override {
            if (auto table = table_.lock()) {
                table->remove(id_);
            }
        }
        void authenticated() override {
            if (proved_.load()) {
                return;
            }
            if (auto table = table_.lock()) {
                proved_.store(table->promote(id_));
            }
        }
        bool is_authenticated() const override { return proved_.load(); }

    private:
        std::weak_ptr<ConnectionTable> table_;
        std::uint64_t id_;
        std::atomic<bool> proved_{false};
    };

    // True once the connection counts as authenticated (false while that pool is full: it
    // stays among the unauthenticated ones).
    bool promote(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(id);
        if (found == entries_.end() || authenticated_ >= bounds_.authenticated) {
            return false;
        }
        if (!found->second.authenticated) {
            found->second.authenticated = true;
            ++authenticated_;
            --unauthenticated_;
            if (--per_source_[found->second.source] == 0) {
                per_source_.erase(found->second.source);
            }
        }
        return true;
    }

    std::size_t unauthenticated_of(const std::string& source) const {
        const auto found = per_source_.find(source);
        return found == per_source_.end() ? 0 : found->second;
    }

    std::string busiest_source() const {
        std::string busiest;
        std::size_t most = 0;
        for (const auto& [source, count] : per_source_) {
            if (count > most) {
                busiest = source;
                most = count;
            }
        }
        return busiest;
    }

    // Entries are kept by id, which grows with every admission: the first match is the oldest.
    void take_oldest_unauthenticated(const std::string& source,
                                     std::vector<std::shared_ptr<LanTlsStream>>& cut) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!it->second.authenticated && it->second.source == source) {
                if (auto stream = it->second.stream.lock()) {
                    cut.push_back(std::move(stream));
                }
                forget(it);
                return;
            }
        }
    }

    void forget(std::map<std::uint64_t, Entry>::iterator it) {
        if (it->second.authenticated) {
            --authenticated_;
        } else {
            --unauthenticated_;
            if (--per_source_[it->second.source] == 0) {
                per_source_.erase(it->second.source);
            }
        }
        entries_.erase(it);
    }

    static void close_all(std::vector<std::shared_ptr<LanTlsStream>>& streams) {
        for (auto& stream : streams) {
            asio::post(stream->get_executor(), [stream] {
                boost::system::error_code ignored;
                stream->lowest_layer().close(ignored);
            });
        }
    }

    const LanConnectionBounds bounds_;
    std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::map<std::uint64_t, Entry> entries_;
    std::unordered_map<std::string, std::size_t> per_source_;  // unauthenticated ones only
    std::size_t unauthenticated_ = 0;
    std::size_t authenticated_ = 0;
};

// Accept failures that say nothing about the listening socket: a connection that went before
// it was taken, or the process (or system) out of descriptors or memory for the moment.
bool is_passing_accept_failure(const boost::system::error_code& error) {
    switch (error.value()) {
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case EINTR:
        case EAGAIN:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

bool is_resource_shortage(const boost::system::error_code& error) {
    return error.value() == EMFILE || error.value() == ENFILE || error.value() == ENOBUFS ||
           error.value() == ENOMEM;
}

asio::awaitable<void> run_connection(std::shared_ptr<LanTlsStream> stream,
                                     LanConnectionParts parts) {
    co_await serve_lan_tls_connection(std::move(stream), std::move(parts));
}

// Serving one run until it fails (the failure) or is cancelled (an exception). `running` is set
// once the host was told that the port is served.
asio::awaitable<LanIoError> serve_run(const LanContext& lan, runtime::AsyncRuntime& runtime,
                                      const LanListenerOptions& options, tcp::endpoint endpoint,
                                      tcp::acceptor& acceptor,
                                      const std::shared_ptr<ConnectionTable>& connections,
                                      bool& running) {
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

    auto read_material = [lan = lan] { return lan_tls_material(lan); };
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
        auto start = [start_run = options.start_run, lan = lan] { return start_run(lan); };
        auto started = co_await runtime.run_blocking(std::move(start));
        if (!started) {
            co_return other_failure(started.error().description);
        }
        serve_connection = std::move(*started);
    }

    const tcp::endpoint local = acceptor.local_endpoint(error);
    if (error) {
        co_return system_failure(error);
    }
    auto clear_error = [lan = lan, port = local.port()] {
        record_lan_listener_error(lan, port, "");
    };
    if (auto cleared = co_await runtime.run_blocking(std::move(clear_error)); !cleared) {
        co_return other_failure(cleared.error().description);
    }
    auto mark_running = [lan = lan] { set_lan_listener_running(lan, true); };
    running = true;
    if (auto marked = co_await runtime.run_blocking(std::move(mark_running)); !marked) {
        co_return other_failure(marked.error().description);
    }
    if (lan.log) {
        lan.log->info("Wyndlace HTTPS listening on {}:{}", local.address().to_string(),
                      local.port());
    }

    auto& io = runtime.io_context();
    for (;;) {
        auto [accepted, socket] = co_await acceptor.async_accept(
            asio::make_strand(io), asio::as_tuple(asio::use_awaitable));
        if (accepted && is_resource_shortage(accepted)) {
            // Out of descriptors: make room from the strangers' connections and look again a
            // little later, never in a busy loop.
            connections->shed_one();
            asio::steady_timer pause(co_await asio::this_coro::executor,
                                     std::chrono::milliseconds(50));
            (void)co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        if (accepted && is_passing_accept_failure(accepted)) {
            continue;
        }
        if (accepted) {
            co_return system_failure(accepted);
        }
        boost::system::error_code ignored;
        // Replies go out in small writes; without this a keep-alive peer waits on Nagle's timer.
        socket.set_option(tcp::no_delay(true), ignored);
        const tcp::endpoint remote = socket.remote_endpoint(ignored);
        std::string remote_text = socket_ip_text(remote);
        auto stream = std::make_shared<LanTlsStream>(std::move(socket), **tls);
        std::shared_ptr<LanConnectionStanding> standing = connections->admit(remote_text, stream);
        LanConnectionParts parts{*tls,
                                 lan,
                                 std::move(remote_text),
                                 serve_connection,
                                 std::move(standing),
                                 options.handshake_limit};
        asio::co_spawn(stream->get_executor(), run_connection(stream, std::move(parts)),
                       asio::detached);
    }
}

// serve_lan_tls: one run's serving side. On its way out (failure or cancellation) the socket
// is closed, every connection cut and, when the port was served, the running flag cleared.
asio::awaitable<LanIoError> serve_lan_tls(LanContext lan, runtime::AsyncRuntime& runtime,
                                          const LanListenerOptions& options,
                                          tcp::endpoint endpoint) {
    tcp::acceptor acceptor(co_await asio::this_coro::executor);
    const auto connections = std::make_shared<ConnectionTable>(options.bounds);
    bool running = false;
    std::optional<LanIoError> failure;
    std::exception_ptr cancelled;
    try {
        failure =
            co_await serve_run(lan, runtime, options, endpoint, acceptor, connections, running);
    } catch (...) {
        cancelled = std::current_exception();
    }
    boost::system::error_code ignored;
    acceptor.close(ignored);
    connections->cut_all();
    if (running) {
        co_await asio::this_coro::reset_cancellation_state();
        auto mark_stopped = [lan] { set_lan_listener_running(lan, false); };
        (void)co_await runtime.run_blocking(std::move(mark_stopped));
    }
    if (cancelled) {
        std::rethrow_exception(cancelled);
    }
    co_return std::move(*failure);
}

asio::awaitable<LanIoError> discovery_never_ends(LanContext lan, asio::ip::address_v4,
                                                 std::uint16_t port) {
    if (lan.log) {
        lan.log->debug("LAN discovery on port {} skipped: it is not built", port);
    }
    asio::steady_timer forever(co_await asio::this_coro::executor,
                               asio::steady_timer::time_point::max());
    co_await forever.async_wait(asio::use_awaitable);
    co_return other_failure("LAN discovery ended");
}

// The server pair: serving and discovery together; the first failure ends both.
asio::awaitable<LanIoError> run_server_pair(LanContext lan, runtime::AsyncRuntime& runtime,
                                            const LanListenerOptions& options,
                                            asio::ip::address_v4 bind_address, std::uint16_t port) {
    auto serving = serve_lan_tls(lan, runtime, options, tcp::endpoint(bind_address, port));
    auto discovery = options.run_discovery(lan, bind_address, port);
    auto first = co_await (std::move(serving) || std::move(discovery));
    co_return std::visit([](LanIoError& error) { return std::move(error); }, first);
}

// The port the settings ask for now (none while sharing is off), read on the blocking pool.
asio::awaitable<Expected<std::optional<std::uint16_t>, runtime::TaskEnd>> wanted_port(
    const LanContext& lan, runtime::AsyncRuntime& runtime) {
    auto read = [lan = lan] { return read_lan_listen_port(lan); };
    co_return co_await runtime.run_blocking(std::move(read));
}

// The settings' change signal of the LAN state, read on the blocking pool.
asio::awaitable<Expected<std::shared_ptr<WakeList>, runtime::TaskEnd>> settings_signal(
    const LanContext& lan, runtime::AsyncRuntime& runtime) {
    auto read = [lan = lan] { return lan.state->lock()->settings_changed; };
    co_return co_await runtime.run_blocking(std::move(read));
}

// The settings watcher of one run: sleeps until the settings change, then none when they no
// longer ask for `port`, the failure when its settings job failed.
asio::awaitable<std::optional<LanIoError>> watch_settings(const LanContext& lan,
                                                          runtime::AsyncRuntime& runtime,
                                                          SettingsMark& changed,
                                                          std::uint16_t port) {
    for (;;) {
        co_await changed.async_receive(asio::use_awaitable);
        auto wanted = co_await wanted_port(lan, runtime);
        if (!wanted) {
            co_return other_failure(wanted.error().description);
        }
        if (*wanted != port) {
            co_return std::nullopt;
        }
    }
}

// Every connection is a descriptor, and the soft limit is often 1,024: a flood of idle
// connections would otherwise leave none for the store, the log or a paired device.
void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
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
    // A port taken by another program or closed to this user is said in the user's words (the
    // log keeps the system's); any other failure keeps the system's text.
    const boost::system::error_code in_use = asio::error::address_in_use;
    const boost::system::error_code denied = asio::error::access_denied;
    if (error == in_use.message())
        return lan_listener_failure_text(port, lan_ui_text(lan_texts::kPortInUse));
    if (error == denied.message())
        return lan_listener_failure_text(port, lan_ui_text(lan_texts::kPortNotPermitted));
    return lan_listener_failure_text(port, error);
}

asio::awaitable<LanIoError> run_lan_listener(LanContext lan, runtime::AsyncRuntime& runtime,
                                             LanListenerOptions options) {
    raise_descriptor_limit();
    // Registered before the first read, so that no change after it goes unseen.
    auto changed = std::make_shared<SettingsMark>(co_await asio::this_coro::executor, 1);
    auto signal = co_await settings_signal(lan, runtime);
    if (!signal) {
        co_return other_failure(signal.error().description);
    }
    auto mark = [changed] { changed->try_send(boost::system::error_code{}); };
    const WakeList::Wake wake = (*signal)->add(std::move(mark));
    for (;;) {
        auto wanted = co_await wanted_port(lan, runtime);
        if (!wanted) {
            co_return other_failure(wanted.error().description);
        }
        if (!*wanted) {
            // Sharing is off: nothing to do until the settings change.
            co_await changed->async_receive(asio::use_awaitable);
            continue;
        }
        const std::uint16_t port = **wanted;
        auto pair = run_server_pair(lan, runtime, options, options.bind_address, port);
        auto watcher = watch_settings(lan, runtime, *changed, port);
        auto outcome = co_await (std::move(pair) || std::move(watcher));
        if (outcome.index() == 1) {
            if (auto& failed = std::get<1>(outcome)) {
                co_return std::move(*failed);
            }
            continue;
        }
        const LanIoError& error = std::get<0>(outcome);
        if (lan.log) {
            lan.log->warn("Wyndlace LAN listener failed: {}", error.message);
        }
        auto record = [lan = lan, port, text = lan_listener_status_text(port, error.message)] {
            set_lan_listener_running(lan, false);
            record_lan_listener_error(lan, port, text);
        };
        if (auto recorded = co_await runtime.run_blocking(std::move(record)); !recorded) {
            co_return other_failure(recorded.error().description);
        }
        asio::steady_timer pause(co_await asio::this_coro::executor, options.failure_pause);
        co_await pause.async_wait(asio::use_awaitable);
    }
}

}  // namespace qm::http
