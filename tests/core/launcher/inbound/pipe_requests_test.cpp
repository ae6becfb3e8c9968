#include "core/launcher/inbound/service/pipe_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/surface/surface_queue.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/launcher_link_test_context.h"

namespace qm {
namespace {

PipeRpcMessage pipe_request(std::int64_t id, std::optional<std::string> method,
                            std::optional<Json> payload = std::nullopt) {
    PipeRpcMessage message;
    message.type = "request";
    message.id = id;
    message.method = std::move(method);
    message.payload = std::move(payload);
    return message;
}

PipeRpcMessage pipe_response(std::int64_t id, std::optional<Json> payload) {
    PipeRpcMessage message;
    message.type = "response";
    message.id = id;
    message.payload = std::move(payload);
    return message;
}

PipeRpcMessage pipe_error_reply(std::int64_t id, std::string code, std::string text) {
    PipeRpcMessage message;
    message.type = "error";
    message.id = id;
    message.error_code = std::move(code);
    message.error_message = std::move(text);
    return message;
}

std::string describe_reply(const std::optional<PipeRpcMessage>& message) {
    return message ? pipe_message_json(*message) : std::string("(no reply)");
}

// What the verbs asked of the window layer: whether the history window was shown, and for which
// target.
struct RememberedTarget {
    bool automatic_run = false;
    bool has_target = false;
    std::uint64_t target = 0;
    bool operator==(const RememberedTarget&) const = default;
};

// A host on the in-memory desktop whose window layer records what the verbs and the shutdown
// ask of it.
class PipeRequests : public ::testing::Test {
protected:
    PipeRequests() {
        host_ = assemble_host_core(HostState{}, 0);
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(nullptr);
        fakes_.surface_commands->on_remember_paste_target =
            [this](const HostCore&, bool automatic, bool has_target, std::uint64_t target) {
                remembered_.push_back({automatic, has_target, target});
                return Expected<void, std::string>{};
            };
        fakes_.surfaces->on_push_surface_request = [this](HostState& state, std::uint8_t kind, Json,
                                                          bool) {
            steps_.push_back("request " + std::to_string(kind) + " with " +
                             std::to_string(state.events->lock()->size()) + " event(s) queued");
        };
        fakes_.lifecycle->on_save_final_window_state = [this](const HostCore&) {
            steps_.push_back("save window state");
        };
        fakes_.install(host_);
        link_ = test::install_launcher_link_test_context(host_);
    }

