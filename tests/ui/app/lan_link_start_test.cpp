// The LAN listener as the native host service runs it: the request layer behind TLS and UDP
// discovery beside it, on 127.0.0.1 (where discovery sends nothing of its own). curl and ss are
// the witnesses: a peer's info request over HTTPS, and what the process listens on.
#include "ui/app/lan_link_start.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdio.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/json.h"
#include "tests/support/blank_host.h"
#include "tests/support/lan_link_host.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
    return probe.local_endpoint().port();
}

// What the command prints on its standard output.
std::string output_of(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) {
        text.append(buffer, count);
    }
    ::pclose(pipe);
    return text;
}

// ss's listening sockets on the port: "t" for TCP, "u" for UDP.
std::string listening(char kind, std::uint16_t port) {
    return output_of(std::string("ss -Hln") + kind + " 'sport = :" + std::to_string(port) + "'");
}

class ProcessLanListener : public ::testing::Test {
protected:
    ProcessLanListener() : host_(test::blank_host_core()) {
        lan_ = test::install_lan_test_context(
            host_, std::make_shared<Guarded<LanState>>(
                       test::lan_link_state("fedcba9876543210fedcba9876543210", port_)));
        auto started = runtime::AsyncRuntime::start();
        EXPECT_TRUE(started.has_value());
        runtime_ = std::move(*started);
    }
    ~ProcessLanListener() override {
        task_.cancel();
        runtime_->shutdown();
    }

    void start() {
        http::LanListenerOptions options = process_lan_listener_options(*runtime_);
        options.bind_address = asio::ip::address_v4::loopback();
        auto& runtime = *runtime_;
        task_ = runtime_->spawn([lan = lan_, &runtime, options]() -> asio::awaitable<void> {
            (void)co_await http::run_lan_listener(lan, runtime, options);
        });
    }

    // Sharing on or off, told to the listener as a settings method tells it.
    void set_sharing(bool enabled) {
        auto lan = lan_.state->lock();
        lan->settings.enabled = enabled;
        lan->settings_changed->notify();
    }

    // Waits for the listener's next running flag announcement.
    std::optional<bool> next_running() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                auto state = host_.state->lock();
                for (HostEvent& event : drain_host_events(*state)) {
                    pending_.push_back(std::move(event.payload));
                }
            }
            while (!pending_.empty()) {
                Json payload = std::move(pending_.front());
                pending_.erase(pending_.begin());
                if (payload.contains("running")) {
                    return payload["running"].get<bool>();
                }
            }
            const WakeSignal& wake = host_.state->lock()->events->wake();
            pollfd ready{wake.fd(), POLLIN, 0};
            ::poll(&ready, 1, 50);
            wake.take();
        }
        return std::nullopt;
    }

    std::uint16_t port_ = free_port();
    HostCore host_;
    LanContext lan_;
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    runtime::TaskHandle task_;
    std::vector<Json> pending_;
};

TEST_F(ProcessLanListener, AnswersAPeerOverHttpsAndListensOnlyWhileSharingIsOn) {
    start();
    EXPECT_EQ(listening('t', port_), "");
    EXPECT_EQ(listening('u', port_), "");

    set_sharing(true);
    ASSERT_EQ(next_running(), true);
    const std::string url = "https://127.0.0.1:" + std::to_string(port_) + "/wyndlace/v1/info";
    const std::string reply = output_of("curl -sk --max-time 10 -D - -o - '" + url + "'");
    EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
    EXPECT_NE(reply.find("fedcba9876543210fedcba9876543210"), std::string::npos) << reply;
    EXPECT_NE(listening('t', port_), "");
    EXPECT_NE(listening('u', port_), "");

    set_sharing(false);
    ASSERT_EQ(next_running(), false);
    // The TCP port goes with the run; discovery, cancelled with it, lets its socket go too.
    EXPECT_EQ(listening('t', port_), "");
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         listening('u', port_) != "" && std::chrono::steady_clock::now() < deadline;) {
    }
    EXPECT_EQ(listening('u', port_), "");
}

TEST_F(ProcessLanListener, PairsAPhoneAndServesItsPollsUntilItIsForgotten) {
    test::TempFolder folder;
    lan_.clipboard_sync = load_clipboard_sync_state(
        "fedcba9876543210fedcba9876543210", folder.path() / "state.json", folder.path() / "Sync");
    lan_ = test::install_lan_test_context(host_, lan_);
    lan_.clipboard_sync->fields.lock()->durable.enabled = true;
    lan_.clipboard_sync->sync_active = true;
    const std::string code = [&] {
        auto lan = lan_.state->lock();
        lan->pairing_code = create_pairing_code();
        return lan->pairing_code.code;
    }();
    start();
    set_sharing(true);
    ASSERT_EQ(next_running(), true);
    const std::string base = "https://127.0.0.1:" + std::to_string(port_) + "/wyndlace/sync/v1";
    // curl's output: the body, then the status on a line of its own.
    const auto call = [&](const std::string& arguments) {
        return output_of("curl -sk --max-time 10 -w '\\n%{http_code}' " + arguments);
    };

    const std::string paired = call(
        "-X POST --data-binary '{\"version\":1,\"deviceId\":\"phone-1\","
        "\"pairCode\":\"" +
        code + "\",\"name\":\"Pixel\"}' '" + base + "/pair'");
    ASSERT_TRUE(paired.ends_with("\n200")) << paired;
    const Json reply =
        parse_json(paired.substr(0, paired.rfind('\n')), DuplicateKeys::Reject).value_or(Json());
    ASSERT_TRUE(reply.contains("token")) << paired;
    EXPECT_EQ(reply["cursor"], 0);
    const std::string credentials = "-H 'X-Wyndlace-Device: phone-1' -H 'Authorization: Bearer " +
                                    reply["token"].get<std::string>() + "' ";

    EXPECT_EQ(call(credentials + "'" + base + "/events?waitMs=0'"),
              "{\"cursor\":0,\"events\":[],\"reset\":false,\"gap\":false}\n200");
    EXPECT_EQ(call("-H 'X-Wyndlace-Device: phone-1' -H 'Authorization: Bearer "
                   "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' '" +
                   base + "/events?waitMs=0'"),
              "{\"status\":401,\"title\":\"Unauthorized\",\"detail\":\"Invalid sync "
              "credentials.\"}\n401");
    EXPECT_EQ(call(credentials + "'" + base + "/nothing'"),
              "{\"error\":\"Unknown clipboard sync endpoint.\"}\n404");

    lan_.clipboard_sync->fields.lock()->durable.clients.erase("phone-1");
    EXPECT_EQ(call(credentials + "'" + base + "/events?waitMs=0'"),
              "{\"status\":401,\"title\":\"Unauthorized\",\"detail\":\"Sync client is not "
              "paired.\"}\n401");
}

}  // namespace
}  // namespace qm
