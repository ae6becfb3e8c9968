#include "core/launcher/service/launcher_calls.h"
#include "core/launcher/service/launcher_capture_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/launcher_link_test_context.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using std::chrono::milliseconds;

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

struct LauncherCall {
    std::string session;
    std::string method;
    Json payload;
    milliseconds limit;
};

// A host whose launcher link and desktop opener are fakes: `connected` says whether a launcher
// session exists, `answer` is what every call returns, and the calls and opens are recorded.
class LauncherCalls : public ::testing::Test {
public:
    LauncherCalls() {
        host_ = assemble_host_core(HostState{}, 0);
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(nullptr);
        fakes_.launcher_sessions->on_pick_launcher_session =
            [this]() -> std::optional<std::string> {
            return connected ? std::optional<std::string>("stowlark-launcher") : std::nullopt;
        };
        fakes_.launcher_sessions->on_call_launcher_method =
            [this](std::string_view session, std::string_view method, const Json& payload,
                   milliseconds limit) {
                calls.push_back({std::string(session), std::string(method), payload, limit});
                return answer;
            };
        fakes_.shell_desktop->on_open_target = [this](std::string_view target) {
            opened.emplace_back(target);
            return open_result;
        };
        fakes_.install(host_);
        link_ = test::install_launcher_link_test_context(host_);
    }

    std::string last_url() { return link_.state->lock()->last_url; }

    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
    HostCore host_;
    LauncherLinkContext link_;
    bool connected = false;
    Expected<Json, std::string> answer = Json();
    Expected<void, std::string> open_result;
    std::vector<LauncherCall> calls;
    std::vector<std::string> opened;
};

