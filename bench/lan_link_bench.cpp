// The LAN port in one process: this device's listener, TLS and request layer on the host's
// runtime, and a plain OpenSSL client that asks for the device description.
// The listener uses the desktop's RSA 3072 identity.
//   BM_HandshakeAndInfo: a new TLS connection, its handshake and one info request per iteration
//     (goal: at most 10 ms on the veth link of bench/lan_link_bench.sh);
//   BM_KeptAliveInfoRequests: info requests on 8 kept-alive connections in turn (goal: 500 a
//     second or more) with the resident memory the run added as the counter rss_added_mb (goal:
//     at most 50 MB);
//   BM_CopyToPollAnswer: a copy on this desktop handed to the phone-sync capture (what the
//     clipboard monitor does once the copy has settled, 180 ms) until a paired phone's waiting
//     long poll has the event over TLS (goal: at most 20 ms after the settle);
//   BM_IdleLongPolls: 100 phones' long polls waiting while nothing changes, with the process's
//     CPU over 3 s as the counter cpu_percent (goal: at most 0.1 %; cpu_percent_no_polls is the
//     same process without them) and the threads added since before the polls as threads_added
//     (the blocking pool's, started on demand for the 100 credential checks, idle afterwards).
//     The listener serves at most 64 connections at once, so the 100 polls are handed to the
//     phone-sync endpoints directly, each a task of the runtime.
// QM_LAN_BENCH_CLIENT_NETNS names a network namespace (/proc/<pid>/ns/net) the client joins and
// QM_LAN_BENCH_SERVER_ADDRESS the listener's address as seen from there; without them the
// client connects over the loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/host/host_handle.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/sync/capture/sync_capture.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/util/hash.h"
#include "core/util/json.h"
#include "http/lan/listener/lan_listener.h"
#include "http/lan/peer/lan_connection.h"
#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"
#include "tests/support/blank_host.h"
#include "tests/support/lan_link_host.h"
#include "tests/support/lan_test_context.h"

namespace qm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::any(), 0});
    return probe.local_endpoint().port();
}

std::int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// One listener serving for the whole program.
class LanLinkServer {
public:
    LanLinkServer() : host_(test::blank_host_core()), port_(free_port()) {
        // The desktop's key (RSA 3072), the slower of the two to sign a handshake with.
        LanState state = test::lan_link_state("0123456789abcdef0123456789abcdef", port_,
                                              LanKeyKind::Rsa3072, "Bench");
        state.settings.enabled = true;
        LanContext lan;
        lan.state = std::make_shared<Guarded<LanState>>(std::move(state));
        // Phone sync on, with one paired phone; its state lives in a folder of the run's own.
        char folder[] = "/tmp/qm-phone-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            throw std::runtime_error("no folder for the sync state");
        }
        folder_ = folder;
        lan.clipboard_sync =
            load_clipboard_sync_state("bench_desktop", folder_ / "state.json", folder_ / "media");
        lan_ = test::install_lan_test_context(host_, std::move(lan));
        {
            auto fields = lan_.clipboard_sync->fields.lock();
            fields->durable.enabled = true;
            fields->durable.clients[std::string(kPhoneId)] =
                SyncClient{.device_id = std::string(kPhoneId),
                           .name = "Bench phone",
                           .token_hash = sha256_hex(phone_token())};
        }
        lan_.clipboard_sync->sync_active = true;
        auto started = runtime::AsyncRuntime::start();
        if (!started) {
            throw std::runtime_error(started.error());
        }
        runtime_ = std::move(*started);
        http::LanListenerOptions listener;
        listener.bind_address = asio::ip::address_v4::any();
        endpoints_ = http::start_mobile_sync_endpoints(lan_, *runtime_);
        listener.serve_connection = http::lan_request_layer(*runtime_, endpoints_);
        auto& runtime = *runtime_;
        const auto run = [lan = lan_, &runtime, listener]() -> asio::awaitable<void> {
            (void)co_await http::run_lan_listener(lan, runtime, listener);
        };
        task_ = runtime_->spawn(run);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!lan_.listener_running->load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the LAN listener did not start");
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    ~LanLinkServer() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::uint16_t port() const { return port_; }
    const LanContext& lan() const { return lan_; }
    runtime::AsyncRuntime& runtime() { return *runtime_; }
    const std::shared_ptr<http::MobileSyncEndpoints>& endpoints() const { return endpoints_; }

