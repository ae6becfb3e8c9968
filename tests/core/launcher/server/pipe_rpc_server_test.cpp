#include "core/launcher/server/pipe_rpc_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "core/launcher/server/launcher_socket.h"
#include "core/util/system_error_text.h"
#include "tests/core/launcher/server/launcher_peer_end.h"
#include "tests/support/socket_folder.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kNames = {std::string(kLauncherPrimaryPipeName),
                                         std::string(kLauncherSecondaryPipeName)};

TEST(VerbRpcSwitch, OnlyExactlyOneOrZeroOverridesTheHeadlessDefault) {
    struct Case {
        std::optional<std::string_view> variable;
        bool headless;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, false, true}, {std::nullopt, true, false}, {"1", true, true},
        {"1", false, true},          {"0", false, false},         {"0", true, false},
        {" 1", true, false},         {"true", true, false},       {"yes", true, false},
        {"", false, true},           {"1 ", false, true},         {"\xff", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verb_rpc_enabled(c.variable, c.headless), c.enabled)
            << (c.variable ? std::string(*c.variable) : "unset") << " headless=" << c.headless;
    }
}

TEST(LauncherSocketPath, TheOrdinaryInstanceUsesThePipeNameAndAnIsolatedOneItsTag) {
    EXPECT_EQ(launcher_socket_path("/run/user/7", "", kLauncherPrimaryPipeName),
              "/run/user/7/Galvorine_StowLark_Veyro_PipeRpc_KRWM2026.sock");
    EXPECT_EQ(launcher_socket_path("/run/user/7", "0123456789abcdef", kLauncherSecondaryPipeName),
              "/run/user/7/0123456789abcdef.Galvorine_StowLark_Veyro_PipeRpc_V2_KRWM2026.sock");
}

class PipeRpcServer : public ::testing::Test {
protected:
    PipeRpcServerOptions options(std::shared_ptr<LauncherLink> link) {
        return PipeRpcServerOptions{
            .pipe_names = kNames,
            .runtime_folder = folder_.path(),
            .instance_tag = "",
            .verb_pipe = std::nullopt,
            .headless = false,
            .link = std::move(link),
            .handler = [](const PipeRpcMessage& message) -> std::optional<PipeRpcMessage> {
                return PipeRpcMessage{
                    .type = "response", .id = message.id, .payload = Json("served")};
            },
        };
    }
    std::filesystem::path socket(std::string_view name) const {
        return launcher_socket_path(folder_.path(), "", name);
    }
    // Starts a server on `link_`; its thread.
    std::optional<PipeRpcServerThread> start() {
        auto started = start_pipe_rpc_server(options(link_));
        EXPECT_TRUE(started.has_value()) << started.error();
        if (!started || started->size() != 1) {
            return std::nullopt;
        }
        return started->front();
    }
    void TearDown() override {
        link_->verb_rpc_stop.request();
        for (const PipeRpcServerThread& thread : threads_) {
            EXPECT_TRUE(thread.wait_until_ended(20s));
        }
    }

    test::SocketFolder folder_{"qm-lk-"};
    std::shared_ptr<LauncherLink> link_ = std::make_shared<LauncherLink>();
    std::vector<PipeRpcServerThread> threads_;
};

TEST_F(PipeRpcServer, ServesBothNamesUntilTheStopFlag) {
    const auto thread = start();
    ASSERT_TRUE(thread);
    EXPECT_TRUE(link_->verb_rpc_listener_ready);
    auto primary = test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName));
    auto secondary = test::LauncherPeerEnd::connect_to(socket(kLauncherSecondaryPipeName));
    ASSERT_TRUE(primary.connected() && secondary.connected());
    // Each connection is a session: pinged, and its requests answered by the handler.
    ASSERT_TRUE(primary.read_message());
    ASSERT_TRUE(secondary.read_message());
    secondary.send_message(
        {{"Version", 1}, {"Type", "request"}, {"Id", 1}, {"Method", "stowlark.getFileVersion"}});
    EXPECT_EQ(secondary.read_non_ping().value_or(Json())["Payload"], "served");
    std::set<std::string> names;
    for (const auto& session : link_->registry.sessions()) {
        names.insert(session->pipe_name());
    }
    EXPECT_EQ(names, (std::set<std::string>(kNames.begin(), kNames.end())));

    link_->verb_rpc_stop.request();
    EXPECT_TRUE(primary.wait_for_close());
    EXPECT_TRUE(secondary.wait_for_close());
    ASSERT_TRUE(thread->wait_until_ended(20s));
    EXPECT_FALSE(link_->verb_rpc_listener_ready);
    EXPECT_TRUE(link_->registry.empty());
    EXPECT_FALSE(std::filesystem::exists(socket(kLauncherPrimaryPipeName)));
    EXPECT_FALSE(std::filesystem::exists(socket(kLauncherSecondaryPipeName)));
}

