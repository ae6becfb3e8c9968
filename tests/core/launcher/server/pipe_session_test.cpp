#include "core/launcher/server/pipe_session.h"

#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/launcher/link/launcher_link_calls.h"
#include "core/launcher/service/launcher_calls.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/launcher/server/launcher_peer_end.h"
#include "tests/support/blank_host.h"
#include "tests/support/launcher_link_test_context.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using SessionEnd = Expected<void, std::string>;
using namespace std::chrono_literals;

// A door that handlers wait at until the test opens it, counting who arrived.
class Door {
public:
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool wait_for_arrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return arrived_ >= count; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

asio::awaitable<void> serve_and_report(runtime::AsyncRuntime& runtime,
                                       std::shared_ptr<Socket> socket,
                                       std::shared_ptr<LauncherLink> link,
                                       PipeRequestHandler handler,
                                       std::shared_ptr<std::promise<SessionEnd>> ended) {
    ended->set_value(co_await run_pipe_session(runtime, std::move(*socket),
                                               std::string(kLauncherPrimaryPipeName), link,
                                               std::move(handler)));
}

Json response_to(const Json& request, const Json& payload) {
    return {{"Version", 1}, {"Type", "response"}, {"Id", request["Id"]}, {"Payload", payload}};
}

Json request(std::int64_t id, std::string_view method, const Json& payload = nullptr) {
    return {
        {"Version", 1}, {"Type", "request"}, {"Id", id}, {"Method", method}, {"Payload", payload}};
}

// One session over a socket pair: the program's end served by run_pipe_session on a runtime of
// one worker, the launcher's end played by the test.
class PipeSession : public ::testing::Test {
protected:
    PipeSession() {
        auto started =
            runtime::AsyncRuntime::start({.workers = 1, .worker_name = "stowlark-verb-rpc"});
        EXPECT_TRUE(started.has_value());
        runtime_ = std::move(*started);
    }
    ~PipeSession() override {
        door_.open();
        // A ping still waiting for its answer on a blocking thread fails at once.
        close_all_launcher_sessions(link_->registry);
        runtime_->shutdown();
    }

    void start(PipeRequestHandler handler = {}) {
        if (!handler) {
            handler = [](const PipeRpcMessage& message) -> std::optional<PipeRpcMessage> {
                return PipeRpcMessage{
                    .type = "response", .id = message.id, .payload = Json(*message.method)};
            };
        }
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer_ = test::LauncherPeerEnd(UniqueFd(fds[0]));
        auto socket = std::make_shared<Socket>(runtime_->io_context(),
                                               asio::local::stream_protocol(), fds[1]);
        auto ended = std::make_shared<std::promise<SessionEnd>>();
        ended_ = ended->get_future();
        runtime::AsyncRuntime* runtime = runtime_.get();
        auto task = [runtime, socket, link = link_, handler, ended] {
            return serve_and_report(*runtime, socket, link, handler, ended);
        };
        runtime_->spawn(std::move(task));
    }

