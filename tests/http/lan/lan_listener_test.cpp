// The LAN listener on 127.0.0.1 with the host's runtime: it follows the LAN settings, serves TLS
// with this device's identity, records its failures for the port, bounds the connections and
// cuts them when its run ends. The request layer is replaced by an echo of what arrives.
#include <gtest/gtest.h>

#include <atomic>

#include <openssl/ssl.h>
#include <poll.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "http/lan/listener/lan_listener.h"
#include "tests/http/lan/lan_tls_client.h"
#include "tests/support/blank_host.h"
#include "tests/support/lan_link_host.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ReadEnd;
using test::TlsTestClient;

// A port nobody listens on right now (the system's choice for a socket bound to port 0).
std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
    return probe.local_endpoint().port();
}

// Answers every chunk with the same bytes until the peer stops sending ("bye" ends it from
// this side, as a request layer that ends a keep-alive connection would).
asio::awaitable<void> echo(http::LanTlsStream& stream, LanContext, std::string,
                           std::shared_ptr<http::LanConnectionStanding> standing) {
    char buffer[1024];
    for (;;) {
        auto [error, count] = co_await stream.async_read_some(asio::buffer(buffer),
                                                              asio::as_tuple(asio::use_awaitable));
        if (error) {
            co_return;
        }
        const std::string_view chunk(buffer, count);
        if (chunk == "bye") {
            co_return;
        }
        // A stand-in for a request that a paired device authenticated.
        if (chunk == "auth" && standing) {
            standing->authenticated();
        }
        auto [written, ignored] = co_await asio::async_write(
            stream, asio::buffer(chunk.data(), chunk.size()), asio::as_tuple(asio::use_awaitable));
        if (written) {
            co_return;
        }
    }
}

// Fails inside the connection's task on "boom", else echoes like `echo`.
asio::awaitable<void> echo_or_fault(http::LanTlsStream& stream, LanContext host, std::string remote,
                                    std::shared_ptr<http::LanConnectionStanding> standing) {
    char buffer[16];
    auto [error, count] =
        co_await stream.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (!error && std::string_view(buffer, count) == "boom") {
        throw std::runtime_error("a fault of the request layer");
    }
    auto [written, ignored] = co_await asio::async_write(stream, asio::buffer(buffer, count),
                                                         asio::as_tuple(asio::use_awaitable));
    (void)written;
    co_await echo(stream, std::move(host), std::move(remote), std::move(standing));
}

Json listener_event(bool running) {
    Json data = Json::object();
    data["reason"] = "listener";
    data["running"] = running;
    return data;
}

Json error_event(std::uint16_t port, std::string_view error) {
    Json data = Json::object();
    data["reason"] = "listener";
    data["port"] = port;
    data["error"] = std::string(error);
    return data;
}

class LanListener : public ::testing::Test {
protected:
    LanListener() : host_(test::blank_host_core()) {
        host_.log = std::make_shared<spdlog::logger>(
            "lan-listener-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        host_.log->set_level(spdlog::level::debug);
        host_.log->flush_on(spdlog::level::debug);
        lan_ = test::install_lan_test_context(
            host_, std::make_shared<Guarded<LanState>>(
                       test::lan_link_state("0123456789abcdef0123456789abcdef", port_)));
    }

    ~LanListener() override {
        if (runtime_) {
            task_.cancel();
            runtime_->shutdown();
        }
    }

    void start(http::LanListenerOptions options = fast_options()) {
        auto started = runtime::AsyncRuntime::start();
        ASSERT_TRUE(started.has_value());
        runtime_ = std::move(*started);
        auto& runtime = *runtime_;
        task_ = runtime_->spawn([lan = lan_, &runtime, options]() -> asio::awaitable<void> {
            (void)co_await http::run_lan_listener(lan, runtime, options);
        });
    }

    static http::LanListenerOptions fast_options() {
        http::LanListenerOptions options;
        options.bind_address = asio::ip::address_v4::loopback();
        options.serve_connection = &echo;
        options.failure_pause = 100ms;
        return options;
    }

    void set_sharing(bool enabled, std::uint16_t port) {
        auto lan = lan_.state->lock();
        lan->settings.enabled = enabled;
        lan->settings.port = port;
        lan->settings_changed->notify();
    }

    // The next "lan.peers.changed" payload, waiting for it (up to 10 s).
    std::optional<Json> next_event() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            if (pending_.empty()) {
                auto state = host_.state->lock();
                for (HostEvent& event : drain_host_events(*state)) {
                    EXPECT_EQ(event.name, "lan.peers.changed");
                    pending_.push_back(std::move(event.payload));
                }
            }
            if (!pending_.empty()) {
                Json first = std::move(pending_.front());
                pending_.erase(pending_.begin());
                return first;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) {
                return std::nullopt;
            }
            const WakeSignal& wake = host_.state->lock()->events->wake();
            pollfd ready{wake.fd(), POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
            wake.take();
        }
    }