TEST_F(PipeRpcServer, ASecondServerOnTheSameNamesFailsAndCreatesNothing) {
    const auto first = start();
    ASSERT_TRUE(first);
    threads_.push_back(*first);
    auto other = std::make_shared<LauncherLink>();
    // Its secondary name is free, yet it binds nothing there.
    std::filesystem::remove(socket(kLauncherSecondaryPipeName));
    const auto second = start_pipe_rpc_server(options(other));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), format_system_error(EADDRINUSE));
    EXPECT_FALSE(other->verb_rpc_listener_ready);
    EXPECT_FALSE(std::filesystem::exists(socket(kLauncherSecondaryPipeName)));
    // The first server still serves.
    auto client = test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName));
    EXPECT_TRUE(client.connected() && client.read_message());
}

TEST_F(PipeRpcServer, ASocketLeftByADeadServerIsReplaced) {
    {
        const UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket(kLauncherPrimaryPipeName).c_str());
        ASSERT_EQ(::bind(dead.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const auto thread = start();
    ASSERT_TRUE(thread);
    threads_.push_back(*thread);
    auto client = test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName));
    EXPECT_TRUE(client.connected() && client.read_message());
}

TEST_F(PipeRpcServer, TheOlderEditionsNamesAreRefusedBeforeAnythingElse) {
    auto refused = options(link_);
    refused.pipe_names.push_back("Galvorine_StowLark_PipeRpc_V2_KRWM2026");
    refused.verb_pipe = "0";  // refused even though the switch says off
    const auto started = start_pipe_rpc_server(refused);
    ASSERT_FALSE(started.has_value());
    EXPECT_NE(started.error().find("Galvorine_StowLark_PipeRpc_V2_KRWM2026"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(PipeRpcServer, SwitchedOffItCreatesNothingAndTouchesNoFlag) {
    auto off = options(link_);
    off.headless = true;
    const auto started = start_pipe_rpc_server(off);
    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(started->empty());
    EXPECT_FALSE(link_->verb_rpc_listener_ready);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(PipeRpcServer, TheSeventeenthClientOfANameWaitsForAFreeSession) {
    const auto thread = start();
    ASSERT_TRUE(thread);
    threads_.push_back(*thread);
    std::vector<test::LauncherPeerEnd> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName)));
        const auto ping = clients.back().read_message();  // served
        ASSERT_TRUE(ping);
        // Launchers that answer: none is ended to make room.
        clients.back().send_message(
            {{"Version", 1}, {"Type", "response"}, {"Id", (*ping)["Id"]}, {"Payload", "pong"}});
    }
    ASSERT_TRUE(test::poll_until([&] {
        std::size_t ready = 0;
        for (const auto& session : link_->registry.sessions()) {
            ready += session->ready();
        }
        return ready == 16;
    }));
    auto waiting = test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName));
    ASSERT_TRUE(waiting.connected());  // in the backlog
    // The other name keeps accepting meanwhile.
    auto other = test::LauncherPeerEnd::connect_to(socket(kLauncherSecondaryPipeName));
    ASSERT_TRUE(other.read_message());
    std::size_t primary_sessions = 0;
    for (const auto& session : link_->registry.sessions()) {
        primary_sessions += session->pipe_name() == kLauncherPrimaryPipeName;
    }
    EXPECT_EQ(primary_sessions, 16u);
    clients.front().close();
    EXPECT_TRUE(waiting.read_message());  // its first ping: now served
}

