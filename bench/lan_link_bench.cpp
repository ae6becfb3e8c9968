// The LAN port in one process: this device's listener, TLS and request layer on the host's
// runtime, and a plain OpenSSL client that asks for the device description.
// The listener uses the desktop's RSA 3072 identity.
//   BM_HandshakeAndInfo: a new TLS connection, its handshake and one info request per iteration
//     (goal: at most 10 ms on the veth link of bench/lan_link_bench.sh);
//   BM_KeptAliveInfoRequests: info requests on 8 kept-alive connections in turn (goal: 500 a
//     second or more) with the resident memory the run added as the counter rss_added_mb (goal:
//     at most 50 MB).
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
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "http/lan/listener/lan_listener.h"
#include "http/lan/peer/lan_connection.h"
#include "tests/support/blank_host.h"
#include "tests/support/lan_link_host.h"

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
        host_.lan = std::make_shared<Guarded<LanState>>(std::move(state));
        auto started = runtime::AsyncRuntime::start();
        if (!started) {
            throw std::runtime_error(started.error());
        }
        runtime_ = std::move(*started);
        http::LanListenerOptions listener;
        listener.bind_address = asio::ip::address_v4::any();
        listener.serve_connection = http::lan_request_layer(*runtime_);
        runtime::ApiServerState api{host_, runtime::create_host_event_channel()};
        auto& runtime = *runtime_;
        const auto run = [api, &runtime, listener]() -> asio::awaitable<void> {
            (void)co_await http::run_lan_listener(api, runtime, listener);
        };
        task_ = runtime_->spawn(run);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!host_.lan_listener_running->load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the LAN listener did not start");
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    std::uint16_t port() const { return port_; }

private:
    HostCore host_;
    std::uint16_t port_;
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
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
        const std::string request =
            std::string("GET /wyndlace/v1/info HTTP/1.1\r\nHost: bench\r\n") +
            (keep_alive ? "" : "Connection: close\r\n") + "\r\n";
        if (SSL_write(connection.ssl, request.data(), static_cast<int>(request.size())) <= 0) {
            throw std::runtime_error("write failed");
        }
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
                        throw std::runtime_error("info answered " + buffer.substr(0, 40));
                    }
                    buffer.erase(0, head_end + 4 + length);
                    return;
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

}  // namespace
}  // namespace qm