    std::optional<PipeRpcMessage> handle(const PipeRpcMessage& message) {
        return handle_pipe_request(link_, message);
    }
    // The answer to a runVerb request with the params.
    std::optional<PipeRpcMessage> run_verb(const Json& params) {
        return handle(pipe_request(5, "stowlark.runVerb", params));
    }
    std::vector<HostEvent> take_events() {
        auto state = host_.state->lock();
        return drain_host_events(*state);
    }

    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
    HostCore host_;
    LauncherLinkContext link_;
    std::vector<RememberedTarget> remembered_;
    std::vector<std::string> steps_;
};

TEST_F(PipeRequests, EachRequestGetsTheReplyOfItsMethod) {
    struct Case {
        PipeRpcMessage message;
        PipeRpcMessage reply;
    };
    const auto unknown = [](std::int64_t id, std::string_view name) {
        return pipe_error_reply(id, "method_not_found",
                                "Unknown pipe RPC method '" + std::string(name) + "'.");
    };
    const Case cases[] = {
        {pipe_request(1, "stowlark.getFileVersion", Json{{"x", 1}}),
         pipe_response(1, Json("0.31.14"))},
        {pipe_request(2, "stowlark.getFileVersion"), pipe_response(2, Json("0.31.14"))},
        {pipe_request(3, "stowlark.getIsDebugConfiguration", Json("junk")),
         pipe_response(3, Json(false))},
        // The id comes back whatever its size or sign.
        {pipe_request(-9, "stowlark.getIsDebugConfiguration"), pipe_response(-9, Json(false))},
        {pipe_request(9007199254740993, "stowlark.getFileVersion"),
         pipe_response(9007199254740993, Json("0.31.14"))},
        // Names are compared whole and with their letter case.
        {pipe_request(4, "stowlark.getfileversion"), unknown(4, "stowlark.getfileversion")},
        {pipe_request(5, "Stowlark.runVerb", Json{{"line", "clip stop"}}),
         unknown(5, "Stowlark.runVerb")},
        {pipe_request(6, " stowlark.getFileVersion"), unknown(6, " stowlark.getFileVersion")},
        {pipe_request(7, "stowlark.getFileVersion."), unknown(7, "stowlark.getFileVersion.")},
        {pipe_request(8, "ulvoran.ping"), unknown(8, "ulvoran.ping")},
        {pipe_request(9, std::nullopt), unknown(9, "")},
        {pipe_request(10, ""), unknown(10, "")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_reply(handle(c.message)), describe_reply(c.reply))
            << describe_reply(c.message);
    }
    EXPECT_EQ(pipe_message_json(*handle(pipe_request(9, std::nullopt))),
              R"({"Version":1,"Type":"error","Id":9,"ErrorCode":"method_not_found",)"
              R"("ErrorMessage":"Unknown pipe RPC method ''."})");
    EXPECT_TRUE(remembered_.empty());
    EXPECT_TRUE(steps_.empty());
    EXPECT_TRUE(host_.state->lock()->clip_config.clip_monitor_on);
}

TEST_F(PipeRequests, MessagesThatAreNoRequestGetNoReply) {
    for (const std::string_view type : {"response", "error", "cancel", "Request", "request ", ""}) {
        PipeRpcMessage message = pipe_request(1, "stowlark.runVerb", Json{{"line", "clip stop"}});
        message.type = std::string(type);
        EXPECT_EQ(handle(message), std::nullopt) << type;
    }
    // Not even the verb ran.
    EXPECT_TRUE(host_.state->lock()->clip_config.clip_monitor_on);
}

TEST_F(PipeRequests, RunVerbRunsTheTrimmedLineAndAnswersTrue) {
    struct Case {
        Json params;
        bool monitor_on_after;
    };
    const Case cases[] = {
        {Json{{"line", "  clip stop  "}}, false},
        {Json{{"Line", "\u3000clip start\n"}}, true},
        {Json{{"Line", "clip stop"}, {"line", "clip start"}}, false},
        {Json{{"line", "clip start_or_stop"}, {"Context", "not an object"}}, true},
    };
    bool monitor_on = true;
    for (const Case& c : cases) {
        EXPECT_EQ(describe_reply(run_verb(c.params)), describe_reply(pipe_response(5, Json(true))))
            << c.params.dump();
        monitor_on = host_.state->lock()->clip_config.clip_monitor_on;
        EXPECT_EQ(monitor_on, c.monitor_on_after) << c.params.dump();
    }
}

TEST_F(PipeRequests, RunVerbAnswersFalseWithoutALineOrWhenTheVerbFails) {
    const Json cases[] = {
        Json(),
        Json("clip stop"),
        Json::array({"clip stop"}),
        Json::object(),
        Json{{"line", "   "}},
        Json{{"line", 7}},
        Json{{"LINE", "clip stop"}},
        // "Line" is present, so "line" is never looked at.
        Json{{"Line", 5}, {"line", "clip stop"}},
        Json{{"Line", nullptr}, {"line", "clip stop"}},
        // A line that does not parse, and one whose operation fails.
        Json{{"line", "clip bogus"}},
        Json{{"line", "clip show"}},
    };
    fakes_.surface_commands->on_remember_paste_target = nullptr;
    for (const Json& params : cases) {
        EXPECT_EQ(describe_reply(run_verb(params)), describe_reply(pipe_response(5, Json(false))))
            << params.dump();
    }
    EXPECT_TRUE(host_.state->lock()->clip_config.clip_monitor_on);
}

TEST_F(PipeRequests, RunVerbTakesTheRunContextFromTheFirstKeyPresent) {
    struct Case {
        Json params;
        RememberedTarget remembered;
    };
    const Case cases[] = {
        {Json{{"line", "clip show"}}, {}},
        {Json{{"line", "clip show"}, {"context", {{"targetWindowHandle", 11}}}}, {false, true, 11}},
        {Json{{"line", "clip show"},
              {"Context", {{"TargetWindowHandle", 12}}},
              {"context", {{"targetWindowHandle", 99}}}},
         {false, true, 12}},
        {Json{{"line", "clip show"},
              {"runContext", {{"TargetWindowHandle", 13}, {"IsAutomaticRun", true}}},
              {"Context", {{"TargetWindowHandle", 99}}}},
         {true, true, 13}},
        // A present "RunContext" decides even when it is null: no context at all.
        {Json{{"Line", "clip show"},
              {"RunContext", nullptr},
              {"Context", {{"TargetWindowHandle", 42}}}},
         {}},
        // A context that is no object has every field at its default.
        {Json{{"line", "clip show"}, {"RunContext", 42}, {"context", {{"targetWindowHandle", 9}}}},
         {}},
    };
    for (const Case& c : cases) {
        remembered_.clear();
        host_.state->lock()->input_routing.last_external_window = 0;
        EXPECT_EQ(describe_reply(run_verb(c.params)), describe_reply(pipe_response(5, Json(true))))
            << c.params.dump();
        EXPECT_EQ(remembered_, std::vector<RememberedTarget>{c.remembered}) << c.params.dump();
        // The launcher's target window becomes the one later pastes go to.
        EXPECT_EQ(host_.state->lock()->input_routing.last_external_window, c.remembered.target)
            << c.params.dump();
    }
}

TEST_F(PipeRequests, ShutdownSavesTheWindowsAnnouncesItAndAsksTheWindowsToQuit) {
    const auto reply = handle(pipe_request(3, "stowlark.requestGracefulShutdown", Json{{"x", 1}}));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(pipe_message_json(*reply), R"({"Version":1,"Type":"response","Id":3})");
    EXPECT_EQ(steps_, (std::vector<std::string>{
                          "save window state",
                          "request " + std::to_string(kind_byte(SurfaceRequestKind::QuitUi)) +
                              " with 1 event(s) queued",
                      }));
    const std::vector<HostEvent> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "hostShutdown");
    EXPECT_EQ(dump_json_compact(events[0].payload), R"({"source":"verb-rpc"})");
}

TEST_F(PipeRequests, ShutdownWithoutAWindowLayerStillAnnouncesItAndAnswers) {
    fakes_.surfaces->on_push_surface_request = nullptr;
    const auto reply = handle(pipe_request(4, "stowlark.requestGracefulShutdown"));
    EXPECT_EQ(describe_reply(reply), describe_reply(pipe_response(4, std::nullopt)));
    const std::vector<HostEvent> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "hostShutdown");
}

