// The launcher step methods as a client calls them through the router: the connected launcher's
// answer with its keys lowered, else the offline summary or presentation of the step data.

#include "bridge/launcher_steps_methods.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/router.h"
#include "core/launcher/link/launcher_link.h"
#include "core/launcher/steps/action_steps_summary.h"
#include "core/util/text.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/launcher_link_test_context.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
using StepsAnswer = Expected<Json, std::string>;

// Two steps whose summary differs from that of the empty text.
constexpr std::string_view kTwoSteps =
    R"({"Steps":[{"Title":"Wait"},{"Title":"Go"}],"Variables":[{"Name":"x"}]})";

// One call as the fake launcher received it, kept so that a test can check the method name, the
// payload and the time limit after the reply is in.
struct StepsCall {
    std::string method;
    Json payload;
    milliseconds timeout{};
};

// Runs the step methods against a fake launcher and a log kept in memory. Tests steer the launcher
// with connected_ and answer_, send a request with result_of(), then read sent_ for what reached
// the launcher and log_ for what was reported.
class LauncherStepsMethods : public ::testing::Test {
protected:
    LauncherStepsMethods() {
        host_.log = std::make_shared<spdlog::logger>(
            "steps", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        // The methods report a failed round trip at debug level, which spdlog's default level of
        // info would drop.
        host_.log->set_level(spdlog::level::debug);
        // The pattern leaves out the time and the logger's name, so whole lines can be compared
        // exactly.
        host_.log->set_pattern("%l %v");
        test::install_launcher_link_test_context(host_);
        auto& sessions = *fixture_.fakes.launcher_sessions;
        // The lambda reads connected_ at each call, so a test may change it after the fixture is
        // built. nullopt means that no launcher is connected.
        sessions.on_pick_launcher_session = [this]() {
            return connected_ ? std::optional<std::string>("launcher-pipe") : std::nullopt;
        };
        // Every call is recorded before it is answered, so sent_ also holds calls whose answer is
        // an error.
        sessions.on_call_launcher_method = [this](std::string_view, std::string_view method,
                                                  const Json& payload, milliseconds timeout) {
            sent_.push_back({std::string(method), payload, timeout});
            return answer_;
        };
    }

    Json result_of(std::string_view method, const Json& params = Json()) {
        Json body = Json{{"id", "r"}, {"method", method}};
        // Null params leave the member out of the request altogether, which is how a client calls
        // without params.
        if (!params.is_null()) {
            body["params"] = params;
        }
        const Json reply = run_host_request(host_, body.dump());
        EXPECT_EQ(reply.at("ok"), true) << method << ": " << reply.dump();
        // A reply without a "result" reads as null instead of throwing.
        return reply.value("result", Json());
    }

    test::ClipItemTestHost fixture_;
    // Refers into fixture_, so it must be declared after it: members are initialized in the order
    // of their declaration.
    HostCore& host_ = fixture_.core;
    std::ostringstream log_;
    bool connected_ = true;
    StepsAnswer answer_ = Json();
    std::vector<StepsCall> sent_;
};

TEST_F(LauncherStepsMethods, TheStepDataIsJsonElseStepDataAndGoesToTheLauncherAsText) {
    // Were the two summaries equal, a method that lost the step data and summarized the empty text
    // would pass unnoticed.
    ASSERT_NE(steps_summary_result(kTwoSteps), steps_summary_result(""));
    struct Case {
        Json params;
        std::string text;
    };
    // Each case pairs the params with the text they must come down to. That text serves twice
    // below, as the payload sent to the launcher and as the input of the offline answer.
    const Case cases[] = {
        {Json(), ""},
        {Json("not an object"), ""},
        {Json::object(), ""},
        {Json{{"json", std::string(kTwoSteps)}}, std::string(kTwoSteps)},
        // A text is used as it is: neither trimmed nor checked.
        {Json{{"json", "  not json "}}, "  not json "},
        {Json{{"stepData", std::string(kTwoSteps)}}, std::string(kTwoSteps)},
        // Not a text: its compact JSON.
        {Json{{"json", Json::parse(kTwoSteps)}}, std::string(kTwoSteps)},
        {Json{{"stepData", 12}}, "12"},
        {Json{{"json", std::string(kTwoSteps)}, {"stepData", "other"}}, std::string(kTwoSteps)},
        // A present "json" decides alone, even when null.
        {Json{{"json", nullptr}, {"stepData", std::string(kTwoSteps)}}, ""},
        {Json{{"stepData", nullptr}}, ""},
    };
    // The launcher answers null, which leaves the answer to the offline data.
    for (const Case& c : cases) {
        // Each case makes two calls, the summary first, so sent_ must start empty for the size of
        // 2 and for the indexes 0 and 1 to hold.
        sent_.clear();
        EXPECT_EQ(result_of("ulvoran.steps.summary.get", c.params), steps_summary_result(c.text))
            << c.params.dump();
        EXPECT_EQ(result_of("ulvoran.steps.presentation.get", c.params),
                  steps_presentation_result(c.text))
            << c.params.dump();
        ASSERT_EQ(sent_.size(), 2u);
        for (const StepsCall& sent : sent_) {
            EXPECT_EQ(dump_json_compact(sent.payload), dump_json_compact(Json{{"Value", c.text}}))
                << c.params.dump();
            EXPECT_EQ(sent.timeout, milliseconds(2000));
        }
        // The client's method names and the launcher's differ: each is translated before it is
        // sent.
        EXPECT_EQ(sent_[0].method, "ulvoran.getActionStepsSummary");
        EXPECT_EQ(sent_[1].method, "ulvoran.getActionStepsPresentation");
    }
    // A null answer is no failure: the offline data is used without a log line.
    EXPECT_EQ(log_.str(), "");
}

TEST_F(LauncherStepsMethods, WithoutALauncherTheOfflineAnswersAtOnce) {
    connected_ = false;
    const Json params = Json{{"json", std::string(kTwoSteps)}};
    EXPECT_EQ(dump_json_compact(result_of("ulvoran.steps.summary.get", params)),
              dump_json_compact(steps_summary_result(kTwoSteps)));
    EXPECT_EQ(dump_json_compact(result_of("ulvoran.steps.presentation.get", params)),
              dump_json_compact(steps_presentation_result(kTwoSteps)));
    EXPECT_EQ(dump_json_compact(result_of("ulvoran.steps.summary.get")),
              dump_json_compact(steps_summary_result("")));
    // With no launcher to pick, nothing is sent and nothing is logged, unlike a call that was sent
    // and failed.
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(log_.str(), "");
}

TEST_F(LauncherStepsMethods, TheLaunchersAnswerReachesTheClientWithItsKeysLowered) {
    answer_ =
        Json::parse(R"({"PreviewText":"Two Delays","StepCount":2,"PreviewLines":[{"Icon":"clock",)"
                    R"("DisplayText":"Wait"}],"stepsKept":{"Inner":{"URL":"x"}}})");
    // Only the first letter of a key changes, so "URL" becomes "uRL". The change reaches into
    // arrays and nested objects, while values such as "Two Delays" keep their capitals.
    const std::string lowered =
        R"({"previewText":"Two Delays","stepCount":2,"previewLines":[{"icon":"clock",)"
        R"("displayText":"Wait"}],"stepsKept":{"inner":{"uRL":"x"}}})";
    EXPECT_EQ(dump_json_compact(result_of("ulvoran.steps.summary.get", Json{{"json", "[]"}})),
              lowered);
    EXPECT_EQ(dump_json_compact(result_of("ulvoran.steps.presentation.get", Json{{"json", "[]"}})),
              lowered);
    // An answer of another kind is passed on as it is.
    answer_ = Json("Two Delays");
    EXPECT_EQ(result_of("ulvoran.steps.summary.get"), Json("Two Delays"));
}

TEST_F(LauncherStepsMethods, AFailedRoundTripGivesTheOfflineAnswerAndOneDebugLine) {
    const Json params = Json{{"stepData", std::string(kTwoSteps)}};
    for (const std::string& error : std::vector<std::string>{
             "Ulvoran RPC call timed out: ulvoran.getActionStepsPresentation (2 s).",
             "Ulvoran RPC 连接已断开。",
             "Ulvoran RPC 请求队列已满。",
             "the launcher's own error",
             // The launcher's own text may be as long as a frame: the log keeps its start.
             std::string(5000, 'e'),
         }) {
        // Empties the stream, so the comparison below also proves that each error logs a single
        // line.
        log_.str("");
        answer_ = std::unexpected(std::string(error));
        EXPECT_EQ(result_of("ulvoran.steps.presentation.get", params),
                  steps_presentation_result(kTwoSteps))
            << error;
        // The expected line goes through the same capped_for_log as the program's, so the
        // 5000-letter error is compared in its shortened form.
        EXPECT_EQ(log_.str(),
                  "debug Ulvoran presentation unavailable; using offline data "
                  "method=ulvoran.getActionStepsPresentation error=" +
                      capped_for_log(error) + "\n");
    }
}

// The same methods over the program's own launcher link, with a test thread standing in for the
// connection: it takes the request off the session's queue and delivers the launcher's answer.
TEST_F(LauncherStepsMethods, OverTheLinkTheAnswerArrivesAndASilentLauncherTimesOut) {
    std::mutex wake_lock;
    std::condition_variable woken;
    // Set by the wake callback on the calling thread and cleared by the launcher thread, always
    // with wake_lock held.
    bool pushed = false;
    auto link = std::make_shared<LauncherLink>();
    CreatedLauncherSession created = create_launcher_session(kLauncherPrimaryPipeName);
    ASSERT_TRUE(created.session->mark_ready());
    register_launcher_session(link->registry, created.session);
    // Replaces the fixture's fake sessions with the real ones. From here on connected_, answer_
    // and sent_ have no effect.
    test::replace_service(host_, &HostServices::launcher_sessions,
                          std::make_shared<LinkLauncherSessions>(link));
    // The flag is set under the lock so that a push falling between the launcher thread's empty
    // try_pop and its wait is not lost. Notifying after the lock is released lets the woken thread
    // take it at once.
    created.outbound.set_wake([&] {
        {
            std::lock_guard guard(wake_lock);
            pushed = true;
        }
        woken.notify_all();
    });
    // Tries the queue before waiting, because the request may be there already. In that case
    // pushed stays true, and a later wait would end at once and merely cause one more look at the
    // queue.
    const auto next_request = [&] {
        for (;;) {
            if (std::optional<OutboundPipeItem> item = created.outbound.try_pop()) {
                return item->message;
            }
            std::unique_lock guard(wake_lock);
            woken.wait(guard, [&] { return pushed; });
            pushed = false;
        }
    };

    PipeRpcMessage received;
    // The launcher needs a thread of its own because result_of() blocks this one until the answer
    // has been delivered.
    std::thread launcher([&] {
        received = next_request();
        PipeRpcMessage answer;
        answer.type = "response";
        // The answer carries the id of the request, which ties it to the call that is waiting.
        answer.id = received.id;
        answer.payload = Json{{"PreviewText", "from the launcher"}, {"StepCount", 3}};
        complete_pending_call(*created.session, answer);
    });
    const Json answered = result_of("ulvoran.steps.summary.get", Json{{"json", "[]"}});
    // received is written by the other thread without a lock. Joining first makes it complete and
    // visible before it is read below.
    launcher.join();
    EXPECT_EQ(received.method, "ulvoran.getActionStepsSummary");
    EXPECT_EQ(dump_json_compact(received.payload.value_or(Json())), R"({"Value":"[]"})");
    EXPECT_EQ(dump_json_compact(answered), R"({"previewText":"from the launcher","stepCount":3})");
    EXPECT_EQ(log_.str(), "");

    // Nobody answers: after its 2 s the call gives up and the offline presentation is the reply.
    EXPECT_EQ(result_of("ulvoran.steps.presentation.get", Json{{"json", std::string(kTwoSteps)}}),
              steps_presentation_result(kTwoSteps));
    // The first call logged nothing, so this one line is the whole log. Here the timeout text
    // comes from the real link, not from a prepared error.
    EXPECT_EQ(log_.str(),
              "debug Ulvoran presentation unavailable; using offline data "
              "method=ulvoran.getActionStepsPresentation "
              "error=Ulvoran RPC call timed out: ulvoran.getActionStepsPresentation (2 s).\n");
    // Closes the sessions while the locals that the wake callback refers to still exist.
    close_all_launcher_sessions(link->registry);
}

}  // namespace
}  // namespace qm