TEST_F(LauncherCalls, ExpressionsTheProgramEvaluatesNeverReachTheLauncher) {
    connected = true;
    EXPECT_EQ(evaluate_launcher_expression(link_, "$={text}", Json{{"text", "t"}}, milliseconds(0)),
              Json("t"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(LauncherCalls, ExpressionWithoutLauncherOrTime) {
    const auto missing =
        evaluate_launcher_expression(link_, "$=1+1", Json::object(), milliseconds(2000));
    EXPECT_EQ(missing, failure(expression_launcher_missing_text()));
    connected = true;
    const auto late = evaluate_launcher_expression(link_, "$=1+1", Json::object(), milliseconds(0));
    EXPECT_EQ(late, failure(expression_timed_out_text()));
    EXPECT_TRUE(calls.empty());
}

TEST_F(LauncherCalls, ExpressionAnswers) {
    connected = true;
    struct Case {
        Expected<Json, std::string> answer;
        Expected<Json, std::string> result;
    };
    const auto error = [](std::string_view text) { return failure(text); };
    const std::vector<Case> cases = {
        {Json("[\"a\",2]"), Json::array({"a", 2})},
        {Json("\"two\""), Json("two")},
        {Json("null"), error(expression_no_result_text())},
        {Json(42), error(expression_no_result_text())},
        {Json(), error(expression_no_result_text())},
        {Json("not json"), error(expression_invalid_result_text())},
        {error("Ulvoran RPC 调用超时：ulvoran.evaluateExpression（2 秒）。"),
         error("Ulvoran RPC 调用超时：ulvoran.evaluateExpression（2 秒）。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer->dump() : c.answer.error());
        answer = c.answer;
        calls.clear();
        EXPECT_EQ(
            evaluate_launcher_expression(link_, "$=1+1", Json{{"text", "x"}}, milliseconds(2000)),
            c.result);
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].session, "stowlark-launcher");
        EXPECT_EQ(calls[0].method, "ulvoran.evaluateExpression");
        EXPECT_EQ(dump_json_compact(calls[0].payload),
                  R"({"Expression":"$=1+1","ParametersJson":"{\"text\":\"x\"}"})");
        EXPECT_EQ(calls[0].limit, milliseconds(2000));
    }
}

TEST_F(LauncherCalls, ActionOverThePipeWhenConnected) {
    connected = true;
    answer = Json("ignored");
    ASSERT_TRUE(invoke_launcher_action(link_, Opener{}, " act ", "in"));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, "ulvoran.invokeAction");
    EXPECT_EQ(dump_json_compact(calls[0].payload), R"({"ActionId":"act","UlvoranInParams":"in"})");
    EXPECT_EQ(calls[0].limit, milliseconds(8000));
    EXPECT_TRUE(opened.empty());
    answer = std::unexpected(std::string("Ulvoran RPC 连接已断开。"));
    EXPECT_EQ(invoke_launcher_action(link_, Opener{}, "act", "in"),
              failure("Ulvoran RPC 连接已断开。"));
    EXPECT_EQ(last_url(), "");
}

TEST_F(LauncherCalls, ActionThroughItsUrlWithoutLauncher) {
    const std::string input(5000, 'y');
    ASSERT_TRUE(invoke_launcher_action(link_, Opener{}, "act", input));
    const std::string url = "ulvoran:runaction:act?" + std::string(1800, 'y');
    EXPECT_EQ(opened, std::vector<std::string>{url});
    EXPECT_EQ(last_url(), url);
    EXPECT_TRUE(calls.empty());

    // A failed open keeps the URL remembered before.
    open_result = std::unexpected(std::string("xdg-open was not found"));
    EXPECT_EQ(invoke_launcher_action(link_, Opener{}, "other", "z"),
              failure("xdg-open was not found"));
    EXPECT_EQ(last_url(), url);
}

// An action started by another action goes through that action's opener, never the desktop's,
// and is remembered as any URL opened without a launcher.
TEST_F(LauncherCalls, ActionUrlGoesToTheCallersOpenerHook) {
    std::vector<std::string> hooked;
    const Opener opener{std::make_shared<const OpenHook>(
        [&hooked](std::string_view target) -> Expected<void, std::string> {
            hooked.emplace_back(target);
            return {};
        })};
    ASSERT_TRUE(invoke_launcher_action(link_, opener, "act", "in"));
    EXPECT_EQ(hooked, std::vector<std::string>{"ulvoran:runaction:act?in"});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(last_url(), "ulvoran:runaction:act?in");
}

TEST_F(LauncherCalls, BlankActionIdSendsNothing) {
    for (const bool link : {false, true}) {
        connected = link;
        EXPECT_EQ(invoke_launcher_action(link_, Opener{}, " \t\n ", "in"),
                  failure(launcher_action_id_missing_text()));
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(opened.empty());
}

// The capture's expression over a text: evaluated by the program when it can, else asked of the
// launcher with the variable "text" alone and the 2-second bound; only a non-empty text counts.
TEST_F(LauncherCalls, TextExpressionAsksTheLauncherOnlyWhenItMust) {
    connected = true;
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "  \t "), std::nullopt);
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "$$<{text}>"), "<hi>");
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "$= {text} "), "hi");
    EXPECT_EQ(evaluate_text_expression(link_, "", "$={text}"), std::nullopt);
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "$=42"), std::nullopt);
    ASSERT_TRUE(calls.empty());

    answer = Json("\"HI\"");
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "$={text}.ToUpper()"), "HI");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "ulvoran.evaluateExpression");
    EXPECT_EQ(calls[0].payload, (Json{{"Expression", "$={text}.ToUpper()"},
                                      {"ParametersJson", "{\"text\":\"hi\"}"}}));
    EXPECT_EQ(calls[0].limit, milliseconds(2000));
    // A variable the capture does not set is the launcher's to resolve.
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "$={list}"), "HI");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LauncherCalls, TextExpressionHidesEveryFailureAsNone) {
    connected = true;
    struct Case {
        const char* name;
        Expected<Json, std::string> answer;
    };
    const std::vector<Case> cases = {
        {"a number", Json("3")},
        {"an empty text", Json("\"\"")},
        {"null", Json("null")},
        {"no JSON", Json("not json")},
        {"the launcher's error", failure("Ulvoran RPC remote_error：boom")},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        EXPECT_EQ(evaluate_text_expression(link_, "hi", "$=1+1"), std::nullopt) << c.name;
    }
    connected = false;
    EXPECT_EQ(evaluate_text_expression(link_, "hi", "$=1+1"), std::nullopt);
}

// "[cliptext]" is the clipboard's text as it is, white space included, and empty headless.
TEST_F(LauncherCalls, ClipTextVariableIsTheClipboardsTextAsItIs) {
    const auto clip_text = [this] {
        return evaluate_text_expression(link_, "", "$$[{[cliptext]}]");
    };
    EXPECT_EQ(clip_text(), "[]");
    desktop_.clipboard().copy_from(
        4242, {{std::string(platform::kUnicodeTextFormat), std::string(" \0\t\0\0\0", 6)}});
    EXPECT_EQ(clip_text(), "[ \t]");
    host_.process_mode->set_headless();
    EXPECT_EQ(clip_text(), "[]");
    EXPECT_TRUE(calls.empty());
}

// What a card shows when an expression or a launcher action fails is in the UI language of the
// moment it fails.
TEST(LauncherFailureTexts, AreInTheUiLanguageOfTheMomentTheyAreMade) {
    using Text = std::string_view (*)();
    const Text texts[] = {expression_timed_out_text, expression_invalid_result_text,
                          expression_no_result_text, expression_result_kind_text,
                          expression_launcher_missing_text, launcher_action_id_missing_text};
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        const test::ScopedProcessLanguage scoped(language);
        std::vector<std::string> made;
        for (const Text text : texts)
            made.emplace_back(text());
        EXPECT_EQ(test::texts_outside_language(made, language), std::vector<std::string>{});
    }
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(expression_timed_out_text(), "表达式计算超时。");
}

}  // namespace
}  // namespace qm