    std::string log_text() const { return log_.str(); }

    std::size_t count_in_log(std::string_view needle) const {
        const std::string text = log_.str();
        std::size_t count = 0;
        for (auto at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + needle.size())) {
            ++count;
        }
        return count;
    }

    // Waits until the log holds `needle` `count` times (the log is written by the listener's
    // task; its stream is read only after the line was flushed).
    bool wait_for_log(std::string_view needle, std::size_t count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (count_in_log(needle) < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Log lines raise no event: poll the stream at a short period.
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 10);
        }
        return true;
    }

    std::uint16_t port_ = free_port();
    std::ostringstream log_;
    HostCore host_;
    LanContext lan_;
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    runtime::TaskHandle task_;
    std::vector<Json> pending_;
};

TEST_F(LanListener, SwitchingSharingOnServesTlsAndOffClosesThePort) {
    start();
    // While sharing is off nothing is bound: the first thing ever announced is the start.
    set_sharing(true, port_);
    EXPECT_EQ(next_event(), listener_event(true));
    EXPECT_TRUE(lan_.listener_running->load());
    EXPECT_TRUE(wait_for_log("Wyndlace HTTPS listening on 127.0.0.1:" + std::to_string(port_)));

    TlsTestClient client(port_);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.write("ping"));
    std::string reply;
    ASSERT_EQ(client.read(reply), ReadEnd::kData);
    EXPECT_EQ(reply, "ping");
    // The request layer ends the connection: close_notify, then the end of the TCP stream.
    ASSERT_TRUE(client.write("bye"));
    EXPECT_EQ(client.read(reply), ReadEnd::kCloseNotify);
    EXPECT_TRUE(client.tcp_stream_ends());

    TlsTestClient open(port_);
    ASSERT_TRUE(open.handshake());
    set_sharing(false, port_);
    EXPECT_EQ(next_event(), listener_event(false));
    EXPECT_FALSE(lan_.listener_running->load());
    // The open connection is cut without close_notify, and nothing listens any more.
    EXPECT_EQ(open.read(reply), ReadEnd::kCut);
    EXPECT_FALSE(TlsTestClient(port_).connected());
}

TEST_F(LanListener, ChangingThePortMovesTheListenerAndCutsItsConnections) {
    start();
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));
    TlsTestClient old_client(port_);
    ASSERT_TRUE(old_client.handshake());

    // Another setting than the switch and the port leaves the run alone.
    lan_.state->lock()->settings.device_alias = "Another name";
    ASSERT_TRUE(old_client.write("still"));
    std::string reply;
    ASSERT_EQ(old_client.read(reply), ReadEnd::kData);

    const std::uint16_t moved = free_port();
    set_sharing(true, moved);
    EXPECT_EQ(next_event(), listener_event(false));
    EXPECT_EQ(next_event(), listener_event(true));
    EXPECT_EQ(old_client.read(reply), ReadEnd::kCut);
    EXPECT_FALSE(TlsTestClient(port_).connected());
    TlsTestClient new_client(moved);
    ASSERT_TRUE(new_client.handshake());
    ASSERT_TRUE(new_client.write("moved"));
    ASSERT_EQ(new_client.read(reply), ReadEnd::kData);
    EXPECT_EQ(reply, "moved");
    // The alias change raised nothing of its own.
    EXPECT_EQ(count_in_log("Wyndlace HTTPS listening on"), 2u);
}

TEST_F(LanListener, EachRunServesWithWhatItsOwnStartMade) {
    // Every run's server names the run it was made for; the factory runs once per run.
    auto made = std::make_shared<std::atomic<int>>(0);
    http::LanListenerOptions options = fast_options();
    options.start_run = [made](const LanContext&) -> http::LanConnectionServer {
        const int run = ++*made;
        return [run](http::LanTlsStream& stream, LanContext, std::string,
                     std::shared_ptr<http::LanConnectionStanding>) -> asio::awaitable<void> {
            const std::string tag = "run-" + std::to_string(run);
            (void)co_await asio::async_write(stream, asio::buffer(tag),
                                             asio::as_tuple(asio::use_awaitable));
        };
    };
    start(options);
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));
    const auto first_tag = [](std::uint16_t port) {
        TlsTestClient client(port);
        std::string reply;
        if (!client.handshake() || client.read(reply) != ReadEnd::kData) {
            return std::string();
        }
        return reply;
    };
    EXPECT_EQ(first_tag(port_), "run-1");
    EXPECT_EQ(first_tag(port_), "run-1");
    const std::uint16_t moved = free_port();
    set_sharing(true, moved);
    EXPECT_EQ(next_event(), listener_event(false));
    EXPECT_EQ(next_event(), listener_event(true));
    EXPECT_EQ(first_tag(moved), "run-2");
    EXPECT_EQ(made->load(), 2);
}