    // How the session ended; a failure when it did not within the guard.
    SessionEnd session_end() {
        if (ended_.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the session did not end";
            return std::unexpected("still running");
        }
        return ended_.get();
    }
    // The session in the registry (registered before its first ping is written).
    std::shared_ptr<LauncherSession> session() {
        const auto sessions = link_->registry.sessions();
        return sessions.empty() ? nullptr : sessions.back();
    }
    // A handler that waits at the door before answering.
    PipeRequestHandler waiting_handler() {
        return [this](const PipeRpcMessage& message) -> std::optional<PipeRpcMessage> {
            door_.arrive_and_wait();
            return PipeRpcMessage{.type = "response", .id = message.id, .payload = Json(true)};
        };
    }

    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::shared_ptr<LauncherLink> link_ = std::make_shared<LauncherLink>();
    test::LauncherPeerEnd peer_;
    std::future<SessionEnd> ended_;
    Door door_;
};

struct EndingCase {
    const char* name;
    std::string bytes;  // what the launcher sends, then it closes its side (unless `keep_open`)
    bool keep_open;
    std::optional<std::string> expected;  // none: success
};

std::string with_length(std::uint32_t length, std::string_view body = {}) {
    return test::LauncherPeerEnd::length_bytes(length) + std::string(body);
}
std::string framed(std::string_view body) {
    return with_length(static_cast<std::uint32_t>(body.size()), body);
}

TEST_F(PipeSession, WhatTheLauncherSendsEndsTheConnectionWithItsText) {
    const std::string bad_json = R"({"Version":1,"Type":"request",)";
    const std::string version_two = R"({"Version":2,"Type":"request","Id":1})";
    const EndingCase cases[] = {
        {"a complete frame, then the end", framed(R"({"Version":1,"Type":"response","Id":99})"),
         false, std::nullopt},
        {"two bytes of a length", std::string("\x05\x00", 2), false, "early eof"},
        {"a body cut short", with_length(40, R"({"Version":1,)"), false, "early eof"},
        // Nothing more comes and the launcher holds the connection open: the frame's limit
        // ends it, with no other event to wake the connection.
        {"a body that stops coming", with_length(40, R"({"Version":1,)"), true,
         "Pipe RPC frame timed out."},
        {"a length of 0", with_length(0), true, "Invalid pipe RPC frame length 0."},
        // Refused at the header: the connection ends while the launcher still holds it open,
        // with no body byte sent.
        {"a length of 1 GB", with_length(1073741824), true,
         "Invalid pipe RPC frame length 1073741824."},
        {"one byte above 64 MiB", with_length(67108865), true,
         "Invalid pipe RPC frame length 67108865."},
        {"bad JSON", framed(bad_json), true, decode_pipe_message(bad_json).error()},
        {"another version", framed(version_two), true,
         "Unsupported pipe RPC protocol version 2; expected 1."},
        {"a type in other letters", framed(R"({"Version":1,"Type":"Request","Id":1})"), true,
         "Invalid pipe RPC message type."},
        {"an unknown type", framed(R"({"Version":1,"Type":"notify","Id":1})"), true,
         "Invalid pipe RPC message type."},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        link_ = std::make_shared<LauncherLink>();
        start();
        ASSERT_TRUE(peer_.read_message());  // the first ping: the session is registered
        const auto held = session();
        ASSERT_NE(held, nullptr);
        peer_.send_bytes(c.bytes);
        if (!c.keep_open) {
            peer_.close_write();
        }
        const SessionEnd end = session_end();
        if (c.expected) {
            EXPECT_EQ(end, std::unexpected(*c.expected));
        } else {
            EXPECT_TRUE(end.has_value()) << end.error();
        }
        // Closed and gone from the registry, whatever ended it.
        EXPECT_FALSE(held->is_open());
        EXPECT_TRUE(link_->registry.empty());
        EXPECT_TRUE(peer_.wait_for_close());
    }
}

TEST_F(PipeSession, ACallStillWaitingWhenTheLauncherLeavesFailsAtOnce) {
    start();
    ASSERT_TRUE(peer_.read_message());
    const auto held = session();
    ASSERT_NE(held, nullptr);
    auto call = std::async(std::launch::async, [&] {
        return call_launcher_method(*held, "ulvoran.getAllBrowserTabs", nullptr, 20s);
    });
    const auto sent = peer_.read_non_ping();
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["Method"], "ulvoran.getAllBrowserTabs");
    peer_.close_write();
    EXPECT_EQ(call.get(), std::unexpected(std::string(kLauncherSessionLostText)));
    EXPECT_TRUE(session_end().has_value());
}

TEST_F(PipeSession, TheLauncherIsPickedOnceItAnswersPong) {
    start();
    // The first ping is answered with an error: not ready; the next one with "pong".
    const auto first = peer_.read_message();
    ASSERT_TRUE(first);
    peer_.send_message({{"Version", 1},
                        {"Type", "error"},
                        {"Id", (*first)["Id"]},
                        {"ErrorCode", "busy"},
                        {"ErrorMessage", "starting"}});
    const auto second = peer_.read_message();
    ASSERT_TRUE(second);
    ASSERT_TRUE(test::LauncherPeerEnd::is_ping(*second));
    EXPECT_EQ((*second)["Id"], 2);
    EXPECT_EQ(pick_launcher_session(link_->registry), nullptr);
    peer_.send_message(response_to(*second, "pong"));

    // A call through the picked session reaches the launcher and gets its answer.
    auto call = std::async(std::launch::async, [&]() -> Expected<Json, std::string> {
        std::shared_ptr<LauncherSession> picked;
        while (!(picked = pick_launcher_session(link_->registry))) {
            std::this_thread::yield();
        }
        return call_launcher_method(*picked, "ulvoran.getCurrentBrowserTab", nullptr, 20s);
    });
    const auto sent = peer_.read_message();
    ASSERT_TRUE(sent);
    EXPECT_EQ(
        dump_json_compact(*sent),
        R"({"Version":1,"Type":"request","Id":3,"Method":"ulvoran.getCurrentBrowserTab","Payload":null})");
    peer_.send_message(response_to(*sent, {{"url", "https://example.org/"}}));
    const Expected<Json, std::string> expected(Json{{"url", "https://example.org/"}});
    EXPECT_EQ(call.get(), expected);
}