TEST_F(PipeRequests, TheSessionHandlerHoldsItsOwnLinkContextUntilDropped) {
    const std::weak_ptr<const LauncherHostCalls> calls = link_.host;
    const long before = calls.use_count();
    PipeRequestHandler handler = pipe_request_handler(link_);
    EXPECT_EQ(calls.use_count(), before + 1);
    EXPECT_EQ(
        describe_reply(handler(pipe_request(2, "stowlark.runVerb", Json{{"line", "clip stop"}}))),
        describe_reply(pipe_response(2, Json(true))));
    EXPECT_FALSE(host_.state->lock()->clip_config.clip_monitor_on);
    EXPECT_EQ(handler(pipe_response(2, Json(1))), std::nullopt);
    handler = nullptr;
    EXPECT_EQ(calls.use_count(), before);
}

TEST_F(PipeRequests, RequestsFromSeveralConnectionsAtOnceEachGetTheirOwnReply) {
    constexpr int kThreads = 8;
    constexpr int kRequests = 50;
    std::vector<std::vector<std::string>> replies(kThreads);
    std::vector<std::thread> connections;
    for (int t = 0; t < kThreads; ++t) {
        connections.emplace_back([this, t, &replies] {
            const PipeRequestHandler handler = pipe_request_handler(link_);
            for (int i = 0; i < kRequests; ++i) {
                const std::int64_t id = t * 1000 + i;
                const auto reply = i % 2 == 0
                                       ? handler(pipe_request(id, "stowlark.runVerb",
                                                              Json{{"line", "clip start_or_stop"}}))
                                       : handler(pipe_request(id, "stowlark.getFileVersion"));
                replies[t].push_back(describe_reply(reply));
            }
        });
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(replies[t].size(), static_cast<std::size_t>(kRequests));
        for (int i = 0; i < kRequests; ++i) {
            const std::int64_t id = t * 1000 + i;
            EXPECT_EQ(replies[t][i],
                      describe_reply(i % 2 == 0 ? pipe_response(id, Json(true))
                                                : pipe_response(id, Json("0.31.14"))));
        }
    }
    // 200 switches of the monitor, each made in one hold of the host lock: back where it began.
    EXPECT_TRUE(host_.state->lock()->clip_config.clip_monitor_on);
}

}  // namespace
}  // namespace qm