TEST_F(LanListener, APortInUseIsRecordedOnceRetriedAndClearedWhenFree) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    asio::io_context io;
    auto holder = std::make_unique<asio::ip::tcp::acceptor>(
        io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port_));
    start();
    set_sharing(true, port_);
    const std::string status = http::lan_listener_status_text(port_, "Address already in use");
    // The page says what the user can do about it; the log keeps the system's words.
    EXPECT_EQ(status, "局域网监听失败（端口 " + std::to_string(port_) +
                          "）：该端口已被其他程序占用，请换一个端口。");
    EXPECT_EQ(next_event(), error_event(port_, status));
    // Tried again after each pause, with a warning each time, but stored and announced once.
    ASSERT_TRUE(wait_for_log("Wyndlace LAN listener failed: Address already in use", 3));
    EXPECT_FALSE(lan_.listener_running->load());
    EXPECT_EQ((*lan_.listener_error->lock()), (LanListenerError{port_, status}));

    holder.reset();
    EXPECT_EQ(next_event(), error_event(port_, ""));
    EXPECT_EQ(next_event(), listener_event(true));
    EXPECT_EQ(lan_.listener_error->lock()->error, std::nullopt);
    EXPECT_TRUE(TlsTestClient(port_).handshake());
}

TEST_F(LanListener, AnIdentityWithoutKeyIsRecordedForThePort) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    lan_.state->lock()->identity.private_key_der.clear();
    start();
    set_sharing(true, port_);
    EXPECT_EQ(next_event(), error_event(port_, "局域网监听失败（端口 " + std::to_string(port_) +
                                                   "）：LAN TLS identity missing"));
    EXPECT_TRUE(wait_for_log("Wyndlace LAN listener failed: LAN TLS identity missing"));
    EXPECT_FALSE(lan_.listener_running->load());
}

TEST_F(LanListener, HandshakesThatCannotSucceedAreDroppedWithoutAReply) {
    auto options = fast_options();
    options.handshake_limit = 300ms;
    start(options);
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));

    // Plain HTTP gets no HTTP reply, only the end of the connection.
    TlsTestClient plain(port_);
    ASSERT_TRUE(plain.write_plain("GET /wyndlace/v1/info HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto answered = plain.read_plain_until_close();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->find("HTTP/"), std::string::npos);

    // TLS 1.1 and older are refused.
    TlsTestClient old_client(port_, {.max_version = TLS1_1_VERSION});
    EXPECT_FALSE(old_client.handshake());

    // A client that sends nothing is let go when the handshake limit passes.
    TlsTestClient silent(port_);
    ASSERT_TRUE(silent.connected());
    const auto silent_end = silent.read_plain_until_close();
    ASSERT_TRUE(silent_end.has_value());
    EXPECT_TRUE(silent_end->empty());

    // The listener goes on serving.
    TlsTestClient after(port_);
    EXPECT_TRUE(after.handshake());
}

TEST_F(LanListener, TlsOffersTwelveAndThirteenWithoutClientAuthOrAlpn) {
    start();
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));

    TlsTestClient tls12(port_, {.max_version = TLS1_2_VERSION, .min_version = TLS1_2_VERSION});
    ASSERT_TRUE(tls12.handshake());
    EXPECT_EQ(tls12.version(), TLS1_2_VERSION);

    TlsTestClient tls13(port_, {.alpn = {"h2", "http/1.1"}, .present_certificate = true});
    ASSERT_TRUE(tls13.handshake());
    EXPECT_EQ(tls13.version(), TLS1_3_VERSION);
    EXPECT_EQ(tls13.selected_alpn(), "");
    ASSERT_TRUE(tls13.write("alpn"));
    std::string reply;
    ASSERT_EQ(tls13.read(reply), ReadEnd::kData);
    EXPECT_EQ(reply, "alpn");
}

// True when the client's connection still answers an echo.
bool echoes(TlsTestClient& client, std::string_view text) {
    if (!client.write(text)) {
        return false;
    }
    std::string reply;
    return client.read(reply) == ReadEnd::kData && reply == text;
}