TEST_F(PipeSession, TheHostsLauncherCallsGoOverTheConnection) {
    platform::SimDesktop desktop;
    HostCore host = test::blank_host_core(0);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    HostServices services = *host.services;
    services.launcher_sessions = std::make_shared<const LinkLauncherSessions>(link_);
    host.services = std::make_shared<const HostServices>(std::move(services));
    const LauncherLinkContext launcher = test::install_launcher_link_test_context(host);
    start();
    const auto ping = peer_.read_message();
    ASSERT_TRUE(ping);
    peer_.send_message(response_to(*ping, "pong"));

    auto expression = std::async(std::launch::async, [&] {
        while (!pick_launcher_session(link_->registry)) {
            std::this_thread::yield();
        }
        return evaluate_launcher_expression(launcher, "$=1+{n}", Json{{"n", 2}}, 20s);
    });
    const auto asked = peer_.read_message();
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["Method"], "ulvoran.evaluateExpression");
    EXPECT_EQ((*asked)["Payload"]["Expression"], "$=1+{n}");
    peer_.send_message(response_to(*asked, "3"));
    const Expected<Json, std::string> three(Json(3));
    EXPECT_EQ(expression.get(), three);

    auto action = std::async(std::launch::async, [&] {
        return invoke_launcher_action(launcher, Opener{}, " act-1 ", "input");
    });
    const auto invoked = peer_.read_message();
    ASSERT_TRUE(invoked);
    EXPECT_EQ(dump_json_compact((*invoked)["Payload"]),
              R"({"ActionId":"act-1","UlvoranInParams":"input"})");
    {
        // The answer is framed when it arrives, in the UI language of that moment.
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        peer_.send_message({{"Version", 1}, {"Type", "error"}, {"Id", (*invoked)["Id"]}});
        EXPECT_EQ(action.get(),
                  std::unexpected(std::string("Ulvoran RPC remote_error：插件调用失败。")));
    }
}

TEST_F(PipeSession, InboundRequestsAreAnsweredByTheHandler) {
    start([](const PipeRpcMessage& message) -> std::optional<PipeRpcMessage> {
        if (message.method == "throws") {
            throw std::runtime_error("handler broke");
        }
        if (message.method == "silent") {
            return std::nullopt;
        }
        return PipeRpcMessage{.type = "response", .id = message.id, .payload = Json("0.31.14")};
    });
    peer_.send_message(request(7, "stowlark.getFileVersion"));
    EXPECT_EQ(dump_json_compact(peer_.read_non_ping().value_or(Json())),
              R"({"Version":1,"Type":"response","Id":7,"Payload":"0.31.14"})");
    peer_.send_message(request(8, "throws"));
    EXPECT_EQ(
        dump_json_compact(peer_.read_non_ping().value_or(Json())),
        R"({"Version":1,"Type":"error","Id":8,"ErrorCode":"remote_error","ErrorMessage":"StowLark RPC handler failed."})");
    // No reply for a handler that returns none: the next reply is the following request's.
    peer_.send_message(request(9, "silent"));
    peer_.send_message(request(10, "stowlark.getFileVersion"));
    EXPECT_EQ(peer_.read_non_ping().value_or(Json())["Id"], 10);
}

TEST_F(PipeSession, TheSeventeenthRunningRequestIsBusyAndTheConnectionGoesOn) {
    start(waiting_handler());
    for (int id = 1; id <= 16; ++id) {
        peer_.send_message(request(id, "stowlark.runVerb"));
    }
    ASSERT_TRUE(door_.wait_for_arrivals(16));
    peer_.send_message(request(17, "stowlark.runVerb"));
    EXPECT_EQ(
        dump_json_compact(peer_.read_non_ping().value_or(Json())),
        R"({"Version":1,"Type":"error","Id":17,"ErrorCode":"remote_error","ErrorMessage":"StowLark RPC is busy."})");
    door_.open();
    std::set<std::int64_t> answered;
    for (int i = 0; i < 16; ++i) {
        const auto reply = peer_.read_non_ping();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["Type"], "response");
        answered.insert((*reply)["Id"].get<std::int64_t>());
    }
    EXPECT_EQ(answered.size(), 16u);
    // The permits are back: a new request runs.
    peer_.send_message(request(18, "stowlark.runVerb"));
    EXPECT_EQ(peer_.read_non_ping().value_or(Json())["Id"], 18);
}

TEST_F(PipeSession, ASecondRequestWithARunningIdEndsTheConnection) {
    start(waiting_handler());
    peer_.send_message(request(5, "stowlark.runVerb"));
    ASSERT_TRUE(door_.wait_for_arrivals(1));
    peer_.send_message(request(5, "stowlark.runVerb"));
    EXPECT_EQ(session_end(), std::unexpected(std::string(kPipeDuplicateRequestText)));
}

