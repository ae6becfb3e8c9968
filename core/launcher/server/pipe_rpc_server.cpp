#include "core/launcher/server/pipe_rpc_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/launcher/link/launcher_session.h"
#include "core/launcher/server/launcher_socket.h"
#include "core/runtime/async_runtime.h"
#include "core/util/text.h"

namespace qm {

struct PipeRpcServerThread::Ending {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
};

namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Acceptor = asio::local::stream_protocol::acceptor;
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
// An accept loop's end: none for success (the stop) or an abort, else its error text.
using LoopEnd = std::optional<std::string>;
using LoopEnds = asio::experimental::concurrent_channel<void(boost::system::error_code, LoopEnd)>;

struct Endpoint {
    std::string name;
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    Acceptor acceptor;
};

struct Server {
    std::unique_ptr<runtime::AsyncRuntime> owned_runtime;
    runtime::AsyncRuntime* runtime = nullptr;
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    std::shared_ptr<LauncherLink> link;
    PipeRequestHandler handler;
    std::shared_ptr<PipeRpcServerThread::Ending> ending;
};

// The running sessions of one endpoint.
struct EndpointSessions {
    explicit EndpointSessions(const asio::any_io_executor& executor) : changed(executor, 1) {}
    std::size_t running = 0;  // read and changed on the server's one thread only
    std::map<std::uint64_t, runtime::TaskHandle> tasks;
    // Each running connection's session (once registered) and when it was accepted; same thread.
    struct Accepted {
        std::chrono::steady_clock::time_point at;
        std::weak_ptr<LauncherSession> session;
    };
    std::map<std::uint64_t, Accepted> accepted;
    Signal changed;  // marked when a session ends