TEST_F(LanListener, AnAddressOverItsBoundLosesItsOldestUnprovedConnectionFirst) {
    auto options = fast_options();
    options.bounds.per_source = 4;
    start(options);
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));

    TlsTestClient proved(port_);
    ASSERT_TRUE(proved.handshake());
    ASSERT_TRUE(echoes(proved, "auth"));
    std::vector<std::unique_ptr<TlsTestClient>> strangers;
    for (int i = 0; i < 4; ++i) {
        strangers.push_back(std::make_unique<TlsTestClient>(port_));
        ASSERT_TRUE(strangers.back()->handshake()) << i;
        ASSERT_TRUE(echoes(*strangers.back(), "hi")) << i;
    }

    // A fifth from the same address: the oldest unproved one goes, the others stay.
    TlsTestClient fifth(port_);
    ASSERT_TRUE(fifth.handshake());
    ASSERT_TRUE(echoes(fifth, "hi"));
    std::string reply;
    EXPECT_EQ(strangers.front()->read(reply), ReadEnd::kCut);
    for (std::size_t i = 1; i < strangers.size(); ++i) {
        EXPECT_TRUE(echoes(*strangers[i], "still")) << i;
    }

    // However many more come, the connection that proved itself keeps its place.
    std::vector<std::unique_ptr<TlsTestClient>> flood;
    for (int i = 0; i < 12; ++i) {
        flood.push_back(std::make_unique<TlsTestClient>(port_));
        ASSERT_TRUE(flood.back()->connected());
    }
    TlsTestClient last(port_);
    ASSERT_TRUE(last.handshake());
    EXPECT_TRUE(echoes(last, "last"));
    EXPECT_TRUE(echoes(proved, "kept"));
}

// Connections that never begin their handshake (the old limit of 64 slots let 64 of them stop
// every other client until they timed out) neither block a new client nor wait for its turn.
TEST_F(LanListener, SilentConnectionsDoNotKeepANewClientWaiting) {
    start();
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));

    std::vector<std::unique_ptr<TlsTestClient>> silent;
    for (int i = 0; i < 200; ++i) {
        silent.push_back(std::make_unique<TlsTestClient>(port_));
        ASSERT_TRUE(silent.back()->connected()) << i;
    }
    TlsTestClient client(port_);
    ASSERT_TRUE(client.handshake());
    EXPECT_TRUE(echoes(client, "through"));
    // Of the silent ones only the newest few, within the per-address bound, were kept.
    const std::size_t kept = http::LanConnectionBounds{}.per_source;
    for (std::size_t i = 0; i + kept < silent.size(); ++i) {
        EXPECT_TRUE(silent[i]->tcp_stream_ends()) << i;
    }
}

TEST_F(LanListener, AConnectionThatFaultsIsDroppedAndTheListenerGoesOn) {
    auto options = fast_options();
    options.serve_connection = &echo_or_fault;
    start(options);
    set_sharing(true, port_);
    ASSERT_EQ(next_event(), listener_event(true));

    TlsTestClient faulty(port_);
    ASSERT_TRUE(faulty.handshake());
    ASSERT_TRUE(faulty.write("boom"));
    std::string reply;
    EXPECT_EQ(faulty.read(reply), ReadEnd::kCut);

    TlsTestClient next(port_);
    ASSERT_TRUE(next.handshake());
    ASSERT_TRUE(next.write("fine"));
    ASSERT_EQ(next.read(reply), ReadEnd::kData);
    EXPECT_EQ(reply, "fine");
    EXPECT_TRUE(lan_.listener_running->load());
}

TEST(LanTlsContext, TakesTheIdentityAndRefusesAKeyThatIsNotItsOwn) {
    LanIdentityOptions options;
    options.key = LanKeyKind::EcdsaP256;
    auto mine = create_lan_identity("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", options);
    auto other = create_lan_identity("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", options);
    ASSERT_TRUE(mine && other);
    EXPECT_TRUE(http::make_lan_tls_context(mine->certificate_der, mine->private_key_der));

    const auto mismatched =
        http::make_lan_tls_context(mine->certificate_der, other->private_key_der);
    ASSERT_FALSE(mismatched);
    EXPECT_EQ(mismatched.error().kind, http::LanIoError::Kind::kInvalidData);
    EXPECT_FALSE(mismatched.error().message.empty());

    const std::vector<std::uint8_t> garbage{0x30, 0x03, 0x02, 0x01, 0x00};
    const auto unreadable = http::make_lan_tls_context(mine->certificate_der, garbage);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, http::LanIoError::Kind::kInvalidData);
}

}  // namespace
}  // namespace qm