TEST_F(PipeSession, ACancelledRequestRunsButIsNotAnswered) {
    std::atomic<bool> cancelled_one_returned = false;
    start([&](const PipeRpcMessage& message) -> std::optional<PipeRpcMessage> {
        if (message.id == 3) {
            door_.arrive_and_wait();
            cancelled_one_returned = true;
        }
        return PipeRpcMessage{.type = "response", .id = message.id, .payload = Json(true)};
    });
    peer_.send_message(request(3, "stowlark.runVerb"));
    ASSERT_TRUE(door_.wait_for_arrivals(1));
    peer_.send_message({{"Version", 1}, {"Type", "cancel"}, {"Id", 3}});
    // A cancel for an id nobody runs is ignored.
    peer_.send_message({{"Version", 1}, {"Type", "cancel"}, {"Id", 77}});
    // Read in order: once request 4 is answered, both cancels were taken.
    peer_.send_message(request(4, "stowlark.getFileVersion"));
    EXPECT_EQ(peer_.read_non_ping().value_or(Json())["Id"], 4);
    door_.open();
    while (!cancelled_one_returned) {
        std::this_thread::yield();
    }
    peer_.send_message(request(5, "stowlark.getFileVersion"));
    EXPECT_EQ(peer_.read_non_ping().value_or(Json())["Id"], 5);  // not 3
}

TEST_F(PipeSession, AFrameTheLauncherDoesNotReadEndsTheConnectionAtItsDeadline) {
    start();
    ASSERT_TRUE(peer_.read_message());  // the first ping; from now on the launcher reads nothing
    const auto held = session();
    ASSERT_NE(held, nullptr);
    // Far more than the socket buffers hold.
    const std::string large(8 << 20, 'x');
    const auto call = call_launcher_method(*held, "ulvoran.evaluateExpression",
                                           Json{{"Expression", large}}, 300ms);
    // The write gives up at the call's own deadline and closes the session, so the call ends
    // at that instant either by its timeout or by the close that fails its pending entry:
    // whichever takes the entry first.
    ASSERT_FALSE(call.has_value());
    EXPECT_THAT(call.error(),
                ::testing::AnyOf(launcher_call_timeout_text("ulvoran.evaluateExpression", 300ms),
                                 std::string(kLauncherSessionLostText)));
    EXPECT_EQ(session_end(), std::unexpected(std::string(kPipeWriteTimedOutText)));
}

TEST_F(PipeSession, ARequestWhoseCallGaveUpInTheQueueIsNeverWritten) {
    start();
    ASSERT_TRUE(peer_.read_message());  // the first ping; the launcher then stops reading
    const auto held = session();
    ASSERT_NE(held, nullptr);
    // A frame far larger than the socket buffers keeps the writer busy until the launcher reads.
    const std::string large(8 << 20, 'x');
    auto first = std::async(std::launch::async, [&] {
        return call_launcher_method(*held, "ulvoran.evaluateExpression",
                                    Json{{"Expression", large}}, 20s);
    });
    while (held->pending_call_count() < 2) {  // the unanswered ping and the large call
        std::this_thread::yield();
    }
    // Queued behind it, this call gives up before the writer gets to it.
    EXPECT_EQ(call_launcher_method(*held, "ulvoran.getAllBrowserTabs", nullptr, 100ms),
              std::unexpected(launcher_call_timeout_text("ulvoran.getAllBrowserTabs", 100ms)));
    const auto written = peer_.read_non_ping();
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["Method"], "ulvoran.evaluateExpression");
    const auto next = peer_.read_non_ping();
    ASSERT_TRUE(next);
    // Only the cancel of the call that gave up, never its request.
    EXPECT_EQ((*next)["Type"], "cancel");
    EXPECT_EQ((*next)["Id"], (*written)["Id"].get<std::int64_t>() + 1);
    peer_.send_message(response_to(*written, 1));
    const Expected<Json, std::string> one(Json(1));
    EXPECT_EQ(first.get(), one);
}

TEST_F(PipeSession, TheServersStopEndsTheConnectionWithSuccess) {
    start();
    ASSERT_TRUE(peer_.read_message());
    link_->verb_rpc_stop.request();
    EXPECT_TRUE(session_end().has_value());
    EXPECT_TRUE(link_->registry.empty());
}

TEST_F(PipeSession, ClosingTheSessionEndsTheConnection) {
    start();
    ASSERT_TRUE(peer_.read_message());
    const auto held = session();
    ASSERT_NE(held, nullptr);
    close_all_launcher_sessions(link_->registry);
    EXPECT_TRUE(session_end().has_value());
    EXPECT_TRUE(peer_.wait_for_close());
}

}  // namespace
}  // namespace qm