    void abort_all() {
        for (auto& [number, task] : tasks) {
            task.cancel();
        }
    }
};

// Removes the socket file when it is still the one this server bound.
void remove_own_socket(const Endpoint& endpoint) {
    struct stat info {};
    if (::lstat(endpoint.path.c_str(), &info) == 0 && info.st_dev == endpoint.device &&
        info.st_ino == endpoint.inode) {
        ::unlink(endpoint.path.c_str());
    }
}

asio::awaitable<void> serve_session(std::shared_ptr<Server> server, std::string name,
                                    std::shared_ptr<Socket> socket,
                                    std::shared_ptr<EndpointSessions> sessions,
                                    std::uint64_t number) {
    struct Leaving {
        EndpointSessions& sessions;
        std::uint64_t number;
        ~Leaving() {
            --sessions.running;
            sessions.tasks.erase(number);
            sessions.accepted.erase(number);
            sessions.changed.try_send(boost::system::error_code{});
        }
    } leaving{*sessions, number};
    // A connection that ended with an error (a broken frame, a write that timed out) says so in
    // the log, so that a launcher's author can see why; the server itself goes on.
    auto started = [sessions, number](const std::shared_ptr<LauncherSession>& session) {
        if (const auto entry = sessions->accepted.find(number); entry != sessions->accepted.end()) {
            entry->second.session = session;
        }
    };
    const Expected<void, std::string> ended =
        co_await run_pipe_session(*server->runtime, std::move(*socket), name, server->link,
                                  server->handler, std::move(started));
    if (!ended) {
        spdlog::warn("Launcher connection on {} ended: {}", name, capped_for_log(ended.error()));
    }
}

// With every session of the endpoint taken and a client waiting: ends the oldest connection
// that has not answered the readiness ping within kPipeFrameLimit of its accept (a client that
// connects and stays silent would otherwise hold its place for good). Launchers that answered
// are never ended for a newcomer. Whether one was ended.
bool end_oldest_silent(EndpointSessions& sessions) {
    const auto overdue = std::chrono::steady_clock::now() - kPipeFrameLimit;
    for (auto& [number, accepted] : sessions.accepted) {
        const std::shared_ptr<LauncherSession> session = accepted.session.lock();
        if (accepted.at <= overdue && (!session || !session->ready())) {
            if (const auto task = sessions.tasks.find(number); task != sessions.tasks.end()) {
                task->second.cancel();
                return true;
            }
        }
    }
    return false;
}

// Waits until a session of the endpoint is free, making room by end_oldest_silent.
asio::awaitable<void> wait_for_free_session(EndpointSessions& sessions) {
    using namespace asio::experimental::awaitable_operators;
    while (sessions.running >= kSessionsPerPipeName) {
        if (end_oldest_silent(sessions)) {
            co_await sessions.changed.async_receive(asio::use_awaitable);
            continue;
        }
        // A session's end, or a silent one growing overdue.
        asio::steady_timer pause(co_await asio::this_coro::executor, kPipePollInterval);
        co_await (sessions.changed.async_receive(asio::use_awaitable) ||
                  pause.async_wait(asio::use_awaitable));
    }
}

asio::awaitable<LoopEnd> accept_clients(std::shared_ptr<Server> server, Endpoint& endpoint,
                                        std::shared_ptr<EndpointSessions> sessions) {
    for (;;) {
        auto [error, accepted] =
            co_await endpoint.acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (error) {
            co_return error.message();
        }
        const auto uid = launcher_peer_uid(accepted.native_handle());
        if (!uid || *uid != ::geteuid()) {
            spdlog::warn(
                "Launcher connection on {} refused: {}", endpoint.name,
                uid ? fmt::format("its peer runs as user {}, not as user {}", *uid, ::geteuid())
                    : "its peer's user is unknown: " + uid.error());
            continue;  // closed as it goes out of scope
        }
        // Accepted first, so that a client waiting for a place is known to be there.
        co_await wait_for_free_session(*sessions);
        const std::uint64_t number = server->runtime->next_task_number();
        auto socket = std::make_shared<Socket>(std::move(accepted));
        auto task = [server, name = endpoint.name, socket, sessions, number] {
            return serve_session(server, name, socket, sessions, number);
        };
        ++sessions->running;
        sessions->accepted.emplace(
            number,
            EndpointSessions::Accepted{.at = std::chrono::steady_clock::now(), .session = {}});
        sessions->tasks.emplace(number, server->runtime->spawn(std::move(task)));
    }
}

// Sleeps until the stop is requested: the stop's wake marks the signal.
asio::awaitable<void> wait_for_stop(LauncherLink& link) {
    auto stopped = std::make_shared<Signal>(co_await asio::this_coro::executor, 1);
    auto mark = [stopped] { stopped->try_send(boost::system::error_code{}); };
    const VerbRpcStop::Wake wake = link.verb_rpc_stop.on_request(std::move(mark));
    while (!link.verb_rpc_stop.requested()) {
        co_await stopped->async_receive(asio::use_awaitable);
    }
}

// One endpoint's accept loop, until the stop (success, after its sessions ended) or a failure.
asio::awaitable<LoopEnd> accept_pipe_clients(std::shared_ptr<Server> server, Endpoint& endpoint) {
    using namespace asio::experimental::awaitable_operators;
    auto sessions = std::make_shared<EndpointSessions>(co_await asio::this_coro::executor);
    // An aborted loop drops its sessions.
    struct AbortSessions {
        EndpointSessions& sessions;
        ~AbortSessions() { sessions.abort_all(); }
    } abort_sessions{*sessions};
    auto ended =
        co_await (accept_clients(server, endpoint, sessions) || wait_for_stop(*server->link));
    if (ended.index() == 0) {
        co_return std::get<0>(std::move(ended));
    }
    sessions->abort_all();
    while (sessions->running > 0) {
        co_await sessions->changed.async_receive(asio::use_awaitable);
    }
    co_return std::nullopt;
}

asio::awaitable<void> run_accept_loop(std::shared_ptr<Server> server, Endpoint& endpoint,
                                      std::shared_ptr<LoopEnds> ends) {
    LoopEnd end;
    try {
        end = co_await accept_pipe_clients(server, endpoint);
    } catch (const std::exception&) {
        end = std::nullopt;  // aborted
    }
    ends->try_send(boost::system::error_code{}, std::move(end));
}

// Ends the server: its runtime is shut down and dropped on a thread of its own (not one of the
// runtime's), then whoever waits for the end is told.
void drop_server_runtime(Server& server) {
    std::thread([runtime = std::move(server.owned_runtime), ending = server.ending]() mutable {
        runtime->shutdown();
        runtime.reset();
        {
            const std::lock_guard lock(ending->lock);
            ending->ended = true;
        }
        ending->changed.notify_all();
    }).detach();
}

asio::awaitable<void> serve_pipe_rpc(std::shared_ptr<Server> server) {
    const std::size_t count = server->endpoints.size();
    auto ends = std::make_shared<LoopEnds>(co_await asio::this_coro::executor, count);
    std::vector<runtime::TaskHandle> loops;
    for (std::unique_ptr<Endpoint>& endpoint : server->endpoints) {
        Endpoint* place = endpoint.get();
        auto task = [server, place, ends] { return run_accept_loop(server, *place, ends); };
        loops.push_back(server->runtime->spawn(std::move(task)));
    }
    try {
        const LoopEnd first = co_await ends->async_receive(asio::use_awaitable);
        if (first) {
            const std::string line = fmt::format("{}{}\n", kVerbRpcErrorPrefix, *first);
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        }
        for (runtime::TaskHandle& loop : loops) {
            loop.cancel();
        }
        for (std::size_t left = count - 1; left > 0; --left) {
            (void)co_await ends->async_receive(asio::use_awaitable);
        }
    } catch (const std::exception&) {
        // The runtime is shutting down under the server.
    }
    close_all_launcher_sessions(server->link->registry);
    server->link->verb_rpc_listener_ready.store(false);
    for (const std::unique_ptr<Endpoint>& endpoint : server->endpoints) {
        remove_own_socket(*endpoint);
    }
    server->endpoints.clear();
    drop_server_runtime(*server);
}

}  // namespace