// Clients that start a frame and never finish it hold no session: each is closed once its frame
// is overdue, so a launcher that connects after them is served.
TEST_F(PipeRpcServer, ClientsStuckInsideAFrameAreClosedAndALauncherIsServedAfterThem) {
    const auto thread = start();
    ASSERT_TRUE(thread);
    threads_.push_back(*thread);
    std::vector<test::LauncherPeerEnd> stuck;
    for (std::size_t i = 0; i < kSessionsPerPipeName; ++i) {
        stuck.push_back(test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName)));
        ASSERT_TRUE(stuck.back().connected());
        stuck.back().send_bytes(test::LauncherPeerEnd::length_bytes(40).substr(0, 2));
    }
    auto launcher = test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName));
    ASSERT_TRUE(launcher.connected());
    const auto first = launcher.read_message();
    ASSERT_TRUE(first) << "the launcher was never served";
    EXPECT_TRUE(test::LauncherPeerEnd::is_ping(*first));
    launcher.send_message(
        {{"Version", 1}, {"Type", "request"}, {"Id", 7}, {"Method", "stowlark.getFileVersion"}});
    EXPECT_EQ(launcher.read_non_ping().value_or(Json())["Payload"], "served");
    for (test::LauncherPeerEnd& client : stuck) {
        EXPECT_TRUE(client.wait_for_close());
    }
}

// Clients that connect and never answer the readiness ping cannot keep a launcher out either:
// with every session taken, the oldest of them that has not answered for the frame limit makes
// room. Launchers that answered are never closed for a newcomer.
TEST_F(PipeRpcServer, SilentClientsMakeRoomForALauncherAndALauncherKeepsItsPlace) {
    const auto thread = start();
    ASSERT_TRUE(thread);
    threads_.push_back(*thread);
    std::vector<test::LauncherPeerEnd> silent;
    for (std::size_t i = 0; i < kSessionsPerPipeName; ++i) {
        silent.push_back(test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName)));
        ASSERT_TRUE(silent.back().read_message());  // its first ping, never answered
    }
    auto launcher = test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName));
    ASSERT_TRUE(launcher.connected());
    const auto first = launcher.read_message();
    ASSERT_TRUE(first) << "the launcher was never served";
    EXPECT_TRUE(test::LauncherPeerEnd::is_ping(*first));
    EXPECT_TRUE(silent.front().wait_for_close());
    launcher.send_message(
        {{"Version", 1}, {"Type", "response"}, {"Id", (*first)["Id"]}, {"Payload", "pong"}});
    launcher.send_message(
        {{"Version", 1}, {"Type", "request"}, {"Id", 3}, {"Method", "stowlark.getFileVersion"}});
    EXPECT_EQ(launcher.read_non_ping().value_or(Json())["Payload"], "served");
    // More newcomers than sessions: the silent ones make room, then the oldest newcomers; the
    // launcher that answered keeps its connection throughout.
    std::vector<test::LauncherPeerEnd> newcomers;
    for (std::size_t i = 0; i < kSessionsPerPipeName; ++i) {
        newcomers.push_back(test::LauncherPeerEnd::connect_to(socket(kLauncherPrimaryPipeName)));
        ASSERT_TRUE(newcomers.back().read_message()) << i;
    }
    launcher.send_message(
        {{"Version", 1}, {"Type", "request"}, {"Id", 4}, {"Method", "stowlark.getFileVersion"}});
    EXPECT_EQ(launcher.read_non_ping().value_or(Json())["Payload"], "served");
}

TEST_F(PipeRpcServer, APeerOfAnotherUserIsClosedAtOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "connecting as another user needs root";
    }
    const auto thread = start();
    ASSERT_TRUE(thread);
    threads_.push_back(*thread);
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(socket(kLauncherPrimaryPipeName).c_str(), 0777), 0);
    const std::string path = socket(kLauncherPrimaryPipeName).string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit 0: connected and closed without a byte; 2: anything else.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(3);
        }
        auto end = test::LauncherPeerEnd::connect_to(path);
        char byte = 0;
        ::_exit(end.connected() && ::recv(end.fd(), &byte, 1, 0) == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(link_->registry.empty());
    // This user's clients are still served.
    auto own = test::LauncherPeerEnd::connect_to(path);
    EXPECT_TRUE(own.connected() && own.read_message());
}

}  // namespace
}  // namespace qm