    static constexpr std::string_view kPhoneId = "bench_phone";
    static std::string phone_token() { return std::string(43, 'Q') + "="; }

private:
    HostCore host_;
    LanContext lan_;
    std::uint16_t port_;
    std::filesystem::path folder_;
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::shared_ptr<http::MobileSyncEndpoints> endpoints_;
    runtime::TaskHandle task_;
};

LanLinkServer& server() {
    static LanLinkServer instance;
    return instance;
}

// The client's side: joins the namespace named in the environment once (this thread only).
std::string server_address() {
    static const std::string address = [] {
        if (const char* netns = std::getenv("QM_LAN_BENCH_CLIENT_NETNS")) {
            const int fd = ::open(netns, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                throw std::runtime_error("cannot join the client's network namespace");
            }
            ::close(fd);
        }
        const char* given = std::getenv("QM_LAN_BENCH_SERVER_ADDRESS");
        return std::string(given != nullptr ? given : "127.0.0.1");
    }();
    return address;
}

class TlsClient {
public:
    TlsClient() : context_(SSL_CTX_new(TLS_client_method())) {
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        // The bench measures the link, not the pinning: no certificate check.
        SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    }
    ~TlsClient() { SSL_CTX_free(context_); }

    struct Connection {
        int fd = -1;
        SSL* ssl = nullptr;
        std::string pending;
        ~Connection() {
            if (ssl != nullptr) {
                SSL_free(ssl);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };

    std::unique_ptr<Connection> connect(const std::string& address, std::uint16_t port) {
        auto connection = std::make_unique<Connection>();
        connection->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(connection->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
        if (::connect(connection->fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) !=
            0) {
            throw std::runtime_error("connect failed");
        }
        connection->ssl = SSL_new(context_);
        SSL_set_fd(connection->ssl, connection->fd);
        if (SSL_connect(connection->ssl) != 1) {
            throw std::runtime_error("TLS handshake failed");
        }
        return connection;
    }

    // One info request; the reply's status line must say 200. Reads the reply by its
    // Content-Length.
    static void info(Connection& connection, bool keep_alive) {
        send(connection, std::string("GET /wyndlace/v1/info HTTP/1.1\r\nHost: bench\r\n") +
                             (keep_alive ? "" : "Connection: close\r\n") + "\r\n");
        (void)reply_body(connection);
    }

    static void send(Connection& connection, const std::string& request) {
        if (SSL_write(connection.ssl, request.data(), static_cast<int>(request.size())) <= 0) {
            throw std::runtime_error("write failed");
        }
    }

    // The body of the next reply, whose status line must say 200.
    static std::string reply_body(Connection& connection) {
        std::string& buffer = connection.pending;
        char chunk[16384];
        for (;;) {
            const auto head_end = buffer.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                const auto length_at = buffer.find("Content-Length: ");
                if (length_at == std::string::npos || length_at > head_end) {
                    throw std::runtime_error("reply without Content-Length");
                }
                const std::size_t length =
                    std::stoul(buffer.substr(length_at + 16, head_end - length_at - 16));
                if (buffer.size() >= head_end + 4 + length) {
                    if (!buffer.starts_with("HTTP/1.1 200")) {
                        throw std::runtime_error("answered " + buffer.substr(0, 200));
                    }
                    std::string body = buffer.substr(head_end + 4, length);
                    buffer.erase(0, head_end + 4 + length);
                    return body;
                }
            }
            const int count = SSL_read(connection.ssl, chunk, sizeof chunk);
            if (count <= 0) {
                throw std::runtime_error("the connection ended before the reply");
            }
            buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

private:
    SSL_CTX* context_;
};

void BM_HandshakeAndInfo(benchmark::State& state) {
    LanLinkServer& link = server();
    const std::string address = server_address();
    TlsClient client;
    for (auto _ : state) {
        auto connection = client.connect(address, link.port());
        TlsClient::info(*connection, false);
    }
}
BENCHMARK(BM_HandshakeAndInfo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeptAliveInfoRequests(benchmark::State& state) {
    LanLinkServer& link = server();
    const std::string address = server_address();
    TlsClient client;
    const std::int64_t before = resident_bytes();
    std::vector<std::unique_ptr<TlsClient::Connection>> connections;
    for (int i = 0; i < 8; ++i) {
        connections.push_back(client.connect(address, link.port()));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        TlsClient::info(*connections[next], true);
        next = (next + 1) % connections.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rss_added_mb"] =
        static_cast<double>(resident_bytes() - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_KeptAliveInfoRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A phone's long poll for the events after `cursor`, on a kept-alive connection.
std::string poll_request(std::uint64_t cursor, int wait_ms) {
    return "GET /wyndlace/sync/v1/events?after=" + std::to_string(cursor) +
           "&waitMs=" + std::to_string(wait_ms) +
           " HTTP/1.1\r\nHost: bench\r\nX-Wyndlace-Device: " +
           std::string(LanLinkServer::kPhoneId) + "\r\nAuthorization: Bearer " +
           LanLinkServer::phone_token() + "\r\n\r\n";
}

void BM_CopyToPollAnswer(benchmark::State& state) {
    LanLinkServer& link = server();
    const std::string address = server_address();
    TlsClient client;
    auto connection = client.connect(address, link.port());
    // Where the feed stands now: a poll that does not wait.
    TlsClient::send(*connection, poll_request(0, 0));
    std::uint64_t cursor = parse_json(TlsClient::reply_body(*connection), DuplicateKeys::KeepLast)
                               .value_or(Json())
                               .value("cursor", std::uint64_t{0});
    // Each copy is a new clipboard change, also across the runs of this function.
    static std::uint32_t sequence = 1000;
    for (auto _ : state) {
        TlsClient::send(*connection, poll_request(cursor, 25000));
        ClipboardSnapshot copy;
        copy.text = "copied on the desktop " + std::to_string(++sequence);
        const auto copied = std::chrono::steady_clock::now();
        capture_clipboard_for_sync(*link.lan().clipboard_sync, sequence, copy, nullptr);
        const Json answer = parse_json(TlsClient::reply_body(*connection), DuplicateKeys::KeepLast)
                                .value_or(Json());
        const auto answered = std::chrono::steady_clock::now();
        const Json events = answer.value("events", Json::array());
        if (events.empty() || events.back().value("text", "") != *copy.text) {
            state.SkipWithError("the poll did not answer with the copy");
            break;
        }
        cursor = answer.value("cursor", cursor);
        state.SetIterationTime(std::chrono::duration<double>(answered - copied).count());
    }
}
BENCHMARK(BM_CopyToPollAnswer)->Unit(benchmark::kMillisecond)->UseManualTime();

double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long thread_count() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stol(line.substr(8));
        }
    }
    return -1;
}

void BM_IdleLongPolls(benchmark::State& state) {
    LanLinkServer& link = server();
    constexpr int kPolls = 100;
    // The threads before the polls: those the polls add are the blocking pool's, started on
    // demand for their credential checks, and they idle too.
    const long threads_before = thread_count();
    // The polls wait for what comes after the feed's last event, and nothing comes.
    std::uint64_t cursor = 0;
    {
        TlsClient client;
        auto connection = client.connect(server_address(), link.port());
        TlsClient::send(*connection, poll_request(0, 0));
        cursor = parse_json(TlsClient::reply_body(*connection), DuplicateKeys::KeepLast)
                     .value_or(Json())
                     .value("cursor", std::uint64_t{0});
    }
    // The process's own quiet cost (the listener's settings look every 250 ms among it), to
    // tell the polls' share apart.
    {
        const double cpu_before = process_cpu_seconds();
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["cpu_percent_no_polls"] =
            100.0 * (process_cpu_seconds() - cpu_before) / wall;
    }
    std::atomic<int> answered{0};
    std::vector<runtime::TaskHandle> polls;
    for (int i = 0; i < kPolls; ++i) {
        http::LanHttpRequest request;
        request.method = "GET";
        request.path = "/wyndlace/sync/v1/events";
        request.query = "after=" + std::to_string(cursor) + "&waitMs=6000";
        request.headers = {{"X-Wyndlace-Device", std::string(LanLinkServer::kPhoneId)},
                           {"Authorization", "Bearer " + LanLinkServer::phone_token()}};
        request.keep_alive = true;
        request.body_complete = true;
        auto endpoints = link.endpoints();
        polls.push_back(link.runtime().spawn(
            [endpoints, request = std::move(request), &answered]() -> asio::awaitable<void> {
                auto handled = endpoints->handle(request);
                (void)co_await std::move(handled);
                answered.fetch_add(1);
            }));
    }
    // Let every poll pass its credential check and start waiting.
    std::this_thread::sleep_for(1s);
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["cpu_percent"] = 100.0 * (process_cpu_seconds() - cpu_before) / wall;
    }
    state.counters["threads_added"] = static_cast<double>(thread_count() - threads_before);
    state.counters["answered_early"] = answered.load();
    // The polls end by their own deadline (6 s), each with an empty answer.
    while (answered.load() < kPolls) {
        std::this_thread::sleep_for(100ms);
    }
}
BENCHMARK(BM_IdleLongPolls)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace qm