PipeRpcServerThread::PipeRpcServerThread(std::shared_ptr<Ending> ending)
    : ending_(std::move(ending)) {}

bool PipeRpcServerThread::wait_until_ended(std::chrono::milliseconds limit) const {
    std::unique_lock lock(ending_->lock);
    return ending_->changed.wait_for(lock, limit, [this] { return ending_->ended; });
}

bool verb_rpc_enabled(std::optional<std::string_view> variable, bool headless) {
    if (variable == "1") {
        return true;
    }
    if (variable == "0") {
        return false;
    }
    return !headless;
}

Expected<std::vector<PipeRpcServerThread>, std::string> start_pipe_rpc_server(
    PipeRpcServerOptions options) {
    for (const std::string& name : options.pipe_names) {
        if (std::ranges::find(kRefusedPipeNames, name) != std::end(kRefusedPipeNames)) {
            return std::unexpected(fmt::format(
                "This edition's verb RPC must not listen on the older edition's pipe name \"{}\".",
                name));
        }
    }
    if (!verb_rpc_enabled(options.verb_pipe, options.headless)) {
        return std::vector<PipeRpcServerThread>{};
    }
    auto runtime = runtime::AsyncRuntime::start(runtime::RuntimeOptions{
        .workers = 1,
        .worker_name = std::string(kVerbRpcThreadName),
    });
    if (!runtime) {
        return std::unexpected(std::move(runtime.error()));
    }
    auto server = std::make_shared<Server>();
    server->runtime = runtime->get();
    server->link = options.link;
    server->handler = std::move(options.handler);
    server->ending = std::make_shared<PipeRpcServerThread::Ending>();
    const auto give_up = [&server](std::string text) {
        for (const std::unique_ptr<Endpoint>& endpoint : server->endpoints) {
            remove_own_socket(*endpoint);
        }
        server->endpoints.clear();  // before the runtime their acceptors belong to
        return std::unexpected(std::move(text));
    };
    for (const std::string& name : options.pipe_names) {
        auto path = launcher_socket_path(options.runtime_folder, options.instance_tag, name);
        auto listening = listen_launcher_socket(path);
        if (!listening) {
            return give_up(std::move(listening.error()));
        }
        struct stat info {};
        ::lstat(path.c_str(), &info);
        auto endpoint = std::make_unique<Endpoint>(Endpoint{
            .name = name,
            .path = path,
            .device = info.st_dev,
            .inode = info.st_ino,
            .acceptor = Acceptor((*runtime)->io_context()),
        });
        // The acceptor owns a duplicate; the original closes with `listening`.
        const int owned = ::fcntl(listening->get(), F_DUPFD_CLOEXEC, 0);
        boost::system::error_code error;
        if (owned < 0) {
            error.assign(errno, boost::system::system_category());
        } else {
            endpoint->acceptor.assign(asio::local::stream_protocol(), owned, error);
            if (error) {
                ::close(owned);
            }
        }
        if (error) {
            ::unlink(path.c_str());
            return give_up(error.message());
        }
        server->endpoints.push_back(std::move(endpoint));
    }
    options.link->verb_rpc_listener_ready.store(true);
    server->owned_runtime = std::move(*runtime);
    auto main_task = [server] { return serve_pipe_rpc(server); };
    server->runtime->spawn(std::move(main_task));
    std::vector<PipeRpcServerThread> threads;
    threads.emplace_back(server->ending);
    return threads;
}

}  // namespace qm
